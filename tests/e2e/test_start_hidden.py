"""A start with --hidden, as the login start runs the shell: main is made
and its page completes the readiness handshake, and no window is mapped,
until a later plain launch shows it (a later --hidden launch leaves it)."""

import subprocess
import time
import unittest

from harness import ShellTestCase, wait_until


class StartHidden(ShellTestCase):
    shell_args = ("--hidden",)

    def mapped_windows(self):
        """The shell's mapped X windows, visible or not."""
        found = subprocess.run(["xdotool", "search", "--pid", str(self.shell.process.pid), "--name", "Kestrune"],
                               capture_output=True, text=True).stdout.split()
        mapped = []
        for window in found:
            state = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
            if "IsViewable" in state:
                mapped.append(window)
        return mapped

    def test_the_page_is_ready_and_no_window_shows_until_launched_again(self):
        main = self.wait_ready("/dashboard")["documentId"]
        self.assertEqual(self.state(main)["innerWidth"], 1200)  # laid out at its size all the same
        time.sleep(1)  # a window that would map after the page is ready would have done so
        self.assertEqual(self.mapped_windows(), [])
        self.assertEqual(self.visible_windows(), [])

        second = subprocess.run([self.shell.executable, "--hidden"], env=self.shell.env, timeout=20)
        self.assertEqual(second.returncode, 0)
        time.sleep(1)
        self.assertEqual(self.visible_windows(), [])

        self.assertEqual(self.shell.launch_again(), 0)
        wait_until(self.visible_windows, 15, "main shown by the second launch")


if __name__ == "__main__":
    unittest.main()

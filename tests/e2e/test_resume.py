"""After the machine wakes (a stand-in for logind on a private system bus):
a page stuck in a script is reloaded into a new web process; a page that
answers is left alone."""

import subprocess
import time
import unittest
from pathlib import Path

from harness import ShellTestCase, private_bus
from test_notifications import DEBIAN_PYTHON

HERE = Path(__file__).resolve().parent


class Resume(ShellTestCase):

    def setUp(self):
        _, self.system_address = private_bus(self)  # the system bus of this test
        self.shell_env = {"DBUS_SYSTEM_BUS_ADDRESS": self.system_address}
        super().setUp()

    def wake(self):
        woke = subprocess.run([DEBIAN_PYTHON, str(HERE / "logind_wake.py"), self.system_address],
                              capture_output=True, text=True, timeout=20)
        self.assertEqual(woke.returncode, 0, woke.stderr)

    def test_a_stuck_page_is_reloaded_and_one_that_answers_is_left(self):
        first = self.wait_ready("/dashboard")["documentId"]
        time.sleep(1)  # the shell has subscribed on the system bus by now
        self.wake()
        time.sleep(6)  # longer than the shell's wait for an answer
        self.assertEqual(self.state(first)["documentId"], first)  # the same document, untouched

        self.assertTrue(self.app.value(first, "spin", seconds=120))
        self.wake()
        second = self.wait_ready("/dashboard", timeout=30, after=(first,))["documentId"]
        self.assertNotEqual(second, first)
        self.shell.check_running()
        self.assertNotIn("offline", self.app.value(second, "state")["href"])


if __name__ == "__main__":
    unittest.main()

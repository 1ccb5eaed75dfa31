"""The example program on the real engine: Lantern (examples/lantern), built
on the framework alone, opens its window on its own embedded page, the page
calls Lantern's own command and gets its answer, and Lantern's menu item
reaches the page. The page tells each step back over the event bus, which
the program prints ("page reported: <payload>").
"""

import json
import os
import unittest

from harness import ShellTestCase, wait_until


class LanternTest(ShellTestCase):
    serve_at_start = False
    executable_variable = "LANTERN_PROGRAM"

    def reports(self):
        found = []
        for line in self.shell.output_text().splitlines():
            if line.startswith("page reported: "):
                found.append(json.loads(line[len("page reported: "):]))
        return found

    def wait_for_report(self, what, timeout=30):
        def probe():
            self.shell.check_running()
            return [report for report in self.reports() if report.get("what") == what]
        return wait_until(probe, timeout, f"the page's {what} report")

    def test_page_command_and_menu_item(self):
        window = self.shell_window()
        self.assertEqual(self.wait_for_report("answer"), [{"what": "answer", "text": "Hello, page!"}])
        self.assertFalse([report for report in self.reports() if report.get("what") == "error"])

        self.press(window, "ctrl+g")
        self.assertEqual(self.wait_for_report("menu"), [{"what": "menu", "text": "Hello from the menu"}])
        self.press(window, "ctrl+g")
        wait_until(lambda: len(self.wait_for_report("menu")) == 2, 30, "the second menu report")


if __name__ == "__main__":
    unittest.main()

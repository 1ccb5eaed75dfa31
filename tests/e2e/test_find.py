"""Find in page: Ctrl+F opens the find bar, which highlights (selects) and
counts a word of the page; Enter and Shift+Enter step through the matches,
Escape closes the bar without a complaint from GTK."""

import os
import unittest

from harness import ShellTestCase, count_pixels, screenshot, wait_until, xdotool

# The find bar writes each count it shows, and its closing, to standard output.
os.environ["KESTRUNE_FIND_TRACE"] = "1"

# The text of #find-text in the reference app's dashboard.
FIND_TEXT = "A kestrel hovers over the field. A second kestrel dives, and the third kestrel rests."
MATCHES = [index for index in range(len(FIND_TEXT)) if FIND_TEXT.startswith("kestrel", index)]


class FindInPage(ShellTestCase):

    def bar_lines(self):
        return [line[len("find bar: "):] for line in self.shell.output_text().splitlines()
                if line.startswith("find bar: ")]

    def wait_for_bar(self, line):
        wait_until(lambda: line in self.bar_lines(), 15, f"the find bar to show {line!r}")

    def selected(self, page, start):
        """Waits until the page's selection is the match at start."""
        def probe():
            selection = self.app.value(page, "selection")
            return selection["text"].lower() == "kestrel" and selection["start"] == start
        wait_until(probe, 10, f"the match at {start} to be selected")

    def test_highlights_counts_and_steps_through_a_word(self):
        self.assertEqual(len(MATCHES), 3)
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]

        self.press(window, "ctrl+f")
        xdotool("type", "--delay", "40", "Kestrel")
        self.wait_for_bar('"Kestrel" Matches: 3')
        self.selected(page, MATCHES[0])
        # Enter goes on (wrapping round), Shift+Enter goes back.
        for keys, match in (("Return", 1), ("Return", 2), ("Return", 0), ("shift+Return", 2), ("shift+Return", 1)):
            xdotool("key", "--clearmodifiers", keys)
            self.selected(page, MATCHES[match])

        # The page, moved down by the bar, is painted again (its text shows).
        shots = os.environ.get("KESTRUNE_E2E_SCREENSHOTS")
        save_as = shots and os.path.join(shots, "find-bar.png")
        wait_until(lambda: count_pixels(screenshot(window, save_as), lambda r, g, b: r + g + b < 200) > 2000, 15,
                   "the page to show under the find bar")

        # A word the page does not hold; Ctrl+F again selects the entry's text,
        # so typing replaces it.
        self.press(window, "ctrl+f")
        xdotool("type", "--delay", "40", "falcon")
        self.wait_for_bar('"falcon" No matches')

        # Escape closes the bar and gives the keyboard back to the page.
        xdotool("key", "--clearmodifiers", "Escape")
        self.wait_for_bar("closed")
        # (The first key after the focus moves may still be on its way to the
        # page's process, so keys are typed until one arrives.)
        self.assertTrue(self.app.value(page, "focus", element="note"))
        def page_takes_a_key():
            xdotool("type", "x")
            return "x" in self.state(page)["note"]
        wait_until(page_takes_a_key, 10, "the page to take the keyboard")
        # Closing the bar by its key left GTK nothing to complain of.
        self.assertNotIn("Gtk-CRITICAL", self.shell.output_text())


if __name__ == "__main__":
    unittest.main()

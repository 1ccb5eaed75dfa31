"""Spell checking in the UI language: with LANGUAGE=pl a text field of the
page underlines a misspelled Polish word and leaves correct Polish alone
(words an English dictionary would reject). The field's context menu adds an
installed dictionary, kept in the preferences file."""

import json
import os
import subprocess
import unittest
from pathlib import Path

from harness import ShellTestCase, count_pixels, screenshot, wait_until, xdotool


def squiggle_red(r, g, b):
    """A pixel of the engine's misspelling underline: red, blended into the
    white field by the antialiasing of its dots."""
    return r > 200 and r - g > 50 and r - b > 50 and abs(g - b) < 20


class PolishSpelling(ShellTestCase):
    language = "pl"

    def test_a_misspelled_polish_word_is_underlined_and_correct_polish_is_not(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        xdotool("windowsize", "--sync", window, "1200", "820")
        red_before = count_pixels(screenshot(window), squiggle_red)

        # Correct Polish: no underline. Leaving the words (the line break, a
        # moment later the next word) is what makes the engine check them.
        self.assertTrue(self.app.value(page, "focus", element="spelling"))
        xdotool("windowactivate", "--sync", window)
        xdotool("type", "--delay", "40", "kotek piesek ")
        xdotool("key", "--clearmodifiers", "Return")
        wait_until(lambda: self.state(page)["spelling"] == "kotek piesek \n", 10, "the typed words in the page")
        correct = count_pixels(screenshot(window), squiggle_red)
        self.assertLessEqual(correct, red_before, "correct Polish words were marked")

        # A misspelled Polish word is underlined.
        xdotool("type", "--delay", "40", "kotekk pieseek ")
        xdotool("key", "--clearmodifiers", "Return")
        shots = os.environ.get("KESTRUNE_E2E_SCREENSHOTS")
        underlined = lambda: count_pixels(screenshot(window, shots and os.path.join(shots, "spelling.png")),  # noqa: E731
                                          squiggle_red)
        wait_until(lambda: underlined() > red_before + 10, 15,
                   f"the misspelled words to be underlined (red pixels before: {red_before}, now {underlined()})")

    def test_the_context_menu_adds_an_installed_dictionary_and_keeps_it(self):
        window = self.shell_window()
        page = self.wait_ready("/dashboard")["documentId"]
        self.assertTrue(self.app.value(page, "focus", element="spelling"))
        xdotool("windowactivate", "--sync", window)
        xdotool("type", "--delay", "40", "kotek ")
        wait_until(lambda: self.state(page)["spelling"] == "kotek ", 10, "the typed word in the page")
        # The menu key opens the field's context menu; its last item is the
        # spelling submenu, whose first dictionary (sorted) is en_US.
        xdotool("key", "--clearmodifiers", "Menu")
        menus = lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",  # noqa: E731
                                        str(self.shell.process.pid)], capture_output=True, text=True).stdout.split()
        wait_until(lambda: len(menus()) > 1, 10, "the context menu")
        xdotool("key", "Up", "Right")
        wait_until(lambda: len(menus()) > 2, 10, "the spelling submenu")
        xdotool("key", "Return")
        kept = Path(self.shell.env["XDG_CONFIG_HOME"]) / "com.kestrune.desktop" / "preferences.json"
        wait_until(kept.is_file, 10, "the preferences file")
        self.assertEqual(json.loads(kept.read_text())["spellingLanguages"], ["pl_PL", "en_US"])


if __name__ == "__main__":
    unittest.main()

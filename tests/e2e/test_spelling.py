"""Spell checking in the UI language: with LANGUAGE=pl a text field of the
page underlines a misspelled Polish word and leaves correct Polish alone
(words an English dictionary would reject)."""

import unittest

from harness import ShellTestCase, count_pixels, screenshot, wait_until, xdotool


def squiggle_red(r, g, b):
    """A pixel of the engine's misspelling underline: strongly red."""
    return r > 170 and g < 90 and b < 90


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
        wait_until(lambda: count_pixels(screenshot(window), squiggle_red) > red_before + 10, 15,
                   "the misspelled words to be underlined")


if __name__ == "__main__":
    unittest.main()

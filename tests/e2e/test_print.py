"""Printing: Ctrl+P opens the GTK print dialog over the window; choosing
"Print to File" prints the page to a PDF file named after the page's title
in the download folder (not GTK's output.pdf in the current folder), which
pdftoppm turns into a picture with the page's text on it."""

import subprocess
import unittest
from pathlib import Path

from harness import ShellTestCase, count_pixels, read_ppm, wait_until, xdotool

# Where the dialog's first printer row lies in the dialog (its "General" tab):
# below the tab and the list's header.
FIRST_PRINTER_ROW = ("80", "86")
FOLDER_NAME = "private-downloads"
PAGE_TITLE = "Kestrune dashboard (reference app)"  # the dashboard's <title>


class Print(ShellTestCase):

    def prepare_home(self, home):
        self.folder = home / FOLDER_NAME
        (home / "config").mkdir(parents=True, exist_ok=True)
        (home / "config" / "user-dirs.dirs").write_text(f'XDG_DOWNLOAD_DIR="$HOME/{FOLDER_NAME}"\n')
        # A file of that name is there already: the suggestion takes the next free name.
        self.folder.mkdir(parents=True)
        (self.folder / f"{PAGE_TITLE}.pdf").write_bytes(b"kept")

    def dialogs(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Print$"], capture_output=True,
                               text=True)
        return found.stdout.split()

    def test_the_print_dialog_prints_the_page_to_a_pdf(self):
        window = self.shell_window()
        self.wait_ready("/dashboard")
        self.assertEqual(self.dialogs(), [])
        self.press(window, "ctrl+p")
        dialog = wait_until(self.dialogs, 20, "the print dialog")[0]
        self.assertIsNone(self.shell.process.poll())

        # No printer but "Print to File" here, suggesting the page's title in
        # the download folder. A double click on it chooses it and prints.
        pdf = self.folder / f"{PAGE_TITLE} (1).pdf"
        xdotool("windowactivate", "--sync", dialog)
        xdotool("mousemove", "--window", dialog, *FIRST_PRINTER_ROW, "click", "--repeat", "2", "--delay", "150", "1")
        wait_until(lambda: not self.dialogs(), 20, "the print dialog to close")

        def rendered():
            if not pdf.exists():
                return None
            page = subprocess.run(["pdftoppm", "-r", "40", "-f", "1", "-l", "1", str(pdf)], capture_output=True)
            return page.stdout if page.returncode == 0 and page.stdout else None
        picture = read_ppm(wait_until(rendered, 60, "the printed PDF"))
        width, height, _ = picture
        self.assertGreater(height, width)  # a portrait page
        ink = count_pixels(picture, lambda r, g, b: r + g + b < 300)
        self.assertGreater(ink, 200, "the printed page is blank")
        self.assertLess(ink, width * height // 2)
        self.assertEqual((self.folder / f"{PAGE_TITLE}.pdf").read_bytes(), b"kept")
        self.assertFalse((Path(self.work) / "output.pdf").exists())

        # The window still works: it answers the keyboard.
        page = self.wait_ready("/dashboard")["documentId"]
        self.press(window, "ctrl+r")
        self.wait_ready("/dashboard", after={page})


if __name__ == "__main__":
    unittest.main()

"""What a real panel shows, read from its screenshot: where the reference
app's tray picture and the application's own icon are drawn."""

import subprocess

from harness import xdotool

# The reference app's envelope (static/app.js trayPicture).
ENVELOPE = (0x2F, 0x6F, 0xDB)


def envelope_blue(r, g, b):
    return abs(r - ENVELOPE[0]) <= 24 and abs(g - ENVELOPE[1]) <= 24 and abs(b - ENVELOPE[2]) <= 24


def envelope_box(picture):
    """The bounding box (left, top, right, bottom) of the envelope's pixels, or None."""
    width, _, pixels = picture
    xs, ys = [], []
    for at in range(0, len(pixels), 3):
        if envelope_blue(pixels[at], pixels[at + 1], pixels[at + 2]):
            xs.append((at // 3) % width)
            ys.append((at // 3) // width)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def kestrune_teal(r, g, b):
    """The application icon's tile (icons/com.kestrune.desktop.svg: #1f8a8a to #0d4a5a)."""
    return r < 60 and 60 <= g <= 150 and abs(g - b) <= 24


def teal_box(picture):
    width, _, pixels = picture
    xs = [(at // 3) % width for at in range(0, len(pixels), 3)
          if kestrune_teal(pixels[at], pixels[at + 1], pixels[at + 2])]
    ys = [(at // 3) // width for at in range(0, len(pixels), 3)
          if kestrune_teal(pixels[at], pixels[at + 1], pixels[at + 2])]
    return (min(xs), min(ys), max(xs), max(ys)) if len(xs) > 20 else None


def window_geometry(window):
    """X, Y, WIDTH and HEIGHT of an X window, on the screen."""
    shell = xdotool("getwindowgeometry", "--shell", window)
    return {key: int(value) for key, value in (line.split("=", 1) for line in shell.splitlines())
            if key in ("X", "Y", "WIDTH", "HEIGHT")}


def popup_menu(window_class):
    """The open menu window of a panel's program (by its X class), or None."""
    for window in subprocess.run(["xdotool", "search", "--onlyvisible", "--class", window_class],
                                 capture_output=True, text=True).stdout.split():
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], capture_output=True,
                              text=True).stdout
        if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in kind:
            return window
    return None

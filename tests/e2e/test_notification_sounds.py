"""The message sound, heard through a real sound server: PulseAudio with
one null sink, whose monitor a recorder (parec) takes down, so that the
test hears what the shell plays.

- dunst lists no "sound" capability: the shell plays the freedesktop
  theme's message-new-instant itself (non-silent samples reach the sink),
  and nothing while dunst is paused (dunstctl set-paused), its "do not
  disturb".
- A server that plays sounds (it lists "sound"; scripted, as GNOME Shell's
  freedesktop server does) gets the sound's name and plays it:
  the shell is silent. A server whose `Inhibited` property is true (Plasma's
  "do not disturb", scripted) gets silence too.
- Without a sound server the notification is shown as ever, silently, and
  the shell says nothing about it.

GNOME Shell itself (gnome-shell --headless): see test_gnome_shell.py.
"""

import array
import os
import shutil
import subprocess
import tempfile
import time
import unittest
from pathlib import Path

from harness import end_peer, holds_for, wait_until
from test_notifications import DEBIAN_PYTHON, HERE, RealServer, signed_in, notify_calls

# Louder than this (of 32767) is a sound; the null sink's monitor gives
# exact zeros when nothing plays.
LOUD = 300
SILENCE_SECONDS = 2.5  # longer than the sound itself
PACE_SECONDS = 1.2  # beyond the shell's one sound per second


class SoundServer:
    """PulseAudio on a socket of its own in folder, its default sink a null
    sink, and a recorder of the sink's monitor (8 kHz, mono, 16 bits)."""

    RATE = 8000

    def __init__(self, folder, test):
        folder.mkdir(parents=True, exist_ok=True)
        self.socket = folder / "native"
        config = folder / "default.pa"
        config.write_text("load-module module-null-sink sink_name=kestrune\n"
                          f"load-module module-native-protocol-unix socket={self.socket} auth-anonymous=1\n"
                          "set-default-sink kestrune\n")
        self.env = {"PULSE_SERVER": f"unix:{self.socket}"}
        own = dict(os.environ, HOME=str(folder), XDG_RUNTIME_DIR=str(folder), **self.env)
        log = open(folder / "pulseaudio.log", "w")
        test.addCleanup(log.close)
        server = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                   "--disable-shm=yes", "-F", str(config), "--log-target=stderr"],
                                  env=own, stdout=log, stderr=subprocess.STDOUT)
        test.addCleanup(end_peer, server)
        wait_until(lambda: self.socket.exists() or server.poll() is not None, 10, "PulseAudio's socket")
        if server.poll() is not None:
            raise AssertionError(f"PulseAudio did not start: {(folder / 'pulseaudio.log').read_text()}")
        self.recording = folder / "monitor.raw"
        out = open(self.recording, "wb")
        test.addCleanup(out.close)
        recorder = subprocess.Popen(["parec", "-d", "kestrune.monitor", "--raw", "--format=s16le",
                                     f"--rate={self.RATE}", "--channels=1", "--latency-msec=20"],
                                    env=own, stdout=out, stderr=subprocess.DEVNULL)
        test.addCleanup(end_peer, recorder)
        wait_until(lambda: self.recording.stat().st_size > 0, 10, "the recorder's first samples")

    def mark(self):
        """Where the recording is now, in samples."""
        return self.recording.stat().st_size // 2

    def loudest(self, since):
        samples = array.array("h")
        data = self.recording.read_bytes()
        samples.frombytes(data[since * 2:len(data) - len(data) % 2])
        return max((abs(sample) for sample in samples), default=0)

    def heard(self, since, what):
        wait_until(lambda: self.loudest(since) > LOUD, 10, f"{what} to be heard")

    def silent(self, since, what):
        holds_for(lambda: self.loudest(since) <= LOUD, SILENCE_SECONDS, f"silence after {what}")


class WithSoundServer(RealServer):
    """The shell on a private bus, its sound server the test's."""

    def setUp(self):
        folder = Path(tempfile.mkdtemp(prefix="kestrune-sound-"))
        self.addCleanup(shutil.rmtree, folder, True)
        self.sound = SoundServer(folder, self)
        self.shell_env = dict(self.sound.env)
        super().setUp()

    def notify(self, page, event, **more):
        outcome = self.app.value(page, "notify", title=f"Message {event}", body="b", eventIds=[event], **more)
        self.assertEqual(outcome, {"ok": True, "value": "sent"})

    def start_scripted(self, mode):
        self.server = self.start([DEBIAN_PYTHON, str(HERE / "notification_server.py"), mode], f"server-{mode}")
        wait_until(self.server_owns_the_name, 10, "the scripted server")


class Sounds(WithSoundServer):
    def test_dunst_heard_unless_paused(self):
        self.start_dunst()
        self.start_monitor()
        main = signed_in(self)
        mark = self.sound.mark()
        self.notify(main, "e-1")
        self.sound.heard(mark, "the first notification")
        [(_, _, _, _, _, hints)] = notify_calls(self.monitor_log)
        self.assertNotIn("sound-name", hints)  # dunst lists no "sound": the shell plays it

        self.dunstctl("set-paused", "true")
        time.sleep(PACE_SECONDS)
        mark = self.sound.mark()
        self.notify(main, "e-2")
        self.sound.silent(mark, "a notification while dunst is paused")

        self.dunstctl("set-paused", "false")
        mark = self.sound.mark()
        self.notify(main, "e-3")
        self.sound.heard(mark, "a notification once dunst goes on")

    def test_a_server_that_plays_the_sound(self):
        self.start_scripted("sounds")
        self.start_monitor()
        main = signed_in(self)
        mark = self.sound.mark()
        self.notify(main, "s-1")
        wait_until(lambda: notify_calls(self.monitor_log), 10, "the Notify call")
        [(_, _, _, _, _, hints)] = notify_calls(self.monitor_log)
        self.assertEqual(hints.get("sound-name"), "message-new-instant")
        self.sound.silent(mark, "a notification whose server plays the sound")

    def test_a_server_that_says_do_not_disturb(self):
        self.start_scripted("inhibited")
        main = signed_in(self)
        mark = self.sound.mark()
        self.notify(main, "i-1")
        self.sound.silent(mark, "a notification while the server is inhibited")


class NoSoundServer(RealServer):
    """The shell's sound server is gone: its socket does not exist."""

    shell_env = {"PULSE_SERVER": "unix:/nonexistent/kestrune-sound"}

    def test_shown_silently_without_a_word(self):
        self.start_dunst()
        main = signed_in(self)
        for event in ("q-1", "q-2"):
            outcome = self.app.value(main, "notify", title=event, body="b", eventIds=[event])
            self.assertEqual(outcome, {"ok": True, "value": "sent"})
            time.sleep(PACE_SECONDS)
        wait_until(lambda: self.shown() == 2, 10, "both notifications on screen")
        self.shell.check_running()
        output = self.shell.output_text().lower()
        for word in ("sound", "canberra", "pulse", "alsa"):
            self.assertNotIn(word, output)


if __name__ == "__main__":
    unittest.main()

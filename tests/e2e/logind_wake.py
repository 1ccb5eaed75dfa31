"""A stand-in for logind's side of a sleep, on the bus at the address given:
owns org.freedesktop.login1 and emits PrepareForSleep(true), then
PrepareForSleep(false), the wake. (logind itself cannot run in a test
session, nor be made to sleep.)

  logind_wake.py BUS_ADDRESS

Runs with Debian's python3-gi (/usr/bin/python3).
"""

import sys

from gi.repository import Gio, GLib


def main():
    bus = Gio.DBusConnection.new_for_address_sync(
        sys.argv[1], Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                          GLib.Variant("(su)", ("org.freedesktop.login1", 4)), GLib.VariantType("(u)"),
                          Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    if owned != 1:
        print(f"cannot own org.freedesktop.login1 ({owned})", file=sys.stderr)
        return 1
    for sleeping in (True, False):
        bus.emit_signal(None, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                        GLib.Variant("(b)", (sleeping,)))
    bus.flush_sync(None)
    return 0


if __name__ == "__main__":
    sys.exit(main())

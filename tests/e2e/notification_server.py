"""A scripted desktop notification server for the real-engine tests.

Owns org.freedesktop.Notifications on the session bus and answers as the
mode given on the command line says:

  refuse  answers the server information and capabilities; every Notify
          fails with a D-Bus error
  late    as refuse, but every Notify is answered 12 s late (the client
          waits at most 10 s)
  never   answers nothing at all, not even the server information

Each method call is written to standard output as one JSON line
{"method": ..., "args": [...]}, after a first line "ready" once the name is
owned. Runs with Debian's python3-gi (/usr/bin/python3).
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/><arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
LATE_MS = 12_000

mode = sys.argv[1]
if mode not in ("refuse", "late", "never"):
    sys.exit(f"unknown mode {mode}")
unanswered = []  # calls kept so that they are never answered
next_id = 1


def say(line):
    print(line, flush=True)


def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    global next_id
    say(json.dumps({"method": method, "args": parameters.unpack()}))
    if mode == "never":
        unanswered.append(invocation)
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("scripted", "kestrune-tests", "1", "1.2")))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["actions", "body", "body-markup"],)))
    elif method == "Notify" and mode == "refuse":
        invocation.return_dbus_error("org.freedesktop.Notifications.Error.Refused", "refused by the test")
    elif method == "Notify":
        answer = GLib.Variant("(u)", (next_id,))
        next_id += 1
        unanswered.append(invocation)
        GLib.timeout_add(LATE_MS, lambda: invocation.return_value(answer) or False)
    else:
        invocation.return_value(None)


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, lambda *_: say("ready"),
                               lambda *_: (say("name lost"), loop.quit()))
loop.run()

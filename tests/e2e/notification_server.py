"""A scripted desktop notification server for the real-engine tests.

Owns org.freedesktop.Notifications on the session bus and answers as the
mode given on the command line says:

  refuse  answers the server information and capabilities; every Notify
          fails with a D-Bus error
  late    as refuse, but every Notify is answered 12 s late (the client
          waits at most 10 s)
  never   answers nothing at all, not even the server information

and, as servers that take every notification at once (Notify answers the
next id) but are not among Debian's programs that run headless:

  sounds      lists the "sound" capability: it plays the sound a
              notification asks for (GNOME Shell's freedesktop server does)
  inhibited   has the `Inhibited` property, true: the desktop's "do not
              disturb" (as Plasma's server has it)
  persistent  lists "persistence" and keeps what it shows in a list (as
              Plasma's history does): right after taking a notification it
              reports it expired (NotificationClosed, reason 1) and keeps it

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
    <property name="Inhibited" type="b" access="read"/>
  </interface>
</node>
"""
LATE_MS = 12_000

mode = sys.argv[1]
CAPABILITIES = {"sounds": ["sound"], "persistent": ["persistence"]}
if mode not in ("refuse", "late", "never", "sounds", "inhibited", "persistent"):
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
        capabilities = ["actions", "body", "body-markup", *CAPABILITIES.get(mode, [])]
        invocation.return_value(GLib.Variant("(as)", (capabilities,)))
    elif method == "Notify" and mode == "refuse":
        invocation.return_dbus_error("org.freedesktop.Notifications.Error.Refused", "refused by the test")
    elif method == "Notify" and mode in ("sounds", "inhibited", "persistent"):
        replaces = parameters.unpack()[1]
        notification_id = replaces or next_id
        next_id += 1 if not replaces else 0
        invocation.return_value(GLib.Variant("(u)", (notification_id,)))
        if mode == "persistent":
            GLib.idle_add(lambda: expired(notification_id) or False)
    elif method == "Notify":
        answer = GLib.Variant("(u)", (next_id,))
        next_id += 1
        unanswered.append(invocation)
        GLib.timeout_add(LATE_MS, lambda: invocation.return_value(answer) or False)
    else:
        invocation.return_value(None)


def expired(notification_id):
    bus.emit_signal(None, PATH, NAME, "NotificationClosed", GLib.Variant("(uu)", (notification_id, 1)))


def get_property(_connection, _sender, _path, _interface, name):
    say(json.dumps({"method": "Get", "args": [name]}))
    return GLib.Variant("b", mode == "inhibited")


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, get_property, None)
loop = GLib.MainLoop()
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, lambda *_: say("ready"),
                               lambda *_: (say("name lost"), loop.quit()))
loop.run()

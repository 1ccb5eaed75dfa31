"""A scripted GNOME notification server (org.gtk.Notifications) for the
real-engine tests, with GNOME Shell's click: it keeps every notification it
was given, after the application that posted it has ended, and a click
invokes the notification's default action on the application's bus name
through org.freedesktop.Application.ActivateAction, which starts the
application from its D-Bus service file when it does not run.

Writes {"method": ..., "args": [...]} JSON lines to standard output for each
call it receives, after a first line "ready" once the name is owned. Each
line on standard input "click <index>" clicks the notification received as
the index-th AddNotification (from 0) and writes "clicked <index>" once the
application answered, or "click failed: <error>". Runs with Debian's
python3-gi (/usr/bin/python3).
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.gtk.Notifications"
PATH = "/org/gtk/Notifications"
INTERFACE = """
<node>
  <interface name="org.gtk.Notifications">
    <method name="AddNotification">
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="a{sv}"/>
    </method>
    <method name="RemoveNotification"><arg direction="in" type="s"/><arg direction="in" type="s"/></method>
  </interface>
</node>
"""

received = []  # (app id, notification id, fields) in order


def say(line):
    print(line, flush=True)


def on_call(_connection, _sender, _path, _interface, method, parameters, invocation):
    say(json.dumps({"method": method, "args": parameters.unpack()}))
    if method == "AddNotification":
        app_id, notification_id, fields = parameters.unpack()
        received.append((app_id, notification_id, parameters.get_child_value(2)))
    invocation.return_value(None)


def click(index):
    app_id, _, fields = received[index]
    action = fields.lookup_value("default-action", None).get_string()
    target = fields.lookup_value("default-action-target", None)
    assert action.startswith("app.")
    path = "/" + app_id.replace(".", "/").replace("-", "_")
    parameters = GLib.Variant("(sava{sv})", (action[len("app."):], [target] if target else [],
                                             {"activation-token": GLib.Variant("s", f"click-{index}")}))

    def done(connection, result):
        try:
            connection.call_finish(result)
            say(f"clicked {index}")
        except GLib.Error as error:
            say(f"click failed: {error.message}")

    # As GNOME Shell does: the bus starts the application when nobody owns its name.
    bus.call(app_id, path, "org.freedesktop.Application", "ActivateAction", parameters, None,
             Gio.DBusCallFlags.NONE, 60_000, None, done)


def on_input(channel, _condition):
    line = channel.readline()
    if not line:
        loop.quit()
        return False
    words = line.split()
    if len(words) == 2 and words[0] == "click":
        click(int(words[1]))
    return True


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
bus.register_object(PATH, node.interfaces[0], on_call, None, None)
loop = GLib.MainLoop()
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.IO_IN | GLib.IO_HUP, on_input)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, lambda *_: say("ready"),
                               lambda *_: (say("name lost"), loop.quit()))
loop.run()

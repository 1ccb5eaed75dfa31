"""A scripted desktop tray for the real-engine tests: owns
org.kde.StatusNotifierWatcher on the session bus, takes the items that
register with it, and plays the panel that shows them.

Writes one JSON line per event to standard output: {"event": "ready"} once
the name is owned, {"event": "registered", "service": ..., "own": ...} and
{"event": "unregistered", "service": ..., "own": ...} ("own": the shell's
own icon, not a page's). Reads one JSON command per line
from standard input and answers with {"event": "answer", ...}:

  Every command is for the newest page icon, or with "own": true for the
  shell's own icon.

  {"do": "read"}                          every property of the newest item
                                          and its menu's layout (GetLayout 0, -1)
  {"do": "activate", "x": .., "y": ..}   Activate on the newest item
  {"do": "click", "label": ..}           Event "clicked" on the menu item with that label

Runs with Debian's python3-gi (/usr/bin/python3).
"""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
INTERFACE = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg direction="in" type="s"/></method>
    <method name="RegisterStatusNotifierHost"><arg direction="in" type="s"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  </interface>
</node>
"""

items = []  # services (bus names), newest last
watches = {}


def say(**record):
    print(json.dumps(record), flush=True)


def plain(value):
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, bytes):
        return list(value)
    return value


def gone(connection, name):
    if name in items:
        items.remove(name)
        say(event="unregistered", service=name, own=own(name))
    watch = watches.pop(name, None)
    if watch:
        Gio.bus_unwatch_name(watch)


def on_call(connection, sender, path, interface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        service = params.unpack()[0]
        name = sender if service.startswith("/") else service
        if name not in items:
            items.append(name)
            watches[name] = Gio.bus_watch_name_on_connection(connection, name, Gio.BusNameWatcherFlags.NONE,
                                                              None, gone)
        say(event="registered", service=service, sender=sender, own=own(name))
        connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
    invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    if prop == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", items)
    if prop == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    return GLib.Variant("i", 0)


def call(connection, service, path, interface, method, args, reply):
    return connection.call_sync(service, path, interface, method, args, GLib.VariantType(reply) if reply else None,
                                Gio.DBusCallFlags.NONE, 5000, None)


# The shell's own icon (its id is the largest there is; pages' icons count from 1).
OWN_SUFFIX = "-18446744073709551615"


def own(service):
    return service.endswith(OWN_SUFFIX)


def target(command):
    """The item a command is for: the shell's own with "own", else the newest page icon (else the newest)."""
    if command.get("own"):
        return next(s for s in reversed(items) if own(s))
    pages = [s for s in items if not own(s)]
    return pages[-1] if pages else items[-1]


def read(connection, service):
    props = call(connection, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                 GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})").unpack()[0]
    layout = None
    if props.get("Menu", "/") != "/":
        layout = call(connection, service, props["Menu"], "com.canonical.dbusmenu", "GetLayout",
                      GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()
    return {"service": service, "properties": plain(props), "layout": plain(layout)}


def find(node, label):
    ident, props, children = node
    if props.get("label") == label:
        return ident
    for child in children:
        found = find(child, label)
        if found is not None:
            return found
    return None


def on_command(connection, line):
    command = json.loads(line)
    try:
        if command["do"] == "read":
            say(event="answer", ok=True, value=read(connection, target(command)))
        elif command["do"] == "activate":
            call(connection, target(command), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                 GLib.Variant("(ii)", (command.get("x", 0), command.get("y", 0))), None)
            say(event="answer", ok=True, value=None)
        elif command["do"] == "click":
            state = read(connection, target(command))
            ident = find(state["layout"][1], command["label"])
            path = state["properties"]["Menu"]
            call(connection, state["service"], path, "com.canonical.dbusmenu", "Event",
                 GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("s", ""), 0)), None)
            say(event="answer", ok=True, value=ident)
    except Exception as error:  # the test reads the failure
        say(event="answer", ok=False, error=str(error))


def main():
    loop = GLib.MainLoop()
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    connection.register_object(PATH, node.interfaces[0], on_call, on_get, None)

    def acquired(*_):
        say(event="ready")

    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, acquired, lambda *_: loop.quit())
    stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())

    def on_input(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        on_command(connection, line)
        return True

    GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    loop.run()


if __name__ == "__main__":
    main()

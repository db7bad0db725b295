#!/usr/bin/python3
"""A stand-in for the desktop's session manager (org.gnome.SessionManager), for tests, on the bus
named by DBUS_SESSION_BUS_ADDRESS.

It implements RegisterClient, UnregisterClient and the client's EndSessionResponse as a client
uses them. It prints "ready" once it owns its name, "registered APP_ID" for each client, and
"response OK" for each answer (OK is True or False). A line "end" on standard input ends the
session: QueryEndSession, then EndSession, to every client.
"""
import sys

from gi.repository import Gio, GLib

INTERFACES = """
<node>
  <interface name="org.gnome.SessionManager">
    <method name="RegisterClient">
      <arg name="app_id" type="s" direction="in"/>
      <arg name="client_startup_id" type="s" direction="in"/>
      <arg name="client_id" type="o" direction="out"/>
    </method>
    <method name="UnregisterClient"><arg name="client_id" type="o" direction="in"/></method>
  </interface>
  <interface name="org.gnome.SessionManager.ClientPrivate">
    <method name="EndSessionResponse">
      <arg name="is_ok" type="b" direction="in"/>
      <arg name="reason" type="s" direction="in"/>
    </method>
    <signal name="QueryEndSession"><arg name="flags" type="u"/></signal>
    <signal name="EndSession"><arg name="flags" type="u"/></signal>
    <signal name="Stop"/>
  </interface>
</node>
"""

NAME = "org.gnome.SessionManager"
PATH = "/org/gnome/SessionManager"
CLIENT_INTERFACE = "org.gnome.SessionManager.ClientPrivate"

info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
clients = []


def say(text):
    print(text, flush=True)


def on_client_call(connection, sender, path, interface, method, args, invocation):
    if method == "EndSessionResponse":
        say("response %s" % args.unpack()[0])
    invocation.return_value(None)


def on_manager_call(connection, sender, path, interface, method, args, invocation):
    if method == "RegisterClient":
        client = "%s/Client%d" % (PATH, len(clients) + 1)
        connection.register_object(client, info.interfaces[1], on_client_call, None, None)
        clients.append(client)
        say("registered %s" % args.unpack()[0])
        invocation.return_value(GLib.Variant("(o)", (client,)))
    else:
        invocation.return_value(None)


def on_line(source, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "end":
        for signal in ("QueryEndSession", "EndSession"):
            for client in clients:
                bus.emit_signal(None, client, CLIENT_INTERFACE, signal, GLib.Variant("(u)", (0,)))
    return True


bus.register_object(PATH, info.interfaces[0], on_manager_call, None, None)
Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE,
                               lambda *a: say("ready"), lambda *a: loop.quit())
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
loop = GLib.MainLoop()
loop.run()

#!/usr/bin/python3
"""A stand-in for the GeoClue2 service, for tests, on the bus named by DBUS_SYSTEM_BUS_ADDRESS.

Usage: geoclue_mock.py MODE LOG [LATITUDE LONGITUDE]

MODE is one of
  fix          Start succeeds and the position LATITUDE, LONGITUDE follows
  deny-client  GetClient is refused with AccessDenied
  deny-start   Start is refused with AccessDenied, as after a "no" at the permission prompt
  silent       Start succeeds and no position ever comes

It implements the documented Manager, Client and Location interfaces as far as a client uses
them, writes one line per call it gets to LOG and prints "ready" once it owns its name.
"""
import sys

from gi.repository import Gio, GLib

INTERFACES = """
<node>
  <interface name="org.freedesktop.GeoClue2.Manager">
    <method name="GetClient"><arg name="client" type="o" direction="out"/></method>
    <method name="CreateClient"><arg name="client" type="o" direction="out"/></method>
    <method name="DeleteClient"><arg name="client" type="o" direction="in"/></method>
    <method name="AddAgent"><arg name="id" type="s" direction="in"/></method>
    <property name="InUse" type="b" access="read"/>
    <property name="AvailableAccuracyLevel" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Client">
    <method name="Start"/>
    <method name="Stop"/>
    <signal name="LocationUpdated">
      <arg name="old" type="o"/>
      <arg name="new" type="o"/>
    </signal>
    <property name="Location" type="o" access="read"/>
    <property name="DistanceThreshold" type="u" access="readwrite"/>
    <property name="TimeThreshold" type="u" access="readwrite"/>
    <property name="DesktopId" type="s" access="readwrite"/>
    <property name="RequestedAccuracyLevel" type="u" access="readwrite"/>
    <property name="Active" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.GeoClue2.Location">
    <property name="Latitude" type="d" access="read"/>
    <property name="Longitude" type="d" access="read"/>
    <property name="Accuracy" type="d" access="read"/>
    <property name="Altitude" type="d" access="read"/>
    <property name="Speed" type="d" access="read"/>
    <property name="Heading" type="d" access="read"/>
    <property name="Description" type="s" access="read"/>
    <property name="Timestamp" type="(tt)" access="read"/>
  </interface>
</node>
"""

BUS_NAME = "org.freedesktop.GeoClue2"
MANAGER_PATH = "/org/freedesktop/GeoClue2/Manager"
ACCESS_DENIED = "org.freedesktop.DBus.Error.AccessDenied"
PROPERTIES = "org.freedesktop.DBus.Properties"


class Mock:
    def __init__(self, mode, log_path, latitude, longitude):
        self.mode = mode
        self.log = open(log_path, "a", buffering=1)
        self.latitude = latitude
        self.longitude = longitude
        self.info = Gio.DBusNodeInfo.new_for_xml(INTERFACES)
        self.bus = None
        self.clients = {}  # path -> properties
        self.locations = []  # registration ids
        self.serial = 0

    def note(self, line):
        self.log.write(line + "\n")

    def interface(self, name):
        return self.info.lookup_interface(name)

    def connect(self):
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SYSTEM, None)
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self.bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.bus.set_exit_on_close(True)
        self.bus.register_object(MANAGER_PATH, self.interface("org.freedesktop.GeoClue2.Manager"),
                                 self.manager_call, self.manager_get, None)
        reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "RequestName",
                                   GLib.Variant("(su)", (BUS_NAME, 4)), GLib.VariantType("(u)"),
                                   Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            raise SystemExit("geoclue_mock: the name is taken")
        print("ready", flush=True)

    # Manager
    def manager_call(self, bus, sender, path, interface, method, params, invocation):
        self.note(method)
        if method in ("GetClient", "CreateClient"):
            if self.mode == "deny-client":
                invocation.return_dbus_error(ACCESS_DENIED, "not allowed by the test")
                return
            invocation.return_value(GLib.Variant("(o)", (self.new_client(),)))
        elif method == "DeleteClient":
            path = params.unpack()[0]
            self.note("delete " + path)
            invocation.return_value(None)
        else:
            invocation.return_value(None)

    def manager_get(self, bus, sender, path, interface, name):
        return GLib.Variant("b", False) if name == "InUse" else GLib.Variant("u", 8)

    # Client
    def new_client(self):
        self.serial += 1
        path = "/org/freedesktop/GeoClue2/Client/%d" % self.serial
        self.clients[path] = {
            "Location": GLib.Variant("o", "/"),
            "DistanceThreshold": GLib.Variant("u", 0),
            "TimeThreshold": GLib.Variant("u", 0),
            "DesktopId": GLib.Variant("s", ""),
            "RequestedAccuracyLevel": GLib.Variant("u", 0),
            "Active": GLib.Variant("b", False),
        }
        self.bus.register_object(path, self.interface("org.freedesktop.GeoClue2.Client"),
                                 self.client_call, self.client_get, self.client_set)
        return path

    def client_call(self, bus, sender, path, interface, method, params, invocation):
        props = self.clients[path]
        self.note(method)
        if method == "Start":
            if self.mode == "deny-start":
                invocation.return_dbus_error(ACCESS_DENIED, "the person said no")
                return
            self.change(path, "Active", GLib.Variant("b", True))
            invocation.return_value(None)
            if self.mode == "fix":
                GLib.timeout_add(20, self.send_fix, path)
        else:
            self.change(path, "Active", GLib.Variant("b", False))
            invocation.return_value(None)

    def client_get(self, bus, sender, path, interface, name):
        return self.clients[path][name]

    def client_set(self, bus, sender, path, interface, name, value):
        self.note("set %s %s" % (name, value.unpack()))
        self.clients[path][name] = value
        return True

    def change(self, path, name, value):
        self.clients[path][name] = value
        self.bus.emit_signal(None, path, PROPERTIES, "PropertiesChanged",
                             GLib.Variant("(sa{sv}as)", ("org.freedesktop.GeoClue2.Client",
                                                         {name: value}, [])))

    def send_fix(self, client_path):
        location_path = client_path + "/Location/1"
        values = {
            "Latitude": GLib.Variant("d", self.latitude),
            "Longitude": GLib.Variant("d", self.longitude),
            "Accuracy": GLib.Variant("d", 5000.0),
            "Altitude": GLib.Variant("d", -1.7976931348623157e308),
            "Speed": GLib.Variant("d", -1.0),
            "Heading": GLib.Variant("d", -1.0),
            "Description": GLib.Variant("s", "test position"),
            "Timestamp": GLib.Variant("(tt)", (1765000000, 0)),
        }
        self.bus.register_object(location_path,
                                 self.interface("org.freedesktop.GeoClue2.Location"),
                                 None, lambda *a: values[a[4]], None)
        self.change(client_path, "Location", GLib.Variant("o", location_path))
        self.bus.emit_signal(None, client_path, "org.freedesktop.GeoClue2.Client",
                             "LocationUpdated", GLib.Variant("(oo)", ("/", location_path)))
        self.note("fix")
        return False


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in ("fix", "deny-client", "deny-start", "silent"):
        sys.exit(__doc__)
    latitude = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0
    longitude = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    mock = Mock(sys.argv[1], sys.argv[2], latitude, longitude)
    mock.connect()
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()

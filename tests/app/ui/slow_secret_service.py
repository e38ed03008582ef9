#!/usr/bin/python3
"""A Secret Service on the session bus that keeps its items in memory and
answers every CreateItem only after a delay, as a keyring does while its
prompt waits for the user. Prints "ready" once it owns the name; each call
it receives is appended to the log file as one line."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.secrets"
SERVICE_PATH = "/org/freedesktop/secrets"
COLLECTION_PATH = SERVICE_PATH + "/collection/login"
SESSION_PATH = SERVICE_PATH + "/session/plain"
SERVICE_IFACE = "org.freedesktop.Secret.Service"
COLLECTION_IFACE = "org.freedesktop.Secret.Collection"
ITEM_IFACE = "org.freedesktop.Secret.Item"
PROPERTIES_IFACE = "org.freedesktop.DBus.Properties"


class Log:
    def __init__(self, path):
        self.path = path

    def __call__(self, line):
        with open(self.path, "a") as log:
            log.write(line + "\n")


class Item(dbus.service.Object):
    def __init__(self, bus, path, attributes, label, secret):
        super().__init__(bus, path)
        self.attributes = dict(attributes)
        self.label = label
        self.secret = bytes(secret)

    def properties(self):
        return {
            "Attributes": dbus.Dictionary(self.attributes, signature="ss"),
            "Label": self.label,
            "Locked": False,
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    @dbus.service.method(PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(ITEM_IFACE, in_signature="o", out_signature="(oayays)")
    def GetSecret(self, session):
        return (session, dbus.ByteArray(b""), dbus.ByteArray(self.secret), "text/plain")

    @dbus.service.method(ITEM_IFACE, in_signature="", out_signature="o")
    def Delete(self):
        self.service.remove(self)
        return dbus.ObjectPath("/")


class Collection(dbus.service.Object):
    # Also reached through the path of its alias "default".
    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, bus, service):
        super().__init__(bus, COLLECTION_PATH)
        self.add_to_connection(bus, SERVICE_PATH + "/aliases/default")
        self.bus = bus
        self.service = service

    def properties(self):
        return {
            "Items": dbus.Array(self.service.item_paths(), signature="o"),
            "Label": "Login",
            "Locked": False,
            "Created": dbus.UInt64(0),
            "Modified": dbus.UInt64(0),
        }

    @dbus.service.method(PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method(COLLECTION_IFACE, in_signature="a{sv}(oayays)b", out_signature="oo",
                         async_callbacks=("reply", "error"))
    def CreateItem(self, properties, secret, replace, reply, error):
        self.service.log("CreateItem held")
        attributes = properties.get(ITEM_IFACE + ".Attributes", {})
        label = properties.get(ITEM_IFACE + ".Label", "")

        def answer():
            item = self.service.add(attributes, label, secret[2], replace)
            self.service.log("CreateItem answered")
            reply(dbus.ObjectPath(item.__dbus_object_path__), dbus.ObjectPath("/"))
            return False

        GLib.timeout_add(self.service.delay_ms, answer)


class Service(dbus.service.Object):
    def __init__(self, bus, delay_ms, log):
        super().__init__(bus, SERVICE_PATH)
        self.bus = bus
        self.delay_ms = delay_ms
        self.log = log
        self.items = []
        self.next_item = 1
        self.collection = Collection(bus, self)

    def item_paths(self):
        return [dbus.ObjectPath(item.__dbus_object_path__) for item in self.items]

    def matching(self, attributes):
        return [item for item in self.items
                if all(item.attributes.get(k) == v for k, v in attributes.items())]

    def add(self, attributes, label, secret, replace):
        if replace:
            for old in self.matching(attributes):
                self.remove(old)
        item = Item(self.bus, "%s/%d" % (COLLECTION_PATH, self.next_item), attributes, label, secret)
        item.service = self
        self.next_item += 1
        self.items.append(item)
        return item

    def remove(self, item):
        self.items.remove(item)
        item.remove_from_connection()

    @dbus.service.method(PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"Collections": dbus.Array([dbus.ObjectPath(COLLECTION_PATH)], signature="o")}

    @dbus.service.method(SERVICE_IFACE, in_signature="sv", out_signature="vo")
    def OpenSession(self, algorithm, argument):
        self.log("OpenSession " + algorithm)
        if algorithm != "plain":
            raise dbus.exceptions.DBusException(
                "only plain", name="org.freedesktop.DBus.Error.NotSupported")
        return (dbus.String("", variant_level=1), dbus.ObjectPath(SESSION_PATH))

    @dbus.service.method(SERVICE_IFACE, in_signature="a{ss}", out_signature="aoao")
    def SearchItems(self, attributes):
        self.log("SearchItems")
        found = [dbus.ObjectPath(i.__dbus_object_path__) for i in self.matching(attributes)]
        return (dbus.Array(found, signature="o"), dbus.Array([], signature="o"))

    @dbus.service.method(SERVICE_IFACE, in_signature="aoo", out_signature="a{o(oayays)}")
    def GetSecrets(self, items, session):
        self.log("GetSecrets")
        secrets = {}
        for item in self.items:
            path = dbus.ObjectPath(item.__dbus_object_path__)
            if path in items:
                secrets[path] = (session, dbus.ByteArray(b""), dbus.ByteArray(item.secret), "text/plain")
        return dbus.Dictionary(secrets, signature="o(oayays)")

    @dbus.service.method(SERVICE_IFACE, in_signature="ao", out_signature="aoo")
    def Unlock(self, objects):
        return (dbus.Array(objects, signature="o"), dbus.ObjectPath("/"))

    @dbus.service.method(SERVICE_IFACE, in_signature="s", out_signature="o")
    def ReadAlias(self, name):
        self.log("ReadAlias " + name)
        return dbus.ObjectPath(COLLECTION_PATH if name == "default" else "/")


def main():
    delay_ms = int(sys.argv[1])
    log = Log(sys.argv[2])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Service(bus, delay_ms, log)
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()

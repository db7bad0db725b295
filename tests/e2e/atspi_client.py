#!/usr/bin/python3
# A screen reader's view of the window, for the accessibility tests: finds the application on
# the accessibility bus through GI's Atspi and answers one JSON line per command line.
#   find                  waits until the registry lists "Cirrodyne"
#   tree                  the application's tree: role, name, states, actions, extents, children
#   do NAME [ROLE]        the first action of the first showing node with that name (and role)
#   events                the events heard since the last call (type, source's role and name)
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

heard = []


def nick(value):
    return value.value_nick


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def on_event(event):
    source = event.source
    try:
        role, name = nick(source.get_role()), source.get_name()
    except GLib.Error:
        role, name = "", ""
    heard.append({"type": event.type, "detail1": event.detail1, "role": role, "name": name})


listener = Atspi.EventListener.new(on_event)
for kind in ("object:state-changed:focused", "object:state-changed:showing",
             "object:state-changed:checked", "object:children-changed",
             "object:property-change:accessible-name", "focus:"):
    listener.register(kind)


def application():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        child = desktop.get_child_at_index(i)
        if child is not None and child.get_name() == "Cirrodyne":
            return child
    return None


def describe(node, depth=0):
    states = [nick(s) for s in node.get_state_set().get_states()]
    out = {"role": nick(node.get_role()), "name": node.get_name(),
           "description": node.get_description(), "states": sorted(states)}
    action = node.get_action_iface()
    if action is not None:
        out["actions"] = [action.get_action_name(i) for i in range(action.get_n_actions())]
    component = node.get_component_iface()
    if component is not None:
        r = component.get_extents(Atspi.CoordType.WINDOW)
        out["extents"] = [r.x, r.y, r.width, r.height]
    if depth < 40:
        out["children"] = [describe(node.get_child_at_index(i), depth + 1)
                           for i in range(node.get_child_count())]
    return out


def nodes(node):
    yield node
    for i in range(node.get_child_count()):
        yield from nodes(node.get_child_at_index(i))


def answer(value):
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


for line in sys.stdin:
    words = line.split()
    if not words:
        continue
    pump()
    command, rest = words[0], line.strip()[len(words[0]):].strip()
    try:
        if command == "find":
            found = None
            end = time.monotonic() + 30
            while found is None and time.monotonic() < end:
                found = application()
                if found is None:
                    time.sleep(0.05)
            answer({"found": found is not None})
        elif command == "tree":
            app = application()
            if app is not None:
                app.clear_cache()
            answer({"tree": describe(app) if app is not None else None})
        elif command == "do":
            name, _, role = rest.partition("\t")
            app = application()
            app.clear_cache()
            done = False
            for node in nodes(app):
                if node.get_name() != name or (role and nick(node.get_role()) != role):
                    continue
                if not node.get_state_set().contains(Atspi.StateType.SHOWING):
                    continue
                action = node.get_action_iface()
                if action is not None and action.get_n_actions() > 0:
                    done = action.do_action(0)
                    break
            answer({"done": bool(done)})
        elif command == "events":
            time.sleep(0.2)
            pump()
            answer({"events": heard})
            heard = []
        else:
            answer({"error": "unknown command " + command})
    except GLib.Error as error:
        answer({"error": str(error)})

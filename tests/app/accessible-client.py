#!/usr/bin/python3
"""Drives the running program through AT-SPI as a screen reader does, for accessible-session.sh.

Usage: accessible-client.py SCENARIO PID WINDOW [ARGS...]
  dump              prints the program's accessible tree
  names             every control and the pane have their names, and the pane's follows the track
  sliders           both sliders read the playback, and a value set moves it
  press             the buttons' Press action acts
  tab               Tab and Shift+Tab walk every enabled control; keys keep their meaning on them

Every check waits for the state it expects, polling the tree, for up to 30 s; the program's
events arrive meanwhile. Fails with a message and exit code 1.
"""

import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 30.0
BUTTON_NAMES = {"Open", "Play", "Pause", "Stop", "Prev", "Next", "Mute On/Off", "Full Screen",
                "Leave Full Screen"}


class Failure(Exception):
    pass


def pump():
    """Delivers the events that have arrived to the listeners."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(what, predicate, timeout=TIMEOUT):
    """Returns the first true value of predicate(), polled every 0.1 s; fails after timeout."""
    deadline = time.monotonic() + timeout
    last_error = None
    while True:
        pump()
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # the tree changes under the reader
            last_error = error
        if time.monotonic() > deadline:
            raise Failure(f"{what}, not within {timeout:.0f} s"
                          + (f" (last error: {last_error})" if last_error else ""))
        time.sleep(0.1)


def key(window, *names):
    subprocess.run(["xdotool", "key", "--window", window, *names], check=True)


def has_state(accessible, state):
    return accessible.getState().contains(state)


def children(accessible):
    return [child for child in accessible if child is not None]


class Program:
    """The program's accessible objects, found afresh on each question."""

    def __init__(self, pid, window):
        self.pid = pid
        self.window = window
        self.events = []
        pyatspi.Registry.registerEventListener(
            self.events.append, "object:property-change:accessible-name",
            "object:property-change:accessible-value")

    def application(self):
        for app in children(pyatspi.Registry.getDesktop(0)):
            if app.get_process_id() == self.pid:
                return app
        return None

    def frame(self):
        app = self.application()
        return children(app)[0] if app and app.childCount else None

    def bar(self):
        """The control bar: the part of the window that holds the sliders."""
        for part in children(self.frame()):
            if any(child.getRole() == pyatspi.ROLE_SLIDER for child in children(part)):
                return part
        return None

    def pane(self):
        """The pane: the part of the window that holds the "Powered by" link."""
        for part in children(self.frame()):
            if any(child.getRole() == pyatspi.ROLE_LABEL for child in children(part)):
                return part
        return None

    def control(self, name):
        bar = self.bar()
        for child in children(bar) if bar else []:
            if child.name == name:
                return child
        return None

    def value(self, name):
        return self.control(name).queryValue().currentValue

    def shown(self, name):
        control = self.control(name)
        return control is not None and has_state(control, pyatspi.STATE_SHOWING)

    def focused(self):
        """The name of the bar's control that has the focus, or None."""
        for child in children(self.bar()):
            if has_state(child, pyatspi.STATE_FOCUSED):
                return child.name
        return None

    def press(self, name):
        action = self.control(name).queryAction()
        for i in range(action.nActions):
            if action.getName(i) == "Press":
                action.doAction(i)
                return
        raise Failure(f"{name} has no Press action")

    def announced(self, kind, source_name):
        """Whether an event of that kind came from the program's object of that name (its name
        now, for a name change: Qt sends the object, not the name, with the event)."""
        for event in self.events:
            try:
                if (event.type.endswith(kind) and event.source.get_process_id() == self.pid
                        and event.source.name == source_name):
                    return True
            except Exception:  # an object gone since
                continue
        return False

    def ready(self):
        return wait_until("the program never showed its control bar to AT-SPI",
                          lambda: self.bar() is not None and self.control("Time") is not None)


def describe(accessible, depth=0):
    """One line per object: role, name, value and the states a screen reader goes by."""
    line = f"{'  ' * depth}- {accessible.getRoleName()} \"{accessible.name}\""
    try:
        value = accessible.queryValue()
        line += (f", value {value.currentValue:g} of {value.minimumValue:g}..{value.maximumValue:g}"
                 f" (step {value.minimumIncrement:g})")
    except NotImplementedError:
        pass
    try:
        action = accessible.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if names:
            line += ", actions " + "/".join(names)
    except NotImplementedError:
        pass
    states = [pyatspi.stateToString(state) for state in accessible.getState().getStates()
              if state in (pyatspi.STATE_SHOWING, pyatspi.STATE_ENABLED, pyatspi.STATE_FOCUSABLE,
                           pyatspi.STATE_FOCUSED)]
    line += " [" + ", ".join(states) + "]"
    lines = [line]
    for child in children(accessible):
        lines += describe(child, depth + 1)
    return lines


def scenario_dump(program, args):
    wait_until("the program never showed its window to AT-SPI",
               lambda: program.frame() is not None and program.frame().childCount >= 2)
    print("\n".join(describe(program.application())))


def scenario_names(program, args):
    title_line, next_file = args
    program.ready()
    names = {child.name for child in children(program.bar())
             if child.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    if names != BUTTON_NAMES:
        raise Failure(f"the buttons are named {sorted(names)}, not {sorted(BUTTON_NAMES)}")
    sliders = {child.name for child in children(program.bar())
               if child.getRole() == pyatspi.ROLE_SLIDER}
    if sliders != {"Time", "Volume"}:
        raise Failure(f"the sliders are named {sorted(sliders)}")
    wait_until(f"the pane was never named '{title_line}'",
               lambda: program.pane().name == title_line)
    # Page Down goes on once the folder is listed.
    wait_until("Next is not enabled for a folder of two",
               lambda: has_state(program.control("Next"), pyatspi.STATE_ENABLED))
    key(program.window, "Next")
    wait_until(f"after Page Down the pane was not named '{next_file}' (it is "
               f"'{program.pane().name}')", lambda: program.pane().name == next_file)
    wait_until("no name change was announced for the pane",
               lambda: program.announced("accessible-name", next_file))


def scenario_sliders(program, args):
    length = int(args[0])
    program.ready()
    wait_until(f"the time slider's maximum never became the file's {length} s",
               lambda: program.control("Time").queryValue().maximumValue == length)
    wait_until("the time slider does not follow the playback", lambda: program.value("Time") >= 2)
    wait_until("no value change was announced for the time slider",
               lambda: program.announced("accessible-value", "Time"))

    # The volume follows the keys, and the mute.
    wait_until("the volume slider does not stand at 100", lambda: program.value("Volume") == 100)
    key(program.window, "Down")
    wait_until("Down did not show on the volume slider", lambda: program.value("Volume") == 90)
    key(program.window, "m")
    wait_until("the mute did not show on the volume slider", lambda: program.value("Volume") == 0)
    key(program.window, "m")
    wait_until("the unmute did not show on the volume slider",
               lambda: program.value("Volume") == 90)

    # A value set moves the player; 35 is no step of the keys.
    program.control("Volume").queryValue().currentValue = 35
    wait_until("setting the volume slider to 35 did not act", lambda: program.value("Volume") == 35)
    # The file would take longer than the wait to reach the set time by playing.
    start = program.value("Time")
    target = start + 2 * TIMEOUT
    if target >= length:
        raise Failure(f"the file of {length} s is too short for a seek from {start}")
    program.control("Time").queryValue().currentValue = target
    wait_until(f"setting the time slider to {target:g} from {start:g} did not seek",
               lambda: target <= program.value("Time") < target + TIMEOUT)


def scenario_press(program, args):
    next_file, = args
    program.ready()
    wait_until("Pause is not shown while playing", lambda: program.shown("Pause"))
    program.press("Pause")
    wait_until("pressing Pause did not pause", lambda: program.shown("Play")
               and not program.shown("Pause"))
    program.press("Play")
    wait_until("pressing Play did not resume", lambda: program.shown("Pause")
               and not program.shown("Play"))
    program.press("Mute On/Off")
    wait_until("pressing Mute did not mute", lambda: program.value("Volume") == 0)
    wait_until("Next is not enabled for a folder of two",
               lambda: has_state(program.control("Next"), pyatspi.STATE_ENABLED))
    program.press("Next")
    wait_until(f"pressing Next did not play '{next_file}'", lambda: program.pane().name == next_file)


def walk_order(program):
    """The names of the controls Tab should stop at, left to right as they stand."""
    stops = []
    for child in children(program.bar()):
        state = child.getState()
        if all(state.contains(s) for s in (pyatspi.STATE_SHOWING, pyatspi.STATE_ENABLED,
                                           pyatspi.STATE_FOCUSABLE)):
            stops.append((child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x, child.name))
    return [name for _, name in sorted(stops)]


def press_and_follow(program, keys, expected):
    """Presses the keys and waits until the focus is on the expected control."""
    key(program.window, *keys)
    wait_until(f"after {'+'.join(keys)} the focus is on {program.focused()}, not {expected}",
               lambda: program.focused() == expected)


def scenario_tab(program, args):
    program.ready()
    # Under way, so that a pause below leaves a time that an arrow can move.
    wait_until("the file never played", lambda: program.value("Time") >= 1)
    # Playing a folder of two: every button of the set is enabled.
    wait_until("Next is not enabled for a folder of two",
               lambda: has_state(program.control("Next"), pyatspi.STATE_ENABLED))
    order = walk_order(program)
    expected = ["Stop", "Pause", "Prev", "Next", "Time", "Volume", "Mute On/Off", "Full Screen"]
    if order != expected:
        raise Failure(f"the enabled controls stand as {order}, not {expected}")
    if program.focused() is not None:
        raise Failure(f"{program.focused()} has the focus before any Tab")
    for name in order + order[:1]:
        press_and_follow(program, ["Tab"], name)
    press_and_follow(program, ["shift+Tab"], order[-1])
    for name in reversed(order[:-1]):
        press_and_follow(program, ["shift+Tab"], name)

    # Space on a focused button is still Play/Pause, and the focus stays in the button's place.
    press_and_follow(program, ["Tab", "Tab", "Tab"], "Next")
    key(program.window, "space")
    wait_until("Space on the focused Next did not pause", lambda: program.shown("Play"))
    # Return presses the focused button; Play hands the focus to Pause that takes its place.
    press_and_follow(program, ["shift+Tab", "shift+Tab"], "Play")
    key(program.window, "Return")
    wait_until("Return on Play did not resume", lambda: program.shown("Pause"))
    wait_until("the focus did not stay in Play's place", lambda: program.focused() == "Pause")
    key(program.window, "space")
    wait_until("Space did not pause again", lambda: program.shown("Play"))

    # Paused, an arrow on the focused time slider moves it by 5 s and nothing else does; the
    # whole seconds read before may lag the engine's position by one.
    press_and_follow(program, ["Tab", "Tab", "Tab"], "Time")
    start = program.value("Time")
    key(program.window, "Right")
    wait_until(f"Right on the time slider did not move it from {start:g} by 5 s",
               lambda: start + 4 <= program.value("Time") <= start + 6)
    press_and_follow(program, ["Tab"], "Volume")
    key(program.window, "Down")
    wait_until("Down on the volume slider did not lower it by 10",
               lambda: program.value("Volume") == 90)


def main():
    scenario, pid, window, *args = sys.argv[1:]
    program = Program(int(pid), window)
    try:
        globals()["scenario_" + scenario](program, args)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

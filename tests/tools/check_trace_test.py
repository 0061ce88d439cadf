#!/usr/bin/env python3
"""tools/check_trace.py against small traces: one laid out as brenlow --trace writes it passes (as
an array and as an object), and each fault of the table is refused with its reason and exit
code 1."""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_trace.py")

METADATA = [
    {"name": "process_name", "ph": "M", "pid": 1, "tid": 1, "args": {"name": "brenlow"}},
    {"name": "thread_name", "ph": "M", "pid": 1, "tid": 1, "args": {"name": "main loop"}},
]
# Each frame's spans as offsets into the frame (microseconds), in the writer's order.
FRAME_SPANS = [
    ("message drain", 2.125, 40.5),
    ("update", 45.25, 900.0),
    ("begin frame", 800.0, 120.375),
    ("world pass", 950.0, 3000.0),
    ("grid pass", 3960.0, 400.0),
    ("HUD pass", 4370.0, 200.0),
    ("console", 4580.0, 30.0),
    ("text flush", 4620.0, 150.0),
    ("present", 4780.0, 11000.5),
]
FRAME_LENGTH = 16666.667


def good_trace(frames=3):
    events = copy.deepcopy(METADATA)
    for n in range(frames):
        start = 100.0 + n * (FRAME_LENGTH + 5)
        events.append({"name": "frame", "ph": "X", "ts": round(start, 3), "dur": FRAME_LENGTH, "pid": 1,
                       "tid": 1, "args": {"frame": n + 1}})
        for name, offset, dur in FRAME_SPANS:
            events.append({"name": name, "ph": "X", "ts": round(start + offset, 3), "dur": dur, "pid": 1,
                           "tid": 1})
        end = round(start + FRAME_LENGTH, 3)
        for name, value in (("entities", 12), ("contact manifolds", 3), ("draw calls", 9)):
            events.append({"name": name, "ph": "C", "ts": end, "pid": 1, "tid": 1, "args": {name: value}})
    return events


def first(events, name):
    return next(e for e in events if e["name"] == name)


def in_nanoseconds(events):
    for event in events:
        for key in ("ts", "dur"):
            if key in event:
                event[key] = round(event[key] * 1000)
    return events


def without(key, name):
    def change(events):
        del first(events, name)[key]
        return events
    return change


def without_metadata(name=None):
    return lambda events: [e for e in events if e["ph"] != "M" or (name is not None and e["name"] != name)]


def on_another_thread(events):
    events.insert(2, {"name": "thread_name", "ph": "M", "pid": 1, "tid": 2, "args": {"name": "worker"}})
    first(events, "world pass")["tid"] = 2
    return events


def with_instant_present(events):
    first(events, "present")["dur"] = 0
    return events


def as_object(unit):
    def change(events):
        data = {"traceEvents": events}
        if unit is not None:
            data["displayTimeUnit"] = unit
        return data
    return change


class CheckTraceTest(unittest.TestCase):
    def run_checker(self, data):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "trace.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(data, f)
            return subprocess.run([sys.executable, CHECKER, path, "--frames", "3"], capture_output=True,
                                  text=True, check=False)

    def test_the_writers_layout_passes(self):
        cases = [
            ("an array", lambda events: events),
            ("an object", as_object(None)),
            ("an object shown in ms", as_object("ms")),
        ]
        for name, change in cases:
            with self.subTest(name):
                done = self.run_checker(change(good_trace()))
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("3 frames, 30 spans, 9 counters, well formed", done.stdout)

    def test_each_fault_is_refused_with_its_reason(self):
        cases = [
            ("times in nanoseconds", in_nanoseconds, "the times look like nanoseconds"),
            ("displayTimeUnit ns", as_object("ns"), "displayTimeUnit is 'ns'"),
            ("a span without pid", without("pid", "update"), "('update') has no whole-number pid"),
            ("a span without tid", without("tid", "present"), "('present') has no whole-number tid"),
            ("a counter without tid", without("tid", "draw calls"), "('draw calls') has no whole-number tid"),
            ("a metadata event without pid", without("pid", "thread_name"),
             "('thread_name') has no whole-number pid"),
            ("no metadata events", without_metadata(), "no metadata events"),
            ("no process name", without_metadata("process_name"), "no process_name metadata event"),
            ("no thread name", without_metadata("thread_name"), "no thread_name metadata event"),
            ("a span on another thread than its frame", on_another_thread,
             "'world pass' at 1050.0 is on thread (1, 2)"),
            ("a present that lasts no time", with_instant_present, "'present' at 4880.0 lasts no time"),
        ]
        for name, change, reason in cases:
            with self.subTest(name):
                done = self.run_checker(change(good_trace()))
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertTrue(done.stderr.startswith("check_trace: "), done.stderr)
                self.assertIn(reason, done.stderr)


if __name__ == "__main__":
    unittest.main()

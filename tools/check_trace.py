#!/usr/bin/env python3
"""Checks a frame trace written by brenlow --trace FILE.

The file must be valid JSON: an array of trace events, or an object whose "traceEvents" holds
them (and whose "displayTimeUnit", if it has one, is "ms"). Every event names its process and
thread ("pid", "tid"), and metadata events ("M") name the process and the thread the frames run
on. Times are microseconds, as trace events have them: a trace whose middle frame lasts over a
second was written in nanoseconds. Every span ("X" event) must lie inside one frame span, on the
frame's thread, and nest properly: a span that starts inside another ends inside it too. Each
frame must hold the spans every frame has (message drain, update, begin frame, the three passes,
console, text flush, present) and the three counters (entities, contact manifolds, draw calls);
the spans that belong under another one (a physics sub-step under the physics step, its contact
maps under the sub-step...) must be found there. A present span takes time: the buffer swap is
inside it.

  tools/check_trace.py trace.json [--frames N] [--require NAME]... [--require-once NAME]...

--frames N       the trace must hold exactly N frames
--require NAME   every frame must also hold a span NAME (for example overlay, physics step)
--require-once   some frame must hold a span NAME (for example physics sub-step)
--bare           frames need no span or counter of their own (the recorder's tests)

Prints one line saying what it found and exits with 0, or says what is wrong and exits with 1.
"""
import argparse
import json
import sys

EVERY_FRAME = ["message drain", "update", "begin frame", "world pass", "grid pass", "HUD pass",
               "console", "text flush", "present"]
COUNTERS = ["entities", "contact manifolds", "draw calls"]
# The span a span must sit in, when it is there at all.
PARENT = {
    "message drain": "frame",
    "update": "frame",
    "platforms": "update",
    "player": "update",
    "physics step": "update",
    "physics sub-step": "physics step",
    "contact maps": "physics sub-step",
    "camera": "update",
    "begin frame": "update",
    "world pass": "frame",
    "grid pass": "frame",
    "HUD pass": "frame",
    "console": "frame",
    "overlay": "frame",
    "text flush": "frame",
    "present": "frame",
}
SLACK = 0.002  # microseconds: the file gives nanoseconds, the sums of parsed decimals may not
# The middle frame of a trace in microseconds lasts milliseconds; one in nanoseconds read as
# microseconds lasts seconds.
LONGEST_MIDDLE_FRAME = 1e6  # microseconds


class TraceError(Exception):
    pass


def load_events(path):
    with open(path, "r", encoding="utf-8") as f:
        data = json.load(f)
    if isinstance(data, dict):
        unit = data.get("displayTimeUnit", "ms")
        if unit != "ms":
            raise TraceError(f"displayTimeUnit is {unit!r}: the times are microseconds, shown as \"ms\"")
        data = data.get("traceEvents")
    if not isinstance(data, list):
        raise TraceError("not an array of trace events, nor an object with traceEvents")
    for i, event in enumerate(data):
        if not isinstance(event, dict) or "ph" not in event or "name" not in event:
            raise TraceError(f"event {i} is not a trace event: {event!r}")
        for key in ("pid", "tid"):
            value = event.get(key)
            if not isinstance(value, int) or isinstance(value, bool):
                raise TraceError(f"event {i} ({event['name']!r}) has no whole-number {key}: {event!r}")
    return data


def thread_of(event):
    return (event["pid"], event["tid"])


def metadata_names(events):
    """The processes and threads the metadata events name: {pid: name}, {(pid, tid): name}."""
    processes, threads = {}, {}
    for event in events:
        if event["ph"] != "M" or event["name"] not in ("process_name", "thread_name"):
            continue
        args = event.get("args")
        name = args.get("name") if isinstance(args, dict) else None
        if not isinstance(name, str) or not name:
            raise TraceError(f"metadata event {event['name']!r} gives no name: {event!r}")
        if event["name"] == "process_name":
            processes[event["pid"]] = name
        else:
            threads[thread_of(event)] = name
    return processes, threads


def number(event, key):
    value = event.get(key)
    if not isinstance(value, (int, float)) or isinstance(value, bool):
        raise TraceError(f"{event['name']!r} has no number {key}: {event!r}")
    return float(value)


def check(events, frames_expected, required, required_once, bare=False):
    spans = []
    counters = []
    for event in events:
        if event["ph"] == "X":
            start, dur = number(event, "ts"), number(event, "dur")
            if dur < 0:
                raise TraceError(f"{event['name']!r} at {start} lasts {dur}")
            if dur == 0 and event["name"] == "present":
                raise TraceError(f"'present' at {start} lasts no time: the buffer swap is not inside it")
            spans.append((start, start + dur, event))
        elif event["ph"] == "C":
            args = event.get("args")
            if not isinstance(args, dict) or not args or not all(
                    isinstance(v, (int, float)) and not isinstance(v, bool) for v in args.values()):
                raise TraceError(f"counter {event['name']!r} has no numbers: {event!r}")
            counters.append((number(event, "ts"), event))
        elif event["ph"] != "M":
            raise TraceError(f"unexpected phase {event['ph']!r}: {event!r}")

    # Parents before children: earlier start first, the longer first at equal starts.
    spans.sort(key=lambda s: (s[0], -(s[1] - s[0])))
    frames = []  # [start, end, number, names seen, counters seen, (pid, tid)]
    stack = []
    for start, end, event in spans:
        while stack and start >= stack[-1][1] - SLACK:
            stack.pop()
        name = event["name"]
        if name == "frame":
            if stack:
                raise TraceError(f"frame at {start} starts inside {stack[-1][2]['name']!r}")
            frames.append([start, end, event.get("args", {}).get("frame"), {}, set(), thread_of(event)])
        else:
            if not stack:
                raise TraceError(f"{name!r} at {start} lies in no frame")
            if thread_of(event) != frames[-1][5]:
                raise TraceError(f"{name!r} at {start} is on thread {thread_of(event)} (pid, tid), "
                                 f"its frame {frames[-1][2]} on {frames[-1][5]}")
            parent = stack[-1]
            if end > parent[1] + SLACK:
                raise TraceError(f"{name!r} at {start}..{end} ends after its parent "
                                 f"{parent[2]['name']!r} ({parent[0]}..{parent[1]})")
            wanted = PARENT.get(name)
            if wanted is not None and parent[2]["name"] != wanted:
                raise TraceError(f"{name!r} at {start} sits in {parent[2]['name']!r}, not in {wanted!r}")
            seen = frames[-1][3]
            seen[name] = seen.get(name, 0) + 1
        stack.append((start, end, event))

    if not frames:
        raise TraceError("no frame")
    processes, threads = metadata_names(events)
    if not processes and not threads:
        raise TraceError("no metadata events: the process and thread names are missing")
    for pid, tid in sorted({f[5] for f in frames}):
        if pid not in processes:
            raise TraceError(f"no process_name metadata event names process {pid}")
        if (pid, tid) not in threads:
            raise TraceError(f"no thread_name metadata event names thread {tid} of process {pid}")
    durations = sorted(f[1] - f[0] for f in frames)
    middle = durations[len(durations) // 2]
    if middle > LONGEST_MIDDLE_FRAME:
        raise TraceError(f"the middle frame lasts {middle:.0f} units, over a second if they are "
                         f"microseconds: the times look like nanoseconds")
    frame_at = 0
    for ts, event in sorted(counters, key=lambda c: c[0]):
        while frame_at < len(frames) and ts > frames[frame_at][1] + SLACK:
            frame_at += 1
        if frame_at == len(frames) or ts < frames[frame_at][0] - SLACK:
            raise TraceError(f"counter {event['name']!r} at {ts} lies in no frame")
        frames[frame_at][4].add(event["name"])

    numbers = [f[2] for f in frames]
    if not all(isinstance(n, int) for n in numbers) or numbers != list(
            range(numbers[0], numbers[0] + len(numbers))):
        raise TraceError(f"frame numbers are missing or do not follow one another: {numbers[:10]}")
    every_frame, every_counter = ([], []) if bare else (EVERY_FRAME, COUNTERS)
    for start, end, frame, seen, counted, _ in frames:
        for name in every_frame + required:
            if name not in seen:
                raise TraceError(f"frame {frame} has no {name!r} span")
        for name in every_counter:
            if name not in counted:
                raise TraceError(f"frame {frame} has no {name!r} counter")
    for name in required_once:
        if not any(name in f[3] for f in frames):
            raise TraceError(f"no frame has a {name!r} span")
    if frames_expected is not None and len(frames) != frames_expected:
        raise TraceError(f"{len(frames)} frames, not {frames_expected}")
    return len(frames), len(spans), len(counters)


def main():
    parser = argparse.ArgumentParser(description="Checks a frame trace written by brenlow --trace.")
    parser.add_argument("trace")
    parser.add_argument("--frames", type=int)
    parser.add_argument("--require", action="append", default=[])
    parser.add_argument("--require-once", action="append", default=[])
    parser.add_argument("--bare", action="store_true")
    args = parser.parse_args()
    try:
        events = load_events(args.trace)
        frames, spans, counters = check(events, args.frames, args.require, args.require_once, args.bare)
    except (OSError, ValueError, TraceError) as error:
        print(f"check_trace: {args.trace}: {error}", file=sys.stderr)
        return 1
    print(f"check_trace: {args.trace}: {frames} frames, {spans} spans, {counters} counters, well formed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

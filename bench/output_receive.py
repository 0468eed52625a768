#!/usr/bin/env python3
"""Receives glowgrid's three network outputs on the loopback for a while and prints
the figures: each DDP frame's arrival (the pushed packet), each E1.31 and Art-Net
frame's arrival (its first universe), the intervals' departure from the 43 ms the tick
arithmetic gives, and the frame count against the time.

    output_receive.py SECONDS READY_FILE
Writes READY_FILE once its sockets are bound, then receives for SECONDS from the first
frame on."""
import os
import select
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from loopback_receivers import PORTS, bind_receivers, closes_frame, opens_frame  # noqa: E402

seconds = float(sys.argv[1])
sockets = bind_receivers()
open(sys.argv[2], "w").close()

arrivals = {name: [] for name in PORTS}


def frame_starts(name, data):
    """True for the packet that marks a frame: DDP's pushed one, the first universe's."""
    return closes_frame(name, data) or opens_frame(name, data)


start = None
while True:
    ready, _, _ = select.select(list(sockets), [], [], 5.0)
    if not ready:
        break
    now = time.monotonic_ns()
    for s in ready:
        data = s.recv(65536)
        name = sockets[s]
        if frame_starts(name, data):
            arrivals[name].append(now)
            start = start or now
    if start and now - start > seconds * 1e9:
        break

tick_ms = 43.0


def report(label, name, times):
    if len(times) < 20:
        print(f"{label} {name}: only {len(times)} frames")
        return
    intervals = [(b - a) / 1e6 for a, b in zip(times, times[1:])]
    stray = sorted(abs(i - tick_ms) for i in intervals)
    p99 = stray[min(len(stray) - 1, int(0.99 * len(stray)))]
    span_s = (times[-1] - times[0]) / 1e9
    # A lag that grows: how far the last tenth's arrivals are behind the first tenth's
    # schedule, at one tick per 43 ms.
    tenth = len(times) // 10
    early = statistics.mean((t - times[0]) / 1e6 - i * tick_ms for i, t in enumerate(times[:tenth]))
    late = statistics.mean((t - times[0]) / 1e6 - (i + len(times) - tenth) * tick_ms
                           for i, t in enumerate(times[-tenth:]))
    print(f"{label} {name}: {len(times)} frames in {span_s:.1f} s = {(len(times) - 1) / span_s:.3f}/s "
          f"(expected {1000 / tick_ms:.3f}/s, {span_s * 1000 / tick_ms + 1:.1f} frames); "
          f"interval mean {statistics.mean(intervals):.3f} ms; departure from 43 ms: "
          f"median {statistics.median(stray):.3f} ms, p99 {p99:.3f} ms, max {stray[-1]:.3f} ms; "
          f"schedule offset first tenth {early:.2f} ms, last tenth {late:.2f} ms")


print(f"tick arithmetic: a stepping once more than 42 ms have passed, the rest of the tick dropped: "
      f"one tick per {tick_ms:.0f} ms, {1000 / tick_ms:.3f} ticks/s")
for name, times in arrivals.items():
    first = [t for t in times if t - times[0] <= 60e9] if times else []
    report("first 60 s", name, first)
    report("whole run", name, times)

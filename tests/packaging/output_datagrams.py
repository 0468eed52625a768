#!/usr/bin/env python3
"""Catches what glowgrid's three network outputs send to the loopback, and compares two
such catches: the same show played by two builds of glowgrid must send the same frames.

    output_datagrams.py catch FRAMES FILE -- GLOWGRID [ARGS...]
        Binds DDP (4048), E1.31 (5568) and Art-Net (6454) on 127.0.0.1, starts the
        command, takes FRAMES whole frames of each protocol (within 120 s of its start),
        stops the command with SIGTERM (it must end with status 0), writes the frames to FILE:
        one line "PROTOCOL HEX" a frame, its datagrams concatenated.
    output_datagrams.py compare FILE_A FILE_B
        Says whether the two catches hold the same frames, in the same order.

A frame's datagrams are kept whole but for each protocol's sequence number, which counts
datagrams sent and so depends on how many frames went out before. Both builds play in
real time, so either may play two ticks at once on a busy machine and send only the
second: the comparison takes the frames that both catches have in common in order
(repeats of a held picture folded into one) and insists that they are 95 % of each catch
at least, and that both begin with the same frame. A fault in the encoding shows in
nearly every frame, as the show's frames use every level in every part of the board."""
import difflib
import os
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from loopback_receivers import PORTS, bind_receivers, closes_frame, opens_frame  # noqa: E402


def without_sequence(protocol, data):
    """The datagram with its sequence number zeroed: DDP's low nibble of byte 1, E1.31's
    byte 111, Art-Net's byte 12."""
    data = bytearray(data)
    if protocol == "ddp" and len(data) > 1:
        data[1] &= 0xF0
    elif protocol == "e131" and len(data) > 111:
        data[111] = 0
    elif protocol == "artnet" and len(data) > 12:
        data[12] = 0
    return bytes(data)


def catch(frames_wanted, path, command):
    sockets = bind_receivers()
    frames = {protocol: [] for protocol in PORTS}
    building = {protocol: b"" for protocol in PORTS}
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    deadline = time.monotonic() + 120
    try:
        while time.monotonic() < deadline and min(len(f) for f in frames.values()) < frames_wanted:
            if program.poll() is not None:
                sys.exit(f"output_datagrams: {command[0]} ended with status {program.returncode} while sending")
            ready, _, _ = select.select(list(sockets), [], [], 0.5)
            for s in ready:
                protocol = sockets[s]
                data = without_sequence(protocol, s.recv(65536))
                if opens_frame(protocol, data) and building[protocol]:
                    frames[protocol].append(building[protocol])
                    building[protocol] = b""
                building[protocol] += data
                if closes_frame(protocol, data):
                    frames[protocol].append(building[protocol])
                    building[protocol] = b""
    finally:
        program.send_signal(signal.SIGTERM)
        try:
            program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
            sys.exit(f"output_datagrams: {command[0]} did not end within 60 s of SIGTERM")
    if program.returncode != 0:
        sys.exit(f"output_datagrams: {command[0]} ended with status {program.returncode} after SIGTERM")
    short = {protocol: len(f) for protocol, f in frames.items() if len(f) < frames_wanted}
    if short:
        sys.exit(f"output_datagrams: within 120 s only these frames came: {short}")
    with open(path, "w") as out:
        for protocol, caught in frames.items():
            for frame in caught[:frames_wanted]:
                out.write(f"{protocol} {frame.hex()}\n")


def read_catch(path):
    frames = {protocol: [] for protocol in PORTS}
    with open(path) as lines:
        for line in lines:
            protocol, frame = line.split()
            # A held picture goes out again at every tick; only changes order the frames.
            if not frames[protocol] or frames[protocol][-1] != frame:
                frames[protocol].append(frame)
    return frames


def compare(path_a, path_b):
    a, b = read_catch(path_a), read_catch(path_b)
    fine = True
    for protocol in PORTS:
        matcher = difflib.SequenceMatcher(None, a[protocol], b[protocol], autojunk=False)
        # The catches start at the same first frame but may end a few frames apart.
        common = sum(block.size for block in matcher.get_matching_blocks())
        shorter = min(len(a[protocol]), len(b[protocol]))
        first_same = bool(a[protocol]) and bool(b[protocol]) and a[protocol][0] == b[protocol][0]
        print(f"output_datagrams: {protocol}: {common} of {shorter} distinct frames the same, in order")
        if not first_same or common < shorter * 0.95:
            fine = False
            frame = next((i for i, (x, y) in enumerate(zip(a[protocol], b[protocol])) if x != y), None)
            if frame is not None:
                x, y = a[protocol][frame], b[protocol][frame]
                byte = next((i for i, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y))) // 2
                print(f"output_datagrams: {protocol}: frame {frame} first differs at byte {byte}", file=sys.stderr)
    return 0 if fine else 1


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "catch" and sys.argv[4] == "--":
        catch(int(sys.argv[2]), sys.argv[3], sys.argv[5:])
    elif len(sys.argv) == 4 and sys.argv[1] == "compare":
        sys.exit(compare(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(__doc__)

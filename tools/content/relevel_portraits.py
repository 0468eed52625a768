#!/usr/bin/env python3
"""Redraws the levels of .frames portraits so that their subjects read on the board.

Hand-drawn portraits tend to sit at dim middle levels, and on the board only levels
above 48 glow. This remaps each portrait's levels through one curve of its own: a
level's place among all the lit LEDs of the portrait (its rank, 0 for the dimmest,
1 for the brightest) decides its new level. The dimmest lit LEDs stay faint, the body
of the subject lands between 20 and 48, and the brightest few per cent (highlights)
go to 50..63 and glow. Dark LEDs stay dark and the order of the levels never changes,
so outlines, gradients and fades inside an animation keep their shape.

    tools/content/relevel_portraits.py data/portraits/*.frames

rewrites the files in place: comments, holds and frame layout stay as they were, only
the level characters change. Only files in the default legend are handled.
"""
import sys

LEVELS = ".123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ*@"
HIGHLIGHT_SHARE = 0.06  # the brightest share of the lit LEDs, the highlights
HIGHLIGHT = 52          # where the highlights begin: above 48, so they glow
LIFT = 0.8              # exponent of the curve below the highlights: lifts the middle


def is_frame_line(line):
    return len(line) == 24 and all(c in LEVELS for c in line)


def percentile(counts, share):
    """The lowest lit level at or below which `share` of the lit LEDs lie."""
    lit = sum(counts[1:])
    seen = 0
    for level in range(1, 64):
        seen += counts[level]
        if seen >= share * lit:
            return level
    return 63


def relevel(text):
    lines = text.split("\n")
    if any(line.startswith("legend") for line in lines):
        raise ValueError("has a legend of its own")
    counts = [0] * 64
    for line in lines:
        if is_frame_line(line):
            for c in line:
                counts[LEVELS.index(c)] += 1
    if sum(counts[1:]) == 0:
        return text
    # The level below which all but the brightest few per cent lie becomes HIGHLIGHT.
    top = percentile(counts, 1.0 - HIGHLIGHT_SHARE)
    mapping = {".": "."}
    for level in range(1, 64):
        t = min(1.0, level / top) ** LIFT
        new = HIGHLIGHT * t if level <= top else HIGHLIGHT + (63 - HIGHLIGHT) * (level - top) / max(1, 63 - top) * 2
        mapping[LEVELS[level]] = LEVELS[max(1, min(63, round(new)))]
    return "\n".join("".join(mapping[c] for c in line) if is_frame_line(line) else line for line in lines)


def main(paths):
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        try:
            new = relevel(text)
        except ValueError as e:
            sys.exit(f"{path}: {e}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(new)


if __name__ == "__main__":
    main(sys.argv[1:])

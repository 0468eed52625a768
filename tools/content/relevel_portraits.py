#!/usr/bin/env python3
"""Redraws the levels of .frames portraits so that their subjects read on the board.

Hand-drawn portraits tend to sit at dim middle levels, and on the board only levels
above 48 glow. This remaps each portrait's levels through one curve of its own: the
brightest tenth of its lit LEDs are the highlights and go to 56..63, where they glow;
the levels below them (the body of the subject) are stretched over 14..48 by a curve
that lifts the middle, so the subject stands out from the dark board. Dark LEDs stay
dark and the order of the levels never changes, so outlines, gradients and fades inside
an animation keep their shape.

    tools/content/relevel_portraits.py data/portraits/*.frames

rewrites the files in place: comments, holds and frame layout stay as they were, only
the level characters change. Only files in the default legend are handled; a portrait
whose subject already glows (the shipped ones are drawn for the board) is left alone. A
file that cannot be read or releveled is named in one line (status 1) and no file is
rewritten.
"""
import argparse
import os
import sys

LEVELS = ".123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ*@"
HIGHLIGHT_SHARE = 0.10  # the brightest share of the lit LEDs: the highlights
HIGHLIGHT = 56          # the dimmest highlight; levels above 48 glow, (v - 48) * 16
FAINTEST = 14           # the dimmest lit LED, clearly apart from the dark ones
BODY_TOP = 48           # the brightest level of the body, just short of glowing
LIFT = 0.6              # exponent of the body's curve: below 1 it lifts the middle


def is_frame_line(line):
    return len(line) == 24 and all(c in LEVELS for c in line)


def highlight_floor(counts, share):
    """The highest level with at least `share` of the lit LEDs above it."""
    lit = sum(counts[1:])
    above = 0
    for level in range(63, 0, -1):
        if above >= share * lit:
            return level
        above += counts[level]
    return 1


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
    # A portrait drawn for the board already (a tenth of its LEDs glow and its lit LEDs
    # average 44 or more, as the roster test asks) is left as it is: the curve below would
    # pull its glowing body down to 48.
    lit = sum(counts[1:])
    if 10 * sum(counts[49:]) >= sum(counts) and sum(v * n for v, n in enumerate(counts)) >= 44 * lit:
        return text
    # The levels above `top` are the highlights, at least the brightest tenth of the
    # lit LEDs; the levels up to it are the body.
    top = highlight_floor(counts, HIGHLIGHT_SHARE)
    brightest = max(level for level in range(64) if counts[level])
    mapping = {".": "."}
    for level in range(1, 64):
        if level <= top:
            new = FAINTEST + (BODY_TOP - FAINTEST) * (level / top) ** LIFT
        else:
            new = HIGHLIGHT + (63 - HIGHLIGHT) * (level - top) / max(1, brightest - top)
        mapping[LEVELS[level]] = LEVELS[max(1, min(63, round(new)))]
    return "\n".join("".join(mapping[c] for c in line) if is_frame_line(line) else line for line in lines)


def write_whole(path, text):
    """Replaces the file only once the new text is complete."""
    temporary = os.path.join(os.path.dirname(path) or ".", "." + os.path.basename(path) + ".partial-%d" % os.getpid())
    try:
        with open(temporary, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(temporary, path)
    except OSError:
        if os.path.exists(temporary):
            os.remove(temporary)
        raise


class one_line_parser(argparse.ArgumentParser):
    """Refuses a wrong command line in one line, as the other tools do, with status 2."""

    def error(self, message):
        self.exit(2, f"{self.prog}: {message} (see {self.prog} --help)\n")


def main():
    parser = one_line_parser(
        prog="relevel_portraits.py",
        description="Redraws the levels of .frames portraits in the default legend so that their "
        "subjects read on the board: the brightest tenth of each portrait's lit LEDs glow (56..63), "
        "the rest are stretched over 14..48. Rewrites the files in place.",
    )
    parser.add_argument("files", nargs="+", metavar="FILE.frames", help="portraits to relevel")
    args = parser.parse_args()
    # Every file is read and releveled before any is written, so a mistake rewrites nothing.
    releveled = []
    for path in args.files:
        try:
            with open(path, encoding="utf-8") as f:
                releveled.append((path, relevel(f.read())))
        except OSError as e:
            sys.exit(f"relevel_portraits.py: {path}: cannot be read ({e.strerror})")
        except UnicodeDecodeError:
            sys.exit(f"relevel_portraits.py: {path}: not UTF-8 text")
        except ValueError as e:
            sys.exit(f"relevel_portraits.py: {path}: {e}")
    for path, text in releveled:
        try:
            write_whole(path, text)
        except OSError as e:
            sys.exit(f"relevel_portraits.py: {path}: cannot be written ({e.strerror})")


if __name__ == "__main__":
    main()

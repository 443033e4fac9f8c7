#!/usr/bin/env python3
"""Prints when kick out first stands in place against kick in: its angle
within 25 degrees of the kick's own relation between the two (200 degrees;
between the kick's hits the other drums put it near 260). Usage:
    scripts/kick_in_place.py ALIGNED [ALIGNED ...]
ALIGNED is a tavo-align output folder (its tavo-report.json) of the full
kit aligned ungrouped, as scripts/sessions.sh writes full-kit-ungrouped."""
import json
import os
import sys

RELATION_DEG, WITHIN_DEG = 200.0, 25.0


def in_place_from(report):
    """The start of the first window in which kick out stands in place, or
    None."""
    windows = {t["file"]: t["windows"] for t in report["tracks"]}
    kick_in, kick_out = windows["kick_in.wav"], windows["kick_out.wav"]
    for a, b in zip(kick_in, kick_out):
        if abs((b["angle_deg"] - a["angle_deg"]) % 360.0 - RELATION_DEG) < WITHIN_DEG:
            return a["time_s"]
    return None


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    for folder in sys.argv[1:]:
        with open(os.path.join(folder, "tavo-report.json")) as f:
            when = in_place_from(json.load(f))
        print(f"{folder}: " + (f"in place from {when:.3f} s" if when is not None else "never in place"))


if __name__ == "__main__":
    main()

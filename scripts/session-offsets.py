#!/usr/bin/env python3
"""Aligns every simulated session with its inputs started later by a few
offsets (silence added before, taken off the outputs again), and prints the
mix over the plain sum at each: how much the result depends on where the
analysis windows fall on the audio. Usage:
    scripts/session-offsets.py [OUTDIR] [OFFSET ...]
Offsets in samples (default 0 128 256 384 512 1000). Needs the built
tavo-sim and tavo-align (TAVO_BUILD_DIR, default build) and Debian's
hydrogen-drumkits."""
import json
import os
import subprocess
import sys

from wavshift import align_started_later

SESSIONS = ("full-kit", "small-kit", "bass-di-amp", "guitar-cab")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.path.join(root, os.environ.get("TAVO_BUILD_DIR", "build"))
    sim, align = os.path.join(build, "tools/sim/tavo-sim"), os.path.join(build, "tools/align/tavo-align")
    out = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "sessions-offsets")
    offsets = [int(a) for a in sys.argv[2:]] or [0, 128, 256, 384, 512, 1000]

    print("| session | " + " | ".join(f"{n}" for n in offsets) + " | best constant |")
    print("| --- |" + " --- |" * (len(offsets) + 1))

    for session in SESSIONS:
        rendered = os.path.join(out, session)
        subprocess.run([sim, "render", session, "-o", rendered, "--force"], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(rendered, "session.json")) as f:
            kinds = json.load(f)["tavo_align_inputs"]

        for kind, inputs in kinds.items():
            mixes, constant = [], None

            for offset in offsets:
                run = os.path.join(out, f"{session}-{kind}-{offset}")
                align_started_later(align, rendered, inputs, offset, run)
                subprocess.run([sim, "measure", rendered, "--aligned", run, "--json", run + ".json"], check=True,
                               stdout=subprocess.DEVNULL)
                with open(run + ".json") as f:
                    mix = json.load(f)["over_plain_db"]
                mixes.append(mix["aligned"])
                constant = mix["best_constant"]

            print(f"| {session} {kind} | " + " | ".join(f"{m:+.2f}" for m in mixes) + f" | {constant:+.2f} |",
                  flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""How much of an alignment's common-phase wander comes from the weights it
is held by. Takes the angles of a tavo-align report, turns every window's
angles together so that the mean phase under some weighting stays at 0,
and measures the common phase as tavo-sim does (each track weighed by its
energy over the whole file): the range from 1 s, and the largest deviation
from the final value from 2 s: `tavo-sim measure` on each report. Usage:
    scripts/common-phase-weights.py SESSION_DIR ALIGNED_DIR [--low-focus]
SESSION_DIR holds the inputs (tavo-sim render), ALIGNED_DIR tavo-align's
outputs and tavo-report.json; --low-focus when tavo-align ran with it (the
report does not say). The windows are the report's, as published, half a
window before the stretch the engine analysed: close to, not exactly, what
the engine weighed. Needs the built tavo-sim (TAVO_BUILD_DIR, default
build)."""
import array
import cmath
import json
import math
import os
import subprocess
import sys
import tempfile
import wave

WINDOW_SECONDS = 0.05
MIX_CHANNELS = 2
CAPTURE_LOW_PASS_HZ = {False: 20000.0, True: 800.0}  # the capture's one-pole pre-filter, by low-frequency focus
LEVEL_KEEP = math.exp(-1.0 / 400.0)  # the engine's levels follow about the last twenty seconds


def read_channels(path):
    with wave.open(path) as w:
        channels, width, frames = w.getnchannels(), w.getsampwidth(), w.readframes(w.getnframes())
    if width == 3:
        wide = bytearray(len(frames) // 3 * 4)
        wide[1::4], wide[2::4], wide[3::4] = frames[0::3], frames[1::3], frames[2::3]
        samples, scale = array.array("i", bytes(wide)), float(1 << 31)
    elif width == 2:
        samples, scale = array.array("h", frames), 32768.0
    elif width == 4:
        samples, scale = array.array("i", frames), float(1 << 31)
    else:
        raise SystemExit(f"{path}: {8 * width}-bit samples are not read here")
    return [[v / scale for v in samples[c::channels]] for c in range(channels)]


def low_passed(x, sample_rate, cutoff_hz):
    k = sample_rate / cutoff_hz / (2 * math.pi)
    y, previous = [], 0.0
    for v in x:
        previous = (v + k * previous) / (1 + k)
        y.append(previous)
    return y


def in_mix(channels):
    """The channels as the mix hears them: a mono track in every channel."""
    return [channels[min(c, len(channels) - 1)] for c in range(MIX_CHANNELS)]


def window_energies(channels, starts, hop):
    mix = in_mix(channels)
    energies = []
    for start in starts:
        lo, hi = max(start, 0), max(start + hop, 0)
        energies.append(sum(sum(v * v for v in ch[lo:hi]) for ch in mix))
    return energies


def pinned(angles, weights):
    """Every window's angles turned together so that the weighted mean phasor lies at 0."""
    out = [row[:] for row in angles]
    for w in range(len(angles[0])):
        total = sum(weights[k][w] * cmath.exp(1j * angles[k][w]) for k in range(len(angles)))
        turn = cmath.phase(total) if abs(total) > 0 else 0.0
        for k in range(len(angles)):
            out[k][w] -= turn
    return out


def common_phase(sim, session, aligned, report, tracks, angles):
    """tavo-sim's range from 1 s, and the largest deviation from the end from 2 s."""
    for track, row in zip(tracks, angles):
        for window, angle in zip(track["windows"], row):
            window["angle_deg"] = math.degrees(angle)
    with tempfile.TemporaryDirectory() as folder:
        report_path, measures_path = os.path.join(folder, "report.json"), os.path.join(folder, "measures.json")
        with open(report_path, "w") as f:
            json.dump(report, f)
        subprocess.run([sim, "measure", session, "--aligned", aligned, "--report", report_path, "--json",
                        measures_path], check=True, stdout=subprocess.DEVNULL)
        with open(measures_path) as f:
            phase = json.load(f)["common_phase"]
    series = phase["series_time_s_deg"]
    final = series[-1][1]
    return phase["range_deg"], max(abs(d - final) for t, d in series if t >= 2.0)


def so_far(energies):
    """Each track's energy over about the last twenty seconds, as the engine
    follows it: on a session shorter than that, nearly its energy so far."""
    levels = []
    for row in energies:
        level, running = 0.0, []
        for e in row:
            level = level * LEVEL_KEEP + e * (1.0 - LEVEL_KEEP)
            running.append(level)
        levels.append(running)
    return levels


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    sim = os.path.join(root, os.environ.get("TAVO_BUILD_DIR", "build"), "tools/sim/tavo-sim")
    arguments = [a for a in sys.argv[1:] if a != "--low-focus"]
    if len(arguments) != 2:
        raise SystemExit(__doc__)
    session, aligned = arguments
    cutoff = CAPTURE_LOW_PASS_HZ["--low-focus" in sys.argv[1:]]
    with open(os.path.join(aligned, "tavo-report.json")) as f:
        report = json.load(f)
    rate = report["sample_rate"]
    tracks = [t for t in report["tracks"] if not t.get("reference", False)]
    seconds = [w["time_s"] for w in tracks[0]["windows"]]
    if any(len(t["windows"]) != len(seconds) for t in tracks):
        raise SystemExit(f"{aligned}: the tracks of the report have different numbers of windows")
    hop = int(round(WINDOW_SECONDS * rate))
    starts = [int(round(t * rate)) for t in seconds]
    angles = [[math.radians(w["angle_deg"]) for w in t["windows"]] for t in tracks]

    heard, captured, whole_file = [], [], []
    for track in tracks:
        channels = read_channels(os.path.join(session, track["file"]))
        heard.append(window_energies(channels, starts, hop))
        captured.append(window_energies([low_passed(ch, rate, cutoff) for ch in channels], starts, hop))
        whole_file.append(sum(v * v for ch in in_mix(channels) for v in ch))
    mean_angles = [cmath.phase(sum(cmath.exp(1j * a) for t, a in zip(seconds, row) if t >= 1.0)) for row in angles]
    held = [[a] * len(seconds) for a in mean_angles]

    rows = [
        ("as aligned", angles),
        ("held by whole-file energy", pinned(angles, [[e] * len(seconds) for e in whole_file])),
        ("held by energy of late", pinned(angles, so_far(heard))),
        ("held by energy of late, through the capture's pre-filter", pinned(angles, so_far(captured))),
        ("each track's mean angle throughout, held by energy of late", pinned(held, so_far(heard))),
    ]
    print("| angles | range from 1 s | largest deviation from the final value, from 2 s |")
    print("| --- | --- | --- |")
    for name, a in rows:
        spread, deviation = common_phase(sim, session, aligned, report, tracks, a)
        print(f"| {name} | {spread:.1f}° | {deviation:.1f}° |")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Renders every simulated session, aligns it ungrouped and grouped with the
built tavo-align, measures it with tavo-sim, and holds each run to its floor,
and the bundled demo (`tavo-align --demo`) to the aim: the analysis must not
fall back on any of these. The grouped sessions are
aligned once more with live time alignment, which is held against phase
alone, band by band, and against the whole-file estimate. Usage:
    check-measures.py SOURCE_DIR TAVO_SIM TAVO_ALIGN
Exits 77 (skipped) without Debian's hydrogen-drumkits."""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from wavshift import align_started_later, shifted_wavs  # noqa: E402

SKIPPED = 77
DRUM_KITS = "/usr/share/hydrogen/data/drumkits"

# Per run: the most 50 ms windows allowed more than 0.5 dB below the plain
# sum; how far the mix may stay below the best constant angles (dB); the
# largest deviation of the common phase from where it ends, from 2 s on
# (degrees); the least gain over the plain sum (dB), a little under what the
# engine reaches today. The aim is 0 windows, 0 dB and 5 degrees everywhere;
# where a floor is looser, it is where the engine stands today. For the
# sessions of START_OFFSETS the mix's two floors hold its mean over those
# starts.
FLOORS = {
    ("full-kit", "ungrouped"): (0, 0.0, 6.0, 4.15),
    ("full-kit", "grouped"): (0, 0.0, 5.5, 4.10),
    ("small-kit", "ungrouped"): (1, 0.0, 5.0, 2.45),
    ("small-kit", "grouped"): (1, 0.0, 5.0, 2.45),
    ("bass-di-amp", "ungrouped"): (0, 0.0, 5.0, 0.38),
    ("bass-di-amp", "grouped"): (0, 0.0, 5.0, 0.40),
    ("guitar-cab", "ungrouped"): (0, 0.0, 5.0, 0.80),
    ("guitar-cab", "grouped"): (0, 0.0, 5.0, 0.75),
}

# The bundled demo (`tavo-align --demo`) holds the aim.
DEMO_FLOOR = (0, 0.0, 5.0, 6.8)

# A full kit's result moves by tenths of a dB with where the analysis's
# windows fall on its hits (every hit of the groove lands at nearly the same
# place in its window): its mix is held on the mean of these starts, in
# samples of silence before the inputs.
START_OFFSETS = {"full-kit": (0, 128, 256, 512)}

# Live time alignment against phase alone, each group's own mix, per band
# (dB): the least gain above 2 kHz, and the most any band may lose. The aim,
# where a group's microphones are 1 ms or more apart, is a gain of 2 dB and
# a loss of 0.1 dB at most. Kick out and in (1.06 ms apart) gain 1.2 dB above
# 2 kHz, the most any single delay gives on that scene; the bass DI and
# amplifier relate otherwise from phrase to phrase and are rightly not moved.
GROUP_FLOORS = {
    ("full-kit", 1): (1.0, 0.1),  # kick in and out
    ("full-kit", 2): (1.0, 0.1),  # snare top and bottom
    ("bass-di-amp", 1): (-0.1, 0.1),
    ("guitar-cab", 1): (2.0, 0.1),
}
BANDS = ("below_300_hz", "300_hz_to_2_khz", "above_2_khz")

# Time alignment delays what the analysis sees by the largest shift and half
# the shift filter (10 ms + 32 samples at 48 kHz); phase alone is measured
# on inputs delayed as much, so that both see the same analysis windows: the
# phase engine's result moves by a few tenths of a dB with where its windows
# fall on a full kit.
GRID_SAMPLES = 512


def group_mix(sim, rendered, aligned, names, folder):
    """The bands of the mix of `names` alone, as tavo-sim measures it."""
    session = os.path.join(folder, "session")
    os.makedirs(session)
    with open(os.path.join(rendered, "session.json")) as f:
        definition = json.load(f)
    definition["tracks"] = [t for t in definition["tracks"] if t["file"] in names]
    with open(os.path.join(session, "session.json"), "w") as f:
        json.dump(definition, f)
    shifted_wavs(rendered, session, 0, names)
    shifted_wavs(aligned, os.path.join(folder, "aligned"), 0, names)
    result = os.path.join(folder, "measure.json")
    subprocess.run([sim, "measure", session, "--aligned", os.path.join(folder, "aligned"), "--json", result],
                   check=True, stdout=subprocess.DEVNULL)
    with open(result) as f:
        return json.load(f)["bands_over_plain_db"]


def delays_of(report_folder):
    """Per track of the report, its time alignment (None for a reference)."""
    with open(os.path.join(report_folder, "tavo-report.json")) as f:
        tracks = json.load(f)["tracks"]
    return {t["file"]: None if t["time_alignment"].get("reference") else t["time_alignment"] for t in tracks}


def check_agreement(align, rendered, inputs, members, live_folder, folder, faults):
    """The live estimate, settled, against the whole-file one: the same
    decision, and a delay within a tenth of a sample with the same polarity."""
    if not os.path.isdir(folder):
        subprocess.run([align, *inputs, "-o", folder, "--force", "--time-align"], cwd=rendered, check=True,
                       stdout=subprocess.DEVNULL)
    live, whole = delays_of(live_folder), delays_of(folder)

    for member in members:
        a, b = live[member], whole[member]
        if a is None or b is None:
            if (a is None) != (b is None):
                faults.append(f"{member}: the live and the whole-file estimates choose different references")
            continue
        if a["applied"] != b["applied"]:
            faults.append(f"{member}: live {'applies' if a['applied'] else 'refuses'} {a['delay_samples']:.2f} "
                          f"samples, the whole file {'applies' if b['applied'] else 'refuses'} "
                          f"{b['delay_samples']:.2f}")
        elif a["applied"] and (abs(a["delay_samples"] - b["delay_samples"]) > 0.1 or a["polarity"] != b["polarity"]):
            faults.append(f"{member}: live {a['delay_samples']:.2f} samples ({a['polarity']}), the whole file "
                          f"{b['delay_samples']:.2f} ({b['polarity']})")


def check_live(sim, align, out, live, faults):
    for session in sorted({session for session, group in GROUP_FLOORS}):
        rendered = os.path.join(out, session)
        with open(os.path.join(rendered, "session.json")) as f:
            inputs = json.load(f)["tavo_align_inputs"]["grouped"]

        # Phase alone on the time-aligned run's windows.
        phase_alone = os.path.join(out, f"{session}-phase-alone")
        align_started_later(align, rendered, inputs, GRID_SAMPLES, phase_alone)

        for (name, group), (highs, loss) in GROUP_FLOORS.items():
            if name != session:
                continue
            members = [i.split(":")[0] for i in inputs if i.endswith(f":group={group}")]
            folder = os.path.join(out, f"{session}-group-{group}")
            alone = group_mix(sim, rendered, phase_alone, members, os.path.join(folder, "alone"))
            moved = group_mix(sim, rendered, os.path.join(live, f"{session}-grouped"), members,
                              os.path.join(folder, "moved"))
            check_agreement(align, rendered, inputs, members, os.path.join(live, f"{session}-grouped"),
                            os.path.join(out, f"{session}-whole-file"), faults)
            gains = {band: moved[band]["aligned"] - alone[band]["aligned"] for band in BANDS}
            print(f"{session} group {group} ({', '.join(members)}), live time alignment against phase alone: "
                  + ", ".join(f"{band} {gain:+.2f} dB" for band, gain in gains.items()))

            if gains["above_2_khz"] < highs:
                faults.append(f"{session} group {group}: live time alignment gains {gains['above_2_khz']:+.2f} dB "
                              f"above 2 kHz (at least {highs:+.2f})")
            for band, gain in gains.items():
                if gain < -loss:
                    faults.append(f"{session} group {group}: live time alignment loses {-gain:.2f} dB {band} "
                                  f"(at most {loss})")


def mix_at_offset(sim, align, out, session, kind, offset):
    """The aligned mix over the plain sum with the inputs started `offset` samples later."""
    rendered = os.path.join(out, session)
    with open(os.path.join(rendered, "session.json")) as f:
        inputs = json.load(f)["tavo_align_inputs"][kind]
    run = os.path.join(out, f"{session}-{kind}-start-{offset}")
    align_started_later(align, rendered, inputs, offset, run)
    subprocess.run([sim, "measure", rendered, "--aligned", run, "--json", run + ".json"], check=True,
                   stdout=subprocess.DEVNULL)
    with open(run + ".json") as f:
        return json.load(f)["over_plain_db"]["aligned"]


def hold_to_floor(run, m, mixes, floor, faults):
    """Holds one run's measures `m` to its floor; `mixes` are its mix at
    several starts where it is held on their mean."""
    windows, under_constant, phase, gain = floor
    below = m["windows"]["below_plain_by_more_than_0_5_db"]
    constant = m["over_plain_db"]["best_constant"]
    mixes = mixes or [m["over_plain_db"]["aligned"]]
    mix = sum(mixes) / len(mixes)

    if len(mixes) > 1:
        run += f" (mean of {len(mixes)} starts: " + ", ".join(f"{x:+.2f}" for x in mixes) + ")"
    series = m["common_phase"]["series_time_s_deg"]
    final = series[-1][1]
    deviation = max(abs(d - final) for t, d in series if t >= 2.0)
    print(f"{run}: mix {mix:+.2f} dB (best constant {constant:+.2f}), {below} windows more than 0.5 dB "
          f"below the plain sum, common phase within {deviation:.1f} deg of its end")

    if below > windows:
        faults.append(f"{run}: {below} windows more than 0.5 dB below the plain sum (at most {windows})")
    if mix < constant - under_constant:
        faults.append(f"{run}: the mix, {mix:+.2f} dB, is more than {under_constant} dB below the best "
                      f"constant angles' {constant:+.2f} dB")
    if deviation > phase:
        faults.append(f"{run}: the common phase strays {deviation:.1f} deg from its end (at most {phase})")
    if mix < gain:
        faults.append(f"{run}: the mix gains {mix:+.2f} dB over the plain sum (at least {gain:+.2f})")


def measure_demo(sim, align, out):
    """tavo-align's bundled demo, aligned as `tavo-align --demo` does, measured by tavo-sim."""
    folder = os.path.join(out, "demo")
    subprocess.run([align, "--demo", "-o", folder, "--quiet"], check=True, stdout=subprocess.DEVNULL)
    inputs = os.path.join(folder, "inputs")
    tracks = sorted(f for f in os.listdir(inputs) if f.endswith(".wav"))
    with open(os.path.join(inputs, "session.json"), "w") as f:
        json.dump({"tracks": [{"file": t} for t in tracks]}, f)
    result = os.path.join(out, "demo.json")
    subprocess.run([sim, "measure", inputs, "--aligned", folder, "--json", result], check=True,
                   stdout=subprocess.DEVNULL)
    with open(result) as f:
        return json.load(f)


def main():
    source, sim, align = sys.argv[1:4]

    if not os.path.isdir(DRUM_KITS):
        print(f"skipped: no drum kits in {DRUM_KITS} (the hydrogen-drumkits package)")
        return SKIPPED

    with tempfile.TemporaryDirectory() as out:
        env = dict(os.environ, TAVO_SIM=sim, TAVO_ALIGN=align)
        subprocess.run([os.path.join(source, "scripts", "sessions.sh"), out], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        faults = []

        for (session, kind), floor in FLOORS.items():
            with open(os.path.join(out, f"{session}-{kind}.json")) as f:
                m = json.load(f)

            mixes = [m["over_plain_db"]["aligned"]]

            for offset in START_OFFSETS.get(session, (0,))[1:]:
                mixes.append(mix_at_offset(sim, align, out, session, kind, offset))

            hold_to_floor(f"{session} {kind}", m, mixes, floor, faults)

        hold_to_floor("the bundled demo", measure_demo(sim, align, out), None, DEMO_FLOOR, faults)

        live = os.path.join(out, "live")
        subprocess.run([os.path.join(source, "scripts", "sessions.sh"), live, "--time-align", "live"],
                       env=dict(env, TAVO_KINDS="grouped"), check=True, stdout=subprocess.DEVNULL)
        check_live(sim, align, out, live, faults)

        for fault in faults:
            print("FAULT " + fault)

        return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

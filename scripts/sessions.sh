#!/usr/bin/env bash
# Renders every simulated session, aligns each with tavo-align ungrouped and
# grouped, and measures the results: one line per run. Usage:
#   scripts/sessions.sh [OUTDIR] [tavo-align options...]
# OUTDIR defaults to sessions-output in the repository; a relative OUTDIR is
# taken from the folder the script is called from. Needs the built tavo-sim
# and tavo-align (scripts/build.sh) and Debian's hydrogen-drumkits.
# TAVO_SESSIONS and TAVO_KINDS (ungrouped, grouped) choose a part of it.
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-$root/sessions-output}
[[ $out == /* ]] || out=$caller/$out
shift || true
build=${TAVO_BUILD_DIR:-build}
sim=${TAVO_SIM:-$root/$build/tools/sim/tavo-sim}
align=${TAVO_ALIGN:-$root/$build/tools/align/tavo-align}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for session in ${TAVO_SESSIONS:-full-kit small-kit bass-di-amp guitar-cab}; do
    "$sim" render "$session" -o "$out/$session" --force >/dev/null
    for kind in ${TAVO_KINDS:-ungrouped grouped}; do
        mapfile -t inputs < <(python3 -c "import json,sys; print('\n'.join(json.load(open(sys.argv[1]))['tavo_align_inputs'][sys.argv[2]]))" "$out/$session/session.json" "$kind")
        (cd "$out/$session" && "$align" "${inputs[@]}" -o "$out/$session-$kind" --force "$@" >/dev/null)
        "$sim" measure "$out/$session" --aligned "$out/$session-$kind" --json "$out/$session-$kind.json" >"$out/$session-$kind.txt"
        echo "== $session $kind"
        cat "$out/$session-$kind.txt"
    done
done

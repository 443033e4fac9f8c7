#!/usr/bin/env bash
# The main job: installs what is missing, builds Tavo and aligns the bundled
# demo session (a synthesised multi-microphone drum recording) with
# tavo-align. The results go to ./demo-output. Extra arguments go to
# tavo-align, e.g. scripts/run.sh --lookahead 300.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Only the aligner: scripts/build.sh builds everything else into the same folder.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tavo-align

build/tools/align/tavo-align --demo -o demo-output --plot demo-output/alignment.png \
    --mix demo-output/mix.wav --force "$@"

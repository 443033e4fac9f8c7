#!/usr/bin/env bash
# The long soak: instances created and destroyed at random while two audio
# threads play, under a sanitizer (thread by default: races; address: leaks
# and memory faults). Usage: scripts/soak.sh [minutes] [thread|address]
# Prints the run's figures (minutes, instances created, blocks, states,
# editors). The short soak runs with the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
kind=${2:-thread}
export TAVO_BUILD_DIR=build-$kind
export TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp"}
export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1 alloc_dealloc_mismatch=0"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$PWD/tests/sanitizers/lsan.supp"}

scripts/install-deps.sh --tests
scripts/build.sh -DTAVO_SANITIZER="$kind" -DTAVO_BUILD_PLUGIN=OFF -DTAVO_BUILD_EDITOR=ON

TAVO_SOAK_SECONDS=$((minutes * 60)) xvfb-run -a "$TAVO_BUILD_DIR/tests/tavo_editor_tests" --gtest_filter='Soak.*'

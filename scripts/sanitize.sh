#!/usr/bin/env bash
# Builds the engine's and the editor's tests under a sanitizer, in a build
# folder of its own (no plug-in, benchmarks or tools), and runs them:
# scripts/sanitize.sh address runs them all, scripts/sanitize.sh thread the
# tests that run more than one thread (ctest label "threads").
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-thread}
export TAVO_BUILD_DIR=build-$kind
export TSAN_OPTIONS=${TSAN_OPTIONS:-"halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp"}
# Mesa's software OpenGL runs LLVM, which frees with free() what it made with
# new: not ours, and no fault where both reach the same heap.
export ASAN_OPTIONS=${ASAN_OPTIONS:-"detect_leaks=1 alloc_dealloc_mismatch=0"}
export LSAN_OPTIONS=${LSAN_OPTIONS:-"suppressions=$PWD/tests/sanitizers/lsan.supp"}

scripts/install-deps.sh --tests
# The thread pass builds the generic filters (no x86 variants): races live
# in the hand-off between threads, not in the kernels, and so every run
# compiles the path other architectures take.
generic=OFF
[ "$kind" = thread ] && generic=ON
# The editor's art comes from the plain build's art program ($TAVO_PLAIN_BUILD_DIR,
# default ./build): instrumented, it would draw for minutes.
plain=${TAVO_PLAIN_BUILD_DIR:-build}
TAVO_BUILD_DIR=$plain TAVO_BUILD_TARGETS=tavo-art scripts/build.sh
# The address pass runs every test, the simulator's too.
targets="tavo_tests tavo_editor_tests"
[ "$kind" = address ] && targets="$targets tavo_sim_tests"
TAVO_BUILD_TARGETS="$targets" scripts/build.sh -DTAVO_SANITIZER="$kind" \
    -DTAVO_BUILD_PLUGIN=OFF -DTAVO_BUILD_EDITOR=ON -DTAVO_BUILD_BENCH=OFF -DTAVO_GENERIC_DSP="$generic" \
    -DTAVO_ART_PROGRAM="$(realpath "$plain")/tavo-art"

if [ "$kind" = address ]; then
    # The code that Mesa generates for OpenGL allocates blocks it keeps for
    # the process's life, from frames no suppression can name, and which of
    # the editor's tests reach it depends on the processor: the editor's
    # tests run without the leak check, the engine's with it.
    xvfb-run -a ctest --test-dir "$TAVO_BUILD_DIR" --output-on-failure -j 2 -LE editor
    ASAN_OPTIONS="$ASAN_OPTIONS detect_leaks=0" xvfb-run -a ctest --test-dir "$TAVO_BUILD_DIR" --output-on-failure -j 2 -L editor
else
    xvfb-run -a ctest --test-dir "$TAVO_BUILD_DIR" --output-on-failure -j 2 -L threads
fi

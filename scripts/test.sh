#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds everything
# and runs the whole test suite and the public plug-in validator, then every
# fuzzer for 30 seconds, then the tests that run more than one thread again
# under ThreadSanitizer. Prints how long each stage took.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    echo "test.sh: $name took $((SECONDS - start)) s" >&2
}

stage "installing" scripts/install-deps.sh --tests
stage "the format check" scripts/format.sh --check
stage "the build" scripts/build.sh "$@"
# The editor's tests open windows: they run on a virtual display.
stage "the test suite" xvfb-run -a ctest --test-dir "${TAVO_BUILD_DIR:-build}" --output-on-failure -j 2
stage "the plug-in validator" scripts/pluginval.sh
stage "the fuzzers" scripts/fuzz.sh 30
stage "ThreadSanitizer" scripts/sanitize.sh thread

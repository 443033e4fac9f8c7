#!/usr/bin/env bash
# Installs what is missing, checks the sources' formatting, builds everything
# and runs the whole test suite and the public plug-in validator, then every
# fuzzer for 30 seconds, then the engine's suite again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests
scripts/format.sh --check
scripts/build.sh "$@"
# The editor's tests open windows: they run on a virtual display.
xvfb-run -a ctest --test-dir "${TAVO_BUILD_DIR:-build}" --output-on-failure -j 2
scripts/pluginval.sh
scripts/fuzz.sh 30
scripts/sanitize.sh thread

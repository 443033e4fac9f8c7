#!/usr/bin/env bash
# Runs the public plug-in validator on the built LV2 and VST3 bundles, at
# strictness 10, on a virtual display, with a private HOME whose opt-out
# marker keeps the update check off the network. Extra arguments go to the
# validator (e.g. --randomise --random-seed 0x2). Where the validator is not
# installed beside the project it skips with a message, except in CI
# (CI=true), where a run without it would pass unchecked: there it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

validator=${TAVO_PLUGINVAL:-$PWD/../shared/tools/pluginval/pluginval}
build_dir=${TAVO_BUILD_DIR:-build}
artefacts="$PWD/$build_dir/Tavo_artefacts/RelWithDebInfo"

if [ ! -x "$validator" ]; then
    if [ "${CI:-}" = true ]; then
        echo "pluginval: FAILED, no validator at $validator (set TAVO_PLUGINVAL)" >&2
        exit 1
    fi
    echo "pluginval: skipped, no validator at $validator"
    exit 0
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.config/Application Support/Brellic" "$home/.lv2"
touch "$home/.config/Application Support/Brellic/dont_check_updates"
# The framework's LV2 host looks for bundles in ~/.lv2.
ln -s "$artefacts/LV2/Tavo.lv2" "$home/.lv2/Tavo.lv2"

for target in "$artefacts/VST3/Tavo.vst3" "https://www.brellic.example/plugins/tavo"; do
    log="$home/pluginval.log"
    if ! HOME="$home" xvfb-run -a "$validator" --strictness-level 10 "$@" --validate "$target" >"$log" 2>&1; then
        cat "$log"
        echo "pluginval: FAILED on $target" >&2
        exit 1
    fi
    echo "pluginval: passed on $target"
done

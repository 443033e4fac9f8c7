#!/usr/bin/env bash
# Draws the editor of a live session into docs/ (the pictures in the README):
# six drum microphones in three groups play through Tavo's processors and
# master, then the first instance's editor is drawn, as a user sees it.
# TAVO_BUILD_DIR chooses the build folder, as for scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${TAVO_BUILD_DIR:-build}
scripts/install-deps.sh --tests
scripts/build.sh
mkdir -p docs
xvfb-run -a "$build_dir/tavo-editor-picture" docs/editor.png
xvfb-run -a "$build_dir/tavo-editor-picture" docs/editor-bands.png --view bands
xvfb-run -a "$build_dir/tavo-editor-picture" docs/editor-settings.png --view settings
xvfb-run -a "$build_dir/tavo-editor-picture" docs/editor-reference.png --reference
echo "editor-picture: wrote docs/editor.png, docs/editor-bands.png, docs/editor-settings.png and docs/editor-reference.png"

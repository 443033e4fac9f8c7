#!/usr/bin/env bash
# Builds the plug-in and installs it with cmake --install: the LV2 and VST3
# bundles into lib/lv2 and lib/vst3 under the prefix, the standalone
# application into bin. Run as root it installs under /usr/local (or the
# prefix given as the first argument); run as a user, where hosts look in
# ~/.lv2 and ~/.vst3, it installs the bundles there.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh

if [ "$(id -u)" -eq 0 ] || [ $# -gt 0 ]; then
    prefix=${1:-/usr/local}
    cmake --install build --prefix "$prefix"
    echo "Installed Tavo under $prefix"
    exit 0
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install build --prefix "$stage" >/dev/null
libdir=$(cmake -L -N build | sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p')
mkdir -p "$HOME/.lv2" "$HOME/.vst3"
rm -rf "$HOME/.lv2/Tavo.lv2" "$HOME/.vst3/Tavo.vst3"
mv "$stage/${libdir:-lib}/lv2/Tavo.lv2" "$HOME/.lv2/"
mv "$stage/${libdir:-lib}/vst3/Tavo.vst3" "$HOME/.vst3/"
echo "Installed the LV2 plug-in to  $HOME/.lv2/Tavo.lv2"
echo "Installed the VST3 plug-in to $HOME/.vst3/Tavo.vst3"
echo "The standalone application is $PWD/build/Tavo_artefacts/RelWithDebInfo/Standalone/Tavo"

#!/usr/bin/env bash
# Installs the Debian packages that building Tavo and running the aligner
# need; with --tests also what only the test suite needs (a DAW, a virtual
# display, the formatter), with --fuzz what the fuzzers need (clang and its
# libFuzzer runtime). Then builds the private Protocol Buffers runtime
# (scripts/build-protobuf.sh), adding the archive's source lines to apt for
# it. Every change to the system is made here, none by the build. Idempotent:
# prints nothing and changes nothing when everything is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config dpkg-dev
    juce-modules-source
    libprotobuf-dev protobuf-compiler
    libeigen3-dev libkissfft-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libasound2-dev libfreetype-dev libcurl4-gnutls-dev libgl-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libjack-jackd2-dev lv2-dev lilv-utils
    libcli11-dev nlohmann-json3-dev fonts-dejavu-core
)

for option in "$@"; do
    case "$option" in
        --tests) packages+=(ardour xvfb xauth libgl1-mesa-dri clang-format hydrogen-drumkits python3) ;;
        --fuzz) packages+=(clang libclang-rt-14-dev) ;;
        *) echo "install-deps: unknown option $option" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: missing packages: ${missing[*]}; run this script as root" >&2
        exit 1
    fi

    echo "install-deps: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The private Protocol Buffers runtime is built from Debian's source, which
# apt-get source fetches through the archive's source lines: they mirror the
# binary ones.
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: apt has no source lines (for the private Protocol Buffers runtime); run this script as root" >&2
        exit 1
    fi
    echo "install-deps: adding the archive's source lines to apt" >&2
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            >/etc/apt/sources.list.d/tavo-deb-src.sources
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >/etc/apt/sources.list.d/tavo-deb-src.list
    fi
    apt-get update -qq
fi

"$(dirname "$0")/build-protobuf.sh"

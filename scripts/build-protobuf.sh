#!/usr/bin/env bash
# Builds Tavo's private Protocol Buffers runtime: Debian's own source of the
# installed version, compiled once as position-independent static libraries
# with hidden symbols, so every Tavo binary carries a copy that no other
# binary in the host process can see or clash with. Usage:
#   scripts/build-protobuf.sh [PREFIX]
# PREFIX defaults to ~/.cache/tavo-deps/protobuf-<version>; a finished build
# there is kept and reused. Prints nothing when the runtime is already built.
set -euo pipefail

version=$(dpkg-query -W -f='${Version}' libprotobuf-dev 2>/dev/null || true)
if [ -z "$version" ]; then
    echo "build-protobuf: libprotobuf-dev is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi

upstream=${version%%-*}
upstream=${upstream#*:}
prefix=${1:-${XDG_CACHE_HOME:-$HOME/.cache}/tavo-deps/protobuf-$version}
stamp="$prefix/.built"

[ -f "$stamp" ] && exit 0

# apt-get source needs the archive's source lines; scripts/install-deps.sh
# adds them. This script changes nothing outside PREFIX.
if ! apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then
    echo "build-protobuf: apt has no source lines; run scripts/install-deps.sh once as root to add them" >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "build-protobuf: building the private runtime $version into $prefix" >&2
# apt-get source unpacks Debian's source with its patches (security fixes
# among them) applied, as the package itself is built.
(cd "$work" && apt-get source -qq "protobuf=$version" >/dev/null 2>&1)
source_dir="$work/protobuf-$upstream"

cmake -S "$source_dir" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_CXX_VISIBILITY_PRESET=hidden \
    -DCMAKE_VISIBILITY_INLINES_HIDDEN=ON \
    -Dprotobuf_BUILD_SHARED_LIBS=OFF \
    -Dprotobuf_BUILD_TESTS=OFF \
    -Dprotobuf_BUILD_PROTOC_BINARIES=OFF \
    -Dprotobuf_WITH_ZLIB=OFF >/dev/null
cmake --build "$work/build" >/dev/null
rm -rf "$prefix"
cmake --install "$work/build" >/dev/null
touch "$stamp"

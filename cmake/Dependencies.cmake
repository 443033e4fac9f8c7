# Every dependency comes from Debian; scripts/install-deps.sh installs them.
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(Protobuf REQUIRED)
# 3.4: the analysis calls Eigen's triangular product with buffers it keeps.
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(kissfft CONFIG REQUIRED COMPONENTS SHARED float)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's JUCE leaves out its bundled codecs and image libraries: use the system's.
pkg_check_modules(TAVO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib
    freetype2 alsa libcurl)

# OpenGL only for the editor: the tools, tests and benchmarks never load it.
pkg_check_modules(TAVO_GL REQUIRED IMPORTED_TARGET gl)

# Xlib itself only for the editor's tests, which set up a bare virtual display.
pkg_check_modules(TAVO_X11 REQUIRED IMPORTED_TARGET x11)

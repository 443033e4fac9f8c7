# The editor: its own library, linked only into the plug-in's targets and the
# editor's tests, so that tavo-align, the engine's tests and the benchmarks
# link neither the GUI nor OpenGL.

# The art is drawn by a program of ours at build time and embedded as PNGs.
# A build may take that program from another build of the same sources: the
# sanitizer builds take the plain build's, since instrumented, its drawing
# takes minutes (ThreadSanitizer's shadow memory, not the drawing, costs).
set(TAVO_ART_PROGRAM "" CACHE FILEPATH "The art program of another build of these sources (empty: build our own)")

if(TAVO_ART_PROGRAM)
    set(TAVO_ART_COMMAND "${TAVO_ART_PROGRAM}")
else()
    add_executable(tavo-art
        "${CMAKE_SOURCE_DIR}/tools/art/main.cpp"
        "${CMAKE_SOURCE_DIR}/tools/art/ArtKit.cpp"
        "${CMAKE_SOURCE_DIR}/tools/art/BrandArt.cpp"
        "${CMAKE_SOURCE_DIR}/tools/art/ControlArt.cpp"
        "${CMAKE_SOURCE_DIR}/tools/art/GlyphStripArt.cpp"
        "${CMAKE_SOURCE_DIR}/tools/art/PanelArt.cpp")
    tavo_unity_build(tavo-art)
    target_link_libraries(tavo-art PRIVATE tavo_juce)
    target_compile_definitions(tavo-art PRIVATE TAVO_ART_FONT_DIR="/usr/share/fonts/truetype/dejavu")
    set(TAVO_ART_COMMAND tavo-art)
endif()

set(TAVO_ART_DIR "${CMAKE_BINARY_DIR}/editor/resources")
add_custom_command(
    OUTPUT "${TAVO_ART_DIR}/EditorArtData.cpp"
    COMMAND "${TAVO_ART_COMMAND}" "${TAVO_ART_DIR}"
    DEPENDS "${TAVO_ART_COMMAND}"
    COMMENT "Drawing the editor's art"
    VERBATIM)

file(GLOB TAVO_EDITOR_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/editor/*.cpp")

add_library(tavo_editor STATIC ${TAVO_EDITOR_SOURCES} "${TAVO_ART_DIR}/EditorArtData.cpp")
tavo_unity_build(tavo_editor)
target_link_libraries(tavo_editor PUBLIC tavo_engine PkgConfig::TAVO_GL PkgConfig::TAVO_X11)
target_compile_options(tavo_editor PRIVATE -Wall -Wextra -Wno-unused-parameter)

set_target_properties(tavo_editor PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)

# A picture of the editor of a live session, for people (see the README).
add_executable(tavo-editor-picture
    "${CMAKE_SOURCE_DIR}/tools/picture/main.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/MultitrackSession.cpp"
    "${CMAKE_SOURCE_DIR}/tests/support/Signals.cpp")
target_link_libraries(tavo-editor-picture PRIVATE tavo_editor)
target_include_directories(tavo-editor-picture PRIVATE "${CMAKE_SOURCE_DIR}/tests")

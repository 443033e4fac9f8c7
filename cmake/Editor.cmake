# The editor: its own library, linked only into the plug-in's targets, so
# that tavo-align, the engine's tests and the benchmarks link neither the GUI
# nor OpenGL.
file(GLOB TAVO_EDITOR_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/editor/*.cpp")

add_library(tavo_editor STATIC ${TAVO_EDITOR_SOURCES})
target_link_libraries(tavo_editor PUBLIC tavo_engine PkgConfig::TAVO_GL)
target_compile_options(tavo_editor PRIVATE -Wall -Wextra -Wno-unused-parameter)

set_target_properties(tavo_editor PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)

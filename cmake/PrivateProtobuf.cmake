# The private Protocol Buffers runtime (scripts/build-protobuf.sh): Debian's
# source of the installed version, built once into a cache outside the build
# folder and reused by every build. protoc stays Debian's own, of the same
# version, so generated code and runtime match.
execute_process(
    COMMAND dpkg-query -W "-f=\${Version}" libprotobuf-dev
    OUTPUT_VARIABLE TAVO_PROTOBUF_DEBIAN_VERSION
    OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)

if(DEFINED ENV{XDG_CACHE_HOME})
    set(TAVO_DEPS_CACHE "$ENV{XDG_CACHE_HOME}")
else()
    set(TAVO_DEPS_CACHE "$ENV{HOME}/.cache")
endif()

set(TAVO_PROTOBUF_ROOT "${TAVO_DEPS_CACHE}/tavo-deps/protobuf-${TAVO_PROTOBUF_DEBIAN_VERSION}"
    CACHE PATH "Prefix of the private Protocol Buffers runtime")

if(NOT EXISTS "${TAVO_PROTOBUF_ROOT}/.built")
    message(STATUS "Building the private Protocol Buffers runtime into ${TAVO_PROTOBUF_ROOT}")
    execute_process(
        COMMAND "${CMAKE_SOURCE_DIR}/scripts/build-protobuf.sh" "${TAVO_PROTOBUF_ROOT}"
        RESULT_VARIABLE TAVO_PROTOBUF_BUILD_RESULT)

    if(NOT TAVO_PROTOBUF_BUILD_RESULT EQUAL 0)
        message(FATAL_ERROR "scripts/build-protobuf.sh could not build the private runtime (scripts/install-deps.sh prepares it)")
    endif()
endif()

add_library(tavo_protobuf_runtime STATIC IMPORTED GLOBAL)
set_target_properties(tavo_protobuf_runtime PROPERTIES
    IMPORTED_LOCATION "${TAVO_PROTOBUF_ROOT}/lib/libprotobuf.a")
# Ahead of /usr/include, whose headers belong to the shared runtime.
target_include_directories(tavo_protobuf_runtime BEFORE INTERFACE "${TAVO_PROTOBUF_ROOT}/include")
target_link_libraries(tavo_protobuf_runtime INTERFACE Threads::Threads)

# The state schemas are compiled by protoc at build time (full runtime, not lite).
include(cmake/PrivateProtobuf.cmake)
set(TAVO_SCHEMA_OUT "${CMAKE_BINARY_DIR}/schemas")
file(MAKE_DIRECTORY "${TAVO_SCHEMA_OUT}/generated" "${TAVO_SCHEMA_OUT}/params")

set(TAVO_PARAMS_PROTO "${CMAKE_SOURCE_DIR}/model/Params.proto")
set(TAVO_MODEL_PROTO "${CMAKE_SOURCE_DIR}/model/Tavo.proto")

add_custom_command(
    OUTPUT "${TAVO_SCHEMA_OUT}/params/Params.pb.cc" "${TAVO_SCHEMA_OUT}/params/Params.pb.h"
    COMMAND protobuf::protoc
        -I "${CMAKE_SOURCE_DIR}/model"
        --cpp_out "${TAVO_SCHEMA_OUT}/params"
        "${TAVO_PARAMS_PROTO}"
    DEPENDS "${TAVO_PARAMS_PROTO}" protobuf::protoc
    COMMENT "Compiling Params.proto"
    VERBATIM)

add_custom_command(
    OUTPUT "${TAVO_SCHEMA_OUT}/generated/Tavo.pb.cc" "${TAVO_SCHEMA_OUT}/generated/Tavo.pb.h"
    COMMAND protobuf::protoc
        -I "${CMAKE_SOURCE_DIR}/model"
        --cpp_out "${TAVO_SCHEMA_OUT}/generated"
        "${TAVO_MODEL_PROTO}"
    DEPENDS "${TAVO_MODEL_PROTO}" "${TAVO_PARAMS_PROTO}" protobuf::protoc
    COMMENT "Compiling Tavo.proto"
    VERBATIM)

add_library(tavo_schemas STATIC
    "${TAVO_SCHEMA_OUT}/params/Params.pb.cc"
    "${TAVO_SCHEMA_OUT}/generated/Tavo.pb.cc")

target_include_directories(tavo_schemas SYSTEM PUBLIC
    "${TAVO_SCHEMA_OUT}/params"
    "${TAVO_SCHEMA_OUT}/generated")

# Each Tavo binary carries its own copy of the runtime, built from Debian's
# source as position-independent code with hidden symbols: a host that loads
# the LV2 and the VST3 build (or another plug-in on the shared runtime with a
# schema of the same file name) into one process keeps one registry per
# binary instead of ending the process over a duplicate registration.
target_link_libraries(tavo_schemas PUBLIC tavo_protobuf_runtime)

# Only the plug-in's entry points leave its binaries.
set_target_properties(tavo_schemas PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN TRUE)

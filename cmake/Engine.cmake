# The engine: model, filters, analysis, the hand-off between threads, the
# master, the processor, services and host adapters. It links no plug-in
# wrapper, so tests, benchmarks and tools use it without a host.
file(GLOB TAVO_ENGINE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/model/*.cpp"
    "${CMAKE_SOURCE_DIR}/dsp/*.cpp"
    "${CMAKE_SOURCE_DIR}/analysis/*.cpp"
    "${CMAKE_SOURCE_DIR}/handoff/*.cpp"
    "${CMAKE_SOURCE_DIR}/master/*.cpp"
    "${CMAKE_SOURCE_DIR}/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/services/*.cpp"
    "${CMAKE_SOURCE_DIR}/host/*.cpp")

# The AVX2 and AVX-512 kernels exist on x86-64 only; elsewhere, or when the
# build asks for the generic path, the portable code does all the work.
# Clang builds (the fuzzers) take the generic path too: Clang will not pass
# a wide vector through the shared lane helpers into a function compiled
# for AVX, even where it inlines them.
set(TAVO_GENERIC_PATH ${TAVO_GENERIC_DSP})

if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64" OR CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(TAVO_GENERIC_PATH ON)
endif()

if(TAVO_GENERIC_PATH)
    list(FILTER TAVO_ENGINE_SOURCES EXCLUDE REGEX "GramProductAvx(2|512)\\.cpp$")
endif()

add_library(tavo_engine STATIC ${TAVO_ENGINE_SOURCES})
tavo_unity_build(tavo_engine)

if(TAVO_GENERIC_PATH)
    target_compile_definitions(tavo_engine PUBLIC TAVO_GENERIC_DSP)
endif()

target_include_directories(tavo_engine PUBLIC "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/generated")

target_link_libraries(tavo_engine
    PUBLIC
        tavo_juce
        tavo_schemas
        Eigen3::Eigen
        kissfft::kissfft)

# The filters round every multiply and add separately; a fused multiply-add
# would round once and change the output. The lane helpers that take or
# return wide vectors are always inlined into their AVX and AVX-512 callers:
# no such vector crosses a call, so GCC's notes on that calling convention
# do not apply.
target_compile_options(tavo_engine PRIVATE -Wall -Wextra -Wno-unused-parameter -ffp-contract=off
    $<$<CXX_COMPILER_ID:GNU>:-Wno-psabi>)

set_target_properties(tavo_engine PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)

# The analysis spends its time in Eigen's matrix product, which gains from
# the optimiser's full effort.
set_source_files_properties("${CMAKE_SOURCE_DIR}/analysis/GroupAnalysis.cpp" PROPERTIES COMPILE_OPTIONS "-O3")
# The window's solve multiplies complex numbers in its inner loops; without
# limited range each product is a library call that checks for infinities,
# which its finite values never hold (the products are the same). GCC's flag:
# the fuzzers' Clang has none by that name.
set_source_files_properties("${CMAKE_SOURCE_DIR}/analysis/PhaseSolve.cpp"
    PROPERTIES COMPILE_OPTIONS "-O3;$<$<CXX_COMPILER_ID:GNU>:-fcx-limited-range>")

# The Hermitian product is built once per instruction set (chosen at run
# time); the analysis may use fused multiply-adds, the audio path never does.
set_source_files_properties("${CMAKE_SOURCE_DIR}/analysis/GramProductBaseline.cpp" PROPERTIES COMPILE_OPTIONS "-O3")
set_source_files_properties("${CMAKE_SOURCE_DIR}/analysis/GramProductAvx2.cpp"
    PROPERTIES COMPILE_OPTIONS "-O3;-mavx2;-mfma;-ffp-contract=fast")
set_source_files_properties("${CMAKE_SOURCE_DIR}/analysis/GramProductAvx512.cpp"
    PROPERTIES COMPILE_OPTIONS "-O3;-mavx512f;-mavx512dq;-mavx512vl;-mavx512bw;-mavx2;-mfma;-ffp-contract=fast;-Wno-maybe-uninitialized")

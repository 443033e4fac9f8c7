# TAVO_SANITIZER=address or thread instruments every target, JUCE included.
set(TAVO_SANITIZER "" CACHE STRING "Sanitizer to build with: address, thread or empty")

# TAVO_FUZZ builds the libFuzzer targets of tests/fuzz. Every target, JUCE
# included, then carries the fuzzer's coverage hooks beside AddressSanitizer
# and UBSan, so the fuzzers see and check the framework's parsers too.
option(TAVO_FUZZ "Build the libFuzzer targets (clang only; use a build folder of its own)" OFF)

if(TAVO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TAVO_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()

    if(NOT TAVO_SANITIZER STREQUAL "" AND NOT TAVO_SANITIZER STREQUAL "address")
        message(FATAL_ERROR "TAVO_FUZZ runs under AddressSanitizer; it cannot be combined with '${TAVO_SANITIZER}'")
    endif()

    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(TAVO_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(TAVO_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TAVO_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown TAVO_SANITIZER '${TAVO_SANITIZER}'")
endif()

# A sanitizer's report needs functions and lines, not variables and types:
# the sanitizer builds carry line tables only, a third of the debug
# information the compiler would otherwise write. The fuzzing build also
# compiles at -O1 (JUCE in about half the time of -O2); sources that ask
# for -O3 of their own keep it. The ThreadSanitizer build keeps -O2: at -O1 the master
# falls far enough behind two free-running audio threads in the soak that
# their capture laps the window it reads.
if(TAVO_FUZZ OR NOT TAVO_SANITIZER STREQUAL "")
    add_compile_options(-g1)
endif()

if(TAVO_FUZZ)
    add_compile_options(-O1)
endif()

#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavo::Fuzz
{
/** Ends the run on a broken invariant: says which, then traps, so that
    libFuzzer keeps the input as a crash. */
[[noreturn]] void fail (const std::string& what);

inline void check (bool holds, const char* what)
{
    if (!holds)
        fail (what);
}

/** Sets up the framework once per process, with the calling thread as the
    message thread, and points HOME at a private temporary folder, so that a
    fuzzer never reads or writes the user's files. */
void initialiseOnce();
} // namespace Tavo::Fuzz

#pragma once

#include <ostream>

namespace Tavo::Sim
{
/** Runs `tavo-sim render|measure ...`: writes the result to `out`, a one-line
    error to `err`; returns the exit code (0, 1 for files, 2 for usage). */
int runCommand (int argc, const char* const* argv, std::ostream& out, std::ostream& err);
} // namespace Tavo::Sim

#pragma once

#include "Measures.h"

#include <string>

namespace Tavo::Sim
{
/** The figures as a compact table for the terminal. */
std::string measureTable (const Measures& measures);

/** Every figure, the per-window series and the common phase's series, as JSON. */
std::string measureJson (const Measures& measures);
} // namespace Tavo::Sim

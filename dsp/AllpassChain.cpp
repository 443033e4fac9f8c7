/*
 * Filters single samples through a cascade of all-pass sections; until load installs some, process
 * returns its input unchanged.
 */
#include "dsp/AllpassChain.h"

#include <algorithm>
#include <cassert>

namespace Tavo
{

void AllpassChain::load (const std::vector<float>& coefficients)
{
    assert (coefficients.size() <= (std::size_t) maxSections);

    numSections = (int) std::min (coefficients.size(), (std::size_t) maxSections);
    std::copy_n (coefficients.begin(), numSections, coefficient.begin());
    std::fill (coefficient.begin() + numSections, coefficient.end(), 0.0f);
    // State built up under the former coefficients would otherwise leak into the new sections'
    // first outputs.
    clear();
}

void AllpassChain::clear()
{
    previousOutput.fill (0.0f);
    firstInput = 0.0f;
}

float AllpassChain::process (float input)
{
    return allpassCascade<0> (input, coefficient.data(), previousOutput.data(), firstInput, numSections);
}

} // namespace Tavo

#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>

namespace Tavo::Tools
{
/** Whether two paths name one file, through symbolic links too (a linked
    output folder that is the inputs' own folder). */
inline bool sameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

    // Each resolved through the links of the part of its path that exists.
    std::error_code failedA, failedB;
    const auto resolvedA = std::filesystem::weakly_canonical (a.getFullPathName().toStdString(), failedA);
    const auto resolvedB = std::filesystem::weakly_canonical (b.getFullPathName().toStdString(), failedB);
    return !failedA && !failedB && resolvedA == resolvedB;
}
} // namespace Tavo::Tools

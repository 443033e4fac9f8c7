#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>

namespace Tavo::Tools
{
/** The file a path from the command line names, as the system resolves it:
    "link/.." is the folder above where the link points, not the folder
    holding the link (a juce::File drops "x/.." as text). The folders are
    resolved through their links; the last name is kept as given, so that a
    linked file keeps its own name (an output named after it, a link to be
    replaced rather than what it points to). */
inline juce::File userFile (const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code failed;
    const auto full = fs::absolute (path, failed);

    if (failed)
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);

    const auto name = full.filename();
    const auto keepName = !name.empty() && name != "." && name != "..";
    const auto folders = keepName ? full.parent_path() : full;
    auto resolved = fs::weakly_canonical (folders, failed);

    // A folder that cannot be looked into: nothing opens through it either,
    // and an error names it as plainly as it can.
    if (failed)
        resolved = folders.lexically_normal();

    if (keepName)
        resolved /= name;

    return juce::File (juce::String::fromUTF8 (resolved.c_str()));
}
} // namespace Tavo::Tools

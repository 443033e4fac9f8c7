#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Tavo::Sim
{
/** Files a command writes whole under temporary names beside their
    destinations, then renames into place one after another, so that a
    command that fails while writing leaves every file as it was and none
    half-written; what is not committed is removed. (A rename that fails,
    once all is written, stops the commit: the files renamed before it stay
    new.) */
class PendingFiles
{
public:
    PendingFiles() = default;
    PendingFiles (const PendingFiles&) = delete;
    PendingFiles& operator= (const PendingFiles&) = delete;
    ~PendingFiles();

    /** The temporary file to write for `destination`. */
    juce::File temporaryFor (const juce::File& destination);

    /** Writes `text` whole for `destination`; throws SimError when it cannot. */
    void addText (const juce::File& destination, const std::string& text);

    /** Renames every temporary onto its destination; throws SimError naming
        the first that cannot be. */
    void commit();

private:
    struct Pending
    {
        juce::File destination, temporary;
    };

    std::vector<Pending> files;
};
} // namespace Tavo::Sim

#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace Tavo::Testing
{
/** The state blocks that a saved session holds for the Tavo instances, read
    and written as the DAW stores them: the LV2 state's string property, or
    the VST3 preset chunk around the framework's component state. Keyed by
    track name. */
class SavedStates
{
public:
    SavedStates (const juce::File& sessionFolder, const juce::String& sessionName);

    /** Every track's instance state; an error when one cannot be read. */
    std::map<juce::String, juce::MemoryBlock> read (juce::String& error) const;

    /** Replaces one track's instance state; returns an error or "". */
    juce::String write (const juce::String& track, const juce::MemoryBlock& state) const;

private:
    juce::File folder;
    juce::File sessionFile;
};
} // namespace Tavo::Testing

#pragma once

#include <juce_core/juce_core.h>

namespace Tavo::Testing
{
/** What one run of a headless host tool printed and how it ended. */
struct ToolRun
{
    int exitCode = -1;
    int signal = 0; ///< The signal that ended the tool, 0 when it exited.
    juce::String output;

    /** The lines that start with `tag` and a space, without the tag. */
    juce::StringArray linesTagged (const juce::String& tag) const;
};

/** A real DAW run without sound card or display: its Lua session tool and
    its command-line exporter, each in a process of its own, with a private
    configuration (dummy audio backend, our plug-in folders only). */
class HeadlessArdour
{
public:
    /** False when the tools are not installed. */
    static bool isInstalled();

    /** `home` becomes the tools' HOME; `lv2Folder` holds Tavo.lv2 and
        `vst3Folder` Tavo.vst3, whose scan is cached before any run. */
    HeadlessArdour (const juce::File& home, const juce::File& lv2Folder, const juce::File& vst3Folder);

    /** Runs one of the test scripts (by file name) with its arguments. */
    ToolRun runScript (const juce::String& script, const juce::StringArray& arguments) const;

    /** Exports the session range of the master bus as 32-bit float audio.
        An export whose tool crashes is run again: five attempts in all. */
    ToolRun exportSession (const juce::File& folder, const juce::String& name, const juce::File& destination) const;

private:
    ToolRun run (const juce::StringArray& command) const;

    juce::File home, lv2Folder, vst3Folder;
};
} // namespace Tavo::Testing

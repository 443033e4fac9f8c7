#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace Tavo::Testing
{
/** Message thread: closes hosted editors at a moment when the framework's
    hosts have no call queued for them, and returns once they are closed
    (false if the message loop stopped delivering first).

    Why: the framework's hosts (7.0.5) answer a ConfigureNotify of an embedded
    window they do not resize with a queued call that holds a raw pointer to
    the embedding. An editor closed while such a call waits makes it run on
    freed memory, in the test host, whatever the plug-in; how soon after
    opening that can happen depends on when the plug-in's window settles,
    which a loaded machine delays. */
bool closeEditorsSafely (std::vector<std::unique_ptr<juce::AudioProcessorEditor>>& editors);
} // namespace Tavo::Testing

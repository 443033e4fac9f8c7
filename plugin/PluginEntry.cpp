// plugin: the composition root that the format wrappers call: it joins the processor, the editor
// and the update check. The message thread.

#include "editor/EditorInstaller.h"
#include "processor/TavoAudioProcessor.h"
#include "services/CheckUpdatesThread.h"

// The format wrappers create every instance through this function.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // Only the plug-in asks for updates and shows an editor; the tools and
    // tests link the same engine without either.
    Tavo::CheckUpdatesThread::setChecksEnabled (true);
    Tavo::installEditor();
    return new Tavo::TavoAudioProcessor();
}

#include "editor/EditorInstaller.h"

#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
namespace
{
    juce::AudioProcessorEditor* createTavoEditor (TavoAudioProcessor& processor)
    {
        return new juce::GenericAudioProcessorEditor (processor);
    }
} // namespace

void installEditor()
{
    setEditorFactory (&createTavoEditor);
}
} // namespace Tavo

#include "editor/EditorInstaller.h"

#include "editor/MyView.h"
#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
namespace
{
    juce::AudioProcessorEditor* createTavoEditor (TavoAudioProcessor& processor)
    {
        return new MyView (processor);
    }
} // namespace

void installEditor()
{
    setEditorFactory (&createTavoEditor);
}
} // namespace Tavo

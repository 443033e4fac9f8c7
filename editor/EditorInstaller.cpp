/*
 * Registers a factory function that builds a `MainView` for a processor; each call allocates a new
 * one.
 */
#include "editor/EditorInstaller.h"

#include "editor/MainView.h"
#include "processor/TavoAudioProcessor.h"

namespace Tavo
{
namespace
{
    juce::AudioProcessorEditor* createTavoEditor (TavoAudioProcessor& processor)
    {
        return new MainView (processor);
    }
} // namespace

void installEditor()
{
    setEditorFactory (&createTavoEditor);
}
} // namespace Tavo

#include "editor/TavoGraph.h"

namespace Tavo
{
TavoGraph::TavoGraph (TavoAudioProcessor& owner)
    : processor (owner)
{
    setOpaque (true);
}

void TavoGraph::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
} // namespace Tavo

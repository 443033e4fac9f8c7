#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Tavo
{
/** The colour that identifies the instance numbered `instanceNumber` in every
    editor: hues spread by bit reversal so that neighbours differ most (red,
    cyan, yellow-green, violet …), eight at full saturation, the next eight
    paler, then the hues between. */
juce::Colour trackColour (int instanceNumber);
} // namespace Tavo

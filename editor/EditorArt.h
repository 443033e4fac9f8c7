#pragma once

#include <juce_graphics/juce_graphics.h>

namespace Tavo
{
/** One of the editor's embedded images by its name ("backgroundImage",
    "knobStripOrange" …), decoded once through the framework's image cache.
    An unknown name gives an invalid image. Message thread. */
juce::Image loadEditorImage (const char* name);
} // namespace Tavo

#pragma once

#include <juce_graphics/juce_graphics.h>

/** Every image of the editor, drawn from code. Sizes and frame layouts are
    those the editor's widgets expect. */
namespace Tavo::Art
{
enum class Rim
{
    grey,
    orange,
    blue,
    white
};

// Controls
juce::Image knobStrip (Rim rim);    // 47 x 12032: 256 frames, pointer from -135 to +135 degrees
juce::Image lookaheadKnobStrip();   // 42 x 5376: 128 frames of a pointer alone
juce::Image toggleSwitch (bool on); // 69 x 71
juce::Image reportDot();            // 24 x 24
juce::Image viewButton (const juce::String& name, bool lit, int width = 61); // width x 29
juce::Image gear();                                                          // 42 x 42
juce::Image updateBadge();                                                   // 22 x 22

// Panels
juce::Image background();    // 754 x 377
juce::Image labelOverlay();  // 754 x 377, captions only
juce::Image settingsPanel(); // 419 x 267

// Maker and product
juce::Image makerLogo (bool lit);                                // 87 x 53
juce::Image aboutPicture();                                      // 754 x 377, opaque
juce::Image statusCaption (const juce::String& text, int width); // width x 9

// Lettering
juce::Image glyphStrip(); // the bitmap font of the group selector and description
} // namespace Tavo::Art

#pragma once

#include <juce_graphics/juce_graphics.h>

/** The graph's fixed pictures, drawn once per context into its textures. */
namespace Tavo::GraphImages
{
/** A white filled disc, 16 x 16, that every dot is drawn from. */
juce::Image dot();

/** A white ring, 32 x 32, drawn around the dot of a reference track. */
juce::Image ring();

/** The size of a caption's picture, drawn in the graph's top right corner. */
constexpr int captionWidth = 128, captionHeight = 16;

/** A status caption right-aligned at the top of a caption-sized picture. */
juce::Image caption (const juce::Image& captionArt);

/** The phase view's cross with "0" above it and "180" below. */
juce::Image phaseOverlay (int width, int height);

/** The frequency view's scale (-1 to 1) and its 28 band labels. */
juce::Image frequencyOverlay (int width, int height);
} // namespace Tavo::GraphImages

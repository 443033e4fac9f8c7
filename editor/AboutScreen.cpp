/*
 * Builds the About overlay in two coordinate systems: the text is drawn once into a private copy
 * of the picture in display pixels, while the links are child components placed in component
 * units. The constructor scales the picture and sets the colours, `layoutContent` draws in the
 * text and adds the links, and `paintButton` then only shows the finished picture, scaled back
 * down. The footnote and the bounds must be set before the layout, which reads both.
 */
#include "editor/AboutScreen.h"

#include "model/PluginIdentity.h"

namespace Tavo
{
namespace
{
    // Marks the row of the text list that the website link covers: `layoutContent` finds it by
    // value and leaves that row undrawn.
    const juce::String websitePlaceholder = "\x01website";

    juce::StringArray aboutText()
    {
        return { juce::String (PluginIdentity::name) + " " + PluginIdentity::versionString + " ("
                     + juce::String (int (sizeof (void*) * 8)) + " bit)",
                 juce::String ("by ") + PluginIdentity::manufacturer,
                 websitePlaceholder,
                 "",
                 "Analysis engine: the Brellic audio team",
                 "Plug-in and editor: the Brellic plug-in team",
                 "Testing: the Brellic studio engineers",
                 "Graphic Design: the Brellic design team" };
    }

    double mainDisplayScale()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        return display != nullptr && display->scale > 0.0 ? display->scale : 1.0;
    }

    /** The site's address as people write it: no scheme, no trailing slash. */
    juce::String websiteText()
    {
        return juce::URL (PluginIdentity::siteRoot).getDomain();
    }
} // namespace

AboutScreen::AboutScreen (const juce::Image& aboutImage, double scale)
    : juce::Button ("About Screen")
    , textLines (aboutText())
    , websiteLink (websiteText(), juce::URL (PluginIdentity::siteRoot))
    , updateLink ("* UPDATE AVAILABLE! *", juce::URL (PluginIdentity::siteRoot))
    , displayScale (scale > 0.0 ? scale : mainDisplayScale())
{
    // The copy matters when the scaled size equals the source size: `rescaled` then hands back the
    // same shared pixels, and the text would be drawn into the caller's image.
    if (aboutImage.isValid())
        picture =
            aboutImage
                .rescaled (int (754 * displayScale), int (377 * displayScale), juce::Graphics::mediumResamplingQuality)
                .createCopy();

    setColour (juce::Label::textColourId, juce::Colours::white);
    setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffa2c7d4));
}

void AboutScreen::layoutContent()
{
    const auto linkFont = juce::Font (14.0f);
    const auto lineHeight = int (25 * displayScale);
    // Rows here are in picture pixels, the link bounds below in component units. At scale 2 the
    // third row starts at 180 + 2 * 50 = 280 pixels, which is the link's 2 * 25 + 90 = 140 units.
    auto y = int (textTop * displayScale);
    int linkIndex = -1;

    if (picture.isValid())
    {
        juce::Graphics g (picture);
        g.setFont (juce::Font (static_cast<float> (14.0f * displayScale)));
        g.setColour (findColour (juce::Label::textColourId));

        for (int i = 0; i < textLines.size(); ++i, y += lineHeight)
        {
            if (textLines[i] == websitePlaceholder)
                linkIndex = i;
            else
                g.drawText (textLines[i], 0, y, picture.getWidth(), lineHeight, juce::Justification::centred, false);
        }

        if (footnote.isNotEmpty())
        {
            g.setFont (juce::Font (static_cast<float> (12.0f * displayScale)));
            g.setColour (findColour (juce::Label::textColourId).withAlpha (0.5f));
            g.drawText (footnote, 0, y, picture.getWidth(), lineHeight, juce::Justification::centred, false);
        }
    }
    else
    {
        linkIndex = textLines.indexOf (websitePlaceholder);
    }

    const auto linkColour = findColour (juce::HyperlinkButton::textColourId);
    const auto linkX = (getWidth() - 154) / 2;

    websiteLink.setColour (juce::HyperlinkButton::textColourId, linkColour);
    websiteLink.setFont (linkFont, false, juce::Justification::centred);
    websiteLink.setBounds (linkX, linkIndex * 25 + textTop, 154, 25);
    addAndMakeVisible (websiteLink);

    updateLink.setColour (juce::HyperlinkButton::textColourId, linkColour);
    updateLink.setFont (juce::Font (12.0f), false, juce::Justification::centred);
    updateLink.setBounds (linkX, textTop - 20, 154, 25);
    // Added without being made visible, so it stays hidden until something shows it.
    addChildComponent (updateLink);
}

void AboutScreen::paintButton (juce::Graphics& g, bool, bool)
{
    if (picture.isNull() || g.getClipBounds().isEmpty())
        return;

    g.drawImageTransformed (picture, juce::AffineTransform::scale (float (1.0 / displayScale)));
}
} // namespace Tavo

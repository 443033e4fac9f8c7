#include "editor/AboutScreen.h"
#include "editor/EditorArt.h"

#include <gtest/gtest.h>

namespace Tavo
{
namespace
{
    /** The rows of the picture where text was drawn over the art. */
    std::vector<int> rowsWithText (const juce::Image& withText, const juce::Image& art)
    {
        std::vector<int> rows;
        for (int y = 0; y < withText.getHeight(); ++y)
            for (int x = withText.getWidth() / 4; x < withText.getWidth() * 3 / 4; ++x)
                if (withText.getPixelAt (x, y) != art.getPixelAt (x, y))
                {
                    rows.push_back (y);
                    break;
                }
        return rows;
    }
} // namespace

TEST (AboutScreen, TextAndLinksStandAtTheirPlacesAtDisplayScalesOneAndTwo)
{
    const auto art = loadEditorImage ("aboutImage");

    for (auto scale : { 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        AboutScreen about (art, scale);
        about.setBounds (0, 0, 754, 377);
        about.setFootnote ("Graph drawn with OpenGL");
        about.layoutContent();

        EXPECT_EQ (about.getPicture().getWidth(), int (754 * scale));
        EXPECT_EQ (about.getPicture().getHeight(), int (377 * scale));
        EXPECT_EQ (about.textLines[0], "Tavo 1.0.6 (64 bit)");
        EXPECT_EQ (about.textLines[1], "by Brellic");
        EXPECT_TRUE (about.textLines[7].startsWith ("Graphic Design: "));

        // Links keep their logical places whatever the scale.
        EXPECT_EQ (about.websiteLink.getBounds(), juce::Rectangle<int> (300, 140, 154, 25));
        EXPECT_EQ (about.updateLink.getBounds(), juce::Rectangle<int> (300, 70, 154, 25));
        EXPECT_TRUE (about.websiteLink.isVisible());
        EXPECT_FALSE (about.updateLink.isVisible());
        EXPECT_EQ (about.websiteLink.getURL().toString (false), "https://www.brellic.example/");
        EXPECT_EQ (about.websiteLink.getButtonText(), "www.brellic.example");

        // Text only in the bands of the lines drawn: 90-115, 115-140, then
        // from 190 to the footnote's band, 290-315 (the link's band is the
        // link's, 165 is empty).
        const auto scaled = art.rescaled (int (754 * scale), int (377 * scale)).createCopy();
        for (auto row : rowsWithText (about.getPicture(), scaled))
        {
            const auto logical = double (row) / scale;
            EXPECT_TRUE ((logical >= 90 && logical < 140) || (logical >= 190 && logical < 315)) << logical;
        }
        EXPECT_FALSE (rowsWithText (about.getPicture(), scaled).empty());

        // Drawn at half size at scale 2, so the component shows the whole picture.
        const auto shown = about.createComponentSnapshot (about.getLocalBounds(), false, 1.0f);
        EXPECT_EQ (shown.getWidth(), 754);
    }
}

TEST (AboutScreen, APictureThatCannotBeDecodedDrawsNothingButKeepsItsLinks)
{
    AboutScreen about (juce::Image(), 1.0);
    about.setBounds (0, 0, 754, 377);
    about.layoutContent();
    EXPECT_FALSE (about.getPicture().isValid());
    EXPECT_EQ (about.websiteLink.getBounds(), juce::Rectangle<int> (300, 140, 154, 25));
}
} // namespace Tavo

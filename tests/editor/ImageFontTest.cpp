/*
 * Checks how a strip image is cut into glyphs and how labels are drawn with them. The tests build
 * small strips with known widths and grey levels, draw a label into a transparent image and
 * compare the columns that received any alpha, so positions are exact to the pixel. The last test
 * does the same with the editor's own TavoLookAndFeel and also checks its menu row height.
 */
#include "editor/ImageFontLookAndFeel.h"
#include "editor/TavoLookAndFeel.h"

#include <gtest/gtest.h>

namespace Tavo
{
namespace
{
    // The separator colour at which the strip is cut. The glyphs are filled with greys, so no
    // glyph column can be mistaken for it.
    const juce::Colour red{ 0xffff0000 };

    /** A strip whose glyph k is `widths[k]` wide and filled with grey level
        k + 1, with red separator columns between glyphs. */
    juce::Image stripOfWidths (const std::vector<int>& widths, int height = 6)
    {
        // One separator fewer than there are glyphs: widths 3, 1, 4, 2 give 3 + 10 = 13 columns.
        int total = int (widths.size()) - 1;
        for (auto w : widths)
            total += w;

        // An empty list would give a total of -1, so the width is held at 1 or more.
        juce::Image strip (juce::Image::ARGB, juce::jmax (1, total), height, true);
        int x = 0;
        for (size_t k = 0; k < widths.size(); ++k)
        {
            // Near black but opaque, so drawnColumns, which looks at alpha, still sees the glyph.
            for (int i = 0; i < widths[k]; ++i, ++x)
                for (int y = 0; y < height; ++y)
                    strip.setPixelAt (x, y, juce::Colour::greyLevel (float (k + 1) / 255.0f));

            if (k + 1 < widths.size())
                for (int y = 0; y < height; ++y)
                    strip.setPixelAt (x, y, red);
            // Steps over the separator column; after the last glyph it merely leaves the strip.
            ++x;
        }
        return strip;
    }

    // Inherits the constructors and makes the glyph offsets settable, so a test can place the text
    // where it likes.
    struct FontUnderTest : ImageFontLookAndFeel
    {
        using ImageFontLookAndFeel::ImageFontLookAndFeel;
        void setOffsets (int x, int y)
        {
            glyphOffsetX = x;
            glyphOffsetY = y;
        }
    };

    /** The label drawn alone on a transparent image of its size. */
    juce::Image drawLabel (juce::LookAndFeel& lookAndFeel, const juce::String& text, juce::Justification justification,
                           int width = 100, int height = 20)
    {
        juce::Label label;
        label.setLookAndFeel (&lookAndFeel);
        label.setBounds (0, 0, width, height);
        label.setJustificationType (justification);
        label.setText (text, juce::dontSendNotification);
        // At scale 1, one pixel of the image is one pixel of the label.
        auto image = label.createComponentSnapshot (label.getLocalBounds(), false, 1.0f);
        // Detaches the look and feel, which belongs to the caller, before the label goes.
        label.setLookAndFeel (nullptr);
        return image;
    }

    /** The columns of a row that are drawn (any alpha). */
    std::vector<int> drawnColumns (const juce::Image& image, int y)
    {
        std::vector<int> columns;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                columns.push_back (x);
        return columns;
    }
} // namespace

TEST (ImageFont, TheStripIsCutAtItsRedColumnsInTheGlyphOrder)
{
    // "-" 3 wide, "+" 1, "." 4, "1" 2; the rest of the order gets nothing.
    FontUnderTest font (stripOfWidths ({ 3, 1, 4, 2 }));

    const std::pair<char, int> expected[] = { { '-', 3 }, { '+', 1 }, { '.', 4 }, { '1', 2 } };
    for (auto [character, width] : expected)
    {
        SCOPED_TRACE (character);
        ASSERT_TRUE (font.glyphFor (character).isValid());
        EXPECT_EQ (font.glyphFor (character).getWidth(), width);
        EXPECT_EQ (font.glyphFor (character).getHeight(), 6);
    }

    // Its own grey: glyph k is filled with level k + 1.
    EXPECT_EQ (font.glyphFor ('.').getPixelAt (0, 0).getRed(), 3);

    // Asking for a character without a glyph is allowed and gives an invalid image, which callers
    // can test for.
    for (auto missing : { '2', 'A', '#', '!', ',', ' ' })
        EXPECT_FALSE (font.glyphFor (missing).isValid()) << missing;

    EXPECT_FALSE (font.glyphFor (0x00e9).isValid()); // outside the 128 codes
}

TEST (ImageFont, AnEmptyStripGivesNoGlyphsAndLabelsDrawNothing)
{
    FontUnderTest font{ juce::Image() };
    EXPECT_FALSE (font.glyphFor ('A').isValid());
    EXPECT_TRUE (drawnColumns (drawLabel (font, "ABC", juce::Justification::left), 2).empty());
}

// The three glyphs found in the strip are 3 + 4 + 2 = 9 wide, so from offset 7 they fill columns 7
// to 15 without gaps. Six rows from offset 4 end at row 9, so row 10 must be clear.
TEST (ImageFont, ALabelIsDrawnGlyphByGlyphFromItsOffsets)
{
    FontUnderTest font (stripOfWidths ({ 3, 1, 4, 2 }));
    font.setOffsets (7, 4);

    // "-.!1": the "!" is not in the strip and takes no room; "é" neither.
    const auto image = drawLabel (font,
                                  juce::String::fromUTF8 ("-.!\xc3\xa9"
                                                          "1"),
                                  juce::Justification::left);
    const std::vector<int> expected = { 7, 8, 9, 10, 11, 12, 13, 14, 15 };
    EXPECT_EQ (drawnColumns (image, 4), expected);
    EXPECT_EQ (image.getPixelAt (7, 3).getAlpha(), 0) << "glyphs start at the y offset";
    EXPECT_EQ (image.getPixelAt (7, 9).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (7, 10).getAlpha(), 0);

    // Centred text is laid out as left-justified.
    EXPECT_EQ (drawnColumns (drawLabel (font, "-.!1", juce::Justification::centred), 4), expected);
}

// Counted back from the right edge: 100 - 4 = 96 for the ".", 96 - 5 = 91 for the space, 91 - 3 =
// 88 for the "-". The offsets are left as constructed, and the glyphs start in row 0.
TEST (ImageFont, RightJustifiedTextEndsAtTheRightEdgeAndSpacesTakeFivePixels)
{
    FontUnderTest font (stripOfWidths ({ 3, 1, 4, 2 }));

    // "- ." right-justified in 100 pixels: "." at 96..99, a space, "-" at 88..90.
    const auto image = drawLabel (font, "- .", juce::Justification::right);
    const std::vector<int> expected = { 88, 89, 90, 96, 97, 98, 99 };
    EXPECT_EQ (drawnColumns (image, 0), expected);
}

TEST (ImageFont, AnEditedLabelShowsOnlyItsTextEditor)
{
    FontUnderTest font (stripOfWidths ({ 3, 1, 4, 2 }));
    juce::Label label;
    label.setLookAndFeel (&font);
    label.setBounds (0, 0, 100, 20);
    label.setText ("---", juce::dontSendNotification);
    label.setEditable (true);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());

    juce::Image image (juce::Image::ARGB, 100, 20, true);
    juce::Graphics g (image);
    // Called directly rather than through a snapshot, which would also paint the label's text
    // editor. Whatever appears in the image can then only come from drawLabel.
    font.drawLabel (g, label);
    EXPECT_TRUE (drawnColumns (image, 2).empty());
    // Closes the editor and discards its contents before the label is taken apart.
    label.hideEditor (true);
    label.setLookAndFeel (nullptr);
}

TEST (TavoLookAndFeel, TheEditorsFontStartsAtSevenFourAndMenusHaveEighteenPixelRows)
{
    TavoLookAndFeel lookAndFeel;

    // Walks the whole glyph order up to its terminating zero, so a strip with too few separators
    // fails at the first character left without a glyph.
    for (const char* c = ImageFontLookAndFeel::glyphOrder; *c != 0; ++c)
    {
        ASSERT_TRUE (lookAndFeel.glyphFor (*c).isValid()) << *c;
        EXPECT_EQ (lookAndFeel.glyphFor (*c).getHeight(), 19);
    }

    // "Group 12": the G from x 7, y 4; the 1 five pixels after the p.
    const auto image = drawLabel (lookAndFeel, "Group 12", juce::Justification::left, 200, 28);
    // Summed from the glyphs themselves, so the position of the space follows the strip and is not
    // fixed in the test.
    int groupWidth = 0;
    for (auto c : juce::String ("Group"))
        groupWidth += lookAndFeel.glyphFor (c).getWidth();

    // Whether anything is drawn in columns `from` up to but not including `to`, over the label's
    // full height of 28.
    const auto columns = [&] (int from, int to)
    {
        bool any = false;
        for (int x = from; x < to; ++x)
            for (int y = 0; y < 28; ++y)
                any |= image.getPixelAt (x, y).getAlpha() > 0;
        return any;
    };
    EXPECT_FALSE (columns (0, 7));
    EXPECT_TRUE (columns (7, 7 + lookAndFeel.glyphFor ('G').getWidth()));
    EXPECT_FALSE (columns (7 + groupWidth, 7 + groupWidth + 5)) << "the space";

    for (auto separator : { false, true })
    {
        int width = 0, height = 0;
        // Asks for a standard height of 40 to show that it is not used: the row is 18 high, for a
        // separator as for an item.
        lookAndFeel.getIdealPopupMenuItemSize ("Group 63", separator, 40, width, height);
        EXPECT_EQ (height, 18);
    }
}
} // namespace Tavo

#pragma once

#include "editor/ImageFontLookAndFeel.h"

namespace Tavo
{
/** The editor's look: the group selector and description in the editor's
    bitmap font, 18-pixel popup rows, no drawn combo-box body (the frame and
    arrow are in the background art), and the editor's colours for popup
    menus and text editing. Message thread. */
class TavoLookAndFeel : public ImageFontLookAndFeel
{
public:
    TavoLookAndFeel();

    /** The editor's colours for the popup menu and the text editor. */
    void setColourScheme();

    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoLookAndFeel)
};
} // namespace Tavo

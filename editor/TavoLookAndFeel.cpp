/*
 * Gives the base class its glyph strip, then sets the glyph offsets, colours and popup row height
 * used on top of it. The constructor does not apply the colours, so they take effect only once
 * setColourScheme is called.
 */
#include "editor/TavoLookAndFeel.h"

#include "editor/EditorArt.h"

namespace Tavo
{
TavoLookAndFeel::TavoLookAndFeel()
    : ImageFontLookAndFeel (loadEditorImage ("glyphStripImage"))
{
    glyphOffsetX = 7;
    glyphOffsetY = 4;
}

void TavoLookAndFeel::setColourScheme()
{
    const juce::Colour text{ 0xffa2c7d4 }, panel{ 0xff484441 };

    setColour (juce::CaretComponent::caretColourId, text);
    setColour (juce::TextEditor::highlightedTextColourId, text);
    setColour (juce::TextEditor::highlightColourId, panel);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::black);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, text.darker (0.4f));
}

void TavoLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                 int& idealWidth, int& idealHeight)
{
    ImageFontLookAndFeel::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth,
                                                     idealHeight);
    // Replaces the height after the base class has measured the width, so separators and text rows
    // alike ignore standardMenuItemHeight.
    idealHeight = 18;
}
} // namespace Tavo

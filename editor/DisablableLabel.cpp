/*
 * Moves a rectangle of a shared overlay image into the label's own image, then paints that at full
 * or half opacity.
 */
#include "editor/DisablableLabel.h"

namespace Tavo
{
void DisablableLabel::setImage (juce::Image& overlay)
{
    const auto area = getBounds().getIntersection (overlay.getBounds());
    // At least one pixel each way, because a JUCE image must not be created with a zero size.
    image = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);

    if (area.isEmpty())
        return;

    {
        juce::Graphics g (image);
        g.drawImage (overlay, area.getX() - getX(), area.getY() - getY(), area.getWidth(), area.getHeight(),
                     area.getX(), area.getY(), area.getWidth(), area.getHeight());
    }

    overlay.clear (area);
}

void DisablableLabel::paint (juce::Graphics& g)
{
    g.setOpacity (isEnabled() ? 1.0f : 0.5f);
    g.drawImageAt (image, 0, 0);
}
} // namespace Tavo

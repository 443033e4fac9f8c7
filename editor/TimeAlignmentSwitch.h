#pragma once

#include "editor/OnOffButton.h"

namespace Tavo
{
/** The switch of the process-wide time alignment: a dot while on. A click
    asks for the opposite of what it shows; the editor's timer then shows what
    the configuration holds. Message thread. */
class TimeAlignmentSwitch : public OnOffButton
{
public:
    explicit TimeAlignmentSwitch (juce::Image onImage);

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeAlignmentSwitch)
};
} // namespace Tavo

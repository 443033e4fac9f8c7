#pragma once

#include "editor/OnOffButton.h"

namespace Tavo
{
/** The switch of the process-wide latency reporting: a dot while on, nothing
    while off. A click asks for the opposite of what it shows; the editor's
    timer then shows what the configuration holds. Message thread. */
class TavoLatencyReportButton : public OnOffButton
{
public:
    explicit TavoLatencyReportButton (juce::Image onImage);

protected:
    void clicked() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavoLatencyReportButton)
};
} // namespace Tavo

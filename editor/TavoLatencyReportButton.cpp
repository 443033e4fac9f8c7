/*
 * On a click, asks the shared configuration for the opposite state and leaves the button's own
 * toggle state unchanged here.
 */
#include "editor/TavoLatencyReportButton.h"

#include "master/TavoMaster.h"

namespace Tavo
{
TavoLatencyReportButton::TavoLatencyReportButton (juce::Image onImage)
    : OnOffButton ({}, std::move (onImage))
{
}

void TavoLatencyReportButton::clicked()
{
    TavoMaster::getInstance().sharedConfig().setReportLatency (!getToggleState());
}
} // namespace Tavo

/*
 * On a click, requests the opposite time alignment setting from the shared configuration without
 * changing its own toggle state here.
 */
#include "editor/TimeAlignmentSwitch.h"

#include "master/TavoMaster.h"

namespace Tavo
{
TimeAlignmentSwitch::TimeAlignmentSwitch (juce::Image onImage)
    : OnOffButton ({}, std::move (onImage))
{
}

void TimeAlignmentSwitch::clicked()
{
    TavoMaster::getInstance().sharedConfig().setTimeAlignment (!getToggleState());
}
} // namespace Tavo

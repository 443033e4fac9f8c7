#pragma once

#include "analysis/TimeAlignmentReadout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tavo
{
/** The words the read-out shows for a track: a headline (what happens to the
    track) and a detail line; `referenceInstance` is the track the detail
    names by its colour, or -1. */
struct TimeAlignmentWords
{
    juce::String headline, detail;
    int referenceInstance = -1;

    bool operator== (const TimeAlignmentWords& other) const
    {
        return headline == other.headline && detail == other.detail && referenceInstance == other.referenceInstance;
    }
};

TimeAlignmentWords describeTimeAlignment (const TimeAlignmentReadout& readout, bool switchedOn, double sampleRate);

/** This track's time alignment in the settings panel: how far it is moved,
    in milliseconds, samples and centimetres of air, and its polarity, against
    its reference (the reference's colour dot); or why it is not moved.
    Message thread. */
class TimeAlignmentReadoutView : public juce::Component
{
public:
    TimeAlignmentReadoutView() { setInterceptsMouseClicks (false, false); }

    /** Repaints only when the words change. */
    void show (const TimeAlignmentReadout& readout, bool switchedOn, double sampleRate);

    const TimeAlignmentWords& words() const { return shown; }

    void paint (juce::Graphics& g) override;

private:
    TimeAlignmentWords shown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeAlignmentReadoutView)
};
} // namespace Tavo

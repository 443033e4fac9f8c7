/*
 * Turns a time alignment read-out into two lines of words and paints them. A free function picks
 * the words without needing a component; show compares them with the stored ones and keeps the new
 * set, and paint draws from that stored set alone.
 */
#include "editor/TimeAlignmentReadoutView.h"

#include "editor/TrackColour.h"

#include <cmath>

namespace Tavo
{
namespace
{
    constexpr double speedOfSoundCmPerMs = 34.3; // in air at 20 degrees

    // The sign of the delay only picks the word, and the figures are magnitudes: 96 samples at
    // 48000 Hz read "2.00 ms earlier, 96.0 samples, 68.6 cm".
    juce::String delayWords (double samples, double sampleRate)
    {
        // Without a sample rate the time and distance read as zero instead of dividing by zero;
        // the sample count still shows.
        const auto ms = sampleRate > 0.0 ? 1000.0 * samples / sampleRate : 0.0;
        return juce::String (std::abs (ms), 2) + " ms " + (samples >= 0.0 ? "earlier" : "later") + ", "
               + juce::String (std::abs (samples), 1) + " samples, "
               + juce::String (std::abs (ms) * speedOfSoundCmPerMs, 1) + " cm";
    }
} // namespace

TimeAlignmentWords describeTimeAlignment (const TimeAlignmentReadout& readout, bool switchedOn, double sampleRate)
{
    using State = TimeAlignmentReadout::State;
    TimeAlignmentWords words;

    // The switch outranks the read-out, so a state left from before it was turned off is not
    // shown.
    if (!switchedOn)
    {
        words.headline = "Off: every track keeps its timing";
        words.detail = "On: the microphones of each group move into time";
        return words;
    }

    const auto against = readout.referenceInstance >= 0;
    switch (readout.state)
    {
        case State::off: // switched on a moment ago, or the session is not playing
            words.headline = "Waiting for the session to play";
            break;
        case State::measuring:
            words.headline = "Measuring...";
            // Measuring can be reported with no reference, and then the detail stays empty and
            // paint draws no dot.
            words.detail = against ? "against its reference" : "";
            words.referenceInstance = readout.referenceInstance;
            break;
        case State::ungrouped:
            words.headline = "Not moved: in no group";
            words.detail = "A track of no group hears many sources at many delays";
            break;
        case State::alone:
            words.headline = "Not moved: alone in its group";
            break;
        case State::choosingReference:
            words.headline = "Listening for the group's reference...";
            break;
        case State::reference:
            words.headline = "The group's reference: stays put";
            break;
        case State::moved:
            words.headline = "Moved " + delayWords (readout.samples, sampleRate);
            words.detail = juce::String (readout.inverted ? "Polarity inverted" : "Polarity as recorded")
                           + ", against its reference";
            words.referenceInstance = readout.referenceInstance;
            break;
        case State::notMoved:
            // No length is passed, so the reason's characters must end in a null.
            words.headline = "Not moved: " + juce::String::fromUTF8 (readout.reason.data());
            words.detail = "against its reference";
            words.referenceInstance = readout.referenceInstance;
            break;
    }

    return words;
}

void TimeAlignmentReadoutView::show (const TimeAlignmentReadout& readout, bool switchedOn, double sampleRate)
{
    auto words = describeTimeAlignment (readout, switchedOn, sampleRate);

    // Comparing finished words rather than raw values means a drift below the printed precision,
    // such as 96.01 to 96.04 samples at 48000 Hz, causes no repaint.
    if (words == shown)
        return;

    shown = std::move (words);
    repaint();
}

void TimeAlignmentReadoutView::paint (juce::Graphics& g)
{
    const auto lineHeight = getHeight() / 2;
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (shown.headline, 0, 0, getWidth(), lineHeight, juce::Justification::centredLeft, 1, 0.8f);

    g.setColour (juce::Colours::white.withAlpha (0.65f));
    g.setFont (juce::Font (12.0f));
    // The 16 pixels held back on the right leave room for the reference's dot.
    g.drawFittedText (shown.detail, 0, lineHeight, getWidth() - 16, lineHeight, juce::Justification::centredLeft, 1,
                      0.8f);

    if (shown.referenceInstance >= 0)
    {
        // The dot follows the text by 5 pixels, measured in the detail font still set on g. The
        // cap keeps its 10 pixels inside the component: at width 200 it starts at 188 at most.
        const auto x = float (juce::jmin (getWidth() - 12, g.getCurrentFont().getStringWidth (shown.detail) + 5));
        g.setColour (trackColour (shown.referenceInstance));
        g.fillEllipse (x, float (lineHeight) + float (lineHeight - 10) * 0.5f, 10.0f, 10.0f);
    }
}
} // namespace Tavo

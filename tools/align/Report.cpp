/*
 * Presents a finished alignment in three forms: a JSON report, a plot and a text table. Each reads
 * the result without changing it and finds a track's file name in the inputs by the track's
 * position, so the inputs must be in the order of the result's tracks and delays. The parts about
 * delays appear when the result holds delays, and the band levels in the JSON and the table when
 * it holds those. The JSON and the table share the helpers for levels and for notes on other
 * peaks, so they agree on both.
 */
#include "Report.h"

#include "common/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tavo::Align
{
namespace
{
    // Turns a delay into a difference in path: 48 samples at 48 kHz are 1 ms, or 34.3 cm.
    constexpr double centimetresPerMs = 34.3; // sound at 20 degrees C

    /** The value, or 0 where it prints as zero to `decimals` places: a
        delay of a hundredth of a sample reads "0.000 ms", not "-0.000 ms". */
    double withoutNegativeZero (double value, int decimals)
    {
        // The limit is half a unit of the last printed place. With 3 decimals it is 0.0005:
        // -0.0004 becomes 0, while -0.0006 stays and prints as -0.001. Pass the same number of
        // decimals as the format prints.
        return std::abs (value) < 0.5 * std::pow (10.0, -decimals) ? 0.0 : value;
    }

    // The order of the bands is low, middle, high. The tables below rely on it too when they take
    // index 2 for the band above 2 kHz.
    nlohmann::json bandsJson (const BandLevels& levels)
    {
        return { { "below_300_hz", levels[0] }, { "300_hz_to_2_khz", levels[1] }, { "above_2_khz", levels[2] } };
    }

    // The JSON of one track's delay. A reference gets its two flags and nothing more, since the
    // other figures are measured against it. Readers of the report must therefore expect the
    // remaining keys to be absent there.
    nlohmann::json delayJson (const TrackDelay& delay, double rate)
    {
        const auto ms = [rate] (double samples) { return 1000.0 * samples / rate; };
        nlohmann::json json{ { "reference", delay.reference }, { "applied", delay.applied } };

        if (delay.reference)
            return json;

        const auto& estimate = delay.estimate;
        // A default-constructed json is null, so an applied track has the key with a null value.
        // Both branches must be json for the conditional to compile.
        json["skipped_reason"] = delay.applied ? nlohmann::json() : nlohmann::json (delay.reason);
        // Positive values mean that the track hears the sound later than the reference. For
        // example, 480 samples at 48 kHz give 10 ms and 343 cm.
        json["delay_samples"] = estimate.samples;
        json["delay_ms"] = ms (estimate.samples);
        json["delay_cm"] = ms (estimate.samples) * centimetresPerMs;
        json["polarity"] = estimate.inverted ? "inverted" : "normal";
        // Without another peak there is nothing to compare with, and estimateDelay sets the ratio
        // to 1e9 as a filler. Null keeps that figure out of the report.
        json["confidence"] = { { "significance_sd", estimate.significance },
                               { "peak_ratio",
                                 estimate.others.empty() ? nlohmann::json() : nlohmann::json (estimate.peakRatio) } };

        auto others = nlohmann::json::array();

        // delay_ms counts from the reference, like the main delay, whereas the note gives the
        // distance from the main peak.
        for (const auto& other : estimate.others)
            others.push_back ({ { "delay_ms", ms (other.samples) },
                                { "height", other.height },
                                { "note", otherPeakNote (other, estimate, rate) } });

        json["other_peaks"] = others;
        json["predicted_gain_db"] = { { "phase_only", bandsJson (delay.gains.phaseOnly) },
                                      { "delay_only", bandsJson (delay.gains.delayOnly) },
                                      { "both", bandsJson (delay.gains.both) } };
        return json;
    }
} // namespace

// Words another peak relative to the main one, for the JSON and the table alike. At 48 kHz, a main
// peak at 48 samples and another at 144 with height 0.4 give "a second source arrives 2.00 ms
// later (40 % as strong)".
std::string otherPeakNote (const DelayCandidate& other, const DelayEstimate& estimate, double rate)
{
    char text[160];
    const auto apart = 1000.0 * (other.samples - estimate.samples) / rate;
    std::snprintf (text, sizeof (text), "a second source arrives %.2f ms %s (%.0f %% as strong)", std::abs (apart),
                   apart > 0 ? "later" : "earlier", 100.0 * other.height);
    return text;
}

// The mean energy per sample over all channels, in dB. An energy of 480 over 48000 samples of one
// channel is 0.01 per sample, or -20 dB.
double levelDb (double energy, const juce::AudioBuffer<float>& audio)
{
    const auto count = double (audio.getNumSamples()) * audio.getNumChannels();
    // An empty or silent mix reads -200 dB, which avoids a division by zero and the logarithm of
    // zero and keeps the value finite for the JSON.
    return count > 0 && energy > 0 ? 10.0 * std::log10 (energy / count) : -200.0;
}

std::string reportJson (const AlignResult& result, const std::vector<InputTrack>& inputs)
{
    nlohmann::json report;
    report["sample_rate"] = result.sampleRate;
    report["mix"] = { { "energy_before", result.energyBefore },
                      { "energy_after", result.energyAfter },
                      { "level_before_db", levelDb (result.energyBefore, result.mixBefore) },
                      { "level_after_db", levelDb (result.energyAfter, result.mixAfter) } };

    // The bands are optional; the pair holds the levels before first and those after second.
    if (result.bands)
        report["mix"]["bands_db"] = { { "before", bandsJson (result.bands->first) },
                                      { "after", bandsJson (result.bands->second) } };

    // This reference is still used after "time_alignment" has been added to the report below. That
    // works because nlohmann::json keeps its objects in a std::map, where an insertion does not
    // move other elements. An object type that stores its keys in a vector could leave it
    // dangling.
    auto& tracks = report["tracks"] = nlohmann::json::array();

    if (!result.delays.empty())
    {
        auto references = nlohmann::json::array();

        // Lists the reference of each group in one place, so that a reader need not search the
        // tracks for what their delays refer to.
        for (size_t k = 0; k < result.delays.size(); ++k)
            if (result.delays[k].reference)
                references.push_back (
                    { { "group", result.delays[k].set }, { "file", inputs[k].file.getFileName().toStdString() } });

        report["time_alignment"] = { { "references", references } };
    }

    for (size_t k = 0; k < result.tracks.size(); ++k)
    {
        const auto& track = result.tracks[k];
        auto windows = nlohmann::json::array();

        for (const auto& correction : track.corrections)
            windows.push_back ({ { "time_s", correction.seconds },
                                 { "angle_deg", correction.degrees },
                                 { "evidence", correction.evidence },
                                 { "turn_rate", correction.turnRate },
                                 { "held", correction.heldForLackOfEvidence() },
                                 { "silent", correction.silent() } });

        // This "reference" flag comes from the track itself, while the one under "time_alignment"
        // comes from its delay. They are separate fields of the result.
        tracks.push_back ({ { "file", inputs[k].file.getFileName().toStdString() },
                            { "instance", track.instanceNumber },
                            { "group", track.group },
                            { "reference", track.reference },
                            { "applied_angle_deg", track.applied.meanDegrees },
                            { "applied_spread_deg", track.applied.spreadDegrees },
                            { "final_angle_deg", track.finalAngleDegrees },
                            { "windows", windows } });

        // Must follow the push_back, as back() is then this track's entry. The check on the index
        // leaves the key out when there are no delays.
        if (k < result.delays.size())
            tracks.back()["time_alignment"] = delayJson (result.delays[k], result.sampleRate);
    }

    return Tools::jsonText (report) + "\n";
}

namespace
{
    // Steps the hue by the golden ratio, which keeps neighbouring tracks apart: tracks 0, 1 and 2
    // get the hues 0.13, 0.75 and 0.37. The colour depends on the index alone, so a track has the
    // same one in the angles, the lanes and the delays.
    juce::Colour colourOf (size_t track)
    {
        return juce::Colour::fromHSV (float (std::fmod (0.13 + 0.618034 * double (track), 1.0)), 0.75f, 0.95f, 1.0f);
    }

    // The RMS level in dB of consecutive 50 ms stretches of a mix.
    std::vector<float> levelCurve (const juce::AudioBuffer<float>& mix, double rate)
    {
        // 2400 samples at 48 kHz. At least one, or the loop below would never advance at a very
        // low rate.
        const auto stretch = std::max (1, int (rate * 0.05));
        std::vector<float> curve;

        for (int start = 0; start < mix.getNumSamples(); start += stretch)
        {
            // The last stretch may be shorter. It is averaged over its own length, so its level
            // does not drop merely because the mix ends.
            const auto n = std::min (stretch, mix.getNumSamples() - start);
            double sum = 0.0;

            for (int c = 0; c < mix.getNumChannels(); ++c)
                for (int i = start; i < start + n; ++i)
                    sum += double (mix.getSample (c, i)) * mix.getSample (c, i);

            // The floor of 1e-12 makes silence -120 dB instead of minus infinity. The plot's scale
            // ends at -60 dB, so the floor itself is not seen.
            curve.push_back (float (10.0 * std::log10 (std::max (sum / (n * mix.getNumChannels()), 1e-12))));
        }

        return curve;
    }
} // namespace

namespace
{
    /** One row per track: a bar from 0 to its delay behind the reference of
        its set, in the track's colour when applied, outlined in grey where
        the estimate was refused (with why). */
    void drawDelays (juce::Graphics& g, const juce::Rectangle<float>& area, const AlignResult& result,
                     const std::vector<InputTrack>& inputs)
    {
        const auto msOf = [&] (double samples) { return 1000.0 * samples / result.sampleRate; };
        // The axis reaches equally far to both sides, in whole milliseconds and at least 1. A
        // largest delay of 2.3 ms gives -3 to +3 ms. Refused estimates count as well, since their
        // outlines are drawn on the same axis.
        double span = 1.0;

        for (const auto& delay : result.delays)
            span = std::max (span, std::ceil (std::abs (msOf (delay.estimate.samples))));

        // Zero lies in the centre and the span at the edges: with a span of 3 ms, a delay of 1.5
        // ms lands three quarters of the way across.
        const auto xOf = [&] (double ms)
        { return area.getCentreX() + float (std::clamp (ms / span, -1.0, 1.0)) * area.getWidth() * 0.5f; };

        g.setColour (juce::Colour (0xff2a2e36));
        g.fillRect (area);
        g.setColour (juce::Colours::white);
        g.drawText ("Delay (ms) behind the reference of each group: applied (colour), refused (grey outline)",
                    area.withY (area.getY() - 24).withHeight (20), juce::Justification::left);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        const auto axis = area.withY (area.getBottom() + 2).withHeight (18);
        g.drawText (juce::String (-span, 1) + " ms", axis, juce::Justification::left);
        g.drawText ("0", axis, juce::Justification::centred);
        g.drawText ("+" + juce::String (span, 1) + " ms", axis, juce::Justification::right);
        g.drawVerticalLine (int (xOf (0.0)), area.getY(), area.getBottom());

        for (size_t k = 0; k < result.delays.size(); ++k)
        {
            const auto& delay = result.delays[k];
            // The 18 pixels per row must match the height that plotImage reserves per delay, or
            // the rows would run out of their area. Taking 3 off above and below leaves bars 12
            // pixels high.
            const auto row = area.withY (area.getY() + 18.0f * float (k)).withHeight (18.0f).reduced (0.0f, 3.0f);
            const auto ms = msOf (delay.estimate.samples);
            // A negative delay extends to the left of zero, so the two ends are put in order
            // before the width is taken.
            const auto from = std::min (xOf (0.0), xOf (ms)), to = std::max (xOf (0.0), xOf (ms));
            // At least 2 pixels wide, so that a delay near zero can still be seen.
            const juce::Rectangle<float> bar (from, row.getY(), std::max (2.0f, to - from), row.getHeight());
            juce::String label = inputs[k].file.getFileNameWithoutExtension();

            if (delay.reference)
                label << "  reference";
            else if (delay.applied)
            {
                g.setColour (colourOf (k));
                g.fillRect (bar);
                label << "  " << juce::String (withoutNegativeZero (ms, 3), 3) << " ms"
                      << (delay.inverted() ? ", inverted" : "");
            }
            else
            {
                g.setColour (juce::Colour (0xff8a8e96));
                g.drawRect (bar, 1.0f);
                label << "  refused";
            }

            // Set again for the label: a refused row has just left grey behind, and a reference
            // row has set no colour of its own.
            g.setColour (colourOf (k));
            g.drawText (label, juce::Rectangle<float> (area.getRight() + 12, row.getY() - 2, 160, 18),
                        juce::Justification::left);
        }
    }
} // namespace

// Draws from top to bottom the angles, the lanes, the delays if there are some, and the mix
// levels. The backgrounds come first and the data over them, all on one time axis except for the
// delays, which have an axis of their own.
juce::Image plotImage (const AlignResult& result, const std::vector<InputTrack>& inputs)
{
    // One lane per track under the angles shows, window by window, whether the
    // track turned, held its angle for lack of evidence, or was silent.
    constexpr int width = 1200, margin = 60, laneHeight = 10, laneGap = 3;
    const auto lanesHeight = int (result.tracks.size()) * (laneHeight + laneGap);
    const auto delayRows = result.delays.empty() ? 0 : int (result.delays.size());
    const auto delaysHeight = delayRows * 18;
    // The sum must follow the areas laid out below. Without delays the level area ends at 790 plus
    // the lanes and the image at 840 plus the lanes; with delays both grow by their rows and 60
    // more. Either way 50 pixels stay free at the bottom for the axis text.
    const auto height = 800 + lanesHeight + 40 + (delayRows > 0 ? delaysHeight + 60 : 0);
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff16181d));

    // Kept above zero because xOf divides by it, also for an empty mix.
    const auto duration = std::max (1e-6, double (result.mixBefore.getNumSamples()) / result.sampleRate);
    // The 160 pixels taken off on the right hold the track names and the "before" and "after"
    // labels. That leaves 920 of the 1200 for the plot.
    const auto plotWidth = float (width - 2 * margin - 160);
    const juce::Rectangle<float> anglesArea (margin, 40, plotWidth, 420);
    const juce::Rectangle<float> lanesArea (margin, 500, plotWidth, float (lanesHeight));
    const juce::Rectangle<float> delaysArea (margin, lanesArea.getBottom() + 60, plotWidth, float (delaysHeight));
    // Moves up to follow the lanes directly when there are no delays.
    const juce::Rectangle<float> levelArea (margin, (delayRows > 0 ? delaysArea : lanesArea).getBottom() + 60,
                                            plotWidth, 230);

    // Times outside the mix are clamped to its ends, so a last window that reaches beyond the
    // audio does not draw over the labels.
    const auto xOf = [&] (const juce::Rectangle<float>& area, double seconds)
    { return area.getX() + float (std::clamp (seconds, 0.0, duration) / duration) * area.getWidth(); };

    g.setFont (14.0f);

    for (const auto& [area, title] :
         { std::pair{ anglesArea, "Angle (degrees) over time; faint where the track is silent" },
           std::pair{ lanesArea, "Per window: turned (colour, brighter with more evidence), held for lack of evidence "
                                 "(grey), silent (empty)" },
           std::pair{ levelArea, "Mix level (dB) before and after" } })
    {
        g.setColour (juce::Colour (0xff2a2e36));
        g.fillRect (area);
        g.setColour (juce::Colours::white);
        g.drawText (title, area.withY (area.getY() - 24).withHeight (20), juce::Justification::left);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawText ("0 s", area.withY (area.getBottom() + 2).withHeight (18), juce::Justification::left);
        g.drawText (juce::String (duration, 1) + " s", area.withY (area.getBottom() + 2).withHeight (18),
                    juce::Justification::right);
    }

    // Angles: -180 at the bottom, +180 at the top.
    const auto yOfAngle = [&] (float degrees)
    { return anglesArea.getCentreY() - degrees / 180.0f * anglesArea.getHeight() * 0.5f; };

    g.setColour (juce::Colours::white.withAlpha (0.25f));

    for (const auto degrees : { -180.0f, -90.0f, 0.0f, 90.0f, 180.0f })
    {
        // +90 degrees lies a quarter of the area's height above its centre, at 145 pixels, with 0
        // degrees at 250.
        g.drawHorizontalLine (int (yOfAngle (degrees)), anglesArea.getX(), anglesArea.getRight());
        g.drawText (juce::String (int (degrees)), juce::Rectangle<float> (0, yOfAngle (degrees) - 9, margin - 6, 18),
                    juce::Justification::right);
    }

    for (size_t k = 0; k < result.tracks.size(); ++k)
    {
        const auto& corrections = result.tracks[k].corrections;
        const auto colour = colourOf (k);

        // Each correction holds until the next: a step, faint where silent.
        for (size_t i = 0; i < corrections.size(); ++i)
        {
            const auto& correction = corrections[i];
            // The last correction has no successor to end it, so it is drawn one hop long.
            const auto end =
                i + 1 < corrections.size() ? corrections[i + 1].seconds : correction.seconds + result.hopSeconds;
            const auto y = yOfAngle (correction.degrees);
            g.setColour (colour.withAlpha (correction.silent() ? 0.25f : 1.0f));
            g.drawLine (xOf (anglesArea, correction.seconds), y, xOf (anglesArea, end), y, 2.0f);

            // The upright joins this step to the next one. It uses the colour still set, so it is
            // as faint as the step it leaves.
            if (i + 1 < corrections.size())
                g.drawLine (xOf (anglesArea, end), y, xOf (anglesArea, end), yOfAngle (corrections[i + 1].degrees),
                            1.0f);

            // At least a pixel wide, so that a short window does not vanish from a long session.
            const juce::Rectangle<float> cell (
                xOf (lanesArea, correction.seconds), lanesArea.getY() + float (k) * float (laneHeight + laneGap),
                std::max (1.0f, xOf (lanesArea, end) - xOf (lanesArea, correction.seconds)), float (laneHeight));

            // Skips the lane's cell only; the angle's line, drawn above, still shows faintly
            // through the silence.
            if (correction.silent())
                continue;

            // Tested before tookPart, so a held window is grey whatever that flag says. For a
            // window that turned, the opacity grows with the turn rate from 0.3 at 0 to 1 at 1,
            // for example 0.65 at 0.5. The lower end keeps it above the 0.15 of a track that takes
            // no part.
            if (correction.heldForLackOfEvidence())
                g.setColour (juce::Colour (0xff6a6e76));
            else if (correction.tookPart)
                g.setColour (colour.withAlpha (0.3f + 0.7f * correction.turnRate));
            else
                g.setColour (colour.withAlpha (0.15f)); // sounded, but takes no part in turning

            g.fillRect (cell);
        }

        g.setColour (colour);
        g.drawText (inputs[k].file.getFileNameWithoutExtension(),
                    juce::Rectangle<float> (anglesArea.getRight() + 12, anglesArea.getY() + 20.0f * float (k), 150, 18),
                    juce::Justification::left);
    }

    if (delayRows > 0)
        drawDelays (g, delaysArea, result, inputs);

    // Levels from -60 dB to 0 dB.
    const auto yOfLevel = [&] (float decibels)
    { return levelArea.getBottom() - juce::jlimit (0.0f, 1.0f, (decibels + 60.0f) / 60.0f) * levelArea.getHeight(); };

    g.setColour (juce::Colours::white.withAlpha (0.25f));

    // Levels outside the scale are drawn on its edge, and -20 dB lies two thirds of the way up.
    for (const auto decibels : { -60.0f, -40.0f, -20.0f, 0.0f })
    {
        g.drawHorizontalLine (int (yOfLevel (decibels)), levelArea.getX(), levelArea.getRight());
        g.drawText (juce::String (int (decibels)), juce::Rectangle<float> (0, yOfLevel (decibels) - 9, margin - 6, 18),
                    juce::Justification::right);
    }

    // The mix after is drawn second and so lies on top where the curves meet. The labels below
    // take their colours from here too, by index.
    const std::pair<const juce::AudioBuffer<float>*, juce::Colour> mixes[] = {
        { &result.mixBefore, juce::Colour (0xffb0b0b0) },
        { &result.mixAfter, juce::Colour (0xff46d39a) },
    };

    for (const auto& [mix, colour] : mixes)
    {
        const auto curve = levelCurve (*mix, result.sampleRate);
        juce::Path path;

        for (size_t i = 0; i < curve.size(); ++i)
        {
            // The 0.05 s must match the stretch in levelCurve, or the curve would drift against
            // the time axis. Each point sits at the start of its stretch.
            const auto point = juce::Point<float> (xOf (levelArea, double (i) * 0.05), yOfLevel (curve[i]));
            i == 0 ? path.startNewSubPath (point) : path.lineTo (point);
        }

        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.5f));
    }

    g.setColour (mixes[0].second);
    g.drawText ("before", juce::Rectangle<float> (levelArea.getRight() + 12, levelArea.getY(), 150, 18),
                juce::Justification::left);
    g.setColour (mixes[1].second);
    g.drawText ("after", juce::Rectangle<float> (levelArea.getRight() + 12, levelArea.getY() + 20, 150, 18),
                juce::Justification::left);

    return image;
}

namespace
{
    /** Per track its delay behind the reference of its set, polarity,
        confidence, the predicted gain above 2 kHz and whether it was applied. */
    std::string delayTable (const AlignResult& result, const std::vector<InputTrack>& inputs)
    {
        std::string table =
            "\ntime alignment (delays behind the reference of each group; gain above 2 kHz predicted for\n"
            "phase alignment only, the delay only, and both):\n";
        char line[512];
        // The widths here and in the two row formats below must stay equal. The delay's 9 columns
        // are "%6.3f" plus " ms" in the rows.
        std::snprintf (line, sizeof (line), "%-24s %5s %9s %8s %7s %4s %10s %17s  %s\n", "track", "group", "delay",
                       "samples", "cm", "pol", "confidence", "phase/delay/both", "");
        table += line;
        std::string notes;

        for (size_t k = 0; k < result.delays.size(); ++k)
        {
            const auto& delay = result.delays[k];
            // Cut to the width of the column, so that a long name does not push the others to the
            // right.
            const auto name = inputs[k].file.getFileName().substring (0, 24).toStdString();

            if (delay.reference)
            {
                std::snprintf (line, sizeof (line), "%-24s %5d %9s %8s %7s %4s %10s %17s  reference\n", name.c_str(),
                               delay.set, "-", "-", "-", "-", "-", "-");
                table += line;
                continue;
            }

            const auto& estimate = delay.estimate;
            const auto ms = 1000.0 * estimate.samples / result.sampleRate;
            // The dash stays when the significance is 0: nothing in common was found, or the delay
            // was read from a delays file, which holds no confidence.
            char confidence[32] = "-";

            // Without other peaks the shorter format is used, and the extra argument is ignored,
            // as printf allows. With them, a significance of 12 and a ratio of 2.3 read "12sd
            // x2.3". The cap at 99 keeps the column narrow.
            if (estimate.significance > 0.0)
                std::snprintf (confidence, sizeof (confidence), estimate.others.empty() ? "%.0fsd" : "%.0fsd x%.1f",
                               estimate.significance, std::min (estimate.peakRatio, 99.0));

            char gains[48];
            // Index 2 is the band above 2 kHz. A gain of -0.04 dB prints as "+0.0", not "-0.0".
            std::snprintf (
                gains, sizeof (gains), "%+.1f/%+.1f/%+.1f", withoutNegativeZero (delay.gains.phaseOnly[2], 1),
                withoutNegativeZero (delay.gains.delayOnly[2], 1), withoutNegativeZero (delay.gains.both[2], 1));
            const auto status = delay.applied ? std::string ("applied") : "skipped: " + delay.reason;
            // The decimals given to withoutNegativeZero repeat those of the format and must change
            // with them.
            std::snprintf (line, sizeof (line), "%-24s %5d %6.3f ms %8.2f %7.1f %4s %10s %17s  %s\n", name.c_str(),
                           delay.set, withoutNegativeZero (ms, 3), withoutNegativeZero (estimate.samples, 2),
                           withoutNegativeZero (ms * centimetresPerMs, 1), estimate.inverted ? "-" : "+", confidence,
                           gains, status.c_str());
            table += line;

            // The other peaks are sorted with the highest first, so the front one is enough. Peaks
            // below a quarter of the main one's height get no note. The notes are gathered apart
            // and added after the last row, which keeps the table in one piece.
            if (!estimate.others.empty() && estimate.others.front().height >= 0.25)
                notes +=
                    "  " + name + ": " + otherPeakNote (estimate.others.front(), estimate, result.sampleRate) + "\n";
        }

        return table + notes;
    }
} // namespace

std::string summaryTable (const AlignResult& result, const std::vector<InputTrack>& inputs)
{
    // The angle each track was turned by while it sounded, its spread, and the
    // share of those windows in which it held its angle for lack of evidence.
    std::string table;
    char line[256];
    std::snprintf (line, sizeof (line), "%-28s %6s %10s %9s %6s\n", "track", "group", "angle", "spread", "held");
    table += line;

    for (size_t k = 0; k < result.tracks.size(); ++k)
    {
        const auto& track = result.tracks[k];
        int sounding = 0, held = 0;

        for (const auto& correction : track.corrections)
        {
            // Silent windows count for neither number. Of 10 windows with 4 silent and 3 of the
            // rest held, the table shows 3 of 6, or 50 %.
            sounding += correction.silent() ? 0 : 1;
            held += !correction.silent() && correction.heldForLackOfEvidence() ? 1 : 0;
        }

        // The pointer from toRawUTF8 belongs to a temporary string that lives until this call
        // ends, so it must not be kept in a variable. The bytes C2 B0 are the degree sign in
        // UTF-8. A track that never sounds shows 0 % held instead of dividing by zero.
        std::snprintf (line, sizeof (line), "%-28s %6d %9.1f\xC2\xB0 %7.1f\xC2\xB0 %5.0f%%%s\n",
                       inputs[k].file.getFileName().substring (0, 28).toRawUTF8(), track.group,
                       track.applied.meanDegrees, track.applied.spreadDegrees,
                       sounding > 0 ? 100.0 * held / sounding : 0.0, track.reference ? "  reference" : "");
        table += line;
    }

    // The same function as in the JSON report, so both show the same levels. The difference in
    // brackets is taken before rounding and can differ by 0.01 from that of the two printed
    // values.
    const auto before = levelDb (result.energyBefore, result.mixBefore);
    const auto after = levelDb (result.energyAfter, result.mixAfter);
    std::snprintf (line, sizeof (line), "mix level: %.2f dB before, %.2f dB after (%+.2f dB)\n", before, after,
                   after - before);
    table += line;

    if (result.bands)
    {
        // Printed as changes, after minus before, so a positive figure means that the band became
        // louder.
        const auto& [levelsBefore, levelsAfter] = *result.bands;
        std::snprintf (line, sizeof (line),
                       "mix level by band: %+.2f dB below 300 Hz, %+.2f dB 300 Hz-2 kHz, %+.2f dB above 2 kHz\n",
                       levelsAfter[0] - levelsBefore[0], levelsAfter[1] - levelsBefore[1],
                       levelsAfter[2] - levelsBefore[2]);
        table += line;
    }

    if (!result.delays.empty())
        table += delayTable (result, inputs);

    return table;
}
} // namespace Tavo::Align

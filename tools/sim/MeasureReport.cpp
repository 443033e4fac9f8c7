/*
 * Turns one finished set of measures into two forms: a fixed-width table to read and a JSON
 * document for programs. Both take the same structure and measure nothing themselves; the table
 * shows the main figures, while the JSON adds the series of windows, the best constant angles and
 * the travel of each track. The parts that may be absent, the worst windows and the common phase,
 * are tested before use, and each form has its own way of showing that they are missing.
 */
#include "MeasureReport.h"
#include "Rounded.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tavo::Sim
{
namespace
{
    // Shared by the series and the two worst windows, so that a worst window has the same fields
    // as its entry in the series.
    nlohmann::json windowJson (const WindowFigure& window)
    {
        return { { "time_s", rounded (window.seconds) },
                 { "plain_level_dbfs", rounded (window.plainLevelDb) },
                 { "vs_plain_db", rounded (window.vsPlainDb) },
                 { "vs_best_constant_db", rounded (window.vsConstantDb) },
                 { "skipped", window.skipped } };
    }
} // namespace

std::string measureTable (const Measures& measured)
{
    // Figures as the table shows them: no "-0.00" for what rounds to nothing.
    auto m = measured;

    // The limit is half of the last decimal printed: -0.003 would print as "-0.00" and now prints
    // as "+0.00", while -0.006 still prints as "-0.01". Only the local copy changes, so the JSON
    // keeps the small values.
    for (auto* figure : { &m.alignedDb, &m.bestConstantDb, &m.blockBoundDb, &m.windowBoundDb })
        *figure = std::abs (*figure) < 0.005 ? 0.0 : *figure;

    for (auto& band : m.bands)
        for (auto* figure : { &band.alignedDb, &band.fileConstantDb, &band.bestConstantDb })
            *figure = std::abs (*figure) < 0.005 ? 0.0 : *figure;

    std::string text;
    // One buffer serves every line in turn and is appended to the text before the next is written.
    // snprintf cuts a longer line at 255 characters rather than running over.
    char line[256];
    std::snprintf (line, sizeof (line), "%zu tracks, %d-channel mix, measured from %.2f s to %.2f s\n", m.files.size(),
                   m.mixChannels, m.from, m.duration);
    text += line;
    std::snprintf (line, sizeof (line), "mix level: plain sum %.2f dBFS, aligned %.2f dBFS\n\n", m.plainLevelDb,
                   m.alignedLevelDb);
    text += line;
    // The widths 34, 8, 8, 10 and 8 are repeated in the rows below; a change to one column has to
    // be made in each of them.
    std::snprintf (line, sizeof (line), "%-34s %8s %8s %10s %8s\n", "dB over the plain sum", "all", "<300 Hz",
                   "300-2k Hz", ">2 kHz");
    text += line;
    // Bands are taken by position, so there must be at least three, ordered from low to high as
    // the heading names them.
    std::snprintf (line, sizeof (line), "%-34s %+8.2f %+8.2f %+10.2f %+8.2f\n", "aligned mix", m.alignedDb,
                   m.bands[0].alignedDb, m.bands[1].alignedDb, m.bands[2].alignedDb);
    text += line;
    std::snprintf (line, sizeof (line), "%-34s %+8.2f %+8.2f %+10.2f %+8.2f\n", "best constant angles",
                   m.bestConstantDb, m.bands[0].fileConstantDb, m.bands[1].fileConstantDb, m.bands[2].fileConstantDb);
    text += line;
    // No one set of angles reaches every band's own best at once.
    std::snprintf (line, sizeof (line), "%-34s %8s %+8.2f %+10.2f %+8.2f\n", "each band's own best constant angles", "",
                   m.bands[0].bestConstantDb, m.bands[1].bestConstantDb, m.bands[2].bestConstantDb);
    text += line;
    // The block and window bounds exist for the whole signal only, so these two rows fill just the
    // first column.
    std::snprintf (line, sizeof (line), "%-34s %+8.2f\n", "best angles per 0.5 s block", m.blockBoundDb);
    text += line;
    std::snprintf (line, sizeof (line), "%-34s %+8.2f\n\n", "best angles per 50 ms window", m.windowBoundDb);
    text += line;

    std::snprintf (line, sizeof (line), "50 ms windows: %d measured, %d below the plain sum, %d by more than 0.5 dB\n",
                   m.measuredWindows, m.belowPlain, m.belowPlainByHalfDb);
    text += line;

    // The sentence reads both windows, so both must be present. They may be different windows,
    // which is why each has its own time.
    if (m.worstVsPlain && m.worstVsConstant)
    {
        std::snprintf (line, sizeof (line),
                       "worst window: %+.2f dB against the plain sum at %.2f s, %+.2f dB against the best constant "
                       "angles at %.2f s\n",
                       m.worstVsPlain->vsPlainDb, m.worstVsPlain->seconds, m.worstVsConstant->vsConstantDb,
                       m.worstVsConstant->seconds);
        text += line;
    }

    if (m.commonPhase)
    {
        const auto& phase = *m.commonPhase;
        std::snprintf (line, sizeof (line),
                       "common phase: range %.1f deg, final %.1f deg, largest deviation from final %.1f deg (%.1f "
                       "deg over the second half)\n",
                       phase.rangeDegrees, phase.finalDegrees, phase.maxDeviation, phase.lastHalfDeviation);
        text += line;

        // Travel is empty when no window was measured or no track was turned; max_element would
        // then return end(), which must not be read.
        if (!phase.trackTravel.empty())
        {
            // Compares the travel and not the file name; between equal values the first name in
            // the map's order wins.
            const auto most = std::max_element (phase.trackTravel.begin(), phase.trackTravel.end(),
                                                [] (const auto& a, const auto& b) { return a.second < b.second; });
            std::snprintf (line, sizeof (line),
                           "angle travel: %.0f deg a second (weighted by energy), most %.0f deg a second (%s)\n",
                           phase.travel, most->second, most->first.c_str());
            text += line;
        }
    }
    else
        text += "common phase: no alignment report\n";

    return text;
}

std::string measureJson (const Measures& m)
{
    nlohmann::json json;
    json["tracks"] = m.files;
    json["sample_rate"] = m.sampleRate;
    json["from_s"] = m.from;
    json["duration_s"] = m.duration;
    json["mix_channels"] = m.mixChannels;
    json["plain_level_dbfs"] = rounded (m.plainLevelDb);
    json["aligned_level_dbfs"] = rounded (m.alignedLevelDb);
    json["over_plain_db"] = { { "aligned", rounded (m.alignedDb) },
                              { "best_constant", rounded (m.bestConstantDb) },
                              { "per_block_bound", rounded (m.blockBoundDb) },
                              { "per_window_bound", rounded (m.windowBoundDb) } };
    // Set as an object up front, so that a session without tracks gives {} here instead of leaving
    // the key out.
    json["best_constant_angles_deg"] = nlohmann::json::object();

    // Angles are matched to files by index, so bestConstantDegrees needs an entry for each file.
    for (size_t k = 0; k < m.files.size(); ++k)
        json["best_constant_angles_deg"][m.files[k]] = rounded (m.bestConstantDegrees[k], 0.01);

    for (const auto& band : m.bands)
        json["bands_over_plain_db"][band.band] = { { "aligned", rounded (band.alignedDb) },
                                                   { "file_constant", rounded (band.fileConstantDb) },
                                                   { "best_constant", rounded (band.bestConstantDb) } };

    // A missing worst window is written as null, each on its own, unlike the table, which drops
    // the whole sentence if either is missing.
    json["windows"] = { { "seconds", windowSeconds },
                        { "measured", m.measuredWindows },
                        { "below_plain", m.belowPlain },
                        { "below_plain_by_more_than_0_5_db", m.belowPlainByHalfDb },
                        { "worst_vs_plain", m.worstVsPlain ? windowJson (*m.worstVsPlain) : nlohmann::json() },
                        { "worst_vs_best_constant",
                          m.worstVsConstant ? windowJson (*m.worstVsConstant) : nlohmann::json() } };
    // A reference into the document, so the loop fills it in place; starting from an array makes
    // an empty series [] and not null.
    auto& series = json["windows"]["series"] = nlohmann::json::array();

    for (const auto& window : m.windows)
        series.push_back (windowJson (window));

    if (m.commonPhase)
    {
        const auto& phase = *m.commonPhase;
        nlohmann::json points = nlohmann::json::array();

        // Each point becomes a two-element array of seconds and degrees, which keeps a long series
        // compact.
        for (size_t w = 0; w < phase.degrees.size(); ++w)
            points.push_back ({ rounded (phase.seconds[w]), rounded (phase.degrees[w], 0.01) });

        json["common_phase"] = { { "report", m.reportPath },
                                 { "range_deg", rounded (phase.rangeDegrees, 0.01) },
                                 { "final_deg", rounded (phase.finalDegrees, 0.01) },
                                 { "max_deviation_from_final_deg", rounded (phase.maxDeviation, 0.01) },
                                 { "second_half_max_deviation_from_final_deg",
                                   rounded (phase.lastHalfDeviation, 0.01) },
                                 { "series_time_s_deg", points } };
        // The "tracks" object is created by the first entry of the loop, so it is absent when no
        // track has travel. Without a report this whole key is absent, while "common_phase" is
        // there as null.
        auto& travel = json["angle_travel_deg_per_s"] = { { "weighted", rounded (phase.travel, 0.1) } };

        for (const auto& [file, perSecond] : phase.trackTravel)
            travel["tracks"][file] = rounded (perSecond, 0.1);
    }
    else
        json["common_phase"] = nullptr;

    // The library sorts object keys by name, so the order of the assignments above does not show
    // in the output. dump() writes a number that is not finite as null and throws on a string that
    // is not valid UTF-8, such as a file name in another encoding.
    return json.dump (2) + "\n";
}
} // namespace Tavo::Sim

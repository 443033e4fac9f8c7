/*
 * Reads an alignment report as JSON and reduces its angles to one energy-weighted phase of the
 * whole mix per window, with figures for how far that phase moves. A pass over the turned tracks
 * adds one phasor per track and window into shared sums and collects each track's travel; a second
 * pass unwraps the arguments of the sums over time. The closing figures use just the windows at or
 * after `from`.
 */
#include "CommonPhase.h"

#include "SimError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <tuple>

namespace Tavo::Sim
{
CommonPhase commonPhase (const std::string& reportPath, const std::map<std::string, double>& energies, double from,
                         double duration)
{
    std::ifstream stream (reportPath);

    if (!stream)
        throw fileError (reportPath, "no such file");

    nlohmann::json report;

    try
    {
        stream >> report;
    }
    catch (const nlohmann::json::exception& error)
    {
        throw fileError (reportPath, std::string ("is not valid JSON: ") + error.what());
    }

    if (!report.contains ("tracks") || !report["tracks"].is_array() || report["tracks"].empty())
        throw fileError (reportPath, "lists no tracks");

    std::vector<std::complex<double>> sums;
    std::vector<double> seconds;
    std::vector<std::tuple<std::string, double, double>> travels; // file, degrees, energy

    try
    {
        for (const auto& track : report["tracks"])
        {
            // A reference track is never turned: it is no part of what the alignment does.
            if (track.value ("reference", false))
                continue;

            const auto file = track.at ("file").get<std::string>();
            const auto energy = energies.find (file);

            if (energy == energies.end())
                throw fileError (reportPath, "names track " + file + ", which the session does not list");

            const auto& windows = track.at ("windows");

            if (sums.empty())
            {
                // The first turned track's windows fix the count and the times; the other tracks
                // are matched to them by index.
                sums.resize (windows.size());

                for (const auto& window : windows)
                    seconds.push_back (window.at ("time_s").get<double>());
            }
            else if (windows.size() != sums.size())
                throw fileError (reportPath, "has " + std::to_string (windows.size()) + " windows for " + file + " but "
                                                 + std::to_string (sums.size()) + " for the first track");

            double travelled = 0.0;

            for (size_t w = 0; w < windows.size(); ++w)
            {
                const auto degrees = windows[w].at ("angle_deg").get<double>();
                // The phasor is as long as the track's energy, so loud tracks decide the sum:
                // equal energies at 0 and 90 degrees give 45.
                sums[w] += std::polar (energy->second, degrees * M_PI / 180.0);

                // A step counts only if it starts at or after `from`, so the travel covers the
                // same stretch as the span it is divided by below. The remainder takes the shorter
                // way round: 170 to -170 degrees is 20, not 340.
                if (w > 0 && seconds[w - 1] >= from)
                    travelled +=
                        std::abs (std::remainder (degrees - windows[w - 1].at ("angle_deg").get<double>(), 360.0));
            }

            travels.emplace_back (file, travelled, energy->second);
        }
    }
    catch (const nlohmann::json::exception& error)
    {
        throw fileError (reportPath, std::string ("is not a tavo-align report: ") + error.what());
    }

    CommonPhase phase;
    double previous = 0.0, unwrapped = 0.0;
    bool first = true;

    for (size_t w = 0; w < sums.size(); ++w)
    {
        const auto degrees = std::arg (sums[w]) * 180.0 / M_PI;
        // Unwrapping starts at the first window, even one before `from`, since each value builds
        // on the last: 170 then -170 degrees becomes 170 then 190.
        unwrapped = first ? degrees : unwrapped + std::remainder (degrees - previous, 360.0);
        previous = degrees;
        first = false;

        if (seconds[w] >= from)
        {
            phase.seconds.push_back (seconds[w]);
            phase.degrees.push_back (unwrapped);
        }
    }

    // With no window measured or no track turned, the figures stay 0 and trackTravel stays empty;
    // front(), back() and the dereferenced extremes below need at least one window.
    if (phase.degrees.empty())
        return phase;

    const auto span = phase.seconds.back() - phase.seconds.front();
    double weighted = 0.0, total = 0.0;

    for (const auto& [file, degrees, energy] : travels)
    {
        // A single measured window has no span and so no travel; 30 degrees over 2 s is 15 a
        // second.
        const auto perSecond = span > 0.0 ? degrees / span : 0.0;
        phase.trackTravel[file] = perSecond;
        weighted += energy * perSecond;
        total += energy;
    }

    phase.travel = total > 0.0 ? weighted / total : 0.0;

    const auto [lo, hi] = std::minmax_element (phase.degrees.begin(), phase.degrees.end());
    phase.rangeDegrees = *hi - *lo;
    phase.finalDegrees = phase.degrees.back();

    for (size_t w = 0; w < phase.degrees.size(); ++w)
    {
        const auto deviation = std::abs (phase.degrees[w] - phase.finalDegrees);
        phase.maxDeviation = std::max (phase.maxDeviation, deviation);

        // The half is counted from the start of the file, not from `from`.
        if (phase.seconds[w] >= duration / 2)
            phase.lastHalfDeviation = std::max (phase.lastHalfDeviation, deviation);
    }

    return phase;
}
} // namespace Tavo::Sim

/*
 * Writes a drum part as a list of timed strokes and turns the strokes of one instrument into a dry
 * signal. Playing comes first and yields one list for the whole kit; rendering is then called per
 * source, picks its own strokes from that list and adds the kit's samples at their times. The
 * rendering relies on the list being sorted. Chance enters only in the playing, through the stream
 * passed in.
 */
#include "Groove.h"

#include "DrumKit.h"

#include <algorithm>
#include <cmath>

namespace Tavo::Sim
{
namespace
{
    // Fills as sixteenths over the second half of the bar.
    const std::vector<std::vector<const char*>> fills = {
        { "snare", "snare", "tom1", "tom1", "tom1", "tom2", "tom2", "tom2" },
        { "tom1", "tom1", "snare", "tom1", "tom2", "tom2", "snare", "tom2" },
        { "snare", "tom1", "tom2", "snare", "tom1", "tom2", "tom2", "tom2" },
    };
} // namespace

std::vector<Hit> playGroove (const Groove& groove, double seconds, Random& random)
{
    std::vector<Hit> hits;
    // One sixteenth: at tempo 120 it lasts 0.125 s and a bar 2 s, so 9 s need 5 bars. Strokes may
    // thus fall after `seconds`; renderDrum drops what lies beyond its length.
    const auto step = 60.0 / groove.tempo / 4.0;
    const auto bars = int (std::ceil (seconds / (16 * step)));

    for (int bar = 0; bar < bars; ++bar)
    {
        // With fillEvery 4, bars 3 and 7 end in a fill and bars 0 and 4 open with a crash, so the
        // piece itself starts with one.
        const auto fillBar = (bar + 1) % groove.fillEvery == 0;
        const auto afterFill = bar % groove.fillEvery == 0;
        const auto ride = (bar / 8) % 2 == 1;
        // Drawn in each bar, used or not; drawing it in fill bars alone would shift the numbers
        // for all that follows.
        const auto& fill = fills[size_t (random.below (int (fills.size())))];

        const auto add = [&] (int at, const char* instrument, double velocity, bool open = false)
        {
            // The clamp stops a rare outlier from moving a stroke more than three deviations, and
            // the max below keeps an early first stroke from falling before time 0.
            const auto jitter = std::clamp (random.gaussian(), -3.0, 3.0) * groove.humaniseMs / 1000.0;
            const auto v = std::clamp (velocity + 0.06 * random.gaussian(), 0.05, 1.0);
            hits.push_back ({ std::max (0.0, (bar * 16 + at) * step + jitter), instrument, v, open });
        };

        for (int s = 0; s < 16; ++s)
        {
            const auto inFill = fillBar && s >= 8;

            if (inFill)
            {
                // A crescendo from 0.55 on step 8 to 0.90 on step 15.
                add (s, fill[size_t (s - 8)], 0.55 + 0.05 * (s - 8));

                if (s % 4 == 0)
                    add (s, "kick", 0.8);

                continue;
            }

            if (s == 0 && afterFill)
                add (s, "crash", 0.9);

            // Short-circuiting means the stream is asked only on steps 10, 6 and 14; rearranging
            // the conditions can change the whole groove.
            if (s == 0 || s == 8 || (s == 10 && random.uniform() < 0.5) || (s == 6 && random.uniform() < 0.2)
                || (s == 14 && random.uniform() < 0.15))
                add (s, "kick", s % 8 == 0 ? 0.9 : 0.7);

            if (s == 4 || s == 12)
                add (s, "snare", 0.92);
            else if ((s == 7 || s == 9 || s == 15) && random.uniform() < 0.25)
                add (s, "snare", 0.25);

            if (s % 2 == 0)
            {
                const auto velocity = s % 4 == 0 ? 0.75 : 0.5;

                if (ride)
                    add (s, "ride", velocity);
                else
                    add (s, "hihat", velocity, s == 14 && random.uniform() < 0.3);
            }
        }
    }

    // Jitter can push neighbouring strokes past each other. Stable, so strokes at equal times keep
    // the order they were added in.
    std::stable_sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.seconds < b.seconds; });
    return hits;
}

std::vector<double> renderDrum (const Source& source, const std::vector<Hit>& hits, DrumKit& kit, double rate,
                                int length)
{
    std::vector<double> out (size_t (length), 0.0);
    const auto chokeSamples = int (0.03 * rate);

    for (size_t h = 0; h < hits.size(); ++h)
    {
        const auto& hit = hits[h];

        if (hit.instrument != source.instrument)
            continue;

        const auto& layers = hit.open && !source.openLayers.empty() ? source.openLayers : source.layers;
        // Velocity 0.5 with three layers gives index 1; velocity 1.0 would give 3, which the min
        // brings back to 2. The source needs at least one layer.
        const auto layer = std::min (int (layers.size()) - 1, int (hit.velocity * double (layers.size())));
        const auto& sample = kit.sample (layers[size_t (layer)]);
        const auto gain = 0.6 + 0.4 * hit.velocity; // the shade between one layer and the next
        const auto start = int (std::lround (hit.seconds * rate));

        // The next stroke on the hi-hat closes what rings.
        auto end = start + int (sample.size());

        if (source.instrument == "hihat")
            for (auto next = h + 1; next < hits.size(); ++next)
                if (hits[next].instrument == "hihat")
                {
                    // The ringing lasts 30 ms into the next stroke, open or closed, or less if the
                    // sample ends sooner.
                    end = std::min (end, int (std::lround (hits[next].seconds * rate)) + chokeSamples);
                    break;
                }

        for (int i = start; i < std::min (end, length); ++i)
        {
            // Falls linearly over the last 30 ms before `end`, so a sample that runs out by itself
            // is faded as well. Being cut by `length` brings no fade.
            const auto fade = std::min (1.0, double (end - i) / chokeSamples);
            out[size_t (i)] += gain * fade * sample[size_t (i - start)];
        }
    }

    return out;
}
} // namespace Tavo::Sim

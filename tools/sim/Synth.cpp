/*
 * Synthesises bass and guitar parts and colours them as an amplifier would. playLine draws random
 * notes, renderLine sums each note's decaying partials into samples, and throughAmp filters,
 * saturates and delays a finished signal. The order of the draws from Random matters: changing it
 * changes the line a seed gives.
 */
#include "Synth.h"

#include <algorithm>
#include <cmath>

namespace Tavo::Sim
{
namespace
{
    // Twelve semitones double the frequency: 0 gives 41.2 Hz, 12 gives 82.4 Hz.
    double hzOf (int semitonesAboveE1)
    {
        return 41.2034 * std::pow (2.0, semitonesAboveE1 / 12.0);
    }
} // namespace

std::vector<Note> playLine (SourceKind kind, double seconds, Random& random)
{
    static const int pentatonic[] = { 0, 3, 5, 7, 10, 12 };
    static const double lengths[] = { 0.25, 0.5, 0.75, 1.0 };
    const auto guitar = kind == SourceKind::guitar;
    std::vector<Note> notes;

    for (double t = 0.0; t < seconds;)
    {
        const auto length = lengths[random.below (4)];

        if (random.uniform() < 0.12) // a rest
        {
            t += 0.25;
            continue;
        }

        // A guitar plays one or two octaves higher: degree 7 becomes 19 or 31.
        const auto degree = pentatonic[random.below (6)] + (guitar ? 12 + 12 * random.below (2) : 0);
        Note note{ t, length, { hzOf (degree) }, random.uniform (0.6, 1.0) };

        if (guitar && random.uniform() < 0.5)
            note.hz.push_back (hzOf (degree + 7));

        notes.push_back (note);
        // The last note may end after seconds; renderLine cuts it at the buffer's end.
        t += length;
    }

    return notes;
}

std::vector<double> renderLine (SourceKind kind, const std::vector<Note>& notes, double rate, int length,
                                Random& random)
{
    const auto guitar = kind == SourceKind::guitar;
    const auto harmonics = guitar ? 12 : 6;
    const auto release = int (0.02 * rate), attack = int (0.002 * rate);
    std::vector<double> out (size_t (length), 0.0);

    for (const auto& note : notes)
    {
        const auto start = int (std::lround (note.start * rate));
        const auto end = std::min (length, start + int (note.length * rate));

        for (const auto fundamental : note.hz)
            for (int h = 1; h <= harmonics; ++h)
            {
                const auto hz = fundamental * h * std::sqrt (1.0 + 1e-4 * h * h); // a string's stiffness

                // Partials rise with h, so the rest would be too high as well. At 48 kHz the limit
                // is 21.6 kHz, below the 24 kHz where they would alias.
                if (hz > 0.45 * rate)
                    break;

                const auto amplitude = note.velocity / std::pow (h, guitar ? 0.9 : 1.3) / double (note.hz.size());
                const auto decay = guitar ? 1.5 + 1.4 * h : 1.2 + 0.9 * h;
                const auto phase = random.uniform (0.0, 2.0 * M_PI);

                for (int i = start; i < end; ++i)
                {
                    const auto t = double (i - start) / rate;
                    // Ramps of 2 ms up and 20 ms down avoid clicks. The fall counts from end, so a
                    // note cut by the buffer fades too.
                    const auto envelope = std::min (1.0, double (i - start) / attack)
                                          * std::min (1.0, double (end - i) / release) * std::exp (-decay * t);
                    out[size_t (i)] += 0.3 * amplitude * envelope * std::sin (2.0 * M_PI * hz * t + phase);
                }
            }
    }

    return out;
}

std::vector<double> throughAmp (const std::vector<double>& signal, const Amp& amp, double rate)
{
    auto out = signal;
    Biquad::highPass (rate, amp.lowHz).process (out);
    Biquad::lowPass (rate, amp.highHz).process (out);

    // Peak-normalised drive, so the saturation does not depend on the source's level.
    double peak = 1e-12;

    for (const auto x : out)
        peak = std::max (peak, std::abs (x));

    // The peak maps to itself and quieter samples rise: at drive 2, half the peak becomes 0.79 of
    // it. The starting 1e-12 keeps silence from dividing by zero.
    for (auto& x : out)
        x = peak * std::tanh (amp.drive * x / peak) / std::tanh (amp.drive);

    // A whole number of samples: the electronics, not the air.
    const auto latency = size_t (std::lround (amp.latencyMs * rate / 1000.0));
    // The length stays the same: 2 ms at 48 kHz puts 96 zeros in front and drops the last 96
    // samples.
    out.insert (out.begin(), latency, 0.0);
    out.resize (signal.size());
    return out;
}
} // namespace Tavo::Sim

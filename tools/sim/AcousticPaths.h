#pragma once

#include "Dsp.h"
#include "SessionDefinition.h"

#include <string>
#include <vector>

namespace Tavo::Sim
{
constexpr double speedOfSound = 343.0; // m/s

/** One way the sound of a source reaches a capsule: straight, or off one
    surface (an image source). */
struct Path
{
    std::string via;       // "direct" or the surface's name
    double distance = 0.0; // metres
    double delaySamples = 0.0;
    double gain = 0.0;        // relative to the source at 1 m; negative when inverted
    double proximityDb = 0.0; // low-shelf boost of a directional capsule close up
    double airDb = 0.0;       // high-frequency loss growing with distance

    double delayMs (double rate) const { return 1000.0 * delaySamples / rate; }
    double levelDb() const;
    int polarity() const { return gain < 0 ? -1 : 1; }
};

/** a + (1 - a) cos of the angle between the capsule's aim and the direction
    to `from`; negative in a figure-8's or hypercardioid's rear lobe. */
double patternGain (const Capsule& capsule, const Vec3& from);

/** The direct path and, with reflections, the six first-order image sources
    of the shoebox room. */
std::vector<Path> pathsBetween (const Source& source, const Capsule& capsule, const Microphone& mic, const Room& room,
                                double rate);

/** An impulse response whose tap i is the response at a delay of i + offset
    samples (the offset is negative: a windowed-sinc delay rings before its
    centre). */
struct Response
{
    int offset = 0;
    std::vector<double> taps;

    /** Adds `from`, whose tap 0 is at a delay of fromOffset samples. */
    void add (const std::vector<double>& from, int fromOffset);
};

/** The paths as windowed-sinc fractional delays, each through its tone when
    `tone` is on. */
Response pathsResponse (const std::vector<Path>& paths, double rate, bool tone);
} // namespace Tavo::Sim

/*
 * Models a room's reverberation at one capsule as filtered, decaying noise that starts shortly
 * after the direct sound. Its energy follows from the room's critical distance and the capsule's
 * pattern, and the noise comes from the caller's random stream, so the same stream state gives the
 * same tail.
 */
#include "RoomTail.h"

#include <cmath>

namespace Tavo::Sim
{
namespace
{
    constexpr double onsetAfterDirectMs = 5.0;
    constexpr double fadeInMs = 15.0;
    constexpr double lengthInRt60 = 1.2; // 72 dB down
} // namespace

// A room of 60 cubic metres with an RT60 of 0.4 s gives 0.057 * sqrt(150), about 0.70 m.
double criticalDistance (const Room& room)
{
    const auto volume = room.size.x * room.size.y * room.size.z;
    return 0.057 * std::sqrt (volume / room.rt60);
}

Tail diffuseTail (const Room& room, const Capsule& capsule, double directDelaySamples, double rate, Random& random)
{
    Tail tail;
    tail.onsetSamples = directDelaySamples + onsetAfterDirectMs * rate / 1000.0;
    const auto length = int (lengthInRt60 * room.rt60 * rate);
    const auto fadeIn = fadeInMs * rate / 1000.0;
    std::vector<double> taps (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        const auto t = double (i) / rate;
        const auto fade = i < fadeIn ? 0.5 - 0.5 * std::cos (M_PI * i / fadeIn) : 1.0;
        // 6.9078 is ln 1000, so the amplitude is down 60 dB at t = rt60.
        taps[size_t (i)] = fade * std::exp (-6.9078 * t / room.rt60) * random.gaussian();
    }

    // Walls and air take the highs; the room does not hold the lowest octave.
    Biquad::highPass (rate, 60.0).process (taps);
    Biquad::lowPass (rate, 6000.0).process (taps);

    // A directional capsule takes a share of a diffuse field: a^2 + (1 - a)^2 / 3.
    const auto a = capsule.pattern;
    const auto distance = criticalDistance (room);
    const auto energy = (a * a + (1.0 - a) * (1.0 - a) / 3.0) / (distance * distance);
    double sum = 0.0;

    for (const auto x : taps)
        sum += x * x;

    // Scaling comes after the filters, so the energy they remove does not lower the final level.
    const auto scale = std::sqrt (energy / std::max (sum, 1e-30));

    for (auto& x : taps)
        x *= scale;

    tail.levelDb = 10.0 * std::log10 (energy);
    tail.response.offset = int (std::lround (tail.onsetSamples));
    tail.response.taps = std::move (taps);
    return tail;
}
} // namespace Tavo::Sim

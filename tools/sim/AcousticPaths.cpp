/*
 * Turns the geometry of a source, a capsule and a room into an impulse response. pathsBetween
 * lists the direct path and the wall reflections, and pathFrom works out the delay, gain and tone
 * of each from where its sound seems to start. pathsResponse then makes every path a delayed,
 * scaled and optionally shelved kernel, and Response::add sums them on one time axis. Tone is set
 * in decibels in the first stage and only applied as filters in the second.
 */
#include "AcousticPaths.h"

#include <algorithm>
#include <cmath>

namespace Tavo::Sim
{
namespace
{
    constexpr double closest = 0.02;        // metres: no capsule sits closer than this to a source
    constexpr double proximityRange = 0.3;  // metres: closer than this a directional capsule boosts the bass
    constexpr double proximityMaxDb = 16.0; // a figure-8 touching the source
    constexpr double airDbPerMetre = -0.6;  // at the shelf's frequency and above
    constexpr double airMaxDb = -15.0;
    constexpr int kernelHalfWidth = 32;
    constexpr int toneTail = 2048; // samples the shelves ring on

    /** Inverted where the capsule is behind the head (a membrane pushes air
        out on one side as it draws it in on the other). */
    int sideOf (const Source& source, const Vec3& origin, const Vec3& axis, const Capsule& capsule)
    {
        if (!source.axis)
            return 1;

        return (capsule.position - origin).dot (axis) < 0 ? -1 : 1;
    }

    Path pathFrom (const std::string& via, const Vec3& origin, const Vec3& axis, double reflectance,
                   const Source& source, const Capsule& capsule, const Microphone& mic, double rate)
    {
        Path path;
        path.via = via;
        // The clamp keeps the division by distance below finite; it shortens the delay's distance
        // limit in the same way, so both stay consistent.
        path.distance = std::max (closest, (capsule.position - origin).length());
        // For example, 3.43 m at 48000 Hz takes 10 ms, which is 480 samples.
        path.delaySamples = path.distance / speedOfSound * rate;
        const auto polarity = capsule.polarity.value_or (1) * sideOf (source, origin, axis, capsule);
        // The sign gathers the capsule's wiring, the side of the source and a rear lobe, so two
        // inversions cancel. With reflectance 0.8 and pattern gain 0.5 at 2 m the gain is 0.2.
        path.gain = polarity * reflectance * patternGain (capsule, origin) / path.distance;

        if (mic.tone)
        {
            // Reflections get no boost however short their path. A figure-8 (pattern 0) at 0.15 m
            // gets 16 * 1 * 0.5 = 8 dB, a cardioid (0.5) gets 4 dB, and an omni (1) none.
            if (via == "direct" && path.distance < proximityRange)
                path.proximityDb = proximityMaxDb * (1.0 - capsule.pattern) * (1.0 - path.distance / proximityRange);

            // Both values are negative, so max limits the loss: 10 m gives -6 dB, and from 25 m on
            // it stays at -15 dB.
            path.airDb = std::max (airMaxDb, airDbPerMetre * path.distance);
        }

        return path;
    }
} // namespace

double Path::levelDb() const
{
    // The floor keeps a capsule's null finite: a gain of 0 reads as -200 dB, not minus infinity.
    return 20.0 * std::log10 (std::max (1e-10, std::abs (gain)));
}

double patternGain (const Capsule& capsule, const Vec3& from)
{
    const auto towards = (from - capsule.position).unit();
    return capsule.pattern + (1.0 - capsule.pattern) * capsule.aim.dot (towards);
}

std::vector<Path> pathsBetween (const Source& source, const Capsule& capsule, const Microphone& mic, const Room& room,
                                double rate)
{
    const auto axis = source.axis.value_or (Vec3{ 0, 0, 1 });
    std::vector<Path> paths{ pathFrom ("direct", source.position, axis, 1.0, source, capsule, mic, rate) };

    if (!mic.reflections)
        return paths;

    for (int surface = 0; surface < surfaceCount; ++surface)
    {
        // Each surface starts again from the real source, so no image is reflected twice.
        auto image = source.position;
        auto imageAxis = axis;
        // Mirrors the position in the plane and flips the axis component across it, so that sideOf
        // still finds the right side for the image. A source at height 1 under a 3 m ceiling lands
        // at 2 * 3 - 1 = 5.
        const auto mirror = [] (double& p, double& a, double plane)
        {
            p = 2.0 * plane - p;
            a = -a;
        };

        switch (surface)
        {
            case floorSurface:
                mirror (image.z, imageAxis.z, 0.0);
                break;
            case ceilingSurface:
                mirror (image.z, imageAxis.z, room.size.z);
                break;
            case wallX0:
                mirror (image.x, imageAxis.x, 0.0);
                break;
            case wallX1:
                mirror (image.x, imageAxis.x, room.size.x);
                break;
            case wallY0:
                mirror (image.y, imageAxis.y, 0.0);
                break;
            default:
                mirror (image.y, imageAxis.y, room.size.y);
                break;
        }

        // The surface absorbs a share of the energy; the pressure keeps the root of the rest.
        const auto reflectance = std::sqrt (1.0 - room.absorption[size_t (surface)]);
        paths.push_back (pathFrom (surfaceName (surface), image, imageAxis, reflectance, source, capsule, mic, rate));
    }

    return paths;
}

void Response::add (const std::vector<double>& from, int fromOffset)
{
    const auto first = std::min (offset, fromOffset);
    const auto end = std::max (offset + int (taps.size()), fromOffset + int (from.size()));

    // Grows at either end only when needed. With taps from -32 up to 100, adding 50 taps at -40
    // makes first -40 and moves the old taps up by 8.
    if (first < offset || end > offset + int (taps.size()))
    {
        std::vector<double> grown (size_t (end - first), 0.0);
        std::copy (taps.begin(), taps.end(), grown.begin() + (offset - first));
        taps = std::move (grown);
        offset = first;
    }

    // The index cannot be negative here, since offset is now at most fromOffset.
    for (size_t i = 0; i < from.size(); ++i)
        taps[size_t (fromOffset - offset) + i] += from[i];
}

Response pathsResponse (const std::vector<Path>& paths, double rate, bool tone)
{
    Response response;
    response.offset = -kernelHalfWidth;

    for (const auto& path : paths)
    {
        const auto kernel = fractionalDelay (path.delaySamples, kernelHalfWidth);
        // The shelves filter within this buffer, so without the extra zeros their ringing would be
        // cut off at the kernel's end.
        std::vector<double> taps (kernel.taps.size() + (tone ? toneTail : 0), 0.0);

        for (size_t i = 0; i < kernel.taps.size(); ++i)
            taps[i] = path.gain * kernel.taps[i];

        if (tone && path.proximityDb > 0.0)
            Biquad::lowShelf (rate, 200.0, path.proximityDb).process (taps);

        if (tone && path.airDb < 0.0)
            Biquad::highShelf (rate, 4000.0, path.airDb).process (taps);

        response.add (taps, kernel.first);
    }

    return response;
}
} // namespace Tavo::Sim

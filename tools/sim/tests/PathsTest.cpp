#include "Render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavo::Sim
{
namespace
{
    constexpr double sampleRate = 48000.0;

    /** One source and one capsule in a quiet room: no noise, no tone. */
    Session oneCapsule (const Vec3& source, const Vec3& capsule, bool reflections)
    {
        Session session;
        session.seconds = 0.5;
        session.sampleRate = sampleRate;
        session.noiseDbfs = -200.0;
        session.room.size = { 6.0, 5.0, 3.0 };
        session.room.absorption = { 0.1, 0.5, 0.3, 0.3, 0.3, 0.3 };
        session.sources.push_back ({});
        session.sources.back().name = "click";
        session.sources.back().kind = SourceKind::bass;
        session.sources.back().position = source;

        Microphone mic;
        mic.name = "mic";
        mic.reflections = reflections;
        mic.tone = false;
        Capsule c;
        c.position = capsule;
        c.aim = (source - capsule).unit();
        mic.capsules.push_back (c);
        session.microphones.push_back (mic);
        return session;
    }

    std::vector<double> clickAt (int at, int length)
    {
        std::vector<double> click (size_t (length), 0.0);
        click[size_t (at)] = 1.0;
        return click;
    }

    /** The capsule's signal between samples, by sinc interpolation (a plain
        sinc, not the renderer's windowed one). */
    double between (const std::vector<float>& signal, double t)
    {
        double sum = 0.0;

        for (auto n = int (t) - 200; n <= int (t) + 200; ++n)
            if (n >= 0 && n < int (signal.size()))
            {
                const auto x = t - n;
                sum += signal[size_t (n)] * (std::abs (x) < 1e-12 ? 1.0 : std::sin (M_PI * x) / (M_PI * x));
            }

        return sum;
    }

    /** Where within +-2 samples of `near` the signal's magnitude peaks, and its value there. */
    std::pair<double, double> peakNear (const std::vector<float>& signal, double near)
    {
        std::pair<double, double> best{ near, 0.0 };

        for (auto t = near - 2.0; t <= near + 2.0; t += 0.002)
            if (const auto v = between (signal, t); std::abs (v) > std::abs (best.second))
                best = { t, v };

        return best;
    }

    /** What the capsule hears, relative to the source at 1 m (the render's common gain taken out). */
    std::vector<float> capsuleSignal (const Session& session, const std::vector<double>& dry)
    {
        const auto rendered = renderTracks (session, { dry });
        auto signal = rendered.tracks.front().channels.front();
        const auto gain = std::pow (10.0, rendered.gainDb / 20.0);

        for (auto& x : signal)
            x = float (x / gain);

        return signal;
    }
} // namespace

TEST (AcousticPaths, aClickArrivesWhereTheDistanceSays)
{
    // Distances that land between samples at every fraction.
    for (const auto distance : { 0.05, 0.4137, 1.0, 2.718, 4.4449 })
    {
        SCOPED_TRACE (distance);
        const Vec3 source{ 1.0, 2.0, 1.5 };
        const auto session = oneCapsule (source, source + Vec3{ distance, 0.0, 0.0 }, false);
        const auto clickSample = 1000;
        const auto out = capsuleSignal (session, clickAt (clickSample, int (session.seconds * sampleRate)));
        const auto expected = clickSample + distance / 343.0 * sampleRate;

        const auto [at, value] = peakNear (out, std::round (expected));
        EXPECT_NEAR (at, expected, 0.05);
        EXPECT_GT (value, 0.0);
    }
}

TEST (AcousticPaths, reflectionsArriveFromTheImageSources)
{
    // Every path at least 0.9 m longer or shorter than every other, so that each peak stands alone.
    const Vec3 source{ 2.51, 0.73, 1.8 }, capsule{ 2.61, 0.73, 1.75 };
    const auto session = oneCapsule (source, capsule, true);
    const auto clickSample = 100;
    const auto out = capsuleSignal (session, clickAt (clickSample, int (session.seconds * sampleRate)));

    // Mirror the source in each surface: floor, ceiling, x = 0, x = 6, y = 0, y = 5.
    const auto& size = session.room.size;
    const std::vector<std::pair<Vec3, double>> images = {
        { source, 0.0 },
        { { source.x, source.y, -source.z }, 0.1 },
        { { source.x, source.y, 2 * size.z - source.z }, 0.5 },
        { { -source.x, source.y, source.z }, 0.3 },
        { { 2 * size.x - source.x, source.y, source.z }, 0.3 },
        { { source.x, -source.y, source.z }, 0.3 },
        { { source.x, 2 * size.y - source.y, source.z }, 0.3 },
    };

    // An omni capsule: each arrives at 1/distance, times what its surface reflects.
    for (const auto& [image, absorption] : images)
    {
        const auto distance = (image - capsule).length();
        const auto expected = clickSample + distance / 343.0 * sampleRate;
        SCOPED_TRACE (expected);
        EXPECT_NEAR (peakNear (out, std::round (expected)).first, expected, 0.05);

        // What each arrival carries at low frequencies: the sum of its samples (its peak loses the
        // highest octave's share, which a delay filter cannot keep).
        double sum = 0.0;

        for (auto n = int (expected) - 40; n <= int (expected) + 40; ++n)
            sum += out[size_t (n)];

        EXPECT_NEAR (sum, std::sqrt (1.0 - absorption) / distance, 0.005 / distance);
    }
}

TEST (AcousticPaths, polarityFollowsTheWiringAndTheSideOfTheHead)
{
    struct Case
    {
        const char* name;
        std::optional<int> wiring;
        double height; // of the capsule against the head, which faces up
        int expected;
    };

    const Case cases[] = {
        { "above", {}, 0.2, 1 },
        { "below: the head pulls as it pushes the top", {}, -0.2, -1 },
        { "above, wired inverted", -1, 0.2, -1 },
        { "below, wired inverted", -1, -0.2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Vec3 head{ 2.0, 2.0, 1.0 };
        auto session = oneCapsule (head, head + Vec3{ 0.05, 0.0, c.height }, false);
        session.sources.front().axis = Vec3{ 0.0, 0.0, 1.0 };
        session.microphones.front().capsules.front().polarity = c.wiring;

        // Noise, not a click: the correlation over the whole take decides.
        Random random (1, 2);
        std::vector<double> noise (size_t (session.seconds * sampleRate));

        for (auto& x : noise)
            x = random.gaussian();

        const auto out = capsuleSignal (session, noise);
        const auto lag = int (std::lround (Vec3{ 0.05, 0.0, c.height }.length() / 343.0 * sampleRate));
        double correlation = 0.0, energyOut = 0.0, energyIn = 0.0;

        for (size_t i = 0; i + size_t (lag) < out.size(); ++i)
        {
            correlation += noise[i] * out[i + size_t (lag)];
            energyIn += noise[i] * noise[i];
            energyOut += double (out[i + size_t (lag)]) * out[i + size_t (lag)];
        }

        EXPECT_GT (c.expected * correlation / std::sqrt (energyIn * energyOut), 0.5);
    }
}
} // namespace Tavo::Sim

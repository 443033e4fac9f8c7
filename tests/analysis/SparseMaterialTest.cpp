#include "support/AlignedScene.h"
#include "support/FakeHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavo
{
namespace
{
    using Testing::Signals;

    using Testing::rate;
    constexpr int window = 2400; // 50 ms

} // namespace

// Hits after silence, picked up by a close microphone and a second one
// further away. Every hit after the first starts aligned in its very first
// window, because the tracks keep their angles through the silence; a pair
// that starts each hit from no correction instead sits near the cancelled
// equilibrium of an inverted copy for a few windows.
TEST (SparseMaterial, HitsAfterSilenceStartAligned)
{
    Testing::enterHost ({});
    const int length = int (rate * 3.4);
    const std::vector<double> hits{ 0.2, 1.03, 1.87, 2.71 };
    std::vector<std::pair<double, double>> bursts;

    for (const auto hit : hits)
        bursts.push_back ({ hit, hit + 0.4 });

    const auto noise = Signals::gated (Signals::bandLimitedNoise (length, rate, 80.0, 12000.0, 31), rate, bursts);
    const auto drum = Signals::drumHits (length, rate, hits.front(), hits[1] - hits[0]);

    struct Case
    {
        const char* what;
        const std::vector<float>& source;
        double turn;
        float gain; // of the second microphone
    };

    const Case cases[] = {
        { "a copy turned by 1.2 radians", noise, 1.2, 1.0f },
        { "an inverted copy 6 dB down", noise, M_PI, 0.5f },
        { "a drum and a microphone 6 dB down that hears it turned by 1.9 radians", drum, 1.9, 0.5f },
    };

    for (const auto& c : cases)
    {
        const std::vector<std::vector<float>> inputs{ c.source,
                                                      Signals::scaled (Signals::rotated (c.source, c.turn), c.gain) };
        const auto result = Testing::alignScene ({ { "close", { inputs[0] } }, { "far", { inputs[1] } } }, rate);

        for (size_t k = 1; k < hits.size(); ++k)
        {
            const auto from = int (hits[k] * rate), to = from + window;
            const auto best = Signals::bestAlignedEnergy (inputs, from, to);
            EXPECT_NEAR (10.0 * std::log10 (Testing::energyOf (result.mixAfter, from, to) / best), 0.0, 0.5)
                << c.what << ", hit at " << hits[k] << " s";
        }
    }
}
} // namespace Tavo

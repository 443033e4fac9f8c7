#include "analysis/AnalysisFixture.h"
#include "dsp/OnePoleLowPass.h"

#include <limits>

namespace Tavo
{
using TrackLevel = Testing::AnalysisFixture;

// The common rotation weighs each track by the energy it puts into the mix,
// which the analysis hears through the capture's pre-filter: undone, a
// bright track counts in full, mono or stereo, with the low-frequency focus
// or without. A window captured partly through another pre-filter (the
// focus switched within it) leaves the level as it was.
TEST_F (TrackLevel, ATrackCountsByWhatItPutsIntoTheMixWhateverThePreFilter)
{
    struct Case
    {
        const char* what;
        int channels;
        double cutoffHz; // 0: captured unfiltered
        std::int32_t filterFrom;
        double level; // against the unfiltered capture's
    };

    const Case cases[] = {
        { "unfiltered", 1, 0.0, 0, 1.0 },
        { "mono, through the full-band pre-filter", 1, 20000.0, 0, 1.0 },
        { "stereo, through the low-frequency focus", 2, 800.0, 0, 1.0 },
        { "the focus switched within the window", 1, 800.0, hop / 2, 0.0 },
        // Half the 32-bit timeline ago and more: the distance reads as ahead.
        { "the focus switched long ago", 1, 800.0, std::numeric_limits<std::int32_t>::max() - hop, 1.0 },
    };

    using Testing::Signals;
    const auto bright = Signals::bandPassed (Signals::whiteNoise (hop, 3), rate, 4000.0, 20000.0);
    std::vector<TavoAudioProcessor*> added;

    for (const auto& c : cases)
        added.push_back (&addTrack (c.channels));

    exchange();

    for (size_t k = 0; k < added.size(); ++k)
    {
        const auto& c = cases[k];
        auto captured = bright;

        if (c.cutoffHz > 0.0)
        {
            const auto filter = OnePoleLowPass::at (c.cutoffHz, rate);
            double state = 0.0;

            for (auto& x : captured)
                x = static_cast<float> (filter.step (double (x), state));

            added[k]->link().capturePreFilter.store (
                CapturePreFilter{ static_cast<float> (filter.feedback()), c.filterFrom }.packed());
        }

        writeSignal (*added[k], captured);
    }

    ASSERT_TRUE (analyse());
    const auto unfiltered = double (displayOf (*added[0]).levelTrend);
    ASSERT_GT (unfiltered, 0.0);

    for (size_t k = 1; k < added.size(); ++k)
    {
        SCOPED_TRACE (cases[k].what);
        EXPECT_NEAR (double (displayOf (*added[k]).levelTrend) / unfiltered, cases[k].level, 0.01);
    }
}
} // namespace Tavo

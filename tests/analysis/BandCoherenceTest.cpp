/*
 * Checks the band-wise and overall coherence shown for a track, and the band sums behind it. The
 * tests with tracks write one hop of noise straight into the capture rings, run one analysis and
 * read the outcome through displayOf. Because the noise comes from a fixed seed, tracks differ by
 * sign alone, which makes the expected agreement exactly 1, 0 or -1. The last two tests drive
 * BandBuffers directly, without tracks.
 */
#include "analysis/AnalysisFixture.h"
#include "analysis/BandAnalysis.h"

namespace Tavo
{
namespace
{
    struct BandView : Testing::AnalysisFixture
    {
        // Each call restarts the generator from its seed, so tracks with equally many capture
        // channels receive identical samples, and a sign of -1 yields the exact inverse. Ring 2c
        // takes the real part of channel c, ring 2c + 1 the imaginary part.
        static void writeNoise (TavoAudioProcessor& track, float sign, int seed = 3)
        {
            juce::Random random (seed);

            for (int c = 0; c < track.link().getNumCaptureChannels(); ++c)
            {
                auto& real = track.link().captureRings[size_t (2 * c)];
                auto& imaginary = track.link().captureRings[size_t (2 * c + 1)];
                real.seek (0);
                imaginary.seek (0);

                for (int t = 0; t < hop; ++t)
                {
                    real.write (sign * (random.nextFloat() - 0.5f));
                    imaginary.write (sign * (random.nextFloat() - 0.5f));
                }
            }
        }

        static void show (TavoAudioProcessor& track, bool groupView = false)
        {
            track.link().setEditorOpen (true);
            track.editModel (
                [&] (Model& model)
                {
                    model.mutable_gui_settings()->set_is_freq_graph (true);
                    model.mutable_gui_settings()->set_is_group_graph (groupView);
                });
        }

        void switchCorrectionsOff (TavoAudioProcessor& track)
        {
            setParameter (track, ParamSlot::isEnabled, 0.0f);
            exchange();
        }
    };
} // namespace

TEST_F (BandView, IdenticalTracksAgreeInEveryBand)
{
    auto& a = addTrack();
    auto& b = addTrack();
    exchange();
    show (a);
    show (b);
    writeNoise (a, 1.0f);
    writeNoise (b, 1.0f);
    analyse();

    for (auto* track : { &a, &b })
    {
        for (const auto& band : displayOf (*track).bands)
            EXPECT_NEAR (band.coherence, 1.0f, 1e-4f);

        EXPECT_NEAR (displayOf (*track).overallCoherence, 1.0f, 1e-4f);
    }
}

TEST_F (BandView, WhoIsComparedDependsOnOpenEditorsAndTheGroupView)
{
    struct Case
    {
        const char* what;
        bool groupView;
        bool inverseEditorOpen;
        float overall; // the shown track's agreement
    };

    // The shown track; a copy in its group; an inverted copy in another group.
    const Case cases[] = {
        { "one editor, all tracks", false, false, 0.0f }, // the copy and the inverse cancel
        { "one editor, its group", true, false, 1.0f },
        { "two editors: the open ones", false, true, -1.0f },
    };

    for (const auto& c : cases)
    {
        // Every case starts with fresh tracks, so no group, editor state or result carries over.
        tracks.clear();
        auto& shown = addTrack();
        auto& copy = addTrack();
        auto& inverse = addTrack();
        setParameter (shown, ParamSlot::group, 1);
        setParameter (copy, ParamSlot::group, 1);
        setParameter (inverse, ParamSlot::group, 2);
        exchange();
        switchCorrectionsOff (shown); // compare what was captured
        show (shown, c.groupView);
        inverse.link().setEditorOpen (c.inverseEditorOpen);
        exchange();

        writeNoise (shown, 1.0f);
        writeNoise (copy, 1.0f);
        writeNoise (inverse, -1.0f);
        analyse();

        // With x as the shown noise, the others add up to x - x = 0 in the first case, to x in the
        // group view (agreement 1), and to -x when only the inverse has its editor open too
        // (agreement -1).
        EXPECT_NEAR (displayOf (shown).overallCoherence, c.overall, 1e-4f) << c.what;
        EXPECT_EQ (displayOf (copy).bandSums[10].ownPower, 0.0f) << c.what; // not shown: nothing kept
    }
}

TEST_F (BandView, BandsAboveHalfTheRateStayEmpty)
{
    BandBuffers buffers;
    // A window of 50 ms: 22050 / 20 = 1102.5 samples, rounded up.
    const int rate = 22050, length = 1103;
    buffers.prepareWindow (length);

    juce::Random random (5);
    std::vector<float> noise (static_cast<size_t> (length));

    for (auto& s : noise)
        s = random.nextFloat() - 0.5f;

    const auto sums = buffers.bandSums (noise.data(), noise.data(), rate);

    // Band b is centred on 30 * 2^(b/3) Hz; 11025 Hz falls into band 26,
    // which is stored after the last bin.
    for (int b = 0; b <= 26; ++b)
        EXPECT_GT (sums[size_t (b)].ownPower, 0.0f) << b;

    // 3 * log2 (11025 / 30) is about 25.56, which rounds to 26, so no bin reaches band 27 and the
    // sums from there on must be exactly zero.
    for (int b = 27; b < BandBuffers::numBands; ++b)
        EXPECT_EQ (sums[size_t (b)].ownPower, 0.0f) << b;
}

TEST_F (BandView, WindowsLongerThanTheTransformAreShortened)
{
    BandBuffers buffers;
    buffers.prepareWindow (20000); // the hop at 400 kHz
    EXPECT_EQ (buffers.getWindowLength(), BandBuffers::fftSize);
}
} // namespace Tavo

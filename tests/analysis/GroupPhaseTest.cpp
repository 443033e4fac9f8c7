#include "analysis/AnalysisFixture.h"
#include "analysis/TurnEvidence.h"

#include <functional>

namespace Tavo
{
using GroupPhase = Testing::AnalysisFixture;

TEST_F (GroupPhase, APolarityInvertedCopyPartsTowardsHalfATurn)
{
    auto& a = addTrack();
    auto& b = addTrack();
    exchange();
    writeTurned (a, 0.0);
    writeTurned (b, M_PI);

    // Half a turn apart at once, each turned by a quarter: the least turn
    // that brings them together.
    for (int window = 0; window < 2; ++window)
    {
        analyse();
        EXPECT_NEAR (std::abs (degrees (a)), 90.0, 0.01);
        EXPECT_NEAR (degrees (b), -degrees (a), 1e-4);
    }
}

// A track's group may be one the group table does not list yet: every
// track of no group is still a group of its own, apart from it.
TEST_F (GroupPhase, AGroupTheTableDoesNotListYetStaysApartFromTheUngroupedTracks)
{
    auto& grouped = addTrack();
    auto& inverted = addTrack();
    auto& turned = addTrack();
    setParameter (grouped, ParamSlot::group, 3);
    exchange();
    writeTurned (grouped, 0.0);
    writeTurned (inverted, M_PI);
    writeTurned (turned, 0.5 * M_PI);

    const std::vector<GroupParams> onlyNoGroup (1);
    ASSERT_TRUE (analyse (false, &onlyNoGroup));

    // Each lands where it adds up with the others, wherever they stand together.
    const auto apart = [] (double a, double b) { return std::abs (std::remainder (a - b, 360.0)); };
    EXPECT_NEAR (apart (degrees (inverted), degrees (grouped)), 180.0, 1.0);
    EXPECT_NEAR (apart (degrees (turned), degrees (grouped)), 90.0, 1.0);
}

TEST_F (GroupPhase, TracksOfAFullGroupMeetHalfWay)
{
    auto& a = addTrack();
    auto& b = addTrack();
    setParameter (a, ParamSlot::group, 1);
    setParameter (b, ParamSlot::group, 1);
    exchange();
    writeTurned (a, 0.0);
    writeTurned (b, M_PI / 2);

    analyse();
    EXPECT_NEAR (degrees (a), -45.0, 0.1);
    EXPECT_NEAR (degrees (b), 45.0, 0.1);
}

TEST_F (GroupPhase, GroupModesDecideWhatIsAligned)
{
    struct Case
    {
        GroupEnableMode mode;
        double single, members; // after the first window
        double singleSettled, membersSettled;
        double tolerance;
    };

    const Case cases[] = {
        { GROUP_INTERNAL_ONLY, 0.0, 0.0, 0.0, 0.0, 0.1 },
        // A radian apart at once, turned so that the sum of all three keeps
        // its angle (the group is twice as loud, so it turns less).
        { GROUP_PHASE_LOCK, -38.97, 18.33, -38.97, 18.33, 0.1 },
        { GROUP_FULL, -38.97, 18.33, -38.97, 18.33, 0.1 },
    };

    for (const auto& c : cases)
    {
        tracks.clear();
        auto& single = addTrack();
        auto& first = addTrack();
        auto& second = addTrack();
        setParameter (first, ParamSlot::group, 1);
        setParameter (second, ParamSlot::group, 1);
        exchange();
        setParameter (first, ParamSlot::enableMode, float (c.mode));
        exchange();

        // The group holds two copies of the single track turned by one radian.
        writeTurned (single, 0.0);
        writeTurned (first, 1.0);
        writeTurned (second, 1.0);

        analyse();
        EXPECT_NEAR (degrees (single), c.single, c.tolerance) << c.mode;
        EXPECT_NEAR (degrees (first), c.members, c.tolerance) << c.mode;
        // Phase-locked members share one phase by definition; aligned copies
        // meet up to the rounding of the matrix product.
        if (c.mode == GROUP_PHASE_LOCK)
            EXPECT_EQ (degrees (first), degrees (second)) << c.mode;
        else
            EXPECT_NEAR (degrees (first), degrees (second), 1e-3) << c.mode;

        for (int window = 0; window < 9; ++window)
            analyse();

        EXPECT_NEAR (degrees (single), c.singleSettled, c.tolerance) << c.mode;
        EXPECT_NEAR (degrees (first), c.membersSettled, c.tolerance) << c.mode;
    }
}

TEST_F (GroupPhase, ATrackOfAGroupThatIsOffGetsTwoZeroResultsPerWindow)
{
    auto& a = addTrack();
    auto& off = addTrack();
    setParameter (off, ParamSlot::group, 2);
    exchange();
    setParameter (off, ParamSlot::enableMode, float (GROUP_OFF));
    exchange();
    writeTurned (a, 0.0);
    writeTurned (off, 1.0);

    const auto before = off.link().phaseResults.writeCount();
    analyse();

    ASSERT_EQ (off.link().phaseResults.writeCount(), before + 2);
    EXPECT_EQ (off.link().phaseResults.newest().position, -1200); // half a 2400-sample hop before the window
    EXPECT_EQ (off.link().phaseResults.newest().phase, 0.0f);
    EXPECT_EQ (degrees (a), 0.0); // nothing to align with
}

TEST_F (GroupPhase, LevelsDecideWhoTakesPart)
{
    struct Case
    {
        const char* what;
        double amplitude; // of the second track, the first is full scale
        bool hasRow;
        bool moves; // whether the pair aligns across groups
    };

    const Case cases[] = {
        { "silent", 0.0, false, false },
        { "just below -80 dB", 0.9e-4, false, false },
        { "just above -80 dB", 1.1e-4, true, false },
        { "quiet: below -30 dB of the loudest peak", 0.03, true, false },
        { "loud enough to turn", 0.033, true, true },
    };

    for (const auto& c : cases)
    {
        tracks.clear();
        auto& loud = addTrack();
        auto& other = addTrack();
        exchange();
        writeTurned (loud, 0.0);
        writeTurned (other, 1.0, c.amplitude);
        analyse();

        const auto selfCorrelation = displayOf (other).peers[1].correlation;
        EXPECT_EQ (selfCorrelation != std::complex<float>(), c.hasRow) << c.what;
        EXPECT_EQ (degrees (loud) != 0.0, c.moves) << c.what;
        EXPECT_EQ (displayOf (other).peerCount, 2) << c.what;
    }
}

TEST_F (GroupPhase, WeightsLiftQuieterTracks)
{
    struct Case
    {
        float weight;
        float factor; // for a track a quarter of the loudest's energy
    };

    for (const auto& c : { Case{ 100, 1.0f }, Case{ 550, 2.0f }, Case{ 1000, 40.0f } })
    {
        tracks.clear();
        auto& loud = addTrack();
        auto& quieter = addTrack();
        setParameter (quieter, ParamSlot::weight, c.weight);
        exchange();
        writeTurned (loud, 0.0);
        writeTurned (quieter, 0.5, 0.5);
        analyse();

        const auto energy = displayOf (loud).peers[0].correlation.real() / 4.0f;
        EXPECT_NEAR (displayOf (quieter).peers[1].correlation.real(), energy * c.factor * c.factor, energy * 1e-3)
            << "weight " << c.weight;
        EXPECT_NEAR (std::abs (displayOf (loud).peers[1].correlation), energy * 2.0f * c.factor, energy * 1e-3)
            << "weight " << c.weight;
    }
}

TEST_F (GroupPhase, AMonoRowHoldsItsSamplesTwice)
{
    auto& mono = addTrack (1);
    auto& stereo = addTrack (2);
    exchange();
    writeTurned (mono, 0.0);
    writeTurned (stereo, 0.0);
    analyse();

    EXPECT_EQ (displayOf (mono).peers[0].correlation, displayOf (stereo).peers[1].correlation);
    EXPECT_NEAR (std::abs (displayOf (mono).peers[1].correlation), displayOf (mono).peers[0].correlation.real(), 1.0f);
}

TEST_F (GroupPhase, PeerTablesNameThePeers)
{
    auto& a = addTrack();
    auto& b = addTrack();
    setParameter (b, ParamSlot::group, 7);
    exchange();
    b.link().setEditorOpen (true);
    writeTurned (a, 0.0);
    writeTurned (b, 0.3);
    analyse();

    EXPECT_EQ (displayOf (a).peerCount, 2);
    EXPECT_EQ (displayOf (a).peerInstance[1], b.link().getInstanceNumber());
    EXPECT_EQ (displayOf (a).peerEditorOpen[1], 1);
    EXPECT_EQ (displayOf (a).peerGroup[1], 7);
    EXPECT_GT (displayOf (a).lastResultTime, 0);

    // After both corrections the pair agrees much better than before.
    EXPECT_NEAR (std::arg (displayOf (a).peers[1].correlation), -0.3f, 1e-3f); // C(a, b) = sum of a times conj(b)
    EXPECT_LT (std::abs (std::arg (displayOf (a).peers[1].alignedCorrelation)), 0.3f / 4);
}

TEST_F (GroupPhase, APartOfTheWindowThatTheAnglesWouldMakeQuieterKeepsThePlainSum)
{
    // A copy turned by a quarter for two thirds of the window and then in
    // phase, as an amplifier rings on after its DI has stopped: the angle
    // that suits the whole window (about 63 degrees) makes the mix louder
    // overall but its last third 1.4 dB quieter than the plain sum.
    struct Case
    {
        const char* what;
        double lastThirdTurn;
        bool plain;
    };

    const Case cases[] = {
        { "the last third in phase", 0.0, true },
        { "turned like the rest", M_PI / 2, false },
    };

    for (const auto& c : cases)
    {
        tracks.clear();
        auto& a = addTrack (1);
        auto& b = addTrack (1);
        exchange();
        writeTurned (a, 0.0);
        std::vector<std::complex<double>> z;

        for (int t = 0; t < hop; ++t)
            z.push_back (std::polar (1.0, t < 2 * hop / 3 ? M_PI / 2 : c.lastThirdTurn) * reference()[size_t (t)]);

        writeCaptured (b, z);

        analyse();
        EXPECT_EQ (degrees (b) - degrees (a) == 0.0, c.plain) << c.what << ": " << degrees (b) - degrees (a);
    }
}

TEST_F (GroupPhase, ASilentOrBarelySoundingTrackKeepsItsAngle)
{
    struct Case
    {
        const char* what;
        double amplitude; // of the second track in the window that follows
        bool hasRow;
    };

    const Case cases[] = { { "silent", 0.0, false }, { "barely sounding, at -70 dB", 3e-4, true } };

    for (const auto& c : cases)
    {
        tracks.clear();
        auto& a = addTrack();
        auto& b = addTrack();
        exchange();
        writeTurned (a, 0.0);
        writeTurned (b, 1.0);

        for (int window = 0; window < 3; ++window)
            analyse();

        // Both may turn together (back towards the untreated phase); against each other they stand still.
        const auto before = degrees (b) - degrees (a);
        ASSERT_GT (before, 25.0) << c.what; // the pair has parted by about a radian
        writeTurned (b, 1.0, c.amplitude);
        analyse();

        EXPECT_NEAR (degrees (b) - degrees (a), before, 1e-3) << c.what;
        EXPECT_EQ (displayOf (b).peers[1].correlation != std::complex<float>(), c.hasRow) << c.what;
        EXPECT_EQ (displayOf (a).peers[1].correlation != std::complex<float>(), c.hasRow) << c.what;
    }
}

TEST_F (GroupPhase, TracksInAGapOfWhatTheyPlayKeepTheirAngles)
{
    // Between two notes each microphone hears only its own noise, about
    // 50 dB below the notes: however certain the pair's relation was, the
    // noise says nothing of it, and the next note starts where the last
    // stood. (The memory of the notes' level falls 20 dB a second, so a gap
    // this deep holds for half a second.)
    auto& a = addTrack();
    auto& b = addTrack();
    exchange();
    writeTurned (a, 0.0);
    writeTurned (b, 1.0);

    for (int window = 0; window < 10; ++window)
        analyse();

    const double before[] = { degrees (a), degrees (b) };
    ASSERT_GT (before[1] - before[0], 45.0); // the pair has parted by about a radian

    for (int window = 0; window < 8; ++window)
    {
        int seed = 100 + 2 * window;

        for (auto* track : { &a, &b })
        {
            auto noise = Testing::Signals::whiteNoise (hop, unsigned (seed++));

            for (auto& v : noise)
                v *= 0.001f;

            writeSignal (*track, noise);
        }

        analyse();
        EXPECT_NEAR (degrees (a), before[0], 0.5) << "window " << window;
        EXPECT_NEAR (degrees (b), before[1], 0.5) << "window " << window;
    }
}

TEST_F (GroupPhase, ARelationThatHoldsWindowAfterWindowTurnsThoughItsTurnChanges)
{
    // A second microphone hears a low source (few independent samples in a
    // window) under louder noise of its own, turned a third of a circle
    // further in every window, as a close microphone hears a different drum
    // lead each window: no window alone rules chance out, and the turns
    // asked for add up to no trend. That the relation holds window after
    // window does rule it out, and the track then turns towards each
    // window's turn.
    auto& a = addTrack (1);
    auto& b = addTrack (1);
    exchange();

    constexpr int windows = 40, judged = 15;
    double plain = 0.0, aligned = 0.0;

    for (int window = 0; window < windows; ++window)
    {
        const auto noise = [&] (int seed)
        { return Testing::Signals::analytic (Testing::Signals::bandLimitedNoise (hop, rate, 60.0, 150.0, seed)); };
        const auto source = noise (1000 + 2 * window), own = noise (1001 + 2 * window);
        const auto turn = std::polar (1.0, 2.0 * M_PI / 3.0 * window);
        std::vector<std::complex<double>> za, zb;

        for (int t = 0; t < hop; ++t)
        {
            za.push_back (std::conj (source[size_t (t)]));
            zb.push_back (turn * za.back() + 1.6 * std::conj (own[size_t (t)]));
        }

        writeCaptured (a, za);
        writeCaptured (b, zb);
        analyse();

        if (window < 3)
            EXPECT_EQ (displayOf (b).turnRate, 0.0f) << "window " << window;

        if (window >= windows - judged)
        {
            const auto pa = std::polar (1.0, degrees (a) * M_PI / 180.0);
            const auto pb = std::polar (1.0, degrees (b) * M_PI / 180.0);

            for (int t = 0; t < hop; ++t)
            {
                plain += std::norm (za[size_t (t)] + zb[size_t (t)]);
                aligned += std::norm (std::conj (pa) * za[size_t (t)] + std::conj (pb) * zb[size_t (t)]);
            }
        }
    }

    // Held, the pair would sum as it stands: 0 dB.
    EXPECT_GT (10.0 * std::log10 (aligned / plain), 0.5);
}

TEST_F (GroupPhase, InvertedCopiesWithinAGroupComeApartUnlessPhaseLocked)
{
    struct Copy
    {
        const char* what;
        double turn, amplitude;
    };

    const Copy copies[] = { { "exact inverted copy", M_PI, 1.0 },
                            { "inverted copy at 0.9", M_PI, 0.9 },
                            { "copy turned by a radian", 1.0, 1.0 } };

    for (const auto mode : { GROUP_FULL, GROUP_INTERNAL_ONLY, GROUP_PHASE_LOCK })
    {
        for (const auto& copy : copies)
        {
            tracks.clear();
            auto& a = addTrack();
            auto& b = addTrack();
            setParameter (a, ParamSlot::group, 1);
            setParameter (b, ParamSlot::group, 1);
            exchange();
            setParameter (a, ParamSlot::enableMode, float (mode));
            exchange();
            writeTurned (a, 0.0);
            writeTurned (b, copy.turn, copy.amplitude);

            for (int window = 0; window < 3; ++window)
                analyse();

            const auto radians = [] (TavoAudioProcessor& t) { return double (t.link().phaseResults.newest().phase); };

            if (mode == GROUP_PHASE_LOCK)
            {
                EXPECT_EQ (radians (a), radians (b)) << copy.what; // members stay together
                continue;
            }

            // The corrected pair adds up in phase: each track is turned back by its angle.
            const auto sum =
                std::abs (std::polar (1.0, -radians (a)) + std::polar (copy.amplitude, copy.turn - radians (b)));
            EXPECT_GT (20.0 * std::log10 (sum / (1.0 + copy.amplitude)), -0.01) << copy.what << ", mode " << mode;
        }
    }
}

TEST_F (GroupPhase, TwoCopiesAndTwoInvertedCopiesInOneGroupComeApartToo)
{
    // Parted only by the parity of their places, the members would move in
    // pairs that keep cancelling each other.
    const double turns[] = { 0.0, 0.0, M_PI, M_PI };
    std::vector<TavoAudioProcessor*> members;

    for (size_t k = 0; k < std::size (turns); ++k)
    {
        members.push_back (&addTrack());
        setParameter (*members.back(), ParamSlot::group, 1);
    }

    exchange();

    for (size_t k = 0; k < members.size(); ++k)
        writeTurned (*members[k], turns[k]);

    for (int window = 0; window < 3; ++window)
        analyse();

    std::complex<double> sum;

    for (size_t k = 0; k < members.size(); ++k)
        sum += std::polar (1.0, turns[k] - double (members[k]->link().phaseResults.newest().phase));

    EXPECT_GT (20.0 * std::log10 (std::abs (sum) / 4.0), -0.01);
}

TEST_F (GroupPhase, TheDisplayKeepsTheEvidenceBehindTheTurn)
{
    struct Case
    {
        const char* what;
        std::function<void (TavoAudioProcessor&)> write;
        bool tookPart;
        bool turns;
    };

    const Case cases[] = {
        { "a turned copy", [] (TavoAudioProcessor& t) { writeTurned (t, 1.0); }, true, true },
        { "unrelated noise",
          [] (TavoAudioProcessor& t)
          { writeSignal (t, Testing::Signals::bandLimitedNoise (hop, rate, 20.0, 20000.0, 5)); },
          true, false },
        { "silence", [] (TavoAudioProcessor& t) { writeTurned (t, 0.0, 0.0); }, false, false },
    };

    for (const auto& c : cases)
    {
        tracks.clear();
        auto& a = addTrack();
        auto& b = addTrack();
        exchange();
        writeTurned (a, 0.0);
        c.write (b);
        analyse();

        EXPECT_EQ (displayOf (b).tookPart, c.tookPart) << c.what;
        EXPECT_EQ (displayOf (b).turnRate, c.turns ? 1.0f : 0.0f) << c.what;
        EXPECT_EQ (displayOf (b).evidence >= TurnEvidence::fullFrom, c.turns) << c.what;
        EXPECT_EQ (degrees (b) != 0.0, c.turns) << c.what;
    }
}

TEST_F (GroupPhase, ChanceCorrelationOfUnrelatedNoiseIsOneStandardDeviationWhateverItsColour)
{
    // The significance of one window, from no earlier evidence, over many
    // windows of fresh independent noise: its mean square is 1 when the
    // statistics of chance correlation are right for the noise's spectrum.
    for (const auto slope : { 0.0, 1.0, 2.0 })
    {
        tracks.clear();
        auto& a = addTrack (1);
        auto& b = addTrack (1);
        exchange();
        double sum = 0.0;
        constexpr int windows = 200;

        for (int window = 0; window < windows; ++window)
        {
            writeSignal (a, Testing::Signals::colouredNoise (hop, rate, slope, 20.0, 0.1, 2 * window + 1));
            writeSignal (b, Testing::Signals::colouredNoise (hop, rate, slope, 20.0, 0.1, 2 * window + 2));
            displayOf (a).evidenceTrend = displayOf (b).evidenceTrend = {};
            analyse();
            sum += double (displayOf (a).evidence) * displayOf (a).evidence;
        }

        EXPECT_NEAR (sum / windows, 1.0, 0.3) << "slope " << slope;
    }
}
} // namespace Tavo

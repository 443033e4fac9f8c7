/*
 * Checks the graph's frame geometry as plain numbers, with no window or graphics context. Apart
 * from the last two tests, which call the free functions bandLabels and trailSegments, each test
 * fills an AnalysisDisplay, wraps it in Inputs at a fixed time and reads dots, trails, rings, bars
 * or captions off what nextFrame gives back. A GraphGeometry carries state from one call to the
 * next, such as the last points and the progress of a caption, so the number and order of
 * nextFrame calls belong to a test's setup: a trail needs an earlier frame to start from.
 */
#include "editor/GraphGeometry.h"
#include "editor/TrackColour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tavo
{
namespace
{
    // The clock handed to each frame. Being fixed, it makes the age of a result exact: displayOf
    // dates results 10 ms before it, and the test for old results dates them 1000 ms before it.
    constexpr std::int64_t now = 1'000'000;

    // One track as a test describes it. The defaults let a test give the value alone, or the value
    // and instance, and leave the rest.
    struct Peer
    {
        std::complex<float> value;
        int instance = 0, group = 0, editorOpen = 1;
    };

    // Turns the list into a display, the list's index becoming the peer's index. Instance numbers
    // are separate from that index, so a test can give peer 0 the instance 3. The list must fit
    // the display's per-peer arrays, as nothing here checks its length.
    AnalysisDisplay displayOf (const std::vector<Peer>& peers)
    {
        AnalysisDisplay display;
        display.peerCount = int (peers.size());
        for (size_t i = 0; i < peers.size(); ++i)
        {
            display.peers[i].alignedCorrelation = peers[i].value;
            // The unaligned value is the aligned one turned by one radian at the same magnitude,
            // so a dot's angle tells which of the two was drawn.
            display.peers[i].correlation = peers[i].value * std::polar (1.0f, 1.0f);
            display.peerInstance[i] = peers[i].instance;
            display.peerGroup[i] = peers[i].group;
            display.peerEditorOpen[i] = peers[i].editorOpen;
        }
        display.lastResultTime = now - 10;
        return display;
    }

    // The inputs hold a pointer to the display, not a copy: the display must outlive them, which
    // is why the tests keep it in a local variable.
    GraphGeometry::Inputs inputsFor (const AnalysisDisplay& display)
    {
        GraphGeometry::Inputs inputs;
        inputs.display = &display;
        inputs.nowMs = now;
        return inputs;
    }

    /** The centre of every dot drawn: x as the real part, y as the imaginary. */
    std::vector<std::complex<float>> dotCentres (const GraphFrame& frame)
    {
        std::vector<std::complex<float>> centres;
        for (const auto& dot : frame.dots)
            centres.emplace_back (dot.x, dot.y);
        return centres;
    }

    constexpr float discHeight = 0.9f;                  // the disc's radius in y, the display being wider than high
    // About 0.573 on the 419 by 267 pixel graph. Expected x values are scaled by this and y values
    // by discHeight.
    constexpr float discWidth = 0.9f * 267.0f / 419.0f; // and in x: a circle in pixels
} // namespace

// The largest magnitude, 2, sets the scale and lands on the edge. The second peer has 1 / 2 of it,
// so it stands at 0.9 * sqrt (0.5), about 0.636, and below the centre because its value is
// negative.
TEST (GraphGeometry, TheOwnPeerInPhaseStandsAtTheTopOfTheDiscInItsColour)
{
    GraphGeometry geometry;
    const auto display = displayOf ({ { { 2.0f, 0.0f }, 3 }, { { -1.0f, 0.0f }, 4 } });
    const auto& frame = geometry.nextFrame (inputsFor (display));

    const auto centres = dotCentres (frame);
    ASSERT_EQ (centres.size(), 2u);
    EXPECT_NEAR (centres[0].real(), 0.0f, 1e-6f);
    EXPECT_NEAR (centres[0].imag(), discHeight, 1e-6f) << "the peak's magnitude reaches the edge";
    // Half the peak's magnitude: the distance is its square root.
    EXPECT_NEAR (centres[1].imag(), -discHeight * std::sqrt (0.5f), 1e-6f) << "inverted, below the centre";

    // The colour follows the instance number, 3, not the peer's index, 0.
    const auto colour = trackColour (3);
    EXPECT_FLOAT_EQ (frame.dots[0].red, colour.getFloatRed());
    EXPECT_FLOAT_EQ (frame.dots[0].blue, colour.getFloatBlue());
}

// Each nextFrame call below is a frame of its own, so the three expectations look at the first,
// second and third frame. The peer never moves, yet from the second frame on it has a trail of
// nine points, the ends of eight segments.
TEST (GraphGeometry, TheFirstFrameOfAContextRecordsThePointsAndDrawsNoTrail)
{
    GraphGeometry geometry;
    auto display = displayOf ({ { { 1.0f, 0.0f } } });
    EXPECT_TRUE (geometry.nextFrame (inputsFor (display)).trailPoints.empty());
    EXPECT_TRUE (geometry.nextFrame (inputsFor (display)).fadesTrails) << "later frames fade the persistence";
    EXPECT_EQ (geometry.nextFrame (inputsFor (display)).trailPoints.size(), 9u) << "eight segments a peer";

    // A new context starts with nothing drawn on it, so the history has to go too: the next frame
    // behaves like the first, with neither a trail nor a fade.
    geometry.contextCreated();
    const auto& fresh = geometry.nextFrame (inputsFor (display));
    EXPECT_TRUE (fresh.trailPoints.empty());
    EXPECT_FALSE (fresh.fadesTrails);
}

TEST (GraphGeometry, ATrailIsTheEighthRootSpiralFromTheNewPointBackToTheLastOne)
{
    GraphGeometry geometry;
    auto display = displayOf ({ { { 1.0f, 0.0f } } });
    // Records the point at the top of the disc, from which the next frame's trail is drawn.
    geometry.nextFrame (inputsFor (display));

    // A quarter turn at the same level: nine points a sixteenth of a turn apart.
    display.peers[0].alignedCorrelation = { 0.0f, 1.0f };
    const auto& frame = geometry.nextFrame (inputsFor (display));
    ASSERT_EQ (frame.trailPoints.size(), 9u);

    constexpr float pi = juce::MathConstants<float>::pi;

    for (int k = 0; k < 9; ++k)
    {
        // The angle is measured clockwise from the top, hence sine for x and cosine for y. It runs
        // from the new point to the old: k = 0 gives a quarter turn, the right edge; k = 4 gives
        // 45 degrees, about (0.406, 0.636); k = 8 gives 0, the top.
        const auto angle = pi / 2.0f - float (k) * pi / 16.0f;
        const auto& start = frame.trailPoints[size_t (k)];
        EXPECT_NEAR (start.x, discWidth * std::sin (angle), 1e-5f) << k;
        EXPECT_NEAR (start.y, discHeight * std::cos (angle), 1e-5f) << k;
        EXPECT_NEAR (start.alpha, 0.25f, 1e-6f);
    }
    EXPECT_NEAR (frame.trailPoints.back().x, 0.0f, 1e-5f) << "ends at the last point";
    EXPECT_NEAR (frame.trailPoints.back().y, discHeight, 1e-5f);
}

// Both peers get a last point in the first frame; after that only peer 0 loses its position. Its
// stored point must survive, so that a later valid value can continue from there.
TEST (GraphGeometry, AValueWithoutPositionDrawsNothingAndKeepsTheLastPoint)
{
    GraphGeometry geometry;
    auto display = displayOf ({ { { 0.0f, 1.0f } }, { { 1.0f, 0.0f } } });
    geometry.nextFrame (inputsFor (display));
    // A copy, so it still holds the old point after the frames below.
    const auto kept = geometry.lastPoint (0);

    // Zero has no phase and NaN has no usable number at all. Either could spread NaN into the
    // vertices, which the check for finite values would catch.
    for (auto bad : { std::complex<float> (0.0f, 0.0f), std::complex<float> (std::nanf (""), 0.0f) })
    {
        display.peers[0].alignedCorrelation = bad;
        const auto& frame = geometry.nextFrame (inputsFor (display));
        EXPECT_EQ (geometry.lastPoint (0), kept);
        EXPECT_EQ (frame.trailPoints.size(), 9u) << "only the other peer's trail";

        for (const auto& v : frame.trailPoints)
            ASSERT_TRUE (std::isfinite (v.x) && std::isfinite (v.y));
    }
}

// Two filters that combine: the group view keeps the tracks of ownGroup, and once two editors are
// open only tracks with an open editor stay. With one editor open the tracks' editor flags play no
// part, so instances 2 and 3 still show in the first case.
TEST (GraphGeometry, TheGroupViewAndOpenEditorsChooseWhichTracksShow)
{
    struct Case
    {
        const char* name;
        bool groupView;
        int editorsOpen;
        std::vector<int> shownInstances;
    };
    const Case cases[] = {
        { "every track", false, 1, { 0, 1, 2, 3 } },
        { "this instance's group only", true, 1, { 0, 2 } },
        { "two editors open: tracks with open editors", false, 2, { 0, 1 } },
        { "both", true, 2, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GraphGeometry geometry;
        // Instances 0 to 3: groups 5, 6, 5, 6; editors open on 0 and 1.
        const auto display = displayOf ({ { { 1.0f, 0.0f }, 0, 5, 1 },
                                          { { 0.0f, 1.0f }, 1, 6, 1 },
                                          { { -1.0f, 0.0f }, 2, 5, 0 },
                                          { { 0.0f, -1.0f }, 3, 6, 0 } });
        auto inputs = inputsFor (display);
        inputs.groupView = c.groupView;
        inputs.editorsOpen = c.editorsOpen;
        inputs.ownGroup = 5;
        // The first frame only records the points; the second has the trails that are counted
        // below.
        geometry.nextFrame (inputs);
        const auto& frame = geometry.nextFrame (inputs);

        std::vector<int> shown;
        // The test tells the tracks apart by colour. This relies on instances 0 to 3 differing in
        // red or blue: two that shared both would be listed twice and fail the comparison.
        for (const auto& dot : frame.dots)
            for (int instance = 0; instance < 4; ++instance)
                if (dot.red == trackColour (instance).getFloatRed()
                    && dot.blue == trackColour (instance).getFloatBlue())
                    shown.push_back (instance);

        EXPECT_EQ (shown, c.shownInstances);
        EXPECT_EQ (frame.trailPoints.size(), c.shownInstances.size() * 9);
    }
}

// The ring can come from two sources: this instance's own flag, or the mark the analysis left in
// the display. For the own track the flag decides, so in the last case the mark still set on peer
// 1 gives no ring.
TEST (GraphGeometry, TheReferencesDotIsRinged)
{
    struct Case
    {
        const char* name;
        bool ownReference, frequencyView;
        int ownInstance;
        int marked;    // the peer the analysis last saw as a reference, or -1
        int ringedDot; // or -1 for no ring
    };
    const Case cases[] = {
        { "not the reference", false, false, 1, -1, -1 },
        { "the reference", true, false, 1, -1, 1 },
        { "the reference, its track not in the display", true, false, 7, -1, -1 },
        { "the reference in the frequency view, which has no dots", true, true, 1, -1, -1 },
        { "another track is the reference", false, false, 1, 2, 2 },
        { "this track's mark just cleared, the analysis not yet told", false, false, 1, 1, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GraphGeometry geometry;
        auto display = displayOf ({ { { 0.0f, 1.0f }, 0 }, { { 1.0f, 0.0f }, 1 }, { { -1.0f, 0.0f }, 2 } });

        // Peers and instances share their numbers in this display, so `marked` and `ringedDot` can
        // both be used as plain indices.
        if (c.marked >= 0)
            display.peerReference[size_t (c.marked)] = 1;

        auto inputs = inputsFor (display);
        inputs.ownInstance = c.ownInstance;
        inputs.ownReference = c.ownReference;
        inputs.frequencyView = c.frequencyView;
        const auto& frame = geometry.nextFrame (inputs);

        // Stops the case here if the count is wrong, as rings[0] is read below.
        ASSERT_EQ (frame.rings.size(), c.ringedDot >= 0 ? 1u : 0u);
        if (c.ringedDot < 0)
            continue;

        // Around the dot, with room for the dot inside.
        const auto& dot = frame.dots[size_t (c.ringedDot)];
        EXPECT_FLOAT_EQ (frame.rings[0].x, dot.x);
        EXPECT_FLOAT_EQ (frame.rings[0].y, dot.y);
        EXPECT_GT (frame.ringWidth, 2.0f * frame.dotWidth);
        EXPECT_FLOAT_EQ (frame.ringHeight / frame.ringWidth, frame.dotHeight / frame.dotWidth) << "round in pixels";
        EXPECT_NE (frame.rings[0].red, dot.red) << "drawn in its own colour, not the track's";
    }
}

// The display's aligned value points straight up, so an angle of 0 would mean the wrong one was
// drawn.
TEST (GraphGeometry, GlobalEnabledChoosesAlignedOrUnalignedValues)
{
    GraphGeometry geometry;
    const auto display = displayOf ({ { { 1.0f, 0.0f } } }); // unaligned: turned by one radian
    auto inputs = inputsFor (display);
    inputs.showAligned = false;
    const auto centre = dotCentres (geometry.nextFrame (inputs))[0];
    // Dividing by the disc's radii undoes its stretch and leaves the true angle, clockwise from
    // the top.
    EXPECT_NEAR (std::atan2 (centre.real() / discWidth, centre.imag() / discHeight), 1.0f, 1e-4f)
        << "the unaligned value, turned by its radian";
}

TEST (GraphGeometry, StatusCaptions)
{
    GraphGeometry geometry;
    const auto display = displayOf ({});
    auto inputs = inputsFor (display);

    inputs.status = STATUS_OVERLOADED;
    EXPECT_EQ (geometry.nextFrame (inputs).caption, GraphFrame::Caption::overloaded) << "at once";

    // A second geometry, so that the overloaded frame above has no influence on the count of
    // lagging frames.
    GraphGeometry lagging;
    inputs.status = STATUS_LAGGING;
    for (int frame = 1; frame <= 7; ++frame)
        EXPECT_EQ (lagging.nextFrame (inputs).caption, GraphFrame::Caption::none) << frame;
    EXPECT_EQ (lagging.nextFrame (inputs).caption, GraphFrame::Caption::lagging) << "from the eighth frame";

    inputs.status = STATUS_NORMAL;
    int framesToClear = 0;
    // Counts the frames that still show the caption after the status is normal again. At least one
    // must, so the caption does not flicker, and fewer than ten may.
    while (lagging.nextFrame (inputs).caption != GraphFrame::Caption::none)
        ++framesToClear;
    EXPECT_GT (framesToClear, 0);
    EXPECT_LT (framesToClear, 10);
}

TEST (GraphGeometry, OldResultsDrawOnlyThePersistence)
{
    GraphGeometry geometry;
    auto display = displayOf ({ { { 1.0f, 0.0f } } });
    // Replaces the 10 ms age set by displayOf. At 1000 ms the results no longer count as recent,
    // although the peer itself is valid.
    display.lastResultTime = now - 1000;
    const auto& frame = geometry.nextFrame (inputsFor (display));
    EXPECT_FALSE (frame.recent);
    EXPECT_TRUE (frame.dots.empty() && frame.trailPoints.empty() && frame.barQuads.empty());
}

// Bars stand 0.8 high per unit of coherence: 0.75 gives 0.6, 0.5 gives 0.4 and -0.25 gives -0.2,
// below the line. Four vertices make a quad, so index 0 is the overall bar, 4 the first band and 8
// the second. The veils have no quad for the overall bar, hence 28 against 29.
TEST (GraphGeometry, BandsAreBarsOfCoherenceVeiledWhereTheTrackIsWeak)
{
    struct Case
    {
        const char* name;
        std::function<float (int)> level;
        float expectedVeil0;
    };
    const Case cases[] = {
        { "equal levels: a seventh of 28 bands is a quarter", [] (int) { return 2.0f; }, 0.5f },
        { "no level at all unveils every band", [] (int) { return 0.0f; }, 0.0f },
        { "a band with all the level is unveiled", [] (int band) { return band == 0 ? 1.0f : 0.0f; }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GraphGeometry geometry;
        auto display = displayOf ({});
        for (int k = 0; k < AnalysisDisplay::numBands; ++k)
        {
            display.bands[size_t (k)].ownLevel = c.level (k);
            display.bands[size_t (k)].coherence = k % 2 == 0 ? 0.5f : -0.25f;
        }
        display.overallCoherence = 0.75f;
        auto inputs = inputsFor (display);
        inputs.frequencyView = true;
        const auto& frame = geometry.nextFrame (inputs);

        ASSERT_EQ (frame.barQuads.size(), 29u * 4u);
        ASSERT_EQ (frame.veilQuads.size(), 28u * 4u);
        EXPECT_FLOAT_EQ (frame.veilQuads[0].alpha, c.expectedVeil0);
        EXPECT_FLOAT_EQ (frame.barQuads[0].y, 0.6f) << "the overall bar";
        EXPECT_FLOAT_EQ (frame.barQuads[4].y, 0.4f) << "the first band";
        EXPECT_FLOAT_EQ (frame.barQuads[8].y, -0.2f) << "the second, below the line";
        // Vertex 5 belongs to the second band's veil. That band's bar hangs below the line, so the
        // veil's upper edge is the line itself, at 0.
        EXPECT_FLOAT_EQ (frame.veilQuads[5].y, 0.0f) << "a veil reaches up to the bar or the line";
        EXPECT_TRUE (frame.dots.empty());
    }
}

// Every third label doubles: 30, 60, 120 and so on. Values below a thousand are whole numbers;
// above it they get one decimal and a "k", and the decimal stays even when it is zero, as in
// "3.0k".
TEST (GraphGeometry, FrequencyLabels)
{
    const std::vector<std::string> expected = { "30",   "38",   "48",   "60",   "76",   "95",    "120",
                                                "151",  "190",  "240",  "302",  "381",  "480",   "605",
                                                "762",  "960",  "1.2k", "1.5k", "1.9k", "2.4k",  "3.0k",
                                                "3.8k", "4.8k", "6.1k", "7.7k", "9.7k", "12.2k", "15.4k" };
    const auto labels = bandLabels();
    EXPECT_EQ (std::vector<std::string> (labels.begin(), labels.end()), expected);
}

// Two trails side by side on a 400 by 300 pixel surface: the first with its
// middle point bent off the line by `bend` pixels, the second straight. A
// trail within the tolerance is drawn as one line, any other as eight.
TEST (GraphGeometry, TrailsThatLookStraightAreDrawnAsOneLine)
{
    struct Case
    {
        float bend;
        size_t expectedIndices;
    };

    // The tolerance passed below is a third of a pixel: 0.3 is within it, 0.4 is not, and -2 shows
    // that a bend to the other side counts as well. Two straight trails take 2 + 2 indices; a bent
    // one and a straight one take 16 + 2.
    const Case cases[] = { { 0.0f, 4u }, { 0.3f, 4u }, { 0.4f, 18u }, { -2.0f, 18u } };
    // Pixels per unit: coordinates run from -1 to 1, so a unit is half the surface's width or
    // height.
    constexpr float pixelsX = 200.0f, pixelsY = 150.0f;

    for (const auto& c : cases)
    {
        std::vector<GraphFrame::Vertex> points;

        for (int trail = 0; trail < 2; ++trail)
            for (int k = 0; k < GraphFrame::pointsPerTrail; ++k)
            {
                GraphFrame::Vertex v;
                v.x = (-0.5f + 0.02f * float (k)) + 0.5f * float (trail);
                // Only point 4 of the first trail is moved. Dividing turns pixels into units: 0.3
                // pixels are 0.3 / 150 = 0.002.
                v.y = 0.1f + (trail == 0 && k == 4 ? c.bend / pixelsY : 0.0f);
                points.push_back (v);
            }

        std::vector<std::uint32_t> indices;
        trailSegments (points, pixelsX, pixelsY, 1.0f / 3.0f, indices);
        ASSERT_EQ (indices.size(), c.expectedIndices) << "bend " << c.bend;

        // The second trail: its first point to its last.
        EXPECT_EQ (indices[indices.size() - 2], 9u);
        EXPECT_EQ (indices.back(), 17u);

        // The bent trail comes first, as eight separate lines that each name both their ends: 0-1,
        // 1-2, up to 7-8.
        if (c.expectedIndices == 18u)
            for (std::uint32_t i = 0; i < 8; ++i)
            {
                EXPECT_EQ (indices[2 * i], i);
                EXPECT_EQ (indices[2 * i + 1], i + 1);
            }
    }
}
} // namespace Tavo

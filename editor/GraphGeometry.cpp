/*
 * Turns analysis results into coloured vertices for one frame at a time. `nextFrame` refills a
 * single reused `GraphFrame`: it updates the status level, works out the scale, then adds either
 * trails and dots or the bars of the frequency view. Trails come before dots, because `addTrails`
 * stores the points in `lastPoints` that `addDots` reads. Peak, status level and last points carry
 * over between frames, so the result depends on how often it is called. The two free functions at
 * the end thin out trail lines for drawing and supply the band labels.
 */
#include "editor/GraphGeometry.h"

#include "editor/TrackColour.h"

#include <cmath>

namespace Tavo
{
namespace
{
    using Vertex = GraphFrame::Vertex;

    Vertex vertex (float x, float y, juce::Colour colour, float alphaScale = 1.0f)
    {
        return { x,
                 y,
                 colour.getFloatRed(),
                 colour.getFloatGreen(),
                 colour.getFloatBlue(),
                 colour.getFloatAlpha() * alphaScale };
    }

    Vertex vertex (float x, float y, int red, int green, int blue, float alpha = 1.0f)
    {
        return { x, y, float (red) / 255.0f, float (green) / 255.0f, float (blue) / 255.0f, alpha };
    }

    bool isFinite (std::complex<float> z)
    {
        return std::isfinite (z.real()) && std::isfinite (z.imag());
    }

    // The orange of a lit switch, as the reference switch is while on.
    const juce::Colour referenceRing{ 0xffeb9a3c };

    constexpr float columnStep = 0.06779661029577255f; // 2 / 29.5: one column of the frequency view
} // namespace

GraphGeometry::GraphGeometry()
{
    for (size_t n = 0; n < colours.size(); ++n)
        colours[n] = trackColour (int (n));

    // Room for the largest frame is taken here. `clear` keeps the capacity, so the `push_back`
    // calls in later frames do not allocate.
    frame.trailPoints.reserve (size_t (AnalysisDisplay::maxPeers * GraphFrame::pointsPerTrail));
    frame.dots.reserve (size_t (AnalysisDisplay::maxPeers));
    frame.rings.reserve (size_t (AnalysisDisplay::maxPeers));
    frame.barQuads.reserve (size_t (AnalysisDisplay::numBands + 1) * 4);
    frame.veilQuads.reserve (size_t (AnalysisDisplay::numBands) * 4);
}

// `peak` is a squared magnitude, hence its square root. Dividing p by the root of its own length
// keeps the angle and leaves the root of the length: value 0.25 with peak 1 lands at distance 0.5.
// A zero value or a zero peak gives NaN, which callers must filter out.
std::complex<float> GraphGeometry::pointFor (std::complex<float> value, float peak)
{
    const auto norm = 1.0f / std::sqrt (peak);
    const auto p = value * norm;
    return p / std::sqrt (std::abs (p));
}

juce::Colour GraphGeometry::colourOf (int instance) const
{
    return juce::isPositiveAndBelow (instance, int (colours.size())) ? colours[size_t (instance)]
                                                                     : trackColour (instance);
}

bool GraphGeometry::isShown (const Inputs& inputs, int peer) const
{
    const auto& display = *inputs.display;

    if (inputs.groupView && display.peerGroup[size_t (peer)] != inputs.ownGroup)
        return false;

    // With two or more editors open, each graph shows the tracks whose editors are open.
    return !(inputs.editorsOpen > 1 && display.peerEditorOpen[size_t (peer)] == 0);
}

const GraphFrame& GraphGeometry::nextFrame (const Inputs& inputs)
{
    frame.trailPoints.clear();
    frame.dots.clear();
    frame.rings.clear();
    frame.barQuads.clear();
    frame.veilQuads.clear();
    // A new context holds no earlier picture that could be faded.
    frame.fadesTrails = !freshContext;
    frame.frequencyView = inputs.frequencyView;

    // A lag must last eight frames before it shows; an overload shows at once.
    statusLevel = float (double (statusLevel) * 0.97);
    // While the status is not normal the level climbs towards 1 as 1 - 0.97^n: 0.192 after seven
    // frames, 0.216 after eight, which passes the 0.2 limit. From a full level it takes 53 normal
    // frames to fall below the limit again, so the caption does not flicker.
    if (inputs.status != STATUS_NORMAL)
        statusLevel = float (double (statusLevel) + 0.029999971389770508);

    frame.caption = inputs.status == STATUS_OVERLOADED ? GraphFrame::Caption::overloaded
                    : statusLevel >= 0.2f              ? GraphFrame::Caption::lagging
                                                       : GraphFrame::Caption::none;

    // Subtracting as unsigned 32-bit values keeps the difference right when the millisecond count
    // wraps: from 0xFFFFFF00 to 0x00000100 is 512. A result stamped slightly after `nowMs` gives a
    // negative difference and still counts as recent.
    const auto sinceResult = static_cast<std::int32_t> (static_cast<std::uint32_t> (inputs.nowMs)
                                                        - static_cast<std::uint32_t> (inputs.display->lastResultTime));
    frame.recent = sinceResult < 1000;

    // The unit disc as the largest centred circle, 90 % of the shorter side.
    const auto aspect = inputs.width / inputs.height;
    // At 419 by 267 the aspect is about 1.57, so sx is about 0.57 and sy is 0.9. Both come to a
    // radius of about 120 pixels.
    const auto sx = std::min (1.0f / aspect, 1.0f) * 0.9f;
    const auto sy = std::min (aspect, 1.0f) * 0.9f;
    frame.discWidth = sx;
    frame.discHeight = sy;
    frame.dotWidth = 0.014f;
    frame.dotHeight = aspect * 0.014f;
    frame.ringWidth = 0.0334f; // about 14 pixels across on the editor's graph: clear of the dot
    frame.ringHeight = aspect * 0.0334f;

    if (frame.recent && !inputs.frequencyView)
        addTrails (inputs, sx, sy);

    if (frame.recent)
        inputs.frequencyView ? addBars (inputs) : addDots (inputs, sx, sy);

    freshContext = false;
    return frame;
}

void GraphGeometry::addTrails (const Inputs& inputs, float sx, float sy)
{
    const auto& display = *inputs.display;
    const auto count = std::clamp (display.peerCount, 0, AnalysisDisplay::maxPeers);
    const auto shown = [&] (int i)
    {
        const auto& link = display.peers[size_t (i)];
        return inputs.showAligned ? link.alignedCorrelation : link.correlation;
    };

    // The peak is a squared magnitude that sinks by 1 % a frame and is raised at once by a
    // stronger value. Peers that are not shown count too, so hiding tracks does not rescale the
    // others. As the peak is never below a current value, normalised points stay inside the unit
    // disc.
    peakLevel *= 0.99f;
    for (int i = 0; i < count; ++i)
        peakLevel = std::max (peakLevel, std::norm (shown (i)));

    for (int i = 0; i < count; ++i)
    {
        if (inputs.groupView && display.peerGroup[size_t (i)] != inputs.ownGroup)
            continue;

        // A value of 0 or a peak of 0 has no position: draw nothing, and
        // keep the last point until a real value comes.
        const auto p = pointFor (shown (i), peakLevel);
        if (!isFinite (p))
            continue;

        auto& last = lastPoints[size_t (i)];

        if (freshContext)
        {
            last = p;
            continue;
        }

        // Tested after the fresh-context branch, so a new context also records peers whose editors
        // are closed. A peer skipped here keeps its old point, and its next trail starts from
        // there.
        if (!isShown (inputs, i))
            continue;

        // The logarithmic spiral from the new point back to the last one:
        // nine points, each the eighth root of the whole turn further on.
        const auto colour = colourOf (display.peerInstance[size_t (i)]);
        // The principal eighth root, as three principal square roots would give it.
        const auto turn = last / p;
        // Multiplying by `step` eight times gives `turn`, so the ninth point falls on `last`. A
        // turn of 80 degrees with magnitude 0.25 becomes steps of 10 degrees and about 0.84.
        // `std::arg` lies within half a turn either way, so the spiral takes the shorter way
        // round.
        const auto step = std::polar (std::pow (std::abs (turn), 0.125f), std::arg (turn) * 0.125f);
        auto z = p;

        // The imaginary part goes to x and the real part to y, so angle 0 points straight up and
        // positive angles lean right.
        for (int k = 0; k < GraphFrame::pointsPerTrail; ++k, z *= step)
            frame.trailPoints.push_back (vertex (sx * z.imag(), sy * z.real(), colour, 0.25f));

        last = p;
    }
}

void GraphGeometry::addDots (const Inputs& inputs, float sx, float sy)
{
    const auto& display = *inputs.display;
    const auto count = std::clamp (display.peerCount, 0, AnalysisDisplay::maxPeers);
    for (int i = 0; i < count; ++i)
    {
        // The stored point, not the current value, is used: a peer whose value has no position
        // this frame keeps its dot where it last stood.
        const auto point = lastPoints[size_t (i)];

        if (!isShown (inputs, i) || !isFinite (point))
            continue;

        const auto instance = display.peerInstance[size_t (i)];
        frame.dots.push_back (vertex (sx * point.imag(), sy * point.real(), colourOf (instance)));

        // This track's own switch shows at once; the others' marks come
        // with the analysis.
        const auto isOwn = instance == inputs.ownInstance;

        if ((isOwn && inputs.ownReference) || (!isOwn && display.peerReference[size_t (i)] != 0))
            frame.rings.push_back (vertex (sx * point.imag(), sy * point.real(), referenceRing));
    }
}

void GraphGeometry::addBars (const Inputs& inputs)
{
    const auto& display = *inputs.display;

    // The overall coherence in the first column, green up or red down.
    const auto overall = display.overallCoherence * 0.8f;
    const auto top = overall >= 0.0f ? juce::Colour (0, 170, 0) : juce::Colour (170, 0, 0);
    // Corners run round the outline of the quad. Top and base have different colours, which gives
    // a gradient when the renderer interpolates them.
    frame.barQuads.push_back (vertex (-0.93220341f, overall, top));
    frame.barQuads.push_back (vertex (-1.0f, overall, top));
    frame.barQuads.push_back (vertex (-1.0f, 0.0f, 153, 153, 0));
    frame.barQuads.push_back (vertex (-0.93220341f, 0.0f, 153, 153, 0));

    float levelSum = 0.0f;
    for (const auto& band : display.bands)
        levelSum += band.ownLevel;
    // A band counts as full once it holds a seventh of the summed level. With 28 equal bands each
    // share is 7 / 28 = 0.25, and the veil's alpha is 1 - 0.5 = 0.5.
    const auto gain = 7.0f / levelSum;

    for (int k = 0; k < AnalysisDisplay::numBands; ++k)
    {
        const auto& band = display.bands[size_t (k)];
        // Column 0 belongs to the overall bar and column 1 stays empty, so band 0 is centred at
        // about -0.864. The bar is a little narrower than a column, which leaves a gap between
        // neighbours.
        const auto centre = float (k + 2) * columnStep - 1.0f;
        const auto left = centre - 0.031525426f, right = centre + 0.031525426f;
        const auto value = band.coherence * 0.8f;

        const auto barTop = value >= 0.0f ? juce::Colour (226, 132, 61) : juce::Colour (162, 199, 212);
        frame.barQuads.push_back (vertex (left, value, barTop));
        frame.barQuads.push_back (vertex (right, value, barTop));
        frame.barQuads.push_back (vertex (right, 0.0f, 194, 165, 136));
        frame.barQuads.push_back (vertex (left, 0.0f, 194, 165, 136));

        // Bands where this track carries little of its level are veiled; a
        // share that is not a number (no level at all) counts as full.
        const auto share = band.ownLevel * gain;
        const auto t = std::isnan (share) ? 1.0f : std::min (share, 1.0f);
        const auto veil = 1.0f - std::sqrt (t);
        // The veil reaches from the bottom edge to the top of a positive bar, or to the zero line
        // above a negative one.
        const auto veilTop = std::max (value, 0.0f);
        frame.veilQuads.push_back (vertex (left, -1.0f, 0, 0, 0, veil));
        frame.veilQuads.push_back (vertex (left, veilTop, 0, 0, 0, veil));
        frame.veilQuads.push_back (vertex (right, veilTop, 0, 0, 0, veil));
        frame.veilQuads.push_back (vertex (right, -1.0f, 0, 0, 0, veil));
    }
}

void trailSegments (const std::vector<GraphFrame::Vertex>& trailPoints, float pixelsPerUnitX, float pixelsPerUnitY,
                    float tolerance, std::vector<std::uint32_t>& indices)
{
    indices.clear();
    constexpr auto points = GraphFrame::pointsPerTrail;

    for (std::uint32_t first = 0; first + points <= trailPoints.size(); first += points)
    {
        const auto pixel = [&] (std::uint32_t i)
        {
            // The tolerance is in pixels, and x and y have different scales, so distances are
            // measured after conversion.
            const auto& v = trailPoints[i];
            return juce::Point<float> (v.x * pixelsPerUnitX, v.y * pixelsPerUnitY);
        };

        const juce::Line<float> chord (pixel (first), pixel (first + points - 1));
        juce::Point<float> nearest;
        bool straight = true;

        for (std::uint32_t i = first + 1; i + 1 < first + points && straight; ++i)
            straight = chord.getDistanceFromPoint (pixel (i), nearest) <= tolerance;

        if (straight)
        {
            indices.push_back (first);
            indices.push_back (first + points - 1);
            continue;
        }

        // Neighbouring segments share a point, so nine points give eight index pairs: 0-1, 1-2, up
        // to 7-8.
        for (std::uint32_t i = first; i + 1 < first + points; ++i)
        {
            indices.push_back (i);
            indices.push_back (i + 1);
        }
    }
}

std::array<const char*, AnalysisTiming::numBands> bandLabels()
{
    // Third octaves from 30 Hz, rounded as the scale prints them.
    static const auto labels = []
    {
        std::array<std::string, AnalysisTiming::numBands> texts;
        const auto ratio = std::exp (std::log (2.0) / 3.0);
        double frequency = 30.0;

        for (auto& text : texts)
        {
            const auto rounded = std::floor (double (float (frequency)) + 0.5);
            if (rounded < 1000.0)
                text = std::to_string (int (rounded));
            else
            {
                // Works in tenths of a kilohertz: the last band, 30 * 2^9 = 15360, gives 154
                // tenths and prints as "15.4k".
                const auto tenths = std::floor (rounded * 0.01 + 0.5);
                text = std::to_string (int (tenths) / 10) + "." + std::to_string (int (tenths) % 10) + "k";
            }
            frequency *= ratio;
        }
        return texts;
    }();

    std::array<const char*, AnalysisTiming::numBands> result{};
    for (size_t i = 0; i < labels.size(); ++i)
        result[i] = labels[i].c_str();
    return result;
}
} // namespace Tavo

#pragma once

#include "analysis/AnalysisDisplay.h"
#include "handoff/AnalysisStatus.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace Tavo
{
/** What one frame of the graph is made of, in the display's normalised
    coordinates (x and y from -1 to 1, y up), each vertex with its colour
    (0 to 1). Whoever draws it (OpenGL, or the software fallback) only
    draws; every decision is made here. */
struct GraphFrame
{
    struct Vertex
    {
        float x = 0.0f, y = 0.0f;
        float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 1.0f;
    };

    enum class Caption
    {
        none,
        lagging,
        overloaded
    };

    bool fadesTrails = false; // the persistence of earlier frames is drawn, faded
    bool recent = false;      // results arrived within the last second
    bool frequencyView = false;
    Caption caption = Caption::none;

    static constexpr int pointsPerTrail = 9; // eight segments from the new point back to the last one

    std::vector<Vertex> trailPoints; // every trail as a strip of pointsPerTrail points
    std::vector<Vertex> dots;        // every dot's centre and colour
    std::vector<Vertex> rings;       // centre and colour of a ring around each reference track's dot
    std::vector<Vertex> barQuads;    // four corners per bar; the overall bar first
    std::vector<Vertex> veilQuads;   // four corners per band's veil

    float dotWidth = 0.0f, dotHeight = 0.0f;   // half sizes of a dot, drawn from the dot texture
    float ringWidth = 0.0f, ringHeight = 0.0f; // half sizes of a ring, drawn from the ring texture
    float discWidth = 0.0f, discHeight = 0.0f; // half sizes of the unit disc: every trail lies within
};

/** Turns what the analysis last published for this instance, and the graph's
    own state (the decaying peak, the status level, every peer's last point),
    into the geometry of the next frame. A plain object: the render thread
    owns it, and tests drive it without any display. Allocates only when
    constructed. */
class GraphGeometry
{
public:
    struct Inputs
    {
        const AnalysisDisplay* display = nullptr;
        AnalysisStatus status = STATUS_NORMAL;
        int editorsOpen = 0;
        bool frequencyView = false;
        bool groupView = false; // only the tracks of this instance's group
        int ownGroup = 0;
        int ownInstance = -1;
        bool ownReference = false;             // this instance's track is the reference
        bool showAligned = true;               // "Global Enabled": values after the correction
        std::int64_t nowMs = 0;                // wall clock, milliseconds
        float width = 419.0f, height = 267.0f; // the component, in pixels
    };

    GraphGeometry();

    /** A new context: its first frame records the points and draws no trails. */
    void contextCreated() { freshContext = true; }

    /** Computes the next frame; the result stays valid until the next call. */
    const GraphFrame& nextFrame (const Inputs& inputs);

    std::complex<float> lastPoint (int peer) const { return lastPoints[static_cast<size_t> (peer)]; }

    /** The point of the disc where a track with this value stands, once
        normalised by the peak: its angle, and the square root of its
        normalised magnitude as the distance from the centre. */
    static std::complex<float> pointFor (std::complex<float> value, float peak);

private:
    void addTrails (const Inputs& inputs, float sx, float sy);
    void addDots (const Inputs& inputs, float sx, float sy);
    void addBars (const Inputs& inputs);
    bool isShown (const Inputs& inputs, int peer) const;
    juce::Colour colourOf (int instance) const;

    GraphFrame frame;
    float peakLevel = 0.0f;
    float statusLevel = 0.0f;
    bool freshContext = true;
    std::array<std::complex<float>, AnalysisDisplay::maxPeers> lastPoints{};
    std::array<juce::Colour, AnalysisDisplay::maxPeers> colours; // of the first instances, made once
};

/** The line segments a frame's trails are drawn with, as pairs of indices
    into trailPoints, written to `indices` (which keeps its capacity). A
    trail whose points all lie within `tolerance` pixels of the line from
    its first to its last point is drawn as that one line, the usual case
    when a peer moves a little between frames; any other trail as its
    eight segments. The picture is the same to within the tolerance, and a
    software rasteriser sets up an eighth of the lines. */
void trailSegments (const std::vector<GraphFrame::Vertex>& trailPoints, float pixelsPerUnitX, float pixelsPerUnitY,
                    float tolerance, std::vector<std::uint32_t>& indices);

/** The labels of the frequency view's 28 bands: 30, 38, 48 … 960, 1.2k … 15.4k. */
std::array<const char*, AnalysisTiming::numBands> bandLabels();
} // namespace Tavo

#pragma once

#include "Tavo.pb.h"
#include "analysis/AnalysisDisplay.h"

#include <cstdint>

namespace Tavo
{
class TrackLink;

/** One registered track as the analysis keeps it from window to window: the
    link to its instance (captured audio, results, published display) and
    what only the analysing thread reads and writes of it. The master keeps
    one per registered instance; the aligner drives the same master. Master
    thread only. */
struct AnalysedTrack
{
    explicit AnalysedTrack (TrackLink& trackLink)
        : link (&trackLink)
    {
    }

    TrackLink* link;

    // The capture as the last pass saw it: the timeline position after its
    // last sample, and whether it has moved since the schedule last
    // resynchronised (a flag, not a comparison of positions: a new stream
    // can pass the very position the old one stood at).
    std::int32_t capturedEnd = -1;
    std::uint32_t capturedStreamNumber = 1; // the stream that capturedEnd ends (odd: none)
    bool capturedSinceResync = false;

    ParamSet lastSeenSet;    // the active set as the last exchange left it
    AnalysisDisplay display; // the working copy, published to the link for editors
};
} // namespace Tavo

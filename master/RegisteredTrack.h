#pragma once

#include "analysis/AnalysedTrack.h"

#include <cstdint>

namespace Tavo
{
/** The master's record of one registered instance: what the analysis keeps
    of it, and the bookkeeping of the exchange and the schedule. Made and
    dropped under the registry's write lock; otherwise master thread only. */
struct RegisteredTrack : AnalysedTrack
{
    using AnalysedTrack::AnalysedTrack;

    // The revision of the shared values this track last took part in, so an
    // idle master leaves its model lock alone.
    std::uint64_t exchangedRevision = 0;
    ParamSet sharedShown; // its shared values as the last exchange left them

    std::int64_t lastCaptureMoveMs = 0; // when the capture last moved (the master's clock)
    std::int32_t capturedStream = -1;   // the start of the stream that capturedEnd ends
};
} // namespace Tavo

/*
 * Works out the latency a track should report, zero when reporting is off, and asks its owner only
 * when that differs from the latency already requested.
 */
#include "master/LatencyRequests.h"

#include "handoff/TrackLink.h"
#include "master/SharedConfig.h"
#include "model/ModelRules.h"

namespace Tavo
{
namespace LatencyRequests
{
    int wantedFor (const TrackLink& track, const SharedConfig& configuration)
    {
        const auto lookahead = lookaheadSamplesAt (track.getLookaheadMilliseconds(), track.getPreparedSampleRate());
        return configuration.reportsLatency() ? lookahead : 0;
    }

    void keepCurrent (TrackLink& track, const SharedConfig& configuration)
    {
        // Before the first prepare the sample rate is still 0, so no sample count can be derived.
        if (!track.isPrepared())
            return;

        const auto wanted = wantedFor (track, configuration);

        if (track.latencyRequest.load (std::memory_order_relaxed) != wanted)
            track.owner.requestReportedLatency (wanted);
    }
} // namespace LatencyRequests
} // namespace Tavo

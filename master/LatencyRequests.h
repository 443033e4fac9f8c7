#pragma once

namespace Tavo
{
class SharedConfig;
class TrackLink;

/** Keeps the latency each track reports current: its lookahead while the
    process reports latency, else none. A track asks its host only when what
    it should report differs from what it last asked for; the host hears of
    it from the message thread. Master thread. */
namespace LatencyRequests
{
    /** What a prepared track should report now, in samples. */
    int wantedFor (const TrackLink& track, const SharedConfig& configuration);

    /** Asks the track to report what it should, when that has changed. */
    void keepCurrent (TrackLink& track, const SharedConfig& configuration);
} // namespace LatencyRequests
} // namespace Tavo

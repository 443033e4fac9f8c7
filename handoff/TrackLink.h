// handoff: what passes between the audio, master, message and render threads, lock-free
// (capture rings, result ring, triple buffers, snapshot cells) and the track link that holds them.

#pragma once

#include "Tavo.pb.h"
#include "analysis/AnalysisDisplay.h"
#include "handoff/CaptureRing.h"
#include "handoff/PhaseResultRing.h"
#include "handoff/SnapshotCell.h"
#include "handoff/TimeShiftSlot.h"
#include "handoff/TimelinePosition.h"
#include "handoff/TrackView.h"
#include "handoff/TwoReaderBuffer.h"
#include "model/ModelLock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace Tavo
{
/** The constant K of the capture's one-pole pre-filter and the timeline
    position from which the capture used it, packed in one word so that the
    analysis reads the two together: it undoes the filter only on windows
    captured wholly through it. */
struct CapturePreFilter
{
    float feedback = 0.0f;
    std::int32_t from = 0;

    std::uint64_t packed() const
    {
        std::uint32_t bits = 0;
        static_assert (sizeof (bits) == sizeof (feedback));
        std::memcpy (&bits, &feedback, sizeof (bits));
        return (std::uint64_t (bits) << 32) | std::uint32_t (from);
    }

    static CapturePreFilter unpacked (std::uint64_t word)
    {
        CapturePreFilter filter;
        const auto bits = std::uint32_t (word >> 32);
        std::memcpy (&filter.feedback, &bits, sizeof (bits));
        filter.from = static_cast<std::int32_t> (std::uint32_t (word));
        return filter;
    }
};

/** What a track's instance does for the master: its side of the exchange
    and of the latency requests. The master calls these on its thread while
    it holds the registry. */
class TrackOwner
{
public:
    virtual ~TrackOwner() = default;

    /** Model lock held: lands writes that arrived lock-free (host automation)
        in the model and returns it, for the master's exchange. */
    virtual Model& modelForMaster() = 0;

    /** Model lock held: the master changed the model by a merge; what is read
        lock-free of it must follow. */
    virtual void modelMergedByMaster() = 0;

    /** Asks the host to report this latency; the change reaches the host from
        the message thread. */
    virtual void requestReportedLatency (int samples) = 0;
};

/** Everything one track and the process-wide master share: the captured
    audio, the corrections sent back, the capture positions, the published
    analysis display, and the flags and model exchanged at every pass. Each
    instance owns one; the master knows tracks only through it, and keeps its
    own bookkeeping per track on its side.

    Who writes what is noted per member. The master reads them while it holds
    the registry, so a track never goes away under a pass. */
class TrackLink
{
public:
    explicit TrackLink (TrackOwner& trackOwner)
        : owner (trackOwner)
    {
    }

    TrackOwner& owner;

    //==============================================================================
    // Read from any thread

    int getInstanceNumber() const { return instanceNumber; }
    bool isPrepared() const { return prepared.load (std::memory_order_acquire); }
    double getPreparedSampleRate() const { return preparedSampleRate.load (std::memory_order_acquire); }
    int getLookaheadSamples() const { return lookaheadSamples.load (std::memory_order_relaxed); }
    int getLargestBlock() const { return largestBlock.load (std::memory_order_relaxed); }

    /** Master thread, after reading captured audio from `earliest` on:
        whether the rings still held all of it, however far the audio thread
        had gone meanwhile. The capture end now, and a block that may be
        half written beyond it, must lie within one capacity of `earliest`.
        A master held up for longer than the rings' spare quarter second
        finds they have not, and drops what it read. */
    bool captureStillHolds (std::int32_t earliest) const
    {
        // The reads of the rings before this stay before the load of the end.
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto end = processedEnd.load (std::memory_order_relaxed);
        return end == -1
               || std::int64_t (timelineDistance (earliest, end)) + std::max (0, getLargestBlock())
                      <= std::int64_t (captureRings[0].capacity());
    }

    /** Audio thread: a block that starts a stream over brackets its new
        start and its capture end with these, so that the master reads the
        two as one pair, never the old end with the new start. */
    void beginStreamChange() { streamChanges.fetch_add (1); }
    void endStreamChange() { streamChanges.fetch_add (1); }

    /** Master thread: the capture end and the start of the stream it ends,
        as one pair; false while a block that starts a stream over is under
        way (read again on the next pass). */
    bool readCapture (std::int32_t& end, std::int32_t& start) const
    {
        std::uint32_t stream = 0;
        return readCapture (end, start, stream);
    }

    /** The same, with the number of the stream: it grows with every start
        over, so two streams that begin at one position are told apart (an
        export from where playback began). */
    bool readCapture (std::int32_t& end, std::int32_t& start, std::uint32_t& stream) const
    {
        const auto before = streamChanges.load();
        end = processedEnd.load();
        start = streamStart.load();
        stream = before;
        return before % 2 == 0 && streamChanges.load() == before;
    }

    /** Audio thread: whether the master's schedule follows the stream this
        track now plays, rather than one it played before. */
    bool scheduleFollowsThisStream() const { return streamFollowed.load() == streamChanges.load(); }

    /** The number of input channels at the last prepare (1 or 2). */
    int getNumCaptureChannels() const { return captureChannels.load (std::memory_order_acquire); }

    /** The lookahead in milliseconds that the model asks for, within its range. */
    double getLookaheadMilliseconds() const { return lookaheadMilliseconds.load (std::memory_order_relaxed); }

    /** Whether the editor shows the frequency view, and compares by group. */
    bool showsFrequencyView() const { return frequencyView.load (std::memory_order_relaxed); }
    bool showsGroupView() const { return groupView.load (std::memory_order_relaxed); }

    /** Set while an editor of this track exists. Message thread. */
    void setEditorOpen (bool isOpen) { editorOpen.store (isOpen, std::memory_order_release); }
    bool isEditorOpen() const { return editorOpen.load (std::memory_order_acquire); }

    //==============================================================================
    // The fields a pass reads of every track come first and together, so an
    // idle pass over many tracks touches few cache lines.
    // Written by the message thread (prepare, registration), read anywhere
    int instanceNumber = -1; // given once by the master at registration
    std::atomic<bool> prepared{ false };
    std::atomic<double> preparedSampleRate{ 0.0 };
    std::atomic<int> captureChannels{ 0 };
    std::atomic<int> largestBlock{ 0 };     // the host's largest block, as prepared
    std::atomic<int> lookaheadSamples{ 0 }; // audio thread writes
    std::atomic<bool> editorOpen{ false };
    // Written under the model lock, read anywhere
    std::atomic<double> lookaheadMilliseconds{ 200.0 };
    std::atomic<bool> frequencyView{ false };
    std::atomic<bool> groupView{ false };

    // Set by the instance, taken by the master's exchange
    std::atomic<int> paramsChanged{ 0 };
    std::atomic<int> stateLoaded{ 0 };

    // Written by the audio thread
    std::atomic<std::int32_t> processedEnd{ -1 };     // timeline position after the last captured sample
    std::atomic<std::int32_t> streamStart{ -1 };      // where the current uninterrupted stretch began
    std::atomic<std::uint32_t> streamChanges{ 0 };    // odd while a block starts a stream over
    std::atomic<bool> rendersOffline{ false };        // the host renders faster than real time
    std::atomic<std::uint64_t> capturePreFilter{ 0 }; // a CapturePreFilter, packed

    // Written by the master
    std::atomic<std::int32_t> processedEndAtResync{ -1 };
    std::atomic<std::uint32_t> streamFollowed{ 1 }; // the number of the stream the schedule follows; odd: none
    std::atomic<int> latencyRequest{ 0 };           // the latency asked of the host

    //==============================================================================
    mutable ModelLock modelLock; // guards the instance's model and its change flags

    std::array<CaptureRing, 4> captureRings; // rings 2c and 2c+1 hold channel c's analytic pair; audio thread writes
    PhaseResultRing phaseResults;            // master writes, audio thread takes
    TimeShiftSlot timeShift;                 // master writes, audio thread takes
    TwoReaderBuffer<AnalysisDisplay> displayForEditor; // master writes; the editor and its graph read it whole
    SnapshotCell<TrackView> view;                      // what editors show of the model; published under the model lock

    TrackLink (const TrackLink&) = delete;
    TrackLink& operator= (const TrackLink&) = delete;
};
} // namespace Tavo

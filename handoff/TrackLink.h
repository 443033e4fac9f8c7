// handoff: what passes between the audio, master, message and render threads, lock-free
// (capture rings, result ring, triple buffers, snapshot cells) and the track link that holds them.

#pragma once

#include "Tavo.pb.h"
#include "analysis/AnalysisDisplay.h"
#include "handoff/CaptureRing.h"
#include "handoff/PhaseResultRing.h"
#include "handoff/SnapshotCell.h"
#include "handoff/TimeShiftSlot.h"
#include "handoff/TrackView.h"
#include "handoff/TwoReaderBuffer.h"
#include "model/ModelLock.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace Tavo
{
/** Everything one track and the process-wide master share: the captured
    audio, the corrections sent back, the capture positions, the analysis
    display, and the flags and model exchanged at every pass. The processor
    derives from it; the master knows tracks only through it.

    Who writes what is noted per member. The master reads them while it holds
    the registry, so a track never goes away under a pass. */
class TrackLink
{
public:
    virtual ~TrackLink() = default;

    //==============================================================================
    // Hooks the master calls on the track (master thread, registry held)

    /** Model lock held: lands writes that arrived lock-free (host automation)
        in the model and returns it, for the master's exchange. */
    virtual Model& modelForMaster() = 0;

    /** Model lock held: the master changed the model by a merge; what is read
        lock-free of it must follow. */
    virtual void modelMergedByMaster() = 0;

    /** Asks the host to report this latency; the change reaches the host from
        the message thread. */
    virtual void requestReportedLatency (int samples) = 0;

    //==============================================================================
    // Read from any thread

    int getInstanceNumber() const { return instanceNumber; }
    bool isPrepared() const { return prepared.load (std::memory_order_acquire); }
    double getPreparedSampleRate() const { return preparedSampleRate.load (std::memory_order_acquire); }
    int getLookaheadSamples() const { return lookaheadSamples.load (std::memory_order_relaxed); }
    int getLargestBlock() const { return largestBlock.load (std::memory_order_relaxed); }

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

protected:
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

public:
    // Master only: the revision of the shared values this track last took
    // part in, so an idle master leaves a track's lock alone.
    std::uint64_t exchangedRevision = 0;
    std::atomic<int> paramsChanged{ 0 };
    std::atomic<int> stateLoaded{ 0 };

    // Written by the audio thread
    std::atomic<std::int32_t> processedEnd{ -1 }; // timeline position after the last captured sample
    std::atomic<std::int32_t> streamStart{ -1 };  // where the current uninterrupted stretch began

    // Written by the master
    std::atomic<std::int32_t> processedEndAtResync{ -1 };
    std::int32_t processedEndSnapshot = -1; // master only
    // Master only: the capture has moved since the last resynchronisation. A
    // flag, not a comparison of positions: a new stream can pass the very
    // position the old one stood at.
    bool capturedSinceResync = false;
    std::atomic<int> latencyRequest{ 0 };      // the latency asked of the host
    std::atomic<bool> rendersOffline{ false }; // the host renders faster than real time; audio thread writes
    std::int64_t lastCaptureMoveMs = 0;        // master only: wall-clock time the capture last moved
    std::int32_t streamSeen = -1;              // master only: the stream the schedule follows for this track

    //==============================================================================
    mutable ModelLock modelLock; // guards the model, lastSeenSet, sharedShown and the change flags
    ParamSet lastSeenSet;        // the active set as the master last synchronised it; master only
    ParamSet sharedShown;        // its shared values as the last exchange left them; master only

    std::array<CaptureRing, 4> captureRings; // rings 2c and 2c+1 hold channel c's analytic pair; audio thread writes
    PhaseResultRing phaseResults;            // master writes, audio thread takes
    TimeShiftSlot timeShift;                 // master writes, audio thread takes
    AnalysisDisplay display;                 // the master's working copy; master thread only
    TwoReaderBuffer<AnalysisDisplay> displayForEditor; // what the editor and its graph read, whole and consistent
    SnapshotCell<TrackView> view;                      // what editors show of the model; published under the model lock

    friend class TavoMaster; // assigns the instance number at registration
};
} // namespace Tavo

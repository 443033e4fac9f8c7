// master: the process-wide thread, the registry of instances, the window schedule, the shared
// values and the latency requests. The master thread; registration from the message thread.

#pragma once

#include "Tavo.pb.h"
#include "analysis/BandAnalysis.h"
#include "analysis/GroupAnalysis.h"
#include "analysis/GroupTimeAlignment.h"
#include "handoff/AnalysisStatus.h"
#include "handoff/ProcessView.h"
#include "handoff/SnapshotCell.h"
#include "master/OfflineWait.h"
#include "master/ProcessorRegistry.h"
#include "master/SharedConfig.h"
#include "master/SharedValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace Tavo
{
class TrackLink;

/** The one analysis engine of the process. Every processor registers with it;
    its thread, "Tavo master thread", runs while at least one is registered.
    About once per millisecond a pass exchanges the shared parameters with
    every processor, keeps their reported latencies current, follows their
    capture positions and, when the captured audio is far enough ahead of the
    delayed output, analyses the next 50 ms window. */
class TavoMaster final : private juce::Thread
{
public:
    static TavoMaster& getInstance();

    //==============================================================================
    // Registry (the threads that construct and destroy processors)

    /** Adds a processor and gives it its instance number; the first one in the
        process fills the host defaults for the format it runs in. Starts the
        thread. */
    void registerProcessor (TrackLink& processor, juce::AudioProcessor::WrapperType wrapper);

    /** Removes a processor; the last one stops the thread and waits for it
        (an update check under way is abandoned, so this never waits for the
        network). */
    void unregisterProcessor (TrackLink& processor);

    /** Runs `change` while no pass runs: for replacing storage that a pass
        reads without a lock (a registered track's capture rings). Never on
        an audio thread. */
    template <typename Change>
    void whileNoPassRuns (Change&& change)
    {
        const juce::ScopedWriteLock noPass (registry.registryLock);
        change();
    }

    //==============================================================================
    // Any thread

    AnalysisStatus getStatus() const;
    SharedConfig& sharedConfig() { return configuration; }
    int getEditorsOpen() const { return editorsOpen.load (std::memory_order_relaxed); }

    /** The passes made so far in this process. Any thread. */
    std::uint64_t getPassCount() const { return passCount.load (std::memory_order_relaxed); }

    /** What every editor shows of the whole process: groups, status and the
        update check, as the passes publish them. */
    const SnapshotCell<ProcessView>& processView() const { return processViewCell; }
    using juce::Thread::isThreadRunning;

    //==============================================================================
    // The schedule. The thread calls these; tests and offline hosts that turn
    // the automatic thread off call them themselves, never both at once.

    /** Whether registration starts the thread. Turn it off before the first
        processor registers to drive passes by hand. */
    void setAutomaticThread (bool shouldRun);

    /** Starts a run of the schedule: analysis position 0, one group entry. */
    void beginRun();

    /** One pass over the registry. Returns whether it found anything to do:
        a change to exchange, audio captured, or a window analysed. */
    bool runOnePass();

    /** Runs passes until one moves the analysis no further: every window that
        the captured audio allows is analysed. For hosts that render offline
        and drive the schedule themselves. Returns the number of passes. */
    int runUntilCaughtUp();

    /** For a track that renders offline: waits until the schedule follows
        the track's stream and has analysed every window before `position`,
        at most until `deadlineMs` have passed or the thread stops. Returns
        whether it got there; a missed deadline is counted, logged and shown
        as lagging. Never call it on a real-time audio thread. */
    bool waitForAnalysisBefore (const TrackLink& track, std::int32_t position, int deadlineMs);

    /** Offline blocks that rendered without every correction due in them. */
    int getMissedOfflineDeadlines() const { return offlineWait.getMissedDeadlines(); }

    //==============================================================================
    // What the analysis reads (master thread, registry held for reading)

    const std::vector<AnalysedTrack*>& registeredTracks() const { return registry.analysed; }

    /** The analysis's record of a registered track, or null. */
    AnalysedTrack* analysedTrackOf (const TrackLink& track) const;

    std::int32_t getAnalysisPosition() const { return analysisPosition.load (std::memory_order_acquire); }
    std::int32_t getHopSize() const { return hopSize; }
    double getSampleRate() const { return sampleRate; }
    const std::vector<GroupParams>& getGroupTable() const { return shared.groupTable(); }
    const GlobalParams& getGlobalParams() const { return shared.globals(); }
    BandBuffers& getBandBuffers() { return bandBuffers; }

    /** The current window, as the analysis takes it. */
    WindowInput windowInput();

    /** The live time alignment's decisions (master thread, registry held). */
    const GroupTimeAlignment& groupTimeAlignment() const { return timeAlignment; }

    /** Returns the process-wide values to those of a new process: the host
        defaults (the next registration loads them again), the shared
        configuration and switches, the group table. For tests that play
        several hosts or sessions in one process; call it while no processor
        is registered. */
    void startOverAsNewProcess();

private:
    TavoMaster();
    ~TavoMaster() override;

    void run() override;
    bool step();
    bool resynchronise();
    /** Marks `stream` as the one the schedule follows for the track; whether that changed. */
    static bool follow (RegisteredTrack& track, std::uint32_t stream);
    void publishProcessView();
    std::int32_t resynchronisationTarget (const TrackLink& processor, std::int32_t snapshot, std::int32_t start,
                                          int lookahead) const;
    bool isReady() const;
    void checkLag (const RegisteredTrack& track);
    bool checkStall();

    ProcessorRegistry registry;
    SharedConfig configuration;
    std::atomic<bool> automaticThread{ true };

    // Master thread only
    SharedValues shared;
    double sampleRate = 0.0;
    std::atomic<std::int32_t> analysisPosition{ 0 }; // written by the schedule, read by offline renders
    std::int32_t hopSize = 1;
    BandBuffers bandBuffers;
    GroupTimeAlignment timeAlignment;
    bool updateCheckRequested = false;
    std::uint64_t publishedRevision = 0; // the shared revision the process view shows
    AnalysisStatus publishedStatus = STATUS_NORMAL;
    bool publishedUpdate = false;
    int publishedEditors = -1;
    SnapshotCell<ProcessView> processViewCell;

    // Written by the master thread, read by getStatus on any thread
    std::atomic<int> editorsOpen{ 0 };
    std::atomic<std::uint64_t> passCount{ 0 };

    OfflineWait offlineWait;
    std::atomic<std::int64_t> lagAlarmTime{ 0 };
    std::atomic<std::int64_t> lastIdleTime{ 0 };
    std::atomic<std::int64_t> lastOverloadTime{ 0 };
    std::atomic<std::int64_t> lastResyncTime{ 0 };
    std::atomic<std::int64_t> lastAnalysisTime{ 0 };
    std::atomic<std::int64_t> lastQuietTime{ 0 };

    JUCE_DECLARE_NON_COPYABLE (TavoMaster)
};
} // namespace Tavo

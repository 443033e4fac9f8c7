#include "master/TavoMaster.h"

#include "analysis/GroupAnalysis.h"
#include "handoff/TrackLink.h"
#include "master/LatencyRequests.h"
#include "model/ModelRules.h"
#include "services/CheckUpdatesThread.h"
#include "services/GlobalSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Tavo
{
namespace
{
    // The schedule's own timers: a monotonic clock, which the system's
    // clock being set (backwards by a time server) cannot turn into a stall.
    std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // With nothing to do for this many passes the master polls less often:
    // a stopped transport costs next to nothing, and a starting one is seen
    // within the longer pause, far inside the shortest lookahead.
    constexpr int passesBeforeIdle = 100;
    constexpr int busyPauseMs = 1;
    constexpr int idlePauseMs = 50;

    // An offline render waits this long for a track whose capture stands
    // before it analyses without it.
    constexpr std::int64_t offlineStallMs = 1000;
} // namespace

TavoMaster& TavoMaster::getInstance()
{
    static TavoMaster master;
    return master;
}

TavoMaster::TavoMaster()
    : juce::Thread ("Tavo master thread")
{
    registry.tracks.reserve (256);
    registry.analysed.reserve (256);
}

TavoMaster::~TavoMaster()
{
    // Processors unregister before the library unloads; a thread still
    // running here would outlive the registry it reads.
    stopThread (-1);
}

//==============================================================================
void TavoMaster::registerProcessor (TrackLink& processor, juce::AudioProcessor::WrapperType wrapper)
{
    const juce::ScopedWriteLock lifecycle (registry.lifecycleLock);

    {
        const juce::ScopedWriteLock registryWrite (registry.registryLock);
        registry.tracks.push_back (std::make_unique<RegisteredTrack> (processor));
        registry.analysed.push_back (registry.tracks.back().get());
        processor.instanceNumber = registry.nextInstanceNumber++;
    }

    if (!registry.hostRecordLoaded.load())
    {
        const auto host = hostEnvironment();
        const auto record = loadHostLatencyRecord (*host, host->wrapperOf (wrapper),
                                                   [] { return GlobalSettings::readLogicLookahead(); });
        configuration.setHostRecord (record);

        if (!record.reportByDefault)
            configuration.setReportLatency (false);

        registry.hostRecordLoaded.store (true);
    }

    // Each start of the thread begins a new run of the schedule; it is set up
    // here, before the thread exists, so that no offline render can read the
    // previous run's analysis position in between.
    if (automaticThread.load() && !isThreadRunning())
    {
        beginRun();
        startThread();
    }
}

void TavoMaster::unregisterProcessor (TrackLink& processor)
{
    const juce::ScopedWriteLock lifecycle (registry.lifecycleLock);
    bool isEmpty = false;

    {
        const juce::ScopedWriteLock registryWrite (registry.registryLock);
        auto& tracks = registry.tracks;
        tracks.erase (std::remove_if (tracks.begin(), tracks.end(),
                                      [&] (const auto& track) { return track->link == &processor; }),
                      tracks.end());
        registry.analysed.clear();

        for (auto& track : tracks)
            registry.analysed.push_back (track.get());

        isEmpty = tracks.empty();
    }

    if (isEmpty)
        stopThread (-1);
}

void TavoMaster::startOverAsNewProcess()
{
    const juce::ScopedWriteLock lifecycle (registry.lifecycleLock);
    jassert (registry.tracks.empty());

    registry.hostRecordLoaded.store (false);
    configuration.reset();
    shared.startOver();
}

void TavoMaster::setAutomaticThread (bool shouldRun)
{
    automaticThread.store (shouldRun);
}

AnalysedTrack* TavoMaster::analysedTrackOf (const TrackLink& track) const
{
    for (auto* analysed : registry.analysed)
        if (analysed->link == &track)
            return analysed;

    return nullptr;
}

//==============================================================================
AnalysisStatus TavoMaster::getStatus() const
{
    const auto t = now();

    if (t - lastOverloadTime.load() < 500)
        return STATUS_OVERLOADED;

    if (t - lagAlarmTime.load() < 100)
        return STATUS_LAGGING;

    return STATUS_NORMAL;
}

//==============================================================================
void TavoMaster::run()
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    // Let a host that inserts many instances at once finish before the first pass.
    if (wait (200) && threadShouldExit())
        return;

    int idlePasses = 0;

    while (!threadShouldExit())
    {
        idlePasses = runOnePass() ? 0 : idlePasses + 1;
        wait (idlePasses > passesBeforeIdle ? idlePauseMs : busyPauseMs);
    }

    offlineWait.signal(); // no render waits for a thread that has ended

    // The last instance is gone: a host closing its session must not wait
    // for a slow network. The check is not made again in this process.
    CheckUpdatesThread::getInstance().cancelCheck();
}

void TavoMaster::beginRun()
{
    updateCheckRequested = false;
    lastIdleTime.store (now());
    analysisPosition.store (0);
    shared.clearGroups();
    timeAlignment.clear();
}

bool TavoMaster::runOnePass()
{
    // Denormals flushed whichever thread drives the schedule, as on the
    // master's own: the aligner's passes then compute what a plug-in's do.
    const juce::ScopedNoDenormals noDenormals;
    const auto before = analysisPosition.load();
    bool busy = false;

    {
        const juce::ScopedReadLock registryRead (registry.registryLock);
        busy = step();
    }

    const bool stalled = checkStall();
    const auto t = now();
    const bool analysed = analysisPosition.load() != before;

    if (!analysed)
        lastIdleTime.store (t);
    else if (t - lastIdleTime.load() >= 500 && !stalled)
        lastOverloadTime.store (t);

    publishProcessView();
    passCount.fetch_add (1, std::memory_order_relaxed);
    return busy || analysed;
}

void TavoMaster::publishProcessView()
{
    const auto status = getStatus();
    auto& checker = CheckUpdatesThread::getInstance();
    const bool updateAvailable = checker.isUpdateAvailable();
    const bool groupsChanged = publishedRevision != shared.revision();
    const int openEditors = editorsOpen.load();

    // Most passes change nothing, and then copy nothing.
    if (!groupsChanged && status == publishedStatus && updateAvailable == publishedUpdate
        && openEditors == publishedEditors)
        return;

    const auto updateUrl = updateAvailable ? checker.getUpdateUrl().toStdString() : std::string();

    processViewCell.edit (
        [&] (ProcessView& shown)
        {
            bool changed = assignIfDifferent (shown.status, status);
            changed |= assignIfDifferent (shown.updateAvailable, updateAvailable);
            changed |= assignIfDifferent (shown.updateUrl, updateUrl);
            changed |= assignIfDifferent (shown.editorsOpen, openEditors);

            if (groupsChanged)
            {
                for (size_t g = 0; g < shown.groups.size(); ++g)
                {
                    GroupView group;

                    if (g < shared.groupTable().size())
                    {
                        const auto& params = shared.groupTable()[g];
                        group = { true, params.description(), static_cast<int> (params.enable_mode()), params.gain() };
                    }

                    changed |= assignIfDifferent (shown.groups[g], group);
                }
            }

            return changed;
        });

    publishedRevision = shared.revision();
    publishedStatus = status;
    publishedUpdate = updateAvailable;
    publishedEditors = openEditors;
}

int TavoMaster::runUntilCaughtUp()
{
    // A pass moves the window by one hop at most, or resynchronises it once;
    // the bound only guards against a schedule that never settles.
    constexpr int maxPasses = 1 << 20;
    int passes = 0;
    std::int32_t before;

    do
    {
        before = analysisPosition.load();
        runOnePass();
    } while (analysisPosition.load() != before && ++passes < maxPasses);

    return passes + 1;
}

bool TavoMaster::waitForAnalysisBefore (const TrackLink& track, std::int32_t position, int deadlineMs)
{
    // Positions compare as a difference, so the 32-bit timeline may wrap.
    // The position counts only once the schedule follows this track's
    // stream: after playback, an export from the start finds the analysis
    // far ahead on the stream it played before.
    const auto reached = [&]
    {
        const auto analysed = analysisPosition.load();
        return track.scheduleFollowsThisStream()
               && static_cast<std::int32_t> (static_cast<std::uint32_t> (position)
                                             - static_cast<std::uint32_t> (analysed))
                      <= 0;
    };

    // A schedule driven by hand (tavo-align, tests) is run by its driver
    // between blocks: there is nothing to wait for.
    if (reached() || !automaticThread.load())
        return true;

    // An idle master sleeps longer between passes: wake it for the render.
    notify();

    const bool got = offlineWait.waitFor (
        reached, [this] { return !isThreadRunning(); }, std::chrono::milliseconds (deadlineMs));

    if (!got)
    {
        lagAlarmTime.store (now());
        juce::Logger::writeToLog ("Tavo: an offline block rendered before the analysis reached it ("
                                  + juce::String (deadlineMs) + " ms deadline missed)");
    }

    return got;
}

bool TavoMaster::step()
{
    const auto& tracks = registry.tracks;
    bool busy = false;

    if (tracks.empty())
        shared.dropGroups();

    if (!updateCheckRequested && !tracks.empty())
    {
        CheckUpdatesThread::getInstance().startUpdateCheck();
        updateCheckRequested = true;
    }

    int openEditors = 0;

    for (auto& track : tracks)
    {
        busy |= shared.exchange (*track, configuration);

        if (track->link->isPrepared())
            sampleRate = track->link->getPreparedSampleRate();

        LatencyRequests::keepCurrent (*track->link, configuration);

        if (track->link->isEditorOpen())
            ++openEditors;
    }

    editorsOpen.store (openEditors);
    configuration.fillLookaheadFromRecord();

    hopSize = AnalysisTiming::hopSizeAt (sampleRate);

    busy |= resynchronise();

    if (!isReady())
        return busy;

    for (auto& track : tracks)
        checkLag (*track);

    try
    {
        const auto input = windowInput();

        // A window the audio threads wrote over while it was read is left
        // out, and time alignment's frames with it; the schedule moves on.
        if (analyseWindow (input))
        {
            if (configuration.alignsInTime())
                timeAlignment.afterWindow (input);
            else
                timeAlignment.switchedOff (input);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Out of memory for this window's matrices: skip the window and keep
        // the schedule running; the tracks keep their angles.
    }

    lastAnalysisTime.store (now());
    analysisPosition.store (static_cast<std::int32_t> (static_cast<std::uint32_t> (analysisPosition.load())
                                                       + static_cast<std::uint32_t> (hopSize)));
    offlineWait.signal();
    return true;
}

//==============================================================================
WindowInput TavoMaster::windowInput()
{
    WindowInput input;
    input.position = getAnalysisPosition();
    input.hopSize = hopSize;
    input.marginSamples = AnalysisTiming::marginSamplesAt (configuration.hostRecord().marginSeconds, sampleRate);
    input.sampleRate = sampleRate;
    input.groupTable = &shared.groupTable();
    input.tracks = &registry.analysed;
    input.bandBuffers = &bandBuffers;
    input.editorsOpen = getEditorsOpen();
    input.enabled = shared.globals().is_enabled();
    return input;
}

//==============================================================================
bool TavoMaster::resynchronise()
{
    bool moved = false, followed = false;
    const auto passTime = now();
    const auto lookahead = lookaheadSamplesAt (configuration.lookaheadMilliseconds(), sampleRate);
    const auto& tracks = registry.tracks;

    for (auto& track : tracks)
    {
        if (!track->link->isPrepared())
            continue;

        std::int32_t snapshot = -1, stream = -1;
        std::uint32_t number = 0;

        if (!track->link->readCapture (snapshot, stream, number))
            continue; // a block is starting a stream over: next pass

        if (track->lastCaptureMoveMs == 0)
            track->lastCaptureMoveMs = passTime; // just prepared: about to stream

        if (snapshot != track->capturedEnd)
        {
            moved = true;
            track->lastCaptureMoveMs = passTime;
        }

        track->capturedEnd = snapshot;
        track->capturedStream = stream;
        track->capturedStreamNumber = number;

        if (snapshot == -1)
            track->capturedSinceResync = false; // prepared again, nothing captured yet
        else if (snapshot != track->link->processedEndAtResync.load())
            track->capturedSinceResync = true;

        if (!track->capturedSinceResync)
            continue;

        const auto position = static_cast<std::int64_t> (analysisPosition.load());

        if (snapshot < position + lookahead && snapshot >= position)
        {
            followed |= follow (*track, number);
            continue;
        }

        // Rendering offline, a track may capture further ahead than the
        // lookahead while its blocks wait: the analysis catches up on the
        // same stream and skips nothing, or the export would depend on timing.
        if (track->link->rendersOffline.load (std::memory_order_relaxed) && snapshot >= position
            && number == track->link->streamFollowed.load())
            continue;

        const auto target = resynchronisationTarget (*track->link, snapshot, stream, lookahead);

        // Within a new stream's first hop the target lies ahead of the capture
        // and is already set: the schedule follows this stream.
        if (target == position)
        {
            followed |= follow (*track, number);
            continue;
        }

        analysisPosition.store (target);
        lastResyncTime.store (now());

        for (auto& other : tracks)
        {
            other->link->processedEndAtResync.store (other->capturedEnd);
            other->capturedSinceResync = false;
            follow (*other, other->capturedStreamNumber);
        }

        offlineWait.signal();
        return true;
    }

    // An offline block may wait for nothing but the schedule taking up its stream.
    if (followed)
        offlineWait.signal();

    return moved;
}

bool TavoMaster::follow (RegisteredTrack& track, std::uint32_t stream)
{
    if (track.link->streamFollowed.load() == stream)
        return false;

    track.link->streamFollowed.store (stream);
    return true;
}

std::int32_t TavoMaster::resynchronisationTarget (const TrackLink& processor, std::int32_t snapshot, std::int32_t start,
                                                  int lookahead) const
{
    // Windows lie on the timeline's grid of hops, and a stream that began
    // within the lookahead is analysed from its start: whenever the master
    // notices a new stream, the same windows follow, so a render repeats.
    // Rendering offline, a track may capture past the lookahead before the
    // master first sees it (its first blocks need no correction yet, so
    // they do not wait): its stream is still analysed from its start while
    // the ring holds it, or the export would depend on when the master woke.
    const auto sinceStart = std::int64_t (snapshot) - start;
    const auto reach = processor.rendersOffline.load (std::memory_order_relaxed) ? std::max<std::int64_t> (
                           lookahead, std::int64_t (processor.captureRings[0].capacity()) - 2 * std::int64_t (hopSize))
                                                                                 : std::int64_t (lookahead);
    const bool freshStream = start != -1 && sinceStart >= 0 && sinceStart < reach;
    const auto from = std::int64_t (freshStream ? start : snapshot);
    const auto offset = ((from % hopSize) + hopSize) % hopSize;
    const auto onGrid = offset == 0 ? from : from + (hopSize - offset);
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (onGrid));
}

bool TavoMaster::isReady() const
{
    const auto margin = AnalysisTiming::marginSamplesAt (configuration.hostRecord().marginSeconds, sampleRate);
    const auto position = static_cast<std::int64_t> (analysisPosition.load());
    const auto t = now();
    bool offline = false, anyReady = false, allReady = true;

    for (auto& track : registry.tracks)
    {
        if (!track->link->isPrepared())
            continue;

        const auto snapshot = static_cast<std::int64_t> (track->capturedEnd);
        const bool ready = snapshot - track->link->getLookaheadSamples() + margin >= position;

        if (track->capturedSinceResync)
        {
            anyReady |= ready;
            offline |= track->link->rendersOffline.load (std::memory_order_relaxed);
        }

        // Offline, a track that has not captured yet (its first block is
        // still to come) holds the window too; one the host has stopped
        // feeding holds nobody up.
        if (track->link->rendersOffline.load (std::memory_order_relaxed)
            && t - track->lastCaptureMoveMs < offlineStallMs)
            allReady &= ready && snapshot >= position + hopSize;
    }

    // Rendering offline, a window waits for every track that streams: the
    // same tracks, the same windows, whatever the threads' timing, so an
    // export repeats bit for bit. Live, the first track far enough decides.
    return offline ? anyReady && allReady : anyReady;
}

void TavoMaster::checkLag (const RegisteredTrack& track)
{
    const auto& processor = *track.link;

    if (!processor.isPrepared() || !track.capturedSinceResync)
        return;

    const auto start = processor.streamStart.load();

    // Only a stream that has run without a break for over a second can lag.
    const auto position = analysisPosition.load();

    if (start == -1 || double (start) >= double (position) - sampleRate)
        return;

    const auto newest = processor.phaseResults.newest().position;

    if (static_cast<std::int64_t> (newest) <= static_cast<std::int64_t> (position) - 2 * hopSize)
        lagAlarmTime.store (now());
}

bool TavoMaster::checkStall()
{
    const auto t = now();
    const auto sinceResync = t - lastResyncTime.load();
    const auto sinceAnalysis = t - lastAnalysisTime.load();

    if (sinceResync > 500 && sinceAnalysis > 500)
        lastQuietTime.store (t);

    // Resynchronising again and again without analysing: the processors
    // report positions that disagree by more than the lookahead.
    const bool stalled =
        t - lastQuietTime.load() >= 1000 && sinceResync <= 500 && sinceAnalysis >= 1000 && sinceAnalysis >= sinceResync;

    if (stalled)
        lagAlarmTime.store (t);

    return stalled;
}
} // namespace Tavo

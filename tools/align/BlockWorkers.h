#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tavo::Align
{
/** A fixed crew of threads for the aligner's two kinds of work:
    - rounds of independent indices (a block's tracks): forEach() runs a job
      over 0..count-1 and returns when every index is done, the calling
      thread working too. Indices are handed out one at a time, so a slow
      track does not hold up the others' share;
    - serial work (the analysis of each rendered block): runs that must go
      one at a time and in order. The crew's first thread takes a due run
      before any index, so the analysis overlaps the rendering of later
      blocks, and between runs that thread renders too: as many threads as
      cores, rather than one more for the analysis. A caller that waits for
      a run nobody has started runs it itself. Only those two threads run
      them, so what the analysis keeps from window to window (its matrices,
      megabytes at hundreds of tracks) exists at most twice, whatever the
      crew's size.
    Which thread runs an index or a serial run does not matter to the
    result: an index touches only its own data, and serial runs are handed
    from thread to thread under the crew's lock. */
class BlockWorkers
{
public:
    /** threads in all, the caller included (at least 1). serialJob is what
        one serial run does; with no crew (1 thread) it runs inside
        serialDue(). */
    explicit BlockWorkers (int threads, std::function<void()> serialJob = {});

    /** Lets the crew finish the serial run it is in, drops the ones still
        due and ends the crew. Call finishSerial() first to have them all. */
    ~BlockWorkers();

    BlockWorkers (const BlockWorkers&) = delete;
    BlockWorkers& operator= (const BlockWorkers&) = delete;

    /** Runs job(i) for every i in 0..count-1. The first exception a job
        throws is thrown here once every index has ended. */
    void forEach (int count, const std::function<void (int)>& job);

    /** One more serial run is due. */
    void serialDue();

    /** Waits until the first `runs` serial runs have ended (at most as many
        as were made due), running a due one itself that no other thread has
        started. Throws what a serial run threw; after a failed run no further
        one starts. */
    void waitForSerial (int runs);

    /** Waits until every due serial run has ended; throws as waitForSerial(). */
    void finishSerial();

    int size() const { return int (crew.size()) + 1; }

    /** The number of threads the machine runs at once (at least 1). */
    static int machineThreads();

private:
    void work (bool runsSerial);
    bool indexWaiting() const { return current != nullptr && next < total; }
    bool serialWaiting() const { return serialStarted < serialDueCount && !serialRunning && !serialError; }
    void runIndex (std::unique_lock<std::mutex>& lock);
    void runSerial (std::unique_lock<std::mutex>& lock);

    /** Blocks follow each other tens of microseconds apart, sooner than a
        sleeping thread wakes: before sleeping on the lock, a thread spins
        outside it for a little while until `counter` moves on from `seen`. */
    static void spinWhileUnchanged (const std::atomic<unsigned>& counter, unsigned seen);

    std::function<void()> serialJob;
    std::atomic<unsigned> posted{ 0 }; // rounds and serial runs made due
    std::atomic<unsigned> ended{ 0 };  // rounds and serial runs ended
    std::vector<std::thread> crew;
    std::mutex mutex;
    std::condition_variable workWaiting, roundEnded, serialEnded;
    bool stopping = false;

    const std::function<void (int)>* current = nullptr;
    int total = 0;
    int next = 0;       // the next index to hand out
    int unfinished = 0; // indices handed out or waiting, not yet done
    std::exception_ptr firstError;

    int serialDueCount = 0;
    int serialStarted = 0;
    int serialEndedCount = 0;
    bool serialRunning = false;
    std::exception_ptr serialError;
};
} // namespace Tavo::Align

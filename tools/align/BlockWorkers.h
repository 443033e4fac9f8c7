#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Tavo::Align
{
/** A fixed crew of threads that runs one job over the indices 0..count-1
    and returns when every index is done; the calling thread works too.
    Indices are handed out one at a time, so a slow track does not hold up
    the others' share. Which thread runs an index does not matter to the
    result: each index must touch only its own data. */
class BlockWorkers
{
public:
    /** threads in all, the caller included (at least 1). */
    explicit BlockWorkers (int threads);
    ~BlockWorkers();

    BlockWorkers (const BlockWorkers&) = delete;
    BlockWorkers& operator= (const BlockWorkers&) = delete;

    /** Runs job(i) for every i in 0..count-1. The first exception a job
        throws is thrown here once every index has ended. */
    void forEach (int count, const std::function<void (int)>& job);

    int size() const { return int (crew.size()) + 1; }

    /** The number of threads the machine runs at once (at least 1). */
    static int machineThreads();

private:
    void work();
    void takeIndices();

    std::vector<std::thread> crew;
    std::mutex mutex;
    std::condition_variable started, finished;
    const std::function<void (int)>* current = nullptr;
    int total = 0;
    int next = 0;        // the next index to hand out
    int unfinished = 0;  // indices handed out or waiting, not yet done
    long generation = 0; // one per forEach, so a worker takes each job once
    bool stopping = false;
    std::exception_ptr firstError;
};
} // namespace Tavo::Align

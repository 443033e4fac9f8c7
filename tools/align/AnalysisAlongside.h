#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace Tavo::Align
{
/** Runs the analysis of each rendered block (the master's passes and the
    collection of their corrections) on a thread of its own, so that it can
    overlap the rendering of the next block; or, inline, on the caller's
    thread. Blocks are analysed one at a time and in order. */
class AnalysisAlongside
{
public:
    /** analyseBlock runs once per rendered block; onItsOwnThread false runs
        it inside blockRendered(). */
    AnalysisAlongside (std::function<void()> analyseBlock, bool onItsOwnThread);

    /** Finishes what is queued (errors are dropped here: call finish()). */
    ~AnalysisAlongside();

    AnalysisAlongside (const AnalysisAlongside&) = delete;
    AnalysisAlongside& operator= (const AnalysisAlongside&) = delete;

    /** One more block has been rendered and may be analysed. */
    void blockRendered();

    /** Waits until the first `blocks` rendered blocks are analysed. Throws
        what the analysis threw. */
    void waitUntilAnalysed (int blocks);

    /** Waits until every rendered block is analysed and ends the thread.
        Throws what the analysis threw. */
    void finish();

private:
    void run();
    void stop();

    std::function<void()> analyse;
    std::mutex mutex;
    std::condition_variable changed;
    int rendered = 0;
    int analysed = 0;
    bool stopping = false;
    std::exception_ptr error;
    std::thread thread;
};
} // namespace Tavo::Align

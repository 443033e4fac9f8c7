#pragma once

#include "Tavo.pb.h"
#include "master/HostLatencyRecord.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace Tavo
{
/** The process-wide configuration and host defaults. The message thread
    writes them (lookahead, latency reporting) while the master thread merges
    them into every instance, so every access takes one small lock that is
    never held while another lock is requested. */
class SharedConfig
{
public:
    SharedConfig() { changed(); }

    GlobalConfig config() const;
    void mergeConfig (const GlobalConfig& source);
    void setLookaheadMilliseconds (double milliseconds);
    void setReportLatency (bool shouldReport);
    void setTimeAlignment (bool shouldAlign);

    /** Gives the configuration the record's lookahead if it has none yet. */
    void fillLookaheadFromRecord();

    /** Back to a new process's state: no field set, a zeroed record. */
    void reset();

    /** Counts the changes of the configuration, so the master knows when to
        carry it into the instances again. Any thread, lock-free. */
    std::uint64_t revision() const { return changes.load (std::memory_order_acquire); }

    /** Whether latency is reported, and the lookahead within its range, as the
        configuration holds them. Any thread, lock-free. */
    bool reportsLatency() const { return reportMirror.load (std::memory_order_acquire); }
    double lookaheadMilliseconds() const { return lookaheadMirror.load (std::memory_order_acquire); }
    bool alignsInTime() const { return timeAlignmentMirror.load (std::memory_order_acquire); }

    HostLatencyRecord hostRecord() const;
    void setHostRecord (const HostLatencyRecord& record);
    void setHostLookaheadSeconds (double seconds);

private:
    mutable juce::CriticalSection lock;
    GlobalConfig globalConfig;
    HostLatencyRecord record;
    std::atomic<std::uint64_t> changes{ 0 };
    std::atomic<bool> reportMirror{ true };
    std::atomic<double> lookaheadMirror{ 0.0 };
    std::atomic<bool> timeAlignmentMirror{ false };

    void changed(); // lock held: mirrors the values and counts the change
};
} // namespace Tavo

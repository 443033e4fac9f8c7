/*
 * Writes to the configuration happen under the lock and end in changed(), which refreshes the
 * lock-free mirrors and moves the revision. config() and hostRecord() hand out copies, so later
 * writes do not alter what a caller holds.
 */
#include "master/SharedConfig.h"

#include "model/ModelRules.h"

namespace Tavo
{
void SharedConfig::changed()
{
    reportMirror.store (globalConfig.report_latency());
    lookaheadMirror.store (effectiveLookaheadMilliseconds (globalConfig));
    timeAlignmentMirror.store (globalConfig.time_alignment());
    // Counted last: with the acquire in revision(), a reader that sees the new count also sees the
    // mirrors stored above.
    changes.fetch_add (1, std::memory_order_release);
}

GlobalConfig SharedConfig::config() const
{
    const juce::ScopedLock sl (lock);
    return globalConfig;
}

void SharedConfig::mergeConfig (const GlobalConfig& source)
{
    const juce::ScopedLock sl (lock);
    const auto before = globalConfig.SerializeAsString();
    globalConfig.MergeFrom (source);

    // Most merges bring nothing new; only a real change makes every instance take it in.
    if (globalConfig.SerializeAsString() != before)
        changed();
}

void SharedConfig::setLookaheadMilliseconds (double milliseconds)
{
    const juce::ScopedLock sl (lock);
    globalConfig.set_lookahead_buffer_ms (milliseconds);
    changed();
}

void SharedConfig::setReportLatency (bool shouldReport)
{
    const juce::ScopedLock sl (lock);
    globalConfig.set_report_latency (shouldReport);
    changed();
}

void SharedConfig::setTimeAlignment (bool shouldAlign)
{
    const juce::ScopedLock sl (lock);
    globalConfig.set_time_alignment (shouldAlign);
    changed();
}

void SharedConfig::fillLookaheadFromRecord()
{
    const juce::ScopedLock sl (lock);

    // A lookahead already set, even to 0, is kept; otherwise a record of 0.1 s becomes 100 ms.
    if (!globalConfig.has_lookahead_buffer_ms())
    {
        globalConfig.set_lookahead_buffer_ms (record.lookaheadSeconds * 1000.0);
        changed();
    }
}

void SharedConfig::reset()
{
    const juce::ScopedLock sl (lock);
    globalConfig.Clear();
    // The count moves on instead of returning to zero, so the reset itself shows as a change.
    changed();
    record = {};
}

HostLatencyRecord SharedConfig::hostRecord() const
{
    const juce::ScopedLock sl (lock);
    return record;
}

void SharedConfig::setHostRecord (const HostLatencyRecord& newRecord)
{
    const juce::ScopedLock sl (lock);
    record = newRecord;
}

// Moves no revision: a lookahead the configuration already holds stays as it is.
void SharedConfig::setHostLookaheadSeconds (double seconds)
{
    const juce::ScopedLock sl (lock);
    record.lookaheadSeconds = seconds;
}
} // namespace Tavo

/*
 * Picks the lookahead, margin and reporting default by detected host, and rounds the lookahead to
 * whole milliseconds for a model.
 */
#include "master/HostLatencyRecord.h"

#include <algorithm>
#include <cmath>

namespace Tavo
{
namespace
{
    // The old engine's hardware that makes reported latency wrong by default.
    bool hasDspAcceleratedHardware (const HostEnvironment& host)
    {
        static constexpr int acceleratedCardTypes[] = { 20, 21, 26, 28, 31 };

        for (auto type : host.dspCardTypes())
            if (std::find (std::begin (acceleratedCardTypes), std::end (acceleratedCardTypes), type)
                != std::end (acceleratedCardTypes))
                return true;

        return host.hasAcceleratedDsp();
    }
} // namespace

HostLatencyRecord loadHostLatencyRecord (const HostEnvironment& host, PluginWrapper wrapper,
                                         const std::function<double()>& readLogicLookahead)
{
    switch (host.detectHost())
    {
        case HostKind::proTools:
        {
            HostLatencyRecord record{ 0.15, 0.075, true };

            // RTAS reports by default only without accelerated hardware and from engine version
            // 0x0A00 up; the version is a signed short, so a negative value fails the test.
            if (wrapper == PluginWrapper::rtas)
                record.reportByDefault = !hasDspAcceleratedHardware (host) && host.engineVersion() >= 0x0A00;

            return record;
        }

        case HostKind::logic:
        {
            HostLatencyRecord record{ 0.5, 0.1, true };

            // With an empty function the record keeps its 0.5 s.
            if (readLogicLookahead)
                record.lookaheadSeconds = readLogicLookahead();

            return record;
        }

        case HostKind::other:
            break;
    }

    return { 0.2, 0.075, true };
}

double lookaheadMillisecondsFor (const HostLatencyRecord& record)
{
    // Adding a half before flooring rounds to the nearest millisecond: 0.1236 s gives 123.6, then
    // 124.1, hence 124.
    return std::floor (record.lookaheadSeconds * 1000.0 + 0.5);
}
} // namespace Tavo

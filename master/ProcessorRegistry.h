#pragma once

#include "master/RegisteredTrack.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <vector>

namespace Tavo
{
/** The live instances of the process, in registration order, each with the
    master's record of it. Lock order: lifecycleLock, then registryLock, then
    one instance's model lock. The master thread holds registryLock for
    reading for a whole pass, so an instance is never destroyed while a pass
    uses it. */
struct ProcessorRegistry
{
    juce::ReadWriteLock lifecycleLock; // serialises registration and the master thread's start and stop
    juce::ReadWriteLock registryLock;  // guards tracks and analysed
    std::vector<std::unique_ptr<RegisteredTrack>> tracks; // guarded by registryLock
    std::vector<AnalysedTrack*> analysed;                 // the same tracks, as the analysis takes them
    int nextInstanceNumber = 0;                           // guarded by lifecycleLock; numbers are never reused
    std::atomic<bool> hostRecordLoaded{ false };
};
} // namespace Tavo

#pragma once

#include "Tavo.pb.h"
#include "master/SharedConfig.h"

#include <cstdint>
#include <vector>

namespace Tavo
{
struct RegisteredTrack;

/** The values every instance shares: the process-wide switches and each
    group's settings (the group table). Each exchange with an instance merges
    what the instance set since the last one into them and hands them back
    to it. Master thread only. */
class SharedValues
{
public:
    SharedValues() { startOver(); }

    /** Exchanges with one instance under its model lock, unless it has
        nothing new and already shows every shared value (an idle master
        takes no instance's lock). Returns whether it took the lock. */
    bool exchange (RegisteredTrack& track, SharedConfig& configuration);

    const GlobalParams& globals() const { return globalParams; }
    const std::vector<GroupParams>& groupTable() const { return groups; }

    /** Moves whenever the shared values may have changed. */
    std::uint64_t revision() const { return sharedRevision; }

    /** Only group 0 left, as when no instance is registered. */
    void dropGroups() { groups.resize (1); }

    /** The values of a new process, or of a new run of the schedule (which
        keeps the switches). */
    void startOver();
    void clearGroups();

private:
    bool growGroupTable (int group);

    GlobalParams globalParams;
    std::vector<GroupParams> groups;
    std::uint64_t sharedRevision = 1;
};
} // namespace Tavo

#include "master/SharedValues.h"

#include "analysis/AnalysisTiming.h"
#include "handoff/TrackLink.h"
#include "master/RegisteredTrack.h"
#include "model/ModelRules.h"

namespace Tavo
{
namespace
{
    // Groups outside the schema's range can only come from foreign state
    // before the load has clamped it; they take part in no group.
    constexpr int maxGroup = AnalysisTiming::maxGroup;
} // namespace

void SharedValues::startOver()
{
    globalParams.Clear();
    clearGroups();
}

void SharedValues::clearGroups()
{
    groups.assign (1, GroupParams());
    ++sharedRevision;
}

bool SharedValues::growGroupTable (int group)
{
    bool grown = false;

    while (static_cast<int> (groups.size()) <= group)
    {
        groups.emplace_back();
        groups.back().set_description ("Untitled");
        grown = true;
    }

    return grown;
}

bool SharedValues::exchange (RegisteredTrack& track, SharedConfig& configuration)
{
    auto& processor = *track.link;

    // Read before the configuration is copied: a change made meanwhile (the
    // user dragging the lookahead) then counts as not yet taken in.
    const auto configRevision = configuration.revision();

    if (track.exchangedRevision == sharedRevision + configRevision && processor.paramsChanged.load() == 0
        && processor.stateLoaded.load() == 0)
        return false;

    GlobalConfig local;
    bool changed = false, loaded = false;
    bool sharedChanged = false; // the process-wide or group values may differ now

    {
        const ScopedModelLock modelLock (processor.modelLock);
        auto& model = processor.owner.modelForMaster();
        auto& active = activeSet (model);
        loaded = processor.stateLoaded.load() != 0;
        changed = loaded || processor.paramsChanged.load() != 0;

        const auto group = active.group();
        const bool inGroup = group > 0 && group <= maxGroup;
        bool ownsGroup = false;

        if (inGroup)
        {
            sharedChanged |= growGroupTable (group);
            ownsGroup = loaded || (changed && group == track.lastSeenSet.group());
        }

        if (changed)
        {
            // What the instance set itself since the last exchange becomes
            // shared; a loaded state sets all it holds. Values it merely still
            // shows do not undo what another instance set meanwhile (a host
            // automating one track's gain must not revert a switch the user
            // just set on another).
            GlobalParams ownGlobals (active.global_params());
            GroupParams ownGroup (active.group_params());

            // Fields this version does not know stay with the instance that
            // loaded them: shared, every merge back would append them again.
            ownGlobals.DiscardUnknownFields();
            ownGroup.DiscardUnknownFields();

            if (!loaded)
            {
                keepOnlyChangedFields (ownGlobals, track.sharedShown.global_params());
                keepOnlyChangedFields (ownGroup, track.sharedShown.group_params());
            }

            sharedChanged |= ownGlobals.ByteSizeLong() > 0;
            globalParams.MergeFrom (ownGlobals);

            if (ownsGroup)
            {
                sharedChanged |= ownGroup.ByteSizeLong() > 0;
                groups[static_cast<size_t> (group)].MergeFrom (ownGroup);
            }

            processor.paramsChanged.exchange (0);
        }

        if (loaded)
            processor.stateLoaded.exchange (0);

        // Every instance shows the shared values, a changed one too; one that
        // has just joined a group takes its group's values at the next exchange.
        active.mutable_global_params()->MergeFrom (globalParams);

        if (inGroup && (!changed || ownsGroup))
            active.mutable_group_params()->MergeFrom (groups[static_cast<size_t> (group)]);

        // The process-wide settings are written where the user sets them
        // (the lookahead, latency reporting, time alignment): an instance
        // takes them in at every exchange, and gives its own only from a
        // state it loaded. Given back at any change, a stale copy undid what
        // the user had just set elsewhere whenever the host automated this
        // track.
        if (loaded)
        {
            // What the state holds becomes shared; what it lacks (a lookahead
            // an older build did not save) it takes from the session.
            local.MergeFrom (model.global_config());
            local.DiscardUnknownFields();
            GlobalConfig filled = configuration.config();
            filled.MergeFrom (model.global_config());
            model.mutable_global_config()->Swap (&filled);
        }
        else
        {
            model.mutable_global_config()->MergeFrom (configuration.config());
        }

        if (changed)
        {
            track.lastSeenSet.Clear();
            track.lastSeenSet.MergeFrom (active);
            track.lastSeenSet.DiscardUnknownFields();
        }

        track.sharedShown.Clear();
        track.sharedShown.mutable_global_params()->CopyFrom (active.global_params());
        track.sharedShown.mutable_group_params()->CopyFrom (active.group_params());

        processor.owner.modelMergedByMaster();
    }

    if (changed)
    {
        // What it set may now be shared: every other instance takes it in.
        if (sharedChanged)
            ++sharedRevision;
    }

    if (loaded)
        configuration.mergeConfig (local);

    // A changed instance exchanges once more at the next pass: one that has
    // just joined a group takes in its group's values then.
    track.exchangedRevision = changed ? 0 : sharedRevision + configRevision;
    return true;
}
} // namespace Tavo

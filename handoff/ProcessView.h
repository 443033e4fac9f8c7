#pragma once

#include "analysis/AnalysisTiming.h"
#include "handoff/AnalysisStatus.h"

#include <array>
#include <string>

namespace Tavo
{
/** One group as every editor shows it. */
struct GroupView
{
    bool exists = false; // the master holds the group (every group up to the highest one used)
    std::string description;
    int enableMode = 0;
    double gain = 0.0;

    bool operator== (const GroupView& other) const
    {
        return exists == other.exists && description == other.description && enableMode == other.enableMode
               && gain == other.gain;
    }
};

/** What the editors show of the whole process, published by the master's
    passes: the groups, the analysis status and the update check. */
struct ProcessView
{
    std::array<GroupView, AnalysisTiming::maxGroup + 1> groups{};
    AnalysisStatus status = STATUS_NORMAL;
    bool updateAvailable = false;
    std::string updateUrl;
    int editorsOpen = 0;
};
} // namespace Tavo

#pragma once

#include "Tavo.pb.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tavo::Align
{
/** One input file with the settings typed after it: FILE[:key=value,...]. */
struct TrackArgument
{
    std::string file;
    std::optional<int> group;
    std::optional<double> gainDb;
    std::optional<double> weight;
    bool reference = false; // never turned in phase; the others align to it
};

/** Everything the command line asks for. */
struct AlignOptions
{
    std::vector<TrackArgument> tracks;
    std::string outputFolder;
    std::map<int, GroupEnableMode> groupModes;
    std::map<int, double> groupGainsDb;
    std::optional<double> lookaheadMs;
    bool lowFrequencyFocus = false;
    bool enabled = true;
    std::string mixFile;
    std::string reportFile; // defaults to OUTDIR/tavo-report.json
    std::string plotFile;
    bool force = false;
    bool quiet = false;
    bool demo = false;
    int blockSize = 512;
    int threads = 0; // tracks rendered side by side; 0: one per core

    // Static sub-sample delays per track in front of the phase engine.
    bool timeAlign = false;
    // Or the plug-in's live time alignment, exactly as it runs in a host.
    bool timeAlignLive = false;
    std::vector<std::string> references; // at most one per set
    double maxShiftMs = 10.0;
    std::string delaysFile;     // the sidecar; defaults to OUTDIR/tavo-delays.json
    std::string delaysFromFile; // apply an earlier run's sidecar instead of estimating
};

/** Reads one track argument, e.g. "kick_in.wav:group=1,weight=300". */
TrackArgument parseTrackArgument (const std::string& argument);

/** Reads a group mode such as "phase-lock", "full", "internal-only", "off". */
GroupEnableMode parseGroupMode (const std::string& name);

/** Parses the command line; throws AlignError (usage) on any mistake. `help`
    receives the help text when --help was given (and nothing else is done). */
AlignOptions parseCommandLine (int argc, const char* const* argv, std::string& help);
} // namespace Tavo::Align

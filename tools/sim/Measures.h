#pragma once

#include "CommonPhase.h"
#include "TrackFiles.h"

#include <optional>
#include <string>
#include <vector>

namespace Tavo::Sim
{
/** One band's mix energies, in dB over the plain (unaligned) sum. */
struct BandFigures
{
    std::string band;
    double alignedDb = 0.0;
    double fileConstantDb = 0.0; // the file's best constant angles (one set for every band), in this band
    double bestConstantDb = 0.0; // this band's own best constant angles: no one rotation reaches every band's
};

/** One 50 ms window of the aligned mix. */
struct WindowFigure
{
    double seconds = 0.0;      // where it starts
    double plainLevelDb = 0.0; // dBFS
    double vsPlainDb = 0.0;    // aligned mix over the plain sum
    double vsConstantDb = 0.0; // aligned mix over the best constant alignment
    bool skipped = false;      // plain sum and best constant mix both below -80 dBFS
};

struct Measures
{
    std::vector<std::string> files;
    double sampleRate = 0.0;
    double from = 0.0;     // seconds
    double duration = 0.0; // seconds, the whole file
    int mixChannels = 1;

    double plainLevelDb = 0.0;   // dBFS of the plain sum from `from` on
    double alignedLevelDb = 0.0; // dBFS of the aligned mix
    double alignedDb = 0.0;      // aligned over plain
    double bestConstantDb = 0.0; // the best constant angles for the whole file, over plain
    double blockBoundDb = 0.0;   // every 0.5 s block at its own best angles
    double windowBoundDb = 0.0;  // every 50 ms window at its own best angles
    std::vector<double> bestConstantDegrees;

    std::vector<BandFigures> bands; // below 300 Hz, 300 Hz to 2 kHz, above 2 kHz

    std::vector<WindowFigure> windows;
    int measuredWindows = 0;
    int belowPlain = 0;
    int belowPlainByHalfDb = 0;
    std::optional<WindowFigure> worstVsPlain, worstVsConstant;

    std::optional<CommonPhase> commonPhase;
    std::string reportPath;
    std::vector<std::string> inputFiles; // every file read: the definition, the tracks, the report
};

constexpr double windowSeconds = 0.05;
constexpr int windowsPerBlock = 10; // 0.5 s blocks

/** Compares the aligned tracks with the inputs from `from` seconds on; the
    tracks must share one rate and length, each aligned track its input's
    channels. Throws SimError naming the file that does not fit. */
Measures measureAlignment (const std::vector<Audio>& inputs, const std::vector<Audio>& aligned, double from);

/** Reads the tracks session.json lists from both folders, measures them and,
    where the report is (given, or ALIGNED/tavo-report.json), the common
    phase. A report given that does not exist is an error; the default one
    may be missing. */
Measures measureSession (const std::string& sessionFolder, const std::string& alignedFolder,
                         const std::optional<std::string>& report, double from);
} // namespace Tavo::Sim

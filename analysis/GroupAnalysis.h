// analysis: one window's phase analysis (solve, evidence, bands) and the aligner's delay estimate.
// The master thread, or the aligner's; reads captured audio, writes the tracks' results and displays.

#pragma once

#include "Tavo.pb.h"

#include <cstdint>
#include <vector>

namespace Tavo
{
class BandBuffers;
struct AnalysedTrack;

/** What one window's analysis is given: the schedule's figures, the group
    table, and every registered track (the analysis itself picks those that
    have captured the window). */
struct WindowInput
{
    std::int32_t position = 0; // the window's first sample on the timeline
    int hopSize = 0;
    int marginSamples = 0; // how far ahead of the delayed output a window is analysed
    double sampleRate = 0.0;
    const std::vector<GroupParams>* groupTable = nullptr;
    const std::vector<AnalysedTrack*>* tracks = nullptr;
    BandBuffers* bandBuffers = nullptr;
    int editorsOpen = 0;
    bool enabled = true; // the process-wide on switch
};

/** Analyses one window over every track that has captured it: aligns the
    tracks' phases group by group, publishes one correction per track and
    fills the tracks' peer tables and band displays.
    Returns false, having published nothing but the results of groups that
    are off, when the audio threads wrote over the window while it was read.
    Master thread, registry held for reading. Throws std::bad_alloc when the
    matrices cannot be allocated. */
bool analyseWindow (const WindowInput& input);
} // namespace Tavo

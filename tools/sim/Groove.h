#pragma once

#include "Dsp.h"
#include "SessionDefinition.h"

#include <string>
#include <vector>

namespace Tavo::Sim
{
class DrumKit;

/** One stroke: when, on what, how hard (0..1). */
struct Hit
{
    double seconds = 0.0;
    std::string instrument;
    double velocity = 0.0;
    bool open = false; // hi-hat: open
};

/** A rock groove in 4/4, sixteenth-note grid: kick and snare with ghost notes,
    eighth-note hi-hat (ride in every other eight bars), a tom fill in the last
    bar of every `fillEvery`, crashes after fills; timing and velocities
    humanised. Sorted by time; the same for the same stream. */
std::vector<Hit> playGroove (const Groove& groove, double seconds, Random& random);

/** The dry signal of one drum source (at 1 m, before its level): its hits
    from the kit's layers, the layer chosen by velocity. A closed hi-hat
    chokes the open one. */
std::vector<double> renderDrum (const Source& source, const std::vector<Hit>& hits, DrumKit& kit, double rate,
                                int length);
} // namespace Tavo::Sim

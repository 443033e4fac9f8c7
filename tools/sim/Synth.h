#pragma once

#include "Dsp.h"
#include "SessionDefinition.h"

#include <vector>

namespace Tavo::Sim
{
/** A played note: frequencies sound together (a bass note, or a guitar's power chord). */
struct Note
{
    double start = 0.0;
    double length = 0.5;
    std::vector<double> hz;
    double velocity = 0.8;
};

/** A line of notes of 0.25 to 1 s in E minor pentatonic, with a few rests:
    low for a bass, an octave and more higher (and with fifths) for a guitar. */
std::vector<Note> playLine (SourceKind kind, double seconds, Random& random);

/** The notes as plucked strings: a few harmonics (many for a guitar), the
    higher ones decaying faster, a short release at each note's end. */
std::vector<double> renderLine (SourceKind kind, const std::vector<Note>& notes, double rate, int length,
                                Random& random);

/** A cabinet's band and its speaker's saturation, then the amplifier's latency. */
std::vector<double> throughAmp (const std::vector<double>& signal, const Amp& amp, double rate);
} // namespace Tavo::Sim

#pragma once

#include "AcousticPaths.h"

namespace Tavo::Sim
{
/** The reverberant field a capsule hears of a source: filtered noise under an
    exponential decay (60 dB over the room's RT60), starting shortly after the
    direct sound. Its energy equals the direct sound's at the critical
    distance, less for a directional capsule; its noise is the stream's own,
    so every capsule's tail is decorrelated from every other. */
struct Tail
{
    double onsetSamples = 0.0;
    double levelDb = 0.0; // energy relative to the source at 1 m
    Response response;
};

Tail diffuseTail (const Room& room, const Capsule& capsule, double directDelaySamples, double rate, Random& random);

/** The distance at which the direct and the reverberant sound are equally loud. */
double criticalDistance (const Room& room);
} // namespace Tavo::Sim

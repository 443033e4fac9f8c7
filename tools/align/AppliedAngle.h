#pragma once

#include <vector>

namespace Tavo::Align
{
/** One correction the analysis published for a track, with what it rested on. */
struct Correction
{
    double seconds = 0.0; // input time from which it applies
    float degrees = 0.0f;
    bool tookPart = false; // the track took part in turning its group towards the others
    float evidence = 0.0f; // significance behind the turn, in standard deviations of chance correlation
    float turnRate = 0.0f; // share of the full turning rate the evidence allowed
    double energy = 0.0;   // of the track's input while the correction applied
    float peak = 0.0f;     // largest magnitude of the input meanwhile

    /** Below -80 dB throughout: what the analysis takes for silence. */
    bool silent() const { return peak < 1e-4f; }
    bool heldForLackOfEvidence() const { return tookPart && turnRate <= 0.0f; }
};

/** The angle a track was turned by while it had signal: the circular mean of
    its corrections weighted by the track's energy under each, and the spread
    around it (circular standard deviation). A track that never sounds has 0. */
struct AppliedAngle
{
    double meanDegrees = 0.0;
    double spreadDegrees = 0.0;
};

AppliedAngle appliedAngle (const std::vector<Correction>& corrections);

/** The angle of the last correction under which the track sounded. */
float finalAngle (const std::vector<Correction>& corrections);
} // namespace Tavo::Align

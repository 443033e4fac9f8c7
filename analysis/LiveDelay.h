#pragma once

#include "analysis/BandGains.h"
#include "analysis/DelayEstimate.h"
#include "analysis/SetSpectra.h"

#include <complex>
#include <memory>
#include <string>
#include <vector>

struct kiss_fftr_state;

namespace Tavo::Align
{
/** Frames of a track's audio as the live estimate takes them: Hann-windowed
    transforms of `length()` samples, one plan shared by every track. */
class FrameTransform
{
public:
    FrameTransform (double sampleRate, int maxShiftSamples);

    int length() const { return size; }
    int bins() const { return size / 2 + 1; }

    /** Whether a frame's spectrum holds sound: one that does not adds
        nothing to any estimate. */
    bool sounds (const std::complex<float>* spectrum) const;

    /** `frame` holds length() samples; `spectrum` receives bins() values. */
    void operator() (const float* frame, std::complex<float>* spectrum) const;

private:
    int size;
    std::vector<float> window;
    std::unique_ptr<kiss_fftr_state, void (*) (void*)> plan;
    mutable std::vector<float> windowed;
};

/** What the live estimate has decided for one track of a group against the
    group's reference, and why. */
struct LiveDelayDecision
{
    bool applied = false;   // a delay is in force
    double samples = 0.0;   // the arrival delay taken away, when applied
    bool inverted = false;  // the polarity turned, when applied
    std::string reason;     // why nothing is applied (empty while nothing was measured)
    DelayEstimate estimate; // the latest estimate, applied or not
    PredictedGains gains;   // of the latest estimate, against the reference
};

/** One track's delay and polarity against its group's reference, estimated
    while the session plays, by the method of the whole-file estimate: the
    two frames' spectra summed over every frame in which both sound, the
    coherence-weighted correlation with phase transform, its envelope's peak
    refined to a fraction of a sample, the same gates and the same check per
    band against phase alignment alone.

    A delay is applied once the evidence of the session makes it certain. It
    changes only when the last second and a half disagree by more than half a
    sample, or in polarity, with the same certainty (a microphone was
    moved): the session's evidence then starts again from that of the last
    second and a half. It is taken back when, on all the evidence since it
    came, a band has come to lose by it. Master thread only. */
class LiveDelay
{
public:
    LiveDelay (double sampleRate, int maxShiftSamples);

    /** How many samples later than the reference's the track's next frame
        should start: the whole samples of the delay measured so far, so that
        both frames weigh the same stretch of sound. */
    int trackOffset() const { return offset; }

    /** Adds one pair of frame spectra (FrameTransform's), the track's read
        trackOffset() samples later; frames in which either is silent add
        nothing. Returns true when the decision changed. */
    bool add (const std::complex<float>* reference, const std::complex<float>* track, double offsetUsed);

    /** Adds a pair of frames read before the estimate began, as the group's
        reference was being chosen (neither read with an offset), without
        deciding. */
    void addEarlier (const std::complex<float>* reference, const std::complex<float>* track);

    /** Decides on the evidence so far. Returns true when the decision changed. */
    bool decideNow();

    const LiveDelayDecision& decision() const { return current; }

    /** Frames between two decisions: half a second of frames a tenth of a second apart. */
    static constexpr int framesPerDecision = 5;

private:
    struct Evidence
    {
        PairSpectra spectra;
        double weight = 0.0;        // the frames' summed weights
        double squaredWeight = 0.0; // and their squares: how many independent frames they make
    };

    bool addFrame (const std::complex<float>* reference, const std::complex<float>* track, double offsetUsed);
    void accumulate (Evidence& evidence, double keep, const std::complex<float>* reference,
                     const std::complex<float>* track, double offsetUsed) const;
    bool decide();

    double sampleRate;
    int maxShift;
    int fftSize;
    Evidence session; // every frame since the start, or since the microphone moved
    Evidence recent;  // the last second and a half, fading
    int offset = 0;
    int framesSinceDecision = 0;
    LiveDelayDecision current;
};
} // namespace Tavo::Align

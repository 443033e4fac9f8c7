#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <functional>
#include <memory>
#include <vector>

struct kiss_fftr_state;

namespace Tavo::Align
{
/** What two tracks have in common, frequency by frequency, summed over the
    frames of a set: the reference's and the track's power and their cross
    spectrum, conj (reference) times track. */
struct PairSpectra
{
    std::vector<double> referencePower;
    std::vector<double> trackPower;
    std::vector<std::complex<double>> cross;
    int fftSize = 0;
    double sampleRate = 0.0;
    int frames = 0; // summed over
};

/** Runs job (i) for every i in 0..count-1, in any order, perhaps at once on
    several threads, and returns when all are done. */
using ForEach = std::function<void (int count, const std::function<void (int)>& job)>;

/** Runs the jobs one after another on the calling thread. */
void forEachInTurn (int count, const std::function<void (int)>& job);

/** The spectra of the tracks of one set (mono sums of their channels) over
    the frames in which the set sounds most, Hann-windowed, taken once and
    shared by every pair. Frames half overlap; at most `maxFrames` of them,
    chosen by their share of every track's energy (ties to the earlier), so
    that sparse tracks such as toms still meet in the frames used. It reads
    the tracks again for moved frames: they must outlive it. */
class SetSpectra
{
public:
    /** The tracks' transforms run through forEach, one job per track. */
    SetSpectra (const std::vector<const juce::AudioBuffer<float>*>& tracks, double sampleRate, int fftSize,
                int maxFrames, const ForEach& forEach = forEachInTurn);

    /** A power of two of at least 170 ms and four times the largest shift. */
    static int fftSizeFor (double sampleRate, int maxShiftSamples);

    /** With an offset, the track's frames start that many samples later
        than the reference's: lined up with a delay found before, the two
        windows weigh the same sound alike, which takes away a bias. Pairs
        may be taken on several threads at once. */
    PairSpectra pair (size_t reference, size_t track, int trackOffset = 0) const;

    /** Per track, the mean coherence, between 50 Hz and 12 kHz, of the track
        with the sum of the others: how much of its broadband content the
        set shares. */
    std::vector<double> sharedCoherence() const;

    double energyOf (size_t track) const { return energies[track]; }

private:
    int fftSize;
    double sampleRate;
    std::vector<const juce::AudioBuffer<float>*> tracks;
    std::vector<float> window;
    std::vector<int> starts;                               // of the frames used
    std::vector<std::vector<std::complex<float>>> spectra; // per track: frames x bins
    std::vector<double> energies;

    int bins() const { return fftSize / 2 + 1; }
    using Plan = std::unique_ptr<kiss_fftr_state, void (*) (void*)>;
    Plan newPlan() const; // one per thread: a plan holds scratch space
    void transform (kiss_fftr_state* plan, size_t track, int start, std::complex<float>* spectrum) const;
};

/** The bins of a transform of `fftSize` between 50 Hz and 12 kHz (below 0.45
    of the rate): where microphones agree in time. */
std::pair<int, int> estimationBand (int fftSize, double sampleRate);
} // namespace Tavo::Align

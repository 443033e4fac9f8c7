/*
 * Turns a set of audio tracks into windowed spectra and compares them bin by bin. The constructor
 * does the heavy work once: it measures energy per half frame, picks the frames to use, builds the
 * window and transforms each track at those frames. The comparisons then only read that stored
 * state, so every track is seen at the same frame starts and in the same bin layout. A comparison
 * at an offset goes back to the audio and transforms one track again.
 */
#include "analysis/SetSpectra.h"

#include <Eigen/Core>
#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>

namespace Tavo::Align
{
namespace
{
    /** The energy of the mono sum of the channels, per stretch of `hop` samples. */
    std::vector<double> stretchEnergies (const juce::AudioBuffer<float>& audio, size_t hop, size_t count)
    {
        // Stretches past the end of the audio keep energy 0, so a shorter track can be asked for
        // as many stretches as the longest one.
        std::vector<double> energies (count, 0.0);
        std::vector<float> mono (hop);
        const auto length = size_t (audio.getNumSamples());

        for (size_t start = 0, f = 0; start < length && f < count; start += hop, ++f)
        {
            // The last stretch may be shorter than hop; only its n samples are copied and summed,
            // so what an earlier stretch left in mono is not counted.
            const auto n = int (std::min (hop, length - start));
            juce::FloatVectorOperations::copy (mono.data(), audio.getReadPointer (0, int (start)), n);

            for (int c = 1; c < audio.getNumChannels(); ++c)
                juce::FloatVectorOperations::add (mono.data(), audio.getReadPointer (c, int (start)), n);

            energies[f] = double (Eigen::Map<const Eigen::VectorXf> (mono.data(), n).squaredNorm());
        }

        return energies;
    }
} // namespace

void forEachInTurn (int count, const std::function<void (int)>& job)
{
    for (int i = 0; i < count; ++i)
        job (i);
}

std::pair<int, int> estimationBand (int fftSize, double sampleRate)
{
    // At 48000 Hz and a size of 8192, 50 Hz falls on bin 8.53, rounded to 9, and 12 kHz on bin
    // 2048, giving {9, 2048}. The lower limit of 1 leaves out DC, and sharedCoherence takes the
    // upper bin as exclusive.
    const auto binOf = [&] (double hz) { return int (std::round (hz * fftSize / sampleRate)); };
    return { std::max (1, binOf (50.0)), std::min ({ binOf (12000.0), binOf (0.45 * sampleRate), fftSize / 2 }) };
}

int SetSpectra::fftSizeFor (double sampleRate, int maxShiftSamples)
{
    int size = 1024;

    // At 48000 Hz the first condition asks for 8160 samples, giving 8192; a largest shift of 3000
    // asks for 12000 and raises that to 16384.
    while (size < 0.17 * sampleRate || size < 4 * maxShiftSamples)
        size *= 2;

    return size;
}

SetSpectra::SetSpectra (const std::vector<const juce::AudioBuffer<float>*>& tracksIn, double rate, int size,
                        int maxFrames, const ForEach& forEach)
    : fftSize (size)
    , sampleRate (rate)
    , tracks (tracksIn)
    , window (static_cast<size_t> (size))
{
    int length = 0;

    for (const auto* track : tracks)
        length = std::max (length, track->getNumSamples());

    const auto hop = size_t (fftSize / 2);
    // Rounded up so that a last, partly filled frame counts: 10000 samples with a hop of 4096 give
    // 3 candidates.
    const auto candidates = std::max<size_t> (1, (size_t (length) + hop - 1) / hop);

    // Each frame's share of each track's energy, summed over the tracks.
    std::vector<double> weight (candidates, 0.0);
    energies.assign (tracks.size(), 0.0);

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        // Frame f spans stretches f and f + 1, so the last candidate needs one stretch more than
        // there are candidates.
        const auto stretches = stretchEnergies (*tracks[k], hop, candidates + 1);
        energies[k] = std::accumulate (stretches.begin(), stretches.end(), 0.0);

        // Dividing by the track's own energy lets a soft track weigh as much as a loud one in the
        // choice of frames; a silent track has no say and would divide by zero.
        if (energies[k] > 0.0)
            for (size_t f = 0; f < candidates; ++f)
                weight[f] += (stretches[f] + stretches[f + 1]) / energies[k];
    }

    std::vector<size_t> order (candidates);
    std::iota (order.begin(), order.end(), size_t (0));
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return weight[a] > weight[b]; });

    // Frames in which no track has energy sit at the end after the sort and are dropped, so a
    // silent set ends up with no frames at all.
    while (!order.empty() && weight[order.back()] <= 0.0)
        order.pop_back();

    order.resize (std::min (order.size(), size_t (maxFrames)));
    // Back into time order, since the sort by weight has done its job once the list is cut.
    std::sort (order.begin(), order.end());

    for (const auto f : order)
        starts.push_back (int (f * hop));

    for (size_t i = 0; i < window.size(); ++i)
        window[i] = float (0.5 - 0.5 * std::cos (2.0 * M_PI * double (i) / double (fftSize)));

    // Sized in full before the jobs start: each job writes only to its own track's vector, so jobs
    // can run at once without a lock.
    spectra.assign (tracks.size(), std::vector<std::complex<float>> (starts.size() * size_t (bins())));

    forEach (int (tracks.size()),
             [this] (int k)
             {
                 const auto plan = newPlan();

                 for (size_t f = 0; f < starts.size(); ++f)
                     transform (plan.get(), size_t (k), starts[f], spectra[size_t (k)].data() + f * size_t (bins()));
             });
}

SetSpectra::Plan SetSpectra::newPlan() const
{
    Plan plan (kiss_fftr_alloc (fftSize, 0, nullptr, nullptr), &kiss_fftr_free);

    if (plan == nullptr)
        throw std::bad_alloc();

    return plan;
}

void SetSpectra::transform (kiss_fftr_state* plan, size_t track, int start, std::complex<float>* spectrum) const
{
    const auto& audio = *tracks[track];
    std::vector<float> frame (window.size(), 0.0f);

    // A moved frame can begin before the audio or run past its end; the samples missing there stay
    // zero. With a start of -100, filling begins at i = 100, which reads sample 0.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = std::max (0, -start); i < fftSize && start + i < audio.getNumSamples(); ++i)
            frame[size_t (i)] += audio.getSample (c, start + i);

    juce::FloatVectorOperations::multiply (frame.data(), window.data(), fftSize);
    static_assert (sizeof (kiss_fft_cpx) == sizeof (std::complex<float>));
    kiss_fftr (plan, frame.data(), reinterpret_cast<kiss_fft_cpx*> (spectrum));
}

PairSpectra SetSpectra::pair (size_t reference, size_t track, int trackOffset) const
{
    PairSpectra pair;
    pair.fftSize = fftSize;
    pair.sampleRate = sampleRate;
    pair.frames = int (starts.size());
    const auto n = size_t (bins());
    pair.referencePower.assign (n, 0.0);
    pair.trackPower.assign (n, 0.0);
    pair.cross.assign (n, {});
    std::vector<std::complex<float>> moved (trackOffset != 0 ? n : 0);
    // Without an offset the stored spectra serve and the plan stays null. Plan and buffer are
    // local to the call, which is what lets several pairs be taken at once.
    const auto plan = trackOffset != 0 ? newPlan() : Plan (nullptr, &kiss_fftr_free);

    for (size_t f = 0; f < starts.size(); ++f)
    {
        const auto* r = spectra[reference].data() + f * n;
        const auto* k = spectra[track].data() + f * n;

        if (trackOffset != 0)
        {
            transform (plan.get(), track, starts[f] + trackOffset, moved.data());
            k = moved.data();
        }

        for (size_t b = 0; b < n; ++b)
        {
            const std::complex<double> x (r[b]), y (k[b]);
            pair.referencePower[b] += std::norm (x);
            pair.trackPower[b] += std::norm (y);
            // A track that lags the reference by d samples shows up as a phase of about -2 pi b d
            // / fftSize in bin b; with an offset, d is what remains after it.
            pair.cross[b] += std::conj (x) * y;
        }
    }

    return pair;
}

std::vector<double> SetSpectra::sharedCoherence() const
{
    const auto n = size_t (bins());
    const auto [low, high] = estimationBand (fftSize, sampleRate);
    std::vector<double> coherence (spectra.size(), 0.0);

    if (spectra.size() < 2 || high <= low)
        return coherence;

    // The sum of all tracks once per frame; the others' sum is it minus the track.
    const auto count = spectra.size();
    std::vector<std::complex<double>> sum (n);
    std::vector<std::vector<double>> own (count, std::vector<double> (n)), others (own);
    std::vector<std::vector<std::complex<double>>> cross (count, std::vector<std::complex<double>> (n));

    for (size_t f = 0; f < starts.size(); ++f)
    {
        std::fill (sum.begin(), sum.end(), std::complex<double>());

        for (const auto& spectrum : spectra)
            for (auto b = size_t (low); b < size_t (high); ++b)
                sum[b] += std::complex<double> (spectrum[f * n + b]);

        for (size_t k = 0; k < count; ++k)
        {
            for (auto b = size_t (low); b < size_t (high); ++b)
            {
                const std::complex<double> x (spectra[k][f * n + b]);
                // Taking the track out of the total spares a sum over the others for each track;
                // with two tracks, the rest is simply the other one.
                const auto rest = sum[b] - x;
                own[k][b] += std::norm (x);
                others[k][b] += std::norm (rest);
                cross[k][b] += std::conj (x) * rest;
            }
        }
    }

    for (size_t k = 0; k < count; ++k)
    {
        for (auto b = size_t (low); b < size_t (high); ++b)
            if (own[k][b] > 0.0 && others[k][b] > 0.0)
                coherence[k] += std::norm (cross[k][b]) / (own[k][b] * others[k][b]);

        coherence[k] /= double (high - low);
    }

    return coherence;
}
} // namespace Tavo::Align

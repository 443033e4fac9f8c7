/*
 * Measures, band by band, how well a track's corrected signal agrees with the sum of the tracks it
 * is compared with. analyseBands rebuilds both signals from the observation matrix, one channel
 * half at a time, and passes them to bandSums, which windows, zero-pads and transforms them and
 * collects cross and auto power. The sums of both halves are smoothed into the track's display,
 * from which levels and coherences are derived. All tracks share one set of buffers, so
 * prepareWindow must run before bandSums, and each call overwrites the spectra of the last.
 */
#include "analysis/BandAnalysis.h"

#include "analysis/AnalysedTrack.h"
#include "analysis/SingleComplex.h"
#include "handoff/TrackLink.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Tavo
{
BandBuffers::BandBuffers()
    : window (fftSize, 0.0f)
    , input (fftSize, 0.0f)
    , ownSpectrum (numBins)
    , othersSpectrum (numBins)
    , plan (kiss_fftr_alloc (fftSize, 0, nullptr, nullptr))
{
    // The destructor does not run when the constructor throws; with a null plan there is nothing
    // to free.
    if (plan == nullptr)
        throw std::bad_alloc();
}

BandBuffers::~BandBuffers()
{
    kiss_fftr_free (plan);
}

void BandBuffers::prepareWindow (int newLength)
{
    // Windows longer than the transform (hops above 327680 Hz) are shortened.
    newLength = std::clamp (newLength, 1, fftSize);

    if (newLength == windowLength)
        return;

    windowLength = newLength;
    // transform writes only the first windowLength samples, so after a longer window the old tail
    // would otherwise stay in the zero padding.
    std::fill (input.begin() + windowLength, input.end(), 0.0f);

    const auto length = static_cast<float> (windowLength);
    const auto piSingle = static_cast<float> (M_PI);

    for (int t = 0; t < windowLength; ++t)
    {
        const auto argument =
            static_cast<float> (double (piSingle) * double (static_cast<float> (t)) / double (length));
        window[size_t (t)] = static_cast<float> (std::sin (double (argument)));
    }
}

// Expects windowLength samples and a spectrum of numBins values, which is what a real transform of
// fftSize points writes.
void BandBuffers::transform (const float* samples, std::vector<std::complex<float>>& spectrum)
{
    for (int t = 0; t < windowLength; ++t)
        input[size_t (t)] = samples[t] * window[size_t (t)];

    static_assert (sizeof (kiss_fft_cpx) == sizeof (std::complex<float>));
    kiss_fftr (plan, input.data(), reinterpret_cast<kiss_fft_cpx*> (spectrum.data()));
}

std::vector<BandBuffers::Sums> BandBuffers::bandSums (const float* own, const float* others, int sampleRate)
{
    transform (own, ownSpectrum);
    transform (others, othersSpectrum);

    std::vector<Sums> out (numBands);
    const double ratio = std::exp (std::log (2.0) / 3.0);
    // Half a band below 30 Hz, so that 30 Hz is the first band's geometric centre: with a ratio of
    // 1.26 it runs from 26.7 to 33.7 Hz, and the last ends near 17.2 kHz.
    double edge = 30.0 / std::sqrt (ratio);
    const double binWidth = double (sampleRate) / fftSize;
    int band = -1;
    Sums sums;

    for (int j = 0; j < numBins; ++j)
    {
        const double f = j * binWidth;

        // A loop, not a test, because one bin can step over a whole band: at 192 kHz bins lie 11.7
        // Hz apart, and none falls between 26.7 and 33.7 Hz. Such a band keeps zero sums.
        while (f >= edge)
        {
            if (band >= 0)
                out[size_t (band)] = sums;

            ++band;
            // On the first edge this also drops what the bins below the lowest band have added.
            sums = {};

            if (band >= numBands)
                return out;

            edge *= ratio;
        }

        const auto a = ownSpectrum[size_t (j)];
        const auto b = othersSpectrum[size_t (j)];
        // The real part of a times conjugate b: positive where the two reinforce each other,
        // negative where they cancel.
        sums.cross += static_cast<float> (double (a.real()) * b.real() + double (a.imag()) * b.imag());
        sums.ownPower += SingleComplex::squaredMagnitude (a);
        sums.othersPower += SingleComplex::squaredMagnitude (b);
    }

    // Reached when the spectrum ends before the last band's upper edge, as at 32 kHz, where it
    // stops at 16 kHz; the band still open is stored here.
    if (band >= 0 && band < numBands)
        out[size_t (band)] = sums;

    return out;
}

namespace
{
    // The real part of a track's corrected signal in one channel half.
    void correctedSignal (const ObservationMatrix& x, int row, int half, int hopSize, std::complex<float> rotation,
                          int length, float* out)
    {
        // The halves lie hopSize columns apart even when length was shortened to the transform
        // size.
        for (int t = 0; t < length; ++t)
            out[t] = SingleComplex::multiply (rotation, x (row, half * hopSize + t)).real();
    }

    bool isCompared (const BandTrack& shown, const BandTrack& other, int editorsOpen)
    {
        // With several editors open, this choice takes precedence over the group view.
        if (editorsOpen > 1)
            return other.processor->isEditorOpen();

        if (shown.processor->showsGroupView())
            return other.group == shown.group; // group 0 tracks count as one group here

        return true;
    }
} // namespace

void analyseBands (BandBuffers& buffers, const std::vector<BandTrack>& tracks, const ObservationMatrix& observations,
                   int hopSize, double sampleRate, int editorsOpen, bool correctionsEnabled)
{
    std::vector<bool> shown (tracks.size());
    bool anyShown = false;

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto* processor = tracks[i].processor;
        shown[i] = processor->isEditorOpen() && processor->showsFrequencyView();
        anyShown = anyShown || shown[i];

        // Smoothing starts afresh when the view is next shown. The first window then enters with
        // weight 0.3, so levels start at about 0.55 of their value, while coherence, a ratio, is
        // right at once.
        if (!shown[i])
            tracks[i].record->display.bandSums.fill ({});
    }

    if (!anyShown)
        return;

    buffers.prepareWindow (hopSize);
    const auto length = buffers.getWindowLength();
    const auto rate = static_cast<int> (sampleRate);
    const auto samples = static_cast<size_t> (length);
    std::vector<float> own (samples), others (samples), corrected (samples);

    const auto rotationOf = [&] (const BandTrack& track)
    { return correctionsEnabled ? std::conj (track.phasor) : std::complex<float> (1.0f, 0.0f); };

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& track = tracks[i];

        if (!shown[i] || track.row < 0)
            continue; // silent in this window: the display keeps its values

        std::array<BandBuffers::Sums, BandBuffers::numBands> accumulated{};

        for (int half = 0; half < 2; ++half)
        {
            correctedSignal (observations, track.row, half, hopSize, rotationOf (track), length, own.data());
            std::fill (others.begin(), others.end(), 0.0f);
            bool anyCompared = false;

            for (size_t j = 0; j < tracks.size(); ++j)
            {
                if (j == i || tracks[j].row < 0 || !isCompared (track, tracks[j], editorsOpen))
                    continue;

                anyCompared = true;
                correctedSignal (observations, tracks[j].row, half, hopSize, rotationOf (tracks[j]), length,
                                 corrected.data());

                for (int t = 0; t < length; ++t)
                    others[size_t (t)] += corrected[size_t (t)];
            }

            // With nothing to compare, the accumulated sums stay zero and the smoothing below
            // fades the display, the track's own level included.
            if (!anyCompared)
                continue;

            // Each half is transformed separately and only the sums are added, so agreement in one
            // half can offset cancellation in the other.
            const auto sums = buffers.bandSums (own.data(), others.data(), rate);

            for (int b = 0; b < BandBuffers::numBands; ++b)
            {
                accumulated[size_t (b)].cross += sums[size_t (b)].cross;
                accumulated[size_t (b)].ownPower += sums[size_t (b)].ownPower;
                accumulated[size_t (b)].othersPower += sums[size_t (b)].othersPower;
            }
        }

        auto& display = track.record->display;
        const auto smooth = [] (float fresh, float previous)
        { return static_cast<float> (double (0.3f) * fresh + double (0.7f) * previous); };

        float totalCross = 0.0f, totalOwn = 0.0f, totalOthers = 0.0f;

        for (int b = 0; b < BandBuffers::numBands; ++b)
        {
            auto& sums = display.bandSums[size_t (b)];
            sums.cross = smooth (accumulated[size_t (b)].cross, sums.cross);
            sums.ownPower = smooth (accumulated[size_t (b)].ownPower, sums.ownPower);
            sums.othersPower = smooth (accumulated[size_t (b)].othersPower, sums.othersPower);

            auto& band = display.bands[size_t (b)];
            band.ownLevel = std::sqrt (sums.ownPower);
            band.othersLevel = std::sqrt (sums.othersPower);
            // Lies between -1 and 1 up to rounding, since all three sums are smoothed with the
            // same weights. The test for zero avoids dividing zero by zero in an empty band.
            band.coherence = sums.cross == 0.0f ? 0.0f : sums.cross / (band.othersLevel * band.ownLevel);

            // Totals of the sums, not an average of the band coherences: loud bands weigh more in
            // the overall figure.
            totalCross += sums.cross;
            totalOwn += sums.ownPower;
            totalOthers += sums.othersPower;
        }

        // The product in double: of loud material, in single precision it overflows.
        display.overallCoherence =
            totalCross == 0.0f
                ? 0.0f
                : static_cast<float> (double (totalCross) / std::sqrt (double (totalOwn) * double (totalOthers)));
    }
}
} // namespace Tavo

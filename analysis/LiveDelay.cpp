#include "analysis/LiveDelay.h"

#include "analysis/TimeAlignment.h"

#include <kiss_fftr.h>

#include <cmath>
#include <new>
#include <utility>

namespace Tavo::Align
{
namespace
{
    constexpr double twoPi = 6.283185307179586;

    // Frames come a tenth of a second apart; the recent evidence fades with
    // a time constant of 0.75 s, so what is older than a second and a half
    // weighs less than an eighth.
    constexpr double recentKeep = 0.8752309630047; // exp (-0.1 / 0.75)

    // A frame whose RMS (Hann-windowed) lies below -80 dBFS is silence.
    constexpr double silentMeanSquare = 1e-8;

    // The transform is unscaled, so the threshold grows with the square of the size: at 4096
    // samples it is 1e-8 * 4096 * 4096 * 3 / 16, about 0.031.
    bool sounds (const std::complex<float>* spectrum, int bins, int size)
    {
        double energy = 0.0;

        for (int b = 0; b < bins; ++b)
            energy += std::norm (std::complex<double> (spectrum[b]));

        // Parseval over the half spectrum, with the Hann window's mean square of 3/8.
        return energy > silentMeanSquare * double (size) * double (size) * 3.0 / 16.0;
    }
} // namespace

FrameTransform::FrameTransform (double sampleRate, int maxShiftSamples)
    : size (SetSpectra::fftSizeFor (sampleRate, maxShiftSamples))
    , window (static_cast<size_t> (size))
    , plan (kiss_fftr_alloc (size, 0, nullptr, nullptr), &kiss_fftr_free)
    , windowed (static_cast<size_t> (size))
{
    if (plan == nullptr)
        throw std::bad_alloc();

    for (size_t i = 0; i < window.size(); ++i)
        window[i] = float (0.5 - 0.5 * std::cos (twoPi * double (i) / double (size)));
}

bool FrameTransform::sounds (const std::complex<float>* spectrum) const
{
    return Align::sounds (spectrum, bins(), size);
}

void FrameTransform::operator() (const float* frame, std::complex<float>* spectrum) const
{
    // The scratch buffer belongs to the object, so this const call still writes to it: one
    // transform must not run on two threads at once.
    for (size_t i = 0; i < window.size(); ++i)
        windowed[i] = frame[i] * window[i];

    static_assert (sizeof (kiss_fft_cpx) == sizeof (std::complex<float>));
    kiss_fftr (plan.get(), windowed.data(), reinterpret_cast<kiss_fft_cpx*> (spectrum));
}

LiveDelay::LiveDelay (double rate, int maxShiftSamples)
    : sampleRate (rate)
    , maxShift (maxShiftSamples)
    , fftSize (SetSpectra::fftSizeFor (rate, maxShiftSamples))
{
    // The size comes from the same formula as FrameTransform's: spectra given to add() need a
    // transform built with the same rate and maximum shift, or the bins would not match.
    for (auto* evidence : { &session, &recent })
    {
        const auto bins = size_t (fftSize / 2 + 1);
        evidence->spectra.fftSize = fftSize;
        evidence->spectra.sampleRate = rate;
        evidence->spectra.referencePower.assign (bins, 0.0);
        evidence->spectra.trackPower.assign (bins, 0.0);
        evidence->spectra.cross.assign (bins, {});
    }
}

bool LiveDelay::add (const std::complex<float>* reference, const std::complex<float>* track, double offsetUsed)
{
    if (!addFrame (reference, track, offsetUsed) || ++framesSinceDecision < framesPerDecision)
        return false;

    framesSinceDecision = 0;
    return decide();
}

void LiveDelay::addEarlier (const std::complex<float>* reference, const std::complex<float>* track)
{
    addFrame (reference, track, 0.0);
}

bool LiveDelay::decideNow()
{
    framesSinceDecision = 0;
    return session.weight > 0.0 && decide();
}

bool LiveDelay::addFrame (const std::complex<float>* reference, const std::complex<float>* track, double offsetUsed)
{
    const auto bins = fftSize / 2 + 1;

    if (!sounds (reference, bins, fftSize) || !sounds (track, bins, fftSize))
        return false;

    accumulate (session, 1.0, reference, track, offsetUsed);
    accumulate (recent, recentKeep, reference, track, offsetUsed);
    return true;
}

void LiveDelay::accumulate (Evidence& evidence, double keep, const std::complex<float>* reference,
                            const std::complex<float>* track, double offsetUsed) const
{
    auto& s = evidence.spectra;
    evidence.weight = keep * evidence.weight + 1.0;
    evidence.squaredWeight = keep * keep * evidence.squaredWeight + 1.0;
    // The effective number of equally weighted frames: n for a session of n frames kept whole,
    // while the fading evidence levels off near 15.
    s.frames = int (std::lround (evidence.weight * evidence.weight / evidence.squaredWeight));

    // The track's frame began offsetUsed samples late: turning each bin back
    // by that much keeps every frame's cross spectrum at the full delay.
    const auto step = std::polar (1.0, -twoPi * double (offsetUsed) / double (fftSize));
    // A track 100 samples late, read 98 late, shows a delay of only 2; the turn adds the 98 back,
    // so frames read at different offsets can be summed.
    std::complex<double> turn (1.0, 0.0);

    for (size_t b = 0; b < s.cross.size(); ++b)
    {
        const std::complex<double> x (reference[b]), y (track[b]);
        s.referencePower[b] = keep * s.referencePower[b] + std::norm (x);
        s.trackPower[b] = keep * s.trackPower[b] + std::norm (y);
        s.cross[b] = keep * s.cross[b] + std::conj (x) * y * turn;
        turn *= step;
    }
}

bool LiveDelay::decide()
{
    const auto before = current;
    const auto judge = [this] (const Evidence& evidence, const DelayEstimate& estimate, PredictedGains& gains)
    {
        gains = predictGains (evidence.spectra, estimate.samples, estimate.inverted);
        auto reason = refusalOf (estimate, sampleRate);
        return reason.empty() ? lossAgainstPhaseOnly (gains) : reason;
    };
    const auto apply = [this] (const DelayEstimate& estimate, const PredictedGains& gains)
    {
        current.applied = true;
        current.samples = estimate.samples;
        current.inverted = estimate.inverted;
        current.reason.clear();
        current.estimate = estimate;
        current.gains = gains;
    };

    const auto fromSession = estimateDelay (session.spectra, maxShift);
    PredictedGains sessionGains;

    if (current.applied)
    {
        // The full check runs only where its verdict could change the
        // decision: a steady delay costs two estimates and one band
        // prediction.
        const auto fromRecent = estimateDelay (recent.spectra, maxShift);
        PredictedGains recentGains;
        const bool moved =
            (std::abs (fromRecent.samples - current.samples) > 0.5 || fromRecent.inverted != current.inverted)
            && judge (recent, fromRecent, recentGains).empty();

        if (moved)
        {
            session = recent; // what came before the move no longer holds
            apply (fromRecent, recentGains);
        }
        else if (std::abs (fromSession.samples - current.samples) > 0.05
                 && judge (session, fromSession, sessionGains).empty())
        {
            apply (fromSession, sessionGains);
        }
        else
        {
            // The delay in force, judged on all the evidence since it came:
            // a sustained line relates otherwise from phrase to phrase, and a
            // delay that a band has come to lose by is taken back.
            const auto inForce = predictGains (session.spectra, current.samples, current.inverted);

            if (auto loss = lossAgainstPhaseOnly (inForce); !loss.empty())
            {
                current.applied = false;
                current.reason = std::move (loss);
                current.estimate = fromSession;
                current.gains = inForce;
            }
        }
    }
    else if (const auto sessionReason = judge (session, fromSession, sessionGains); sessionReason.empty())
    {
        apply (fromSession, sessionGains);
    }
    else
    {
        current.reason = sessionReason;
        current.estimate = fromSession;
        current.gains = sessionGains;
    }

    const auto measured = current.applied ? current.samples : current.estimate.samples;

    if (!current.estimate.beyondLimit && std::abs (measured) <= maxShift)
        offset = int (std::lround (measured));

    return current.applied != before.applied || current.samples != before.samples
           || current.inverted != before.inverted;
}
} // namespace Tavo::Align

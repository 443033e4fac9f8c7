#include "analysis/DelayEstimate.h"

#include "analysis/PhaseRamp.h"

#include <kiss_fft.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <new>

namespace Tavo::Align
{
namespace
{
    enum class Weighting
    {
        coherence,  // gamma^2: robust, for finding the peak
        phaseNoise, // gamma^2 / (1 - gamma^2): each bin by the inverse variance of its phase, for refining it
    };

    /** The whitened cross spectrum: every bin in the band with unit
        magnitude, weighted by how much the pair shares there. */
    std::vector<std::complex<double>> weightedPhases (const PairSpectra& s, Weighting weighting)
    {
        std::vector<std::complex<double>> phases (s.cross.size());
        const auto [low, high] = estimationBand (s.fftSize, s.sampleRate);

        for (auto b = size_t (low); b <= size_t (high) && b < phases.size(); ++b)
        {
            const auto magnitude = std::abs (s.cross[b]);
            const auto powers = s.referencePower[b] * s.trackPower[b];

            if (magnitude <= 0.0 || powers <= 0.0)
                continue;

            // Over M frames, chance alone leaves a coherence of about 1/M:
            // taken away, bins that share nothing weigh nothing. Capped: a
            // bin that agrees perfectly is not infinitely sure.
            const auto chance = s.frames > 1 ? 1.0 / s.frames : 0.0;
            const auto coherence =
                std::min (0.999, std::max (0.0, (magnitude * magnitude / powers - chance) / (1.0 - chance)));

            if (coherence <= 0.0)
                continue;

            const auto weight = weighting == Weighting::coherence ? coherence : coherence / (1.0 - coherence);
            phases[b] = s.cross[b] / magnitude * weight;
        }

        return phases;
    }

    /** An inverse transform's plan, made once per size and thread: the live
        estimate transforms back at every decision. */
    kiss_fft_cfg inversePlan (int fftSize)
    {
        thread_local std::map<int, std::unique_ptr<kiss_fft_state, void (*) (void*)>> plans;
        auto found = plans.find (fftSize);

        if (found == plans.end())
        {
            // Out of memory, no plan: kept, it would fail every later use.
            std::unique_ptr<kiss_fft_state, void (*) (void*)> plan (kiss_fft_alloc (fftSize, 1, nullptr, nullptr),
                                                                    &kiss_fft_free);

            if (plan == nullptr)
                throw std::bad_alloc();

            found = plans.emplace (fftSize, std::move (plan)).first;
        }

        return found->second.get();
    }

    /** The analytic correlation over every lag: the positive frequencies
        alone, transformed back. Its magnitude, the envelope, peaks at the
        arrival delay whatever phase rotation the track also has. */
    std::vector<std::complex<float>> analyticCorrelationOf (const std::vector<std::complex<double>>& phases,
                                                            int fftSize)
    {
        std::vector<kiss_fft_cpx> spectrum (size_t (fftSize), kiss_fft_cpx{ 0.0f, 0.0f });

        for (size_t b = 0; b < phases.size() && b < spectrum.size(); ++b)
            spectrum[b] = { float (phases[b].real()), float (phases[b].imag()) };

        std::vector<std::complex<float>> correlation (spectrum.size());
        static_assert (sizeof (kiss_fft_cpx) == sizeof (std::complex<float>));
        kiss_fft (inversePlan (fftSize), spectrum.data(), reinterpret_cast<kiss_fft_cpx*> (correlation.data()));
        return correlation;
    }

    /** The analytic correlation at a fractional lag, A = sum phase e^{j w lag},
        with its first two derivatives. */
    struct Interpolant
    {
        std::complex<double> value, slope, curvature;
    };

    Interpolant interpolantAt (const std::vector<std::complex<double>>& phases, int fftSize, double lag)
    {
        Interpolant at;
        const auto step = 2.0 * M_PI / double (fftSize);
        PhaseRamp ramp (step * lag);
        ramp.next(); // bin 0 adds nothing

        for (size_t b = 1; b < phases.size(); ++b)
        {
            const auto turn = ramp.next();

            if (phases[b] == std::complex<double>())
                continue;

            const auto w = step * double (b);
            const auto turned = phases[b] * turn;
            at.value += turned;
            at.slope += std::complex<double> (0.0, w) * turned;
            at.curvature -= w * w * turned;
        }

        return at;
    }

    /** Newton steps to the nearest maximum of a criterion of the interpolant,
        given as (slope, curvature); no further than a sample from the start. */
    template <typename Criterion>
    double climb (const std::vector<std::complex<double>>& phases, int fftSize, double start, Criterion criterion)
    {
        auto lag = start;

        for (int step = 0; step < 30; ++step)
        {
            const auto [slope, curvature] = criterion (interpolantAt (phases, fftSize, lag));

            if (curvature >= 0.0)
                break; // not near a maximum: keep where it stands

            const auto move = std::clamp (-slope / curvature, -0.5, 0.5);
            lag += move;

            if (std::abs (move) < 1e-9)
                break;
        }

        return std::clamp (lag, start - 1.0, start + 1.0);
    }

    /** Within this of 0 or 180 degrees, the pair differs only by a delay and
        a polarity, and the phase of every frequency pins the delay down. */
    constexpr double pureDelayDegrees = 30.0;
} // namespace

void refineDelay (const PairSpectra& spectra, double lag, DelayEstimate& estimate)
{
    const auto phases = weightedPhases (spectra, Weighting::phaseNoise);
    const auto n = spectra.fftSize;

    // The envelope's maximum: the arrival delay, unbiased by a rotation.
    auto delay =
        climb (phases, n, lag,
               [] (const Interpolant& a)
               {
                   return std::pair{ 2.0 * (std::conj (a.value) * a.slope).real(),
                                     2.0 * (std::norm (a.slope) + (std::conj (a.value) * a.curvature).real()) };
               });

    const auto angle = std::arg (interpolantAt (phases, n, delay).value);
    const auto sign = std::cos (angle) < 0.0 ? -1.0 : 1.0;

    // A pure delay (and polarity): the real part's maximum, sharper than the
    // envelope's, as it weighs every frequency by its phase.
    if (std::abs (std::cos (angle)) >= std::cos (pureDelayDegrees * M_PI / 180.0))
        delay = climb (phases, n, delay,
                       [sign] (const Interpolant& a) {
                           return std::pair{ sign * a.slope.real(), sign * a.curvature.real() };
                       });

    estimate.samples = delay;
    estimate.inverted = sign < 0.0;
    estimate.rotationDegrees = std::arg (sign * interpolantAt (phases, n, delay).value) * 180.0 / M_PI;
}

DelayEstimate estimateDelay (const PairSpectra& spectra, int maxShift)
{
    DelayEstimate estimate;
    const auto n = spectra.fftSize;
    const auto weights = weightedPhases (spectra, Weighting::coherence);
    const auto correlation = analyticCorrelationOf (weights, n);
    const auto at = [&] (int lag) { return std::abs (correlation[size_t ((lag + n) % n)]); };

    // Looked for twice as far as allowed, so that a match beyond the limit
    // is seen as such rather than taken for the edge of its slope.
    const auto reach = std::min (2 * maxShift, n / 2 - 1);
    int peak = 0;

    for (int lag = -reach; lag <= reach; ++lag)
        if (at (lag) > at (peak))
            peak = lag;

    const auto height = at (peak);

    if (height <= 0.0f)
        return estimate; // nothing in common

    // The noise: the envelope of chance correlation is Rayleigh-distributed;
    // its median over every lag gives the spread of each component.
    std::vector<float> magnitudes (correlation.size());
    std::transform (correlation.begin(), correlation.end(), magnitudes.begin(),
                    [] (std::complex<float> v) { return std::abs (v); });
    auto middle = magnitudes.begin() + std::ptrdiff_t (magnitudes.size() / 2);
    std::nth_element (magnitudes.begin(), middle, magnitudes.end());
    const auto sigma = std::max (1e-30, double (*middle) / std::sqrt (2.0 * std::log (2.0)));

    refineDelay (spectra, double (peak), estimate);
    estimate.significance = double (height) / sigma;
    estimate.beyondLimit = std::abs (peak) > maxShift;

    // The main lobe: out to where the envelope first falls to half the peak
    // on either side, and as far again; other peaks lie beyond it.
    int lobe = 1;

    while (lobe < maxShift && at (peak - lobe) > 0.5f * height && at (peak + lobe) > 0.5f * height)
        ++lobe;

    lobe = std::max (3, 2 * lobe);

    std::vector<DelayCandidate> peaks;

    for (int lag = -maxShift; lag <= maxShift; ++lag)
    {
        const auto value = at (lag);

        if (std::abs (lag - peak) <= lobe || value < at (lag - 1) || value < at (lag + 1))
            continue;

        peaks.push_back ({ double (lag), double (value) / double (height) });
    }

    std::stable_sort (peaks.begin(), peaks.end(), [] (const auto& a, const auto& b) { return a.height > b.height; });

    // Keep one peak per lobe: the highest.
    for (const auto& candidate : peaks)
    {
        if (estimate.others.size() == 3)
            break;

        const auto near =
            std::any_of (estimate.others.begin(), estimate.others.end(),
                         [&] (const auto& kept) { return std::abs (kept.samples - candidate.samples) <= lobe; });

        if (!near)
            estimate.others.push_back (candidate);
    }

    estimate.peakRatio = estimate.others.empty() ? 1e9 : 1.0 / std::max (1e-9, estimate.others.front().height);
    return estimate;
}

namespace
{
    // Peaks of nearly equal height to the main one: a sustained tone, whose
    // every period fits, rather than two sources.
    constexpr double equalHeight = 0.8;

    long equalPeaksOf (const DelayEstimate& estimate)
    {
        return std::count_if (estimate.others.begin(), estimate.others.end(),
                              [] (const DelayCandidate& other) { return other.height > equalHeight; });
    }
} // namespace

Refusal refusalKindOf (const DelayEstimate& estimate)
{
    if (estimate.significance <= 0.0)
        return Refusal::nothingInCommon;

    if (estimate.significance < minimumSignificance)
        return Refusal::notSignificant;

    if (estimate.beyondLimit)
        return Refusal::beyondLimit;

    if (estimate.peakRatio < minimumPeakRatio)
        return equalPeaksOf (estimate) >= 2 ? Refusal::periodic : Refusal::ambiguous;

    return Refusal::none;
}

std::string refusalOf (const DelayEstimate& estimate, double sampleRate)
{
    char text[200];
    const auto ms = [&] (double samples) { return 1000.0 * samples / sampleRate; };

    switch (refusalKindOf (estimate))
    {
        case Refusal::none:
            return {};

        case Refusal::nothingInCommon:
            return "no common content with the reference";

        case Refusal::notSignificant:
            std::snprintf (text, sizeof (text),
                           "no significant peak (%.1f standard deviations above the noise, %.0f needed)",
                           estimate.significance, minimumSignificance);
            return text;

        case Refusal::beyondLimit:
            std::snprintf (text, sizeof (text), "the best match lies beyond the largest shift allowed, at %.2f ms",
                           ms (estimate.samples));
            return text;

        case Refusal::periodic:
        {
            auto spacing = 1e9;

            for (const auto& other : estimate.others)
                if (other.height > equalHeight)
                    spacing = std::min (spacing, std::abs (other.samples - estimate.samples));

            std::snprintf (
                text, sizeof (text),
                "ambiguous, periodic material: %d peaks of nearly equal height, %.2f ms apart; any of them could fit",
                int (equalPeaksOf (estimate)) + 1, ms (spacing));
            return text;
        }

        case Refusal::ambiguous:
        {
            const auto& next = estimate.others.front();
            std::snprintf (
                text, sizeof (text), "ambiguous: another peak %.2f ms %s is %.0f %% as high (%.1f times needed)",
                ms (std::abs (next.samples - estimate.samples)), next.samples > estimate.samples ? "later" : "earlier",
                100.0 * next.height, minimumPeakRatio);
            return text;
        }
    }

    return {};
}

std::string briefRefusalOf (const DelayEstimate& estimate, double maxShiftMs)
{
    switch (refusalKindOf (estimate))
    {
        case Refusal::none:
            return {};
        case Refusal::nothingInCommon:
            return "nothing in common with the reference";
        case Refusal::notSignificant:
            return "no clear match yet";
        case Refusal::beyondLimit:
        {
            char text[40];
            std::snprintf (text, sizeof (text), "beyond %.0f ms", maxShiftMs);
            return text;
        }
        case Refusal::periodic:
            return "ambiguous: periodic material";
        case Refusal::ambiguous:
            return "ambiguous";
    }

    return {};
}
} // namespace Tavo::Align

#include "DelayEstimate.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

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

            // Capped: a bin that agrees perfectly is not infinitely sure.
            const auto coherence = std::min (0.999, magnitude * magnitude / powers);
            const auto weight = weighting == Weighting::coherence ? coherence : coherence / (1.0 - coherence);
            phases[b] = s.cross[b] / magnitude * weight;
        }

        return phases;
    }

    std::vector<float> correlationOf (const std::vector<std::complex<double>>& phases, int fftSize)
    {
        std::vector<kiss_fft_cpx> spectrum (phases.size());

        for (size_t b = 0; b < phases.size(); ++b)
            spectrum[b] = { float (phases[b].real()), float (phases[b].imag()) };

        std::vector<float> correlation (static_cast<size_t> (fftSize));
        auto* plan = kiss_fftr_alloc (fftSize, 1, nullptr, nullptr);
        kiss_fftri (plan, spectrum.data(), correlation.data());
        kiss_fftr_free (plan);
        return correlation;
    }

    /** The correlation at a fractional lag, with its first two derivatives:
        sum over bins of Re (phase * e^{j w tau}), twice for the bins that
        stand for negative frequencies too. */
    struct Interpolant
    {
        double value, slope, curvature;
    };

    Interpolant interpolantAt (const std::vector<std::complex<double>>& phases, int fftSize, double lag)
    {
        Interpolant result{ 0.0, 0.0, 0.0 };

        for (size_t b = 1; b < phases.size(); ++b)
        {
            if (phases[b] == std::complex<double>())
                continue;

            const auto w = 2.0 * M_PI * double (b) / double (fftSize);
            const auto turned = phases[b] * std::polar (1.0, w * lag);
            result.value += turned.real();
            result.slope -= w * turned.imag();
            result.curvature -= w * w * turned.real();
        }

        return result;
    }

    double refine (const std::vector<std::complex<double>>& phases, int fftSize, double peak, double sign)
    {
        auto lag = peak;

        for (int step = 0; step < 30; ++step)
        {
            const auto at = interpolantAt (phases, fftSize, lag);
            const auto slope = sign * at.slope, curvature = sign * at.curvature;

            if (curvature >= 0.0)
                break; // not at a maximum: keep the sample's lag

            const auto move = std::clamp (-slope / curvature, -0.5, 0.5);
            lag += move;

            if (std::abs (move) < 1e-9)
                break;
        }

        return std::clamp (lag, peak - 1.0, peak + 1.0);
    }
} // namespace

double refineDelay (const PairSpectra& spectra, double lag, bool inverted)
{
    return refine (weightedPhases (spectra, Weighting::phaseNoise), spectra.fftSize, lag, inverted ? -1.0 : 1.0);
}

DelayEstimate estimateDelay (const PairSpectra& spectra, int maxShift)
{
    DelayEstimate estimate;
    const auto n = spectra.fftSize;
    const auto correlation = correlationOf (weightedPhases (spectra, Weighting::coherence), n);
    const auto at = [&] (int lag) { return correlation[size_t ((lag + n) % n)]; };

    int peak = 0;

    for (int lag = -maxShift; lag <= maxShift; ++lag)
        if (std::abs (at (lag)) > std::abs (at (peak)))
            peak = lag;

    const auto height = std::abs (at (peak));

    if (height <= 0.0f)
        return estimate; // nothing in common

    // The noise: the robust spread of the correlation over every lag.
    std::vector<float> magnitudes (correlation.size());
    std::transform (correlation.begin(), correlation.end(), magnitudes.begin(), [] (float v) { return std::abs (v); });
    auto middle = magnitudes.begin() + std::ptrdiff_t (magnitudes.size() / 2);
    std::nth_element (magnitudes.begin(), middle, magnitudes.end());
    const auto sigma = std::max (1e-30, double (*middle) / 0.6745);

    const auto sign = at (peak) < 0.0f ? -1.0 : 1.0;
    estimate.inverted = sign < 0.0;
    estimate.samples = refineDelay (spectra, double (peak), estimate.inverted);
    estimate.significance = double (height) / sigma;
    estimate.atLimit = std::abs (peak) >= maxShift;

    // The main lobe: out to where the correlation first falls to a quarter
    // of the peak on each side, and as far again; other peaks lie beyond it.
    int lobe = 1;

    while (lobe < maxShift && std::abs (at (peak - lobe)) > 0.25f * height
           && std::abs (at (peak + lobe)) > 0.25f * height)
        ++lobe;

    lobe = std::max (3, 2 * lobe);

    std::vector<DelayCandidate> peaks;

    for (int lag = -maxShift; lag <= maxShift; ++lag)
    {
        const auto value = std::abs (at (lag));

        if (std::abs (lag - peak) <= lobe || value < std::abs (at (lag - 1)) || value < std::abs (at (lag + 1)))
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

std::string refusalOf (const DelayEstimate& estimate, double sampleRate)
{
    char text[200];
    const auto ms = [&] (double samples) { return 1000.0 * samples / sampleRate; };

    if (estimate.significance <= 0.0)
        return "no common content with the reference";

    if (estimate.atLimit)
    {
        std::snprintf (text, sizeof (text), "the best match lies at the limit of the allowed shift (%.2f ms)",
                       ms (estimate.samples));
        return text;
    }

    if (estimate.significance < minimumSignificance)
    {
        std::snprintf (text, sizeof (text),
                       "no significant peak (%.1f standard deviations above the noise, %.0f needed)",
                       estimate.significance, minimumSignificance);
        return text;
    }

    if (estimate.peakRatio < minimumPeakRatio)
    {
        const auto& next = estimate.others.front();
        const auto spacing = std::abs (next.samples - estimate.samples);

        // Equal peaks at a steady spacing: a tone whose every period fits.
        const auto periodic =
            estimate.others.size() >= 2 && estimate.others[1].height > 0.7
            && std::abs (std::abs (estimate.others[1].samples - estimate.samples) - spacing) < 0.1 * spacing
            && std::abs (estimate.others[1].samples - next.samples) > 0.5 * spacing;

        if (periodic)
            std::snprintf (
                text, sizeof (text),
                "periodic material: peaks of nearly equal height repeat every %.2f ms, any of them could fit",
                ms (spacing));
        else
            std::snprintf (
                text, sizeof (text), "ambiguous: another peak %.2f ms %s is %.0f %% as high (%.1f times needed)",
                ms (std::abs (next.samples - estimate.samples)), next.samples > estimate.samples ? "later" : "earlier",
                100.0 * next.height, minimumPeakRatio);
        return text;
    }

    return {};
}
} // namespace Tavo::Align

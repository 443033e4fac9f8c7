#include "analysis/TurnEvidence.h"

#include "analysis/HermitianRow.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace Tavo::TurnEvidence
{
namespace
{
    // The evidence of about the last twenty-five windows (1.25 s) counts: a
    // relation that persists grows its significance by up to sqrt(50), about
    // 7 times that of one window, while chance correlation does not grow.
    // Overheads and room microphones, which relate to a kit by little in any
    // one window, need that long to be told from chance.
    const double keep = std::exp (-1.0 / 25.0);

    using Cd = std::complex<double>;

    /** A real forward transform of one size, kept for the next window of
        the same size. One per thread, so any thread may run an analysis. */
    kiss_fftr_cfg transformOf (int size)
    {
        struct Plan
        {
            int size = 0;
            kiss_fftr_cfg cfg = nullptr;
            ~Plan() { kiss_fftr_free (cfg); }
        };

        thread_local Plan plan;

        if (plan.size != size)
        {
            kiss_fftr_free (plan.cfg);
            plan.cfg = kiss_fftr_alloc (size, 0, nullptr, nullptr);
            plan.size = plan.cfg != nullptr ? size : 0;

            if (plan.cfg == nullptr)
                throw std::bad_alloc();
        }

        return plan.cfg;
    }

    /** The power spectra of the rows, from the real part of each half (the
        audio itself; the analytic signal's spectrum has the same shape on
        its one side). A real transform needs an even length: an odd window
        leaves out its last sample. */
    struct Spectra
    {
        explicit Spectra (int hopSize)
            : length (hopSize - hopSize % 2)
            , bins (length / 2 + 1)
            , in (size_t (length))
            , out (size_t (bins))
        {
        }

        /** Adds the power spectrum of a row, both halves, times its weight
            factor squared, to `spectrum`. The spectra decide how many
            independent samples a correlation rests on: few for low or
            narrow-band material. */
        void addRow (const ObservationMatrix& x, const Track& track, float factor, int hopSize, double* spectrum)
        {
            const auto cfg = transformOf (length);
            const int halves = track.channels == 1 ? 1 : 2;
            const auto scale = double (factor) * double (factor) * (track.channels == 1 ? 2.0 : 1.0);

            for (int half = 0; half < halves; ++half)
            {
                for (int t = 0; t < length; ++t)
                    in[size_t (t)] = x (track.row, Eigen::Index (half) * hopSize + t).real();

                kiss_fftr (cfg, in.data(), out.data());

                for (int f = 0; f < bins; ++f)
                    spectrum[f] += scale
                                   * (double (out[size_t (f)].r) * out[size_t (f)].r
                                      + double (out[size_t (f)].i) * out[size_t (f)].i);
            }
        }

        const int length;
        const int bins;
        std::vector<float> in;
        std::vector<kiss_fft_cpx> out;
    };

    /** The number of independent samples behind the correlation of two
        signals of these power spectra: for unrelated signals, the squared
        magnitude of their correlation coefficient is 1 / n on average. White
        noise over the window gives one per frequency bin it fills; a pure tone
        gives one. */
    double independentSamples (const double* own, const double* all, int bins)
    {
        double ownSum = 0.0, othersSum = 0.0, product = 0.0;

        for (int f = 0; f < bins; ++f)
        {
            const auto others = std::max (0.0, all[f] - own[f]);
            ownSum += own[f];
            othersSum += others;
            product += own[f] * others;
        }

        return product > 0.0 ? ownSum * othersSum / product : 0.0;
    }
    struct Mixes
    {
        explicit Mixes (size_t numGroups)
            : ownEnergy (numGroups, 0.0)
            , cross (numGroups)
        {
        }

        std::vector<double> ownEnergy; // of each group's mix
        std::vector<Cd> cross;         // each group's mix with the mix of all the others
        double allEnergy = 0.0;        // of the mix of everything that takes part

        double othersEnergy (size_t g) const { return allEnergy - ownEnergy[g] - 2.0 * cross[g].real(); }
    };

    /** The mixes, in terms of the correlations, with each track turned by the given phasor. */
    Mixes mixesAt (const std::vector<const Track*>& taking, const Eigen::MatrixXcf& c, size_t numGroups,
                   std::complex<float> Track::*phasor)
    {
        Mixes m (numGroups);

        for (const auto* v : taking)
        {
            Cd all, own;
            const HermitianRow cV (c, v->row);

            for (const auto* other : taking)
            {
                const auto term = Cd (cV[other->row]) * Cd (other->*phasor);
                all += term;

                if (other->groupIndex == v->groupIndex)
                    own += term;
            }

            const auto conjV = std::conj (Cd (v->*phasor));
            m.ownEnergy[size_t (v->groupIndex)] += (conjV * own).real();
            m.cross[size_t (v->groupIndex)] += conjV * (all - own);
            m.allEnergy += (conjV * all).real();
        }

        return m;
    }

    /** -ln of the chance (1 - c^2)^(n - 1) that unrelated signals on n
        independent samples cohere as strongly as a mix and the mix of the
        others do, given their cross product and energies. */
    double rarityOf (Cd cross, double ownEnergy, double othersEnergy, double samples)
    {
        const auto coherence = std::min (std::abs (cross) / std::sqrt (ownEnergy * othersEnergy), 1.0 - 1e-12);
        return std::max (0.0, -(samples - 1.0) * std::log1p (-coherence * coherence));
    }

    /** The windows' summed rarity told as standard deviations of chance. By
        chance each window's -ln of its rarity is exponential of mean 1
        (exactly so for the coherence of unrelated signals on n independent
        samples), so the decaying sum follows the Gamma law of those moments,
        turned into a normal deviate by Wilson and Hilferty's cube root. A
        relation that holds window after window counts here even where the
        turn it asks for changes from window to window (each hit of a kit
        asks for its own), which adds up to no trend. */
    double significanceOfRarity (const Trend& trend)
    {
        if (!(trend.count > 0.0f) || !(trend.weight > 0.0f))
            return 0.0;

        const auto shape = double (trend.count) * double (trend.count) / double (trend.weight);
        const auto mean = double (trend.count);
        const auto spread = 1.0 / (9.0 * shape);
        return (std::cbrt (double (trend.rarity) / mean) - (1.0 - spread)) / std::sqrt (spread);
    }
} // namespace

float windowRateFor (float significance)
{
    return std::clamp ((significance - windowHoldBelow) / (windowFullFrom - windowHoldBelow), 0.0f, 1.0f);
}

float rateFor (float significance)
{
    return std::clamp ((significance - holdBelow) / (fullFrom - holdBelow), 0.0f, 1.0f);
}

std::vector<Group> weigh (const std::vector<Track>& tracks, const ObservationMatrix& x, const Eigen::MatrixXcf& c,
                          const std::vector<float>& weightFactors, int hopSize, int numGroupIndices)
{
    std::vector<Group> groups (static_cast<size_t> (numGroupIndices));
    std::vector<const Track*> taking;

    for (const auto& track : tracks)
        if (track.takesPart && track.row >= 0)
            taking.push_back (&track);

    if (taking.empty())
        return groups;

    // Each group's mix and the mix of all the others: as the window starts
    // (the trend follows the turn asked of each group from where it stands)
    // and at the window's best angles (how strongly the group relates now).
    const auto now = mixesAt (taking, c, groups.size(), &Track::phasor);
    const auto best = mixesAt (taking, c, groups.size(), &Track::best);

    // Power spectra by group and of all taking part.
    Spectra transform (hopSize);
    const auto bins = size_t (transform.bins);
    std::vector<size_t> spectrumOf (groups.size(), 0); // 1 + the group's place in `spectra`, 0 for none
    size_t spectrumCount = 0;

    for (const auto* v : taking)
        if (auto& place = spectrumOf[size_t (v->groupIndex)]; place == 0)
            place = ++spectrumCount;

    // One spectrum per group that takes part, then that of all of them; kept
    // from window to window, so that no window faults in fresh pages for them.
    thread_local std::vector<double> spectra;
    spectra.assign ((spectrumCount + 1) * bins, 0.0);
    const auto spectrumFor = [&] (size_t group) { return spectra.data() + (spectrumOf[group] - 1) * bins; };
    auto* const allSpectrum = spectra.data() + spectrumCount * bins;

    for (const auto* v : taking)
        transform.addRow (x, *v, weightFactors[size_t (v->row)], hopSize, spectrumFor (size_t (v->groupIndex)));

    for (size_t g = 0; g < groups.size(); ++g)
        if (spectrumOf[g] != 0)
            for (size_t f = 0; f < bins; ++f)
                allSpectrum[f] += spectrumFor (g)[f];

    for (const auto* v : taking)
    {
        auto& group = groups[size_t (v->groupIndex)];

        if (group.weighed)
            continue;

        // Members carry the same trend; the first that takes part brings it.
        const auto g = size_t (v->groupIndex);
        const auto samples = independentSamples (spectrumFor (g), allSpectrum, transform.bins);
        const auto othersEnergy = now.othersEnergy (g);
        Cd significance;

        group.related = now.ownEnergy[g] > 0.0 && othersEnergy > 0.0;

        if (group.related)
        {
            significance = now.cross[g] / std::sqrt (now.ownEnergy[g] * othersEnergy) * std::sqrt (samples);
            group.chance = samples > 0.0 ? std::sqrt (now.ownEnergy[g] * othersEnergy / samples) : 0.0;
            group.samples = samples;
        }

        // A group that relates strongly to the others turns at once, even
        // where the turn it needs changes from window to window (each hit
        // of a kit asks for its own) and so adds up to no trend.
        double windowSignificance = 0.0;

        // A coherence c on n independent samples arises by chance with
        // probability (1 - c^2)^(n - 1), told here as the standard deviations
        // of the same rarity: for a weak relation about c sqrt(n), but
        // growing without bound as c nears 1, so that a perfect relation of a
        // narrow-band drum (a handful of samples per window) counts.
        if (const auto bestOthers = best.othersEnergy (g); best.ownEnergy[g] > 0.0 && bestOthers > 0.0)
            windowSignificance = std::sqrt (rarityOf (best.cross[g], best.ownEnergy[g], bestOthers, samples));

        // How rare this window's coherence with the others, as they stand,
        // is by chance, whatever the turn it asks for; no window counts for
        // more than one that rules chance out at once, so one window whose
        // samples the spectra overstate (the last of a file, where every
        // track stops) cannot carry a group alone.
        const auto rarity = group.related ? std::min (rarityOf (now.cross[g], now.ownEnergy[g], othersEnergy, samples),
                                                      double (windowFullFrom) * windowFullFrom)
                                          : 0.0;

        group.weighed = true;
        group.trend.sum = std::complex<float> (Cd (v->trend.sum) * keep + significance);
        group.trend.weight = static_cast<float> (double (v->trend.weight) * keep * keep + 1.0);
        group.trend.rarity = static_cast<float> (double (v->trend.rarity) * keep + rarity);
        group.trend.count = static_cast<float> (double (v->trend.count) * keep + 1.0);
        const auto raritySignificance = significanceOfRarity (group.trend);
        const auto trendSignificance = std::abs (Cd (group.trend.sum)) / std::sqrt (double (group.trend.weight));
        group.significance =
            static_cast<float> (std::max ({ trendSignificance, windowSignificance, raritySignificance }));
        group.rate = std::max ({ rateFor (static_cast<float> (trendSignificance)),
                                 windowRateFor (static_cast<float> (windowSignificance)),
                                 rateFor (static_cast<float> (raritySignificance)) });
    }

    return groups;
}
} // namespace Tavo::TurnEvidence

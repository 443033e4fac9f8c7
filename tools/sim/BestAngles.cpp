/*
 * Finds the phase rotation of each track that makes their sum loudest. correlation condenses a
 * stretch of analytic signals into one matrix, bestAngles searches on that matrix alone, and
 * rotatedEnergy measures what a set of angles gives in the real mix.
 */
#include "BestAngles.h"

#include <cmath>

namespace Tavo::Sim
{
const std::complex<float>* AnalyticSet::channel (size_t track, int mixChannel) const
{
    const auto& channels = tracks[track];
    // A track with fewer channels than the mix repeats its last one, so a mono track feeds both
    // sides; a track needs at least one channel.
    return channels[size_t (std::min (mixChannel, int (channels.size()) - 1))].data();
}

Eigen::MatrixXcd correlation (const AnalyticSet& set, int begin, int end)
{
    const auto count = Eigen::Index (set.tracks.size());
    Eigen::MatrixXcd gram = Eigen::MatrixXcd::Zero (count, count);

    for (int c = 0; c < set.mixChannels; ++c)
        for (Eigen::Index k = 0; k < count; ++k)
        {
            // Only the upper triangle is summed, over all mix channels; the loop after this fills
            // the rest as its conjugate mirror.
            const auto* zk = set.channel (size_t (k), c);

            for (auto l = k; l < count; ++l)
            {
                const auto* zl = set.channel (size_t (l), c);
                std::complex<double> sum = 0.0;

                for (int t = begin; t < end; ++t)
                    sum += std::conj (std::complex<double> (zk[t])) * std::complex<double> (zl[t]);

                gram (k, l) += sum;
            }
        }

    for (Eigen::Index k = 0; k < count; ++k)
        for (Eigen::Index l = 0; l < k; ++l)
            gram (k, l) = std::conj (gram (l, k));

    return gram;
}

std::vector<double> bestAngles (const Eigen::MatrixXcd& gram)
{
    const auto count = gram.rows();

    if (count == 0)
        return {};

    // Eigenvalues come in increasing order, so the last column is the strongest direction. It is
    // the best mix when levels may vary too, which makes it a good start once the magnitudes are
    // dropped.
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXcd> solver (gram);
    Eigen::VectorXcd a = solver.eigenvectors().col (count - 1);

    for (Eigen::Index k = 0; k < count; ++k)
        a (k) = std::abs (a (k)) > 1e-12 ? a (k) / std::abs (a (k)) : std::complex<double> (1.0);

    // The energy of the complex mix. If track 2 is track 1 inverted at half level, the matrix is
    // [1, -0.5; -0.5, 0.25]: equal phases give 0.25, opposite ones 2.25.
    const auto value = [&] { return (a.adjoint() * gram * a) (0, 0).real(); };
    auto best = value();

    for (int sweep = 0; sweep < 500; ++sweep)
    {
        for (Eigen::Index k = 0; k < count; ++k)
        {
            // The sum of the other tracks as this one sees it, its own term removed. Turning a (k)
            // to the same phase is the best choice while the others stay put, so no step lowers
            // the energy.
            const std::complex<double> pull = (gram.row (k) * a).value() - gram (k, k) * a (k);

            // With no pull every phase is equally good, so a silent or unrelated track keeps its
            // own.
            if (std::abs (pull) > 0.0)
                a (k) = pull / std::abs (pull);
        }

        const auto now = value();

        if (now <= best + 1e-12 * std::abs (best))
            break;

        best = now;
    }

    // The mix's common phase is free; fix it where the loud tracks' phases average to 0.
    std::complex<double> mean = 0.0;

    for (Eigen::Index k = 0; k < count; ++k)
        mean += gram (k, k).real() * a (k);

    // If the weighted phases cancel out there is no direction to turn to, and the angles stay as
    // found.
    const auto turn = std::abs (mean) > 0 ? std::conj (mean) / std::abs (mean) : 1.0;
    std::vector<double> angles;

    for (Eigen::Index k = 0; k < count; ++k)
        angles.push_back (std::arg (a (k) * turn));

    return angles;
}

double rotatedEnergy (const AnalyticSet& set, const std::vector<double>& angles, int begin, int end)
{
    double energy = 0.0;
    std::vector<double> mix (size_t (std::max (0, end - begin)));

    for (int c = 0; c < set.mixChannels; ++c)
    {
        std::fill (mix.begin(), mix.end(), 0.0);

        for (size_t k = 0; k < set.tracks.size(); ++k)
        {
            const auto* z = set.channel (k, c);
            const auto cosine = std::cos (angles[k]), sine = std::sin (angles[k]);

            // Re(e^{it} (x + iy)) = x cos t - y sin t
            for (int t = begin; t < end; ++t)
                mix[size_t (t - begin)] += cosine * z[t].real() - sine * z[t].imag();
        }

        for (const auto x : mix)
            energy += x * x;
    }

    return energy;
}
} // namespace Tavo::Sim

#pragma once

#include <Eigen/Dense>

#include <complex>
#include <vector>

namespace Tavo::Sim
{
/** Every track's analytic signal, one per channel. The mix has as many
    channels as the widest track; a mono track feeds each of them. */
struct AnalyticSet
{
    int mixChannels = 1;
    std::vector<std::vector<std::vector<std::complex<float>>>> tracks; // [track][channel][sample]

    const std::complex<float>* channel (size_t track, int mixChannel) const;
};

/** G_kl = sum over the mix's channels and [begin, end) of conj(z_k) z_l, so
    that the mix with track k turned by t_k has about 1/2 a^H G a of energy,
    a_k = e^{i t_k}. */
Eigen::MatrixXcd correlation (const AnalyticSet& set, int begin, int end);

/** The angles (radians) that maximise a^H G a over unit phasors: the leading
    eigenvector's phases, then coordinate ascent until it stops improving.
    Their energy-weighted mean phase is 0. */
std::vector<double> bestAngles (const Eigen::MatrixXcd& gram);

/** The true energy of the real mix sum_k Re(e^{i t_k} z_k) over [begin, end). */
double rotatedEnergy (const AnalyticSet& set, const std::vector<double>& angles, int begin, int end);
} // namespace Tavo::Sim

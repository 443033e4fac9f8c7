#pragma once

#include <Eigen/Core>

#include <complex>

namespace Tavo
{
/** A window's observations: one row per sounding track (a stereo track's two
    halves side by side, a mono track's samples twice), stored row by row so
    that every pass over a track's samples reads memory in order. */
using ObservationMatrix = Eigen::Matrix<std::complex<float>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
} // namespace Tavo

#pragma once

#include <Eigen/Core>

#include <complex>

namespace Tavo
{
/** Row `r` of a Hermitian matrix stored by columns, read down column r so
    that a pass along the row reads memory in order. The stored triangles are
    exact conjugates, so c(r, s) == conj(c(s, r)) bit for bit; the diagonal is
    returned as stored, keeping the sign of its zero imaginary part. */
class HermitianRow
{
public:
    // The column's address by arithmetic: a window with no sounding track
    // has an empty matrix, whose rows are never read.
    HermitianRow (const Eigen::MatrixXcf& c, Eigen::Index r)
        : column (c.data() + r * c.rows())
        , row (r)
    {
    }

    std::complex<float> operator[] (Eigen::Index s) const { return s == row ? column[s] : std::conj (column[s]); }

private:
    const std::complex<float>* column;
    Eigen::Index row;
};
} // namespace Tavo

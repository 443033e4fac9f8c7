#pragma once

#include <Eigen/Core>

namespace Tavo
{
/** Resizes a matrix that is kept from window to window. Eigen frees the old
    storage before it allocates the new; were that allocation to fail
    (std::bad_alloc, which the schedule survives by skipping the window), the
    matrix would keep the freed pointer and its old size, and the next
    window would write into freed memory or free it again. Emptied first, a
    failure leaves an empty matrix. */
template <typename Matrix>
void resizeKept (Matrix& matrix, Eigen::Index rows, Eigen::Index columns)
{
    if (matrix.size() != rows * columns)
        matrix.resize (0, 0);

    matrix.resize (rows, columns);
}
} // namespace Tavo

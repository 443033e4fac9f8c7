// The Hermitian product, included once per instruction set by a source
// compiled for it, with TAVO_GRAM_VARIANT naming the variant. Eigen's
// namespace is renamed in each, so that the linker cannot merge one
// variant's inline matrix code into another's.
#ifndef TAVO_GRAM_VARIANT
#error "define TAVO_GRAM_VARIANT before including this file"
#endif

#define Eigen TAVO_GRAM_EIGEN_NAMESPACE
#include <Eigen/Core>
#undef Eigen

#include <complex>
#include <memory>

namespace Tavo::GramKernels::TAVO_GRAM_VARIANT
{
namespace E = TAVO_GRAM_EIGEN_NAMESPACE;
using Complex = std::complex<float>;

/** The product's packing buffers for one size, kept from window to window
    by each thread: the rank update would otherwise allocate them for every
    window (megabytes at 256 tracks) and fault in fresh pages. */
E::internal::level3_blocking<Complex, Complex>& packingFor (long rows, long columns)
{
    using Space = E::internal::gemm_blocking_space<E::ColMajor, Complex, Complex, E::Dynamic, E::Dynamic, E::Dynamic>;
    thread_local std::unique_ptr<Space> space;
    thread_local long spaceRows = -1, spaceColumns = -1;

    if (space == nullptr || spaceRows != rows || spaceColumns != columns)
    {
        space.reset();
        spaceRows = spaceColumns = -1; // a failure below leaves nothing filed under a size
        // The blocking that the rank update chooses for these sizes.
        space = std::make_unique<Space> (rows, rows, columns, 1, false);
        space->allocateAll();
        spaceRows = rows;
        spaceColumns = columns;
    }

    return *space;
}

void run (const Complex* x, long rows, long columns, Complex* c)
{
    E::Map<E::MatrixXcf> product (c, rows, rows);
    product.setZero();

    // The lower triangle of X X^H (X row-major, so its adjoint is read
    // column-major and conjugated), as the self-adjoint view's rank update
    // computes it, with the kept buffers.
    using LowerProduct =
        E::internal::general_matrix_matrix_triangular_product<long, Complex, E::RowMajor, false, Complex, E::ColMajor,
                                                              true, E::ColMajor, 1, E::Lower>;
    LowerProduct::run (rows, columns, x, columns, x, columns, c, 1, rows, Complex (1.0f), packingFor (rows, columns));

    product.triangularView<E::StrictlyUpper>() = product.adjoint();
    product.diagonal().imag().setZero(); // fused rounding can leave a trace on the real diagonal
}
} // namespace Tavo::GramKernels::TAVO_GRAM_VARIANT

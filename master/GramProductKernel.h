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

namespace Tavo::GramKernels::TAVO_GRAM_VARIANT
{
void run (const std::complex<float>* x, long rows, long columns, std::complex<float>* c)
{
    namespace E = TAVO_GRAM_EIGEN_NAMESPACE;
    using RowMajorMatrix = E::Matrix<std::complex<float>, E::Dynamic, E::Dynamic, E::RowMajor>;
    const E::Map<const RowMajorMatrix> observations (x, rows, columns);
    E::Map<E::MatrixXcf> product (c, rows, rows);

    product.setZero();
    product.selfadjointView<E::Lower>().rankUpdate (observations);
    product.triangularView<E::StrictlyUpper>() = product.adjoint();
    product.diagonal().imag().setZero(); // fused rounding can leave a trace on the real diagonal
}
} // namespace Tavo::GramKernels::TAVO_GRAM_VARIANT

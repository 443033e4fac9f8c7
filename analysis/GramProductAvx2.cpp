// The Hermitian product for processors with AVX2; built with its own flags.
#define TAVO_GRAM_VARIANT avx2
#define TAVO_GRAM_EIGEN_NAMESPACE TavoGramEigenAvx2
#include "analysis/GramProductKernel.h"

// The Hermitian product for processors with AVX512; built with its own flags.
#define TAVO_GRAM_VARIANT avx512
#define TAVO_GRAM_EIGEN_NAMESPACE TavoGramEigenAvx512
#include "analysis/GramProductKernel.h"

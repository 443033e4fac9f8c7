// The Hermitian product for any x86-64 processor; built with its own flags.
#define TAVO_GRAM_VARIANT baseline
#define TAVO_GRAM_EIGEN_NAMESPACE TavoGramEigenBaseline
#include "analysis/GramProductKernel.h"

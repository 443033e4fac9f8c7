// The pull sums for processors with AVX2; built with its own flags.
#define TAVO_PULL_VARIANT avx2
#include "master/PullSumsKernel.h"

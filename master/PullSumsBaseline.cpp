// The pull sums for any x86-64 processor; built with its own flags.
#define TAVO_PULL_VARIANT baseline
#include "master/PullSumsKernel.h"

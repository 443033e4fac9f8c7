#pragma once

#include <benchmark/benchmark.h>

namespace Tavo
{
/** Runs a benchmark `times` over and reports the aggregates (the README
    quotes the median): on a shared machine, other work adds time to some
    runs, and the median of five holds where a single run does not. */
inline benchmark::internal::Benchmark* repeated (benchmark::internal::Benchmark* benchmark, int times)
{
    return benchmark->Repetitions (times)->ReportAggregatesOnly (true);
}
} // namespace Tavo

#include "dsp/WideCaptureLanes.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "support/TestHost.h"

#include "Repeated.h"

#include <benchmark/benchmark.h>

namespace Tavo
{
// One stereo instance at 48 kHz in blocks of 512: capture, hand-off and the
// rendered correction, as the host's audio thread runs it. Reported per
// stereo sample frame and as the share of one core it needs in real time.
// With time alignment, the track also moved by a fraction of a sample.
static void processBlockStereo48k (benchmark::State& state, bool wide, bool timeAligned)
{
    WideCaptureLanes::use (wide);
    TavoMaster::getInstance().setAutomaticThread (false);
    TavoMaster::getInstance().sharedConfig().setTimeAlignment (timeAligned);
    TavoAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    processor.link().phaseResults.publish (0, 0.7f, 0.7f); // a rotation in force, as in use

    if (timeAligned)
        processor.link().timeShift.publish ({ 0, 37.3, false });

    Testing::BlockPlayer player (processor, 2, 512);
    juce::Random random (1);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            player.buffer.setSample (c, i, random.nextFloat() - 0.5f);

    for (int i = 0; i < 200; ++i) // past the first reverse-filter blocks
        player.play();

    for (auto _ : state)
    {
        player.play();
        benchmark::ClobberMemory();
    }

    const auto frames = static_cast<double> (state.iterations()) * 512.0;
    state.SetItemsProcessed (static_cast<std::int64_t> (frames));
    state.counters["ns_per_frame"] =
        benchmark::Counter (frames * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] =
        benchmark::Counter (frames / 48000.0 * 1e-2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    TavoMaster::getInstance().sharedConfig().setTimeAlignment (false);
}

// The baseline's SSE lanes beside the AVX lanes where this processor has
// them, in the same run, so that their ratio holds on a busy machine.
static const bool processBlockBenchmarksRegistered = []
{
    repeated (benchmark::RegisterBenchmark ("processBlockStereo48k/sse", processBlockStereo48k, false, false), 5)
        ->Unit (benchmark::kMicrosecond);

    if (WideCaptureLanes::available())
        repeated (benchmark::RegisterBenchmark ("processBlockStereo48k/avx", processBlockStereo48k, true, false), 5)
            ->Unit (benchmark::kMicrosecond);

    repeated (benchmark::RegisterBenchmark ("processBlockStereo48k/timeAligned", processBlockStereo48k,
                                            WideCaptureLanes::available(), true),
              5)
        ->Unit (benchmark::kMicrosecond);

    return true;
}();
} // namespace Tavo

#include "Repeated.h"
#include "analysis/GramProduct.h"
#include "analysis/GroupAnalysis.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace Tavo
{
// One analysis window (observation matrix, Hermitian product, the 21
// iterations, publication) over k stereo tracks at 48 kHz, and the share of
// one core it takes to keep up with 20 windows per second.
static void analysisWindow48k (benchmark::State& state, const char* kernel)
{
    GramProduct::choose (kernel);
    auto& master = TavoMaster::getInstance();
    master.setAutomaticThread (false);
    master.beginRun();

    const auto count = static_cast<int> (state.range (0));
    std::vector<std::unique_ptr<TavoAudioProcessor>> tracks;
    juce::Random random (42);

    for (int k = 0; k < count; ++k)
    {
        tracks.push_back (std::make_unique<TavoAudioProcessor>());
        tracks.back()->prepareToPlay (48000.0, 512);

        for (auto& ring : tracks.back()->link().captureRings)
        {
            ring.seek (0);

            for (int t = 0; t < 2400; ++t)
                ring.write (random.nextFloat() - 0.5f);
        }
    }

    master.runOnePass(); // the hop for 48 kHz

    for (auto _ : state)
    {
        for (auto* track : master.registeredTracks())
        {
            track->capturedEnd = 2400;
            track->capturedStreamNumber = track->link->streamChanges.load();
            track->capturedSinceResync = true;
        }

        analyseWindow (master.windowInput());
    }

    state.counters["ms_per_window"] = benchmark::Counter (double (state.iterations()) * 1e-3,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["core_percent"] = benchmark::Counter (double (state.iterations()) / 20.0 * 1e-2,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The Hermitian product alone: k stereo tracks of one window (4800 samples).
static void gramProduct48k (benchmark::State& state, GramProduct::Kernel kernel)
{
    const auto rows = long (state.range (0)), columns = 4800L;
    juce::Random random (7);
    std::vector<std::complex<float>> x (size_t (rows * columns)), c (size_t (rows * rows));

    for (auto& z : x)
        z = { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f };

    for (auto _ : state)
    {
        kernel (x.data(), rows, columns, c.data());
        benchmark::DoNotOptimize (c.data());
    }
}

// Every kernel this processor runs, the baseline first, in the same run so
// that their ratio holds on a busy machine; the last is the one in use.
static const bool analysisWindowBenchmarksRegistered = []
{
    for (const auto& variant : GramProduct::supportedVariants())
    {
        repeated (benchmark::RegisterBenchmark ((std::string ("analysisWindow48k/") + variant.name).c_str(),
                                                analysisWindow48k, variant.name),
                  5)
            ->Arg (8)
            ->Arg (32)
            ->Arg (128)
            ->Arg (256)
            ->Arg (512)
            ->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("gramProduct48k/") + variant.name).c_str(), gramProduct48k,
                                      variant.run)
            ->Arg (128)
            ->Arg (256)
            ->Unit (benchmark::kMillisecond);
    }

    return true;
}();
} // namespace Tavo

#include "master/GlobalLookahead.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "support/TestHost.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

namespace Tavo
{
namespace
{
    double residentMiB()
    {
        std::ifstream statm ("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return double (resident) * double (sysconf (_SC_PAGESIZE)) / (1024.0 * 1024.0);
    }

    std::unique_ptr<TavoAudioProcessor> preparedInstance (double sampleRate, int blockSize)
    {
        auto instance = std::make_unique<TavoAudioProcessor>();
        instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }
} // namespace

// How much resident memory one prepared stereo instance holds once it has
// played long enough for every ring to wrap: at 48 kHz with the default
// lookahead, and at 192 kHz with the longest.
static void residentMemoryPerStereoInstance (benchmark::State& state)
{
    auto& master = TavoMaster::getInstance();
    master.setAutomaticThread (false);
    const auto sampleRate = double (state.range (0));
    const auto lookaheadMs = double (state.range (1));
    constexpr int count = 16, blockSize = 512;
    const int blocks = static_cast<int> (4.0 * sampleRate) / blockSize;
    double perInstance = 0.0;

    for (auto _ : state)
    {
        const auto before = residentMiB();
        std::vector<std::unique_ptr<TavoAudioProcessor>> instances;

        for (int i = 0; i < count; ++i)
            instances.push_back (preparedInstance (sampleRate, blockSize));

        if (lookaheadMs > 0.0)
            setGlobalLookahead (lookaheadMs);

        master.runOnePass(); // carries the lookahead into every instance

        for (auto& instance : instances)
        {
            Testing::BlockPlayer player (*instance, 2, blockSize);
            juce::Random random (3);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    player.buffer.setSample (c, i, random.nextFloat() - 0.5f);

            for (int b = 0; b < blocks; ++b)
                player.play();
        }

        perInstance = (residentMiB() - before) / count;
    }

    state.counters["MiB_per_instance"] = perInstance;
}

BENCHMARK (residentMemoryPerStereoInstance)
    ->Args ({ 48000, 0 }) // 0: the default lookahead
    ->Args ({ 192000, 1000 })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);

// Construction and prepareToPlay of 128 instances together, as a host that
// opens a big session does; reported per instance and for all 128.
static void startUp128Instances (benchmark::State& state)
{
    TavoMaster::getInstance().setAutomaticThread (false);
    constexpr int count = 128;
    std::vector<std::unique_ptr<TavoAudioProcessor>> instances;
    instances.reserve (count);
    double seconds = 0.0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int i = 0; i < count; ++i)
            instances.push_back (preparedInstance (48000.0, 256));

        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        instances.clear();
        state.ResumeTiming();
    }

    state.counters["ms_for_128"] = seconds * 1e3;
    state.counters["ms_per_instance"] = seconds * 1e3 / count;
}

BENCHMARK (startUp128Instances)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace Tavo

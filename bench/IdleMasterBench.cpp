#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "support/TestHost.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace Tavo
{
namespace
{
    double processCpuSeconds()
    {
        rusage usage{};
        getrusage (RUSAGE_SELF, &usage);
        return double (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + double (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    }
} // namespace

// The master's share of a core with prepared instances (1 and 64) and the transport
// stopped: what a session left open costs. The bench's own thread sleeps, so
// the process's CPU time is the master's.
static void idleMaster (benchmark::State& state)
{
    auto& master = TavoMaster::getInstance();
    master.setAutomaticThread (true);

    std::vector<std::unique_ptr<TavoAudioProcessor>> instances;

    for (int i = 0; i < state.range (0); ++i)
    {
        instances.push_back (std::make_unique<TavoAudioProcessor>());
        instances.back()->prepareToPlay (48000.0, 512);
        Testing::BlockPlayer player (*instances.back(), 2, 512);
        player.play(); // then the transport stops
    }

    // Past the first passes and the master's own settling.
    std::this_thread::sleep_for (std::chrono::seconds (1));
    double share = 0.0, passesPerSecond = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const auto passesBefore = master.getPassCount();
        std::this_thread::sleep_for (std::chrono::seconds (3));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wallBefore;
        share = (processCpuSeconds() - cpuBefore) / wall.count();
        passesPerSecond = double (master.getPassCount() - passesBefore) / wall.count();
    }

    state.counters["percent_of_a_core"] = share * 100.0;
    state.counters["passes_per_second"] = passesPerSecond;
    instances.clear();
}

BENCHMARK (idleMaster)->Arg (1)->Arg (64)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace Tavo

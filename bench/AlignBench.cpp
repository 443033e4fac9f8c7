#include "AlignSession.h"
#include "BlockWorkers.h"
#include "Repeated.h"
#include "dsp/FractionalDelay.h"
#include "master/TavoMaster.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace Tavo
{
// tavo-align's work without the file I/O: N mono tracks of 60 s at 48 kHz
// through one processor each and the master, on one thread and on one per
// core. Reports the speed as a multiple of real time.
static void alignSession60s (benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (0));
    constexpr double rate = 48000.0;
    constexpr int seconds = 60;

    std::vector<Align::InputTrack> inputs (static_cast<size_t> (count));
    std::mt19937 random (1);
    std::normal_distribution<float> noise (0.0f, 0.2f);

    for (auto& input : inputs)
    {
        input.sampleRate = rate;
        input.audio.setSize (1, int (rate) * seconds);

        for (int i = 0; i < input.audio.getNumSamples(); ++i)
            input.audio.setSample (0, i, noise (random));
    }

    Align::AlignOptions options;
    options.tracks.resize (inputs.size());
    options.threads = int (state.range (1)) > 0 ? int (state.range (1)) : Align::BlockWorkers::machineThreads();
    state.counters["threads"] = options.threads;

    for (auto _ : state)
        benchmark::DoNotOptimize (Align::alignTracks (options, inputs));

    state.counters["x_real_time"] =
        benchmark::Counter (double (state.iterations()) * seconds, benchmark::Counter::kIsRate);
}

// Threads 0: one per core.
BENCHMARK (alignSession60s)
    ->Apply ([] (benchmark::internal::Benchmark* b) { repeated (b, 5); })
    ->ArgNames ({ "tracks", "threads" })
    ->Args ({ 8, 1 })
    ->Args ({ 8, 0 })
    ->Args ({ 64, 1 })
    ->Args ({ 64, 0 })
    ->UseRealTime()
    ->Iterations (1)
    ->Unit (benchmark::kSecond);
} // namespace Tavo

namespace Tavo
{
namespace
{
    // A kit heard by every microphone: a common source (noise bursts on a
    // low drum) at each microphone's own delay, fractions of a sample
    // included, and each microphone's own noise 30 dB down.
    std::vector<Align::InputTrack> kitTracks (int count, int seconds)
    {
        constexpr double rate = 48000.0;
        const auto length = int (rate) * seconds;
        std::mt19937 random (2);
        std::normal_distribution<float> noise (0.0f, 1.0f);
        juce::AudioBuffer<float> source (1, length);

        for (int i = 0; i < length; ++i)
        {
            const auto t = double (i % 24000) / rate; // a hit every half second
            source.setSample (0, i,
                              float (std::exp (-t * 12.0))
                                  * (0.3f * noise (random) + 0.5f * float (std::sin (2 * M_PI * 70.0 * t))));
        }

        std::vector<Align::InputTrack> inputs (static_cast<size_t> (count));

        for (size_t k = 0; k < inputs.size(); ++k)
        {
            auto& input = inputs[k];
            input.sampleRate = rate;
            input.audio = Align::shifted (source, 37.3 * double (k), false);

            for (int i = 0; i < length; ++i)
                input.audio.addSample (0, i, 0.01f * noise (random));
        }

        return inputs;
    }
} // namespace

// What --time-align adds: estimating and applying the delays of N mono tracks
// of 60 s, without the phase engine.
static void timeAlignment60s (benchmark::State& state)
{
    const auto inputs = kitTracks (static_cast<int> (state.range (0)), 60);
    Align::AlignOptions options;
    options.tracks.resize (inputs.size());

    for (auto _ : state)
    {
        const auto delays = Align::estimateDelays (options, inputs);

        for (size_t k = 0; k < inputs.size(); ++k)
            benchmark::DoNotOptimize (Align::timeAligned (inputs[k].audio, delays[k]));
    }
}

// The whole aligner over the same kit, without (0) and with (1) time alignment.
static void alignKit60s (benchmark::State& state)
{
    const auto inputs = kitTracks (static_cast<int> (state.range (0)), 60);
    Align::AlignOptions options;
    options.tracks.resize (inputs.size());
    options.timeAlign = state.range (1) != 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (Align::alignTracks (options, inputs));

    state.counters["x_real_time"] = benchmark::Counter (double (state.iterations()) * 60, benchmark::Counter::kIsRate);
}

BENCHMARK (timeAlignment60s)->Arg (8)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (alignKit60s)->Args ({ 8, 0 })->Args ({ 8, 1 })->Iterations (1)->Unit (benchmark::kSecond);
} // namespace Tavo

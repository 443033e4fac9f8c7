#include "analysis/GramProduct.h"
#include "dsp/WideCaptureLanes.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "support/TestHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tavo
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int sourceCount = 4;
    constexpr int loopLength = 96000; // two seconds, played over and over

    /** Four sources that every microphone hears, each at its own distance:
        three drums (decaying noise bursts of different pitch and rate) and a
        held bass line, looped. */
    std::vector<std::vector<float>> makeSources()
    {
        std::vector<std::vector<float>> sources (sourceCount, std::vector<float> (loopLength, 0.0f));
        juce::Random random (11);
        const double periods[] = { 0.5, 0.25, 0.375 };
        const double decays[] = { 30.0, 60.0, 12.0 };
        const double smoothing[] = { 0.05, 0.4, 0.9 };

        for (int s = 0; s < 3; ++s)
        {
            float low = 0.0f;

            for (int t = 0; t < loopLength; ++t)
            {
                const auto sinceHit = std::fmod (double (t) / sampleRate + 0.1 * s, periods[s]);
                low += float (smoothing[s]) * ((random.nextFloat() - 0.5f) - low);
                sources[size_t (s)][size_t (t)] = low * float (std::exp (-decays[s] * sinceHit));
            }
        }

        for (int t = 0; t < loopLength; ++t)
        {
            const auto note = 55.0 * std::pow (2.0, double ((t / 24000) % 4) / 12.0 * 5.0);
            sources[3][size_t (t)] = 0.3f * float (std::sin (2.0 * 3.141592653589793 * note * t / sampleRate));
        }

        return sources;
    }

    struct Microphone
    {
        float gains[sourceCount];
        int delays[sourceCount];
    };
} // namespace

// A session as a host runs it: N mono tracks, one instance each, block by
// block at 48 kHz in blocks of 256, the master analysing between blocks.
// Every microphone hears every source, nearer or further. Reports the share
// of one core that the instances' audio path and the analysis take, apart.
// Grouped, every four tracks form a group (the microphones of one source, as
// an engineer sets them), with or without live time alignment.
enum class Grouping
{
    none,
    groups,
    groupsTimeAligned
};

static void session48k (benchmark::State& state, bool best, Grouping grouping)
{
    WideCaptureLanes::use (best && WideCaptureLanes::available());
    GramProduct::choose (best ? GramProduct::supportedVariants().back().name : "baseline");

    auto& master = TavoMaster::getInstance();
    master.setAutomaticThread (false);

    const auto count = static_cast<int> (state.range (0));
    const auto sources = makeSources();
    std::vector<std::unique_ptr<TavoAudioProcessor>> tracks;
    std::vector<std::unique_ptr<Testing::BlockPlayer>> players;
    std::vector<Microphone> microphones;
    juce::Random random (5);

    for (int k = 0; k < count; ++k)
    {
        tracks.push_back (std::make_unique<TavoAudioProcessor>());
        tracks.back()->setPlayConfigDetails (1, 1, sampleRate, blockSize);
        tracks.back()->prepareToPlay (sampleRate, blockSize);

        if (grouping != Grouping::none)
            tracks.back()->setParameterValue (tracks.back()->getParamTable().indexOf (ParamSlot::group),
                                              float (k / 4 + 1));
        players.push_back (std::make_unique<Testing::BlockPlayer> (*tracks.back(), 1, blockSize));

        Microphone microphone{};

        for (int s = 0; s < sourceCount; ++s)
        {
            const bool near = s == k % sourceCount;
            microphone.gains[s] = (near ? 1.0f : 0.2f + 0.3f * random.nextFloat()) * (random.nextBool() ? 1.0f : -1.0f);
            microphone.delays[s] = (near ? 0 : 24) + random.nextInt (near ? 24 : 480);
        }

        microphones.push_back (microphone);
    }

    master.sharedConfig().setTimeAlignment (grouping == Grouping::groupsTimeAligned);
    master.beginRun();
    const int blocks = static_cast<int> (10.0 * sampleRate) / blockSize;
    double audioSeconds = 0.0, analysisSeconds = 0.0;
    using Clock = std::chrono::steady_clock;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const auto start = b * blockSize;

            for (int k = 0; k < count; ++k)
            {
                auto* out = players[size_t (k)]->buffer.getWritePointer (0);
                const auto& microphone = microphones[size_t (k)];

                for (int i = 0; i < blockSize; ++i)
                {
                    float x = 0.0f;

                    for (int s = 0; s < sourceCount; ++s)
                        x += microphone.gains[s]
                             * sources[size_t (s)]
                                      [size_t ((start + i - microphone.delays[s] + loopLength) % loopLength)];

                    out[i] = x;
                }
            }

            const auto audioStart = Clock::now();

            for (auto& player : players)
                player->play();

            const auto analysisStart = Clock::now();
            master.runUntilCaughtUp();
            const auto analysisEnd = Clock::now();

            audioSeconds += std::chrono::duration<double> (analysisStart - audioStart).count();
            analysisSeconds += std::chrono::duration<double> (analysisEnd - analysisStart).count();
        }
    }

    const auto played = double (state.iterations()) * blocks * blockSize / sampleRate;
    state.counters["audio_core_percent"] = 100.0 * audioSeconds / played;
    state.counters["analysis_core_percent"] = 100.0 * analysisSeconds / played;
    state.counters["total_core_percent"] = 100.0 * (audioSeconds + analysisSeconds) / played;

    players.clear();
    tracks.clear();
    master.sharedConfig().setTimeAlignment (false);
    GramProduct::choose (GramProduct::supportedVariants().back().name);
    WideCaptureLanes::use (WideCaptureLanes::available());
}

// The baseline kernels beside the best of this processor, in one run.
static const bool sessionBenchmarksRegistered = []
{
    for (const bool best : { false, true })
        benchmark::RegisterBenchmark (best ? "session48k/best" : "session48k/baseline", session48k, best,
                                      Grouping::none)
            ->Arg (8)
            ->Arg (32)
            ->Arg (128)
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();

    // What live time alignment adds to the analysis of 64 grouped tracks.
    for (const auto grouping : { Grouping::groups, Grouping::groupsTimeAligned })
        benchmark::RegisterBenchmark (grouping == Grouping::groups ? "session48k/grouped"
                                                                   : "session48k/groupedTimeAligned",
                                      session48k, true, grouping)
            ->Arg (64)
            ->Iterations (1)
            ->Unit (benchmark::kMillisecond)
            ->UseRealTime();

    return true;
}();
} // namespace Tavo

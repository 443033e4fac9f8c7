#include "editor/GraphGeometry.h"
#include "editor/MainView.h"
#include "editor/OpenGLProbe.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace Tavo
{
namespace
{
    /** Peers spread around the disc, every one turning by `turn` radians
        each frame. */
    AnalysisDisplay movingPeers (int count, int frame, float turn = 0.05f)
    {
        AnalysisDisplay display;
        display.peerCount = count;
        for (int i = 0; i < count; ++i)
        {
            display.peers[size_t (i)].alignedCorrelation =
                std::polar (0.2f + 0.8f * float (i % 17) / 16.0f, 0.37f * float (i) + turn * float (frame));
            display.peerInstance[size_t (i)] = i;
            display.peerEditorOpen[size_t (i)] = 1;
        }
        display.lastResultTime = juce::Time::currentTimeMillis();
        return display;
    }
} // namespace

// The geometry of one phase-view frame: trails and dots of every peer.
static void graphGeometry (benchmark::State& state)
{
    GraphGeometry geometry;
    const auto display = movingPeers (int (state.range (0)), 0);
    GraphGeometry::Inputs inputs;
    inputs.display = &display;
    inputs.nowMs = display.lastResultTime;

    for (auto _ : state)
        benchmark::DoNotOptimize (geometry.nextFrame (inputs).trailPoints.size());
}
BENCHMARK (graphGeometry)->Arg (8)->Arg (1024)->Unit (benchmark::kMicrosecond);

// One phase-view frame drawn with OpenGL (Mesa's software rasteriser under
// Xvfb), finished on the GPU: geometry, persistence, trails, dots, overlays.
// Peers turn by 0.05 rad a frame, whose trails look straight, or by 1 rad,
// whose trails curve (the second argument, in milliradians).
static void graphOpenGLFrame (benchmark::State& state)
{
    if (!canUseOpenGL())
    {
        state.SkipWithError ("no OpenGL: run under xvfb-run");
        return;
    }

    TavoMaster::getInstance().setAutomaticThread (false);
    auto processor = std::make_unique<TavoAudioProcessor>();
    auto editor = std::make_unique<MainView> (*processor);
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& graph = editor->graph;
    graph.setTimingFrames (true);
    int frame = 0;

    const auto drawOne = [&]
    {
        processor->link().displayForEditor.publish (
            movingPeers (int (state.range (0)), frame++, float (state.range (1)) * 0.001f));
        const auto before = graph.getFramesDrawn();
        while (graph.getFramesDrawn() == before)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    };

    for (int warm = 0; warm < 5; ++warm)
        drawOne(); // the context comes up first

    for (auto _ : state)
    {
        drawOne();
        state.SetIterationTime (graph.getLastFrameMilliseconds() * 0.001);
    }

    editor.reset();
    processor.reset();
}
BENCHMARK (graphOpenGLFrame)
    ->ArgNames ({ "peers", "mrad_per_frame" })
    ->Args ({ 8, 50 })
    ->Args ({ 1024, 50 })
    ->Args ({ 1024, 1000 })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (60);
} // namespace Tavo

#include "editor/EditorInstaller.h"
#include "editor/MainView.h"
#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace Tavo
{
// One 100 ms refresh of an editor with 64 instances in the process, half of
// them in groups and all with their editors open: what the message thread
// spends per editor and tick while the host automates. Every tick sees a new
// parameter value, so the knobs and labels really change.
static void editorTick (benchmark::State& state)
{
    TavoMaster::getInstance().setAutomaticThread (false);
    std::vector<std::unique_ptr<TavoAudioProcessor>> instances;
    std::vector<std::unique_ptr<MainView>> editors;

    for (int i = 0; i < state.range (0); ++i)
    {
        instances.push_back (std::make_unique<TavoAudioProcessor>());
        instances.back()->prepareToPlay (48000.0, 512);
        instances.back()->setParameterValue (instances.back()->getParamTable().indexOf (ParamSlot::group),
                                             float (i % 2 == 0 ? 0 : 1 + i % 8));
        editors.push_back (std::make_unique<MainView> (*instances.back()));
    }

    auto& editor = *editors.front();
    auto& processor = *instances.front();
    const auto gain = processor.getParamTable().indexOf (ParamSlot::gain);
    int tick = 0;

    for (auto _ : state)
    {
        processor.setParameterValue (gain, float (tick++ % 40 - 20));
        editor.refresh();
    }

    editors.clear();
    instances.clear();
}
BENCHMARK (editorTick)->Arg (64)->Unit (benchmark::kMicrosecond);
} // namespace Tavo

// Writes the seeds of the fuzzers whose input the product writes itself, one
// file each, into FOLDER/state_loader and FOLDER/settings_file: states saved
// by real instances and the other shapes the loader takes (parts missing,
// fields of later versions, too few sets, foreign values), and settings files.
#include "FuzzSupport.h"

#include "master/GlobalLookahead.h"
#include "model/ModelRules.h"
#include "model/StateBlock.h"
#include "processor/TavoAudioProcessor.h"
#include "services/GlobalSettings.h"
#include "support/FakeHost.h"

#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace Tavo
{
namespace
{
    std::string saveState (TavoAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return { static_cast<const char*> (block.getData()), block.getSize() };
    }

    std::string savedByNewInstance()
    {
        TavoAudioProcessor processor;
        return saveState (processor);
    }

    // Every host parameter moved, the editor's settings changed, and the
    // process-wide lookahead and latency report set, as a user leaves it.
    std::string savedByEditedInstance()
    {
        auto& master = Testing::manualMaster();
        TavoAudioProcessor processor;
        const float normalised[] = { 0.0f, 1.0f, 5.0f / 64.0f, 2.0f / 3.0f, 0.25f, 0.8f, 0.5f };

        for (int i = 0; i < processor.getParameters().size(); ++i)
            processor.getParameters()[i]->setValueNotifyingHost (normalised[i]);

        processor.editModel (
            [] (Model& model)
            {
                activeSet (model).mutable_group_params()->set_description ("Kick mics");
                model.mutable_gui_settings()->set_is_freq_graph (true);
            });

        setGlobalLookahead (750);
        master.sharedConfig().setReportLatency (false);
        master.runOnePass();
        return saveState (processor);
    }

    std::string withSecondSetActive()
    {
        auto model = makeDefaultModel();
        model.set_active_param_set (1);
        model.mutable_param_set (0)->set_weight (300);
        model.mutable_param_set (1)->set_group (2);
        model.mutable_param_set (1)->mutable_group_params()->set_enable_mode (GROUP_PHASE_LOCK);
        model.mutable_global_config()->set_lookahead_buffer_ms (400);
        return StateBlock::serialise (model);
    }

    std::string withoutGlobalConfig()
    {
        Model model;
        model.add_param_set()->set_gain (-6);
        return StateBlock::serialise (model);
    }

    // Fields this version does not know: at the top, inside a set, and the
    // unused field 3.
    std::string withFieldsOfLaterVersions()
    {
        auto model = makeDefaultModel();
        model.mutable_global_config()->set_lookahead_buffer_ms (200);
        auto bytes = StateBlock::serialise (model);
        bytes += std::string ("\x98\x06\x07", 3); // field 99, varint 7
        bytes += std::string ("\x1a\x03"          // field 3, three bytes
                              "abc",
                              5);
        bytes += std::string ("\x12\x05\xa2\x06\x02\x08\x01", 7); // a set holding field 100, a message
        return bytes;
    }

    std::string withTooFewSets()
    {
        Model model;
        model.set_active_param_set (3);
        model.add_param_set()->set_weight (400);
        return StateBlock::serialise (model);
    }

    // Values no instance writes: beyond every range, NaN.
    std::string withForeignValues()
    {
        auto model = makeDefaultModel();
        auto& set = *model.mutable_param_set (0);
        set.set_gain (1e300);
        set.set_weight (std::numeric_limits<double>::quiet_NaN());
        set.set_group (1000);
        set.mutable_group_params()->set_gain (-std::numeric_limits<double>::infinity());
        model.mutable_global_config()->set_lookahead_buffer_ms (2);
        return StateBlock::serialise (model);
    }

    // An active third set, in a group whose mode this version does not know.
    std::string withUnknownMode()
    {
        auto bytes = StateBlock::serialise (makeDefaultModel());
        bytes += std::string ("\x12\x08\x90\x01\x03\x9a\x01\x02\x18\x07", 10); // group 3, mode 7
        bytes += std::string ("\x08\x02", 2);                                  // active set 2
        return bytes;
    }

    std::string withOpaqueInfo()
    {
        auto model = makeDefaultModel();
        model.set_info (std::string ("\x00\xff opaque", 8));
        model.mutable_global_config()->set_lookahead_buffer_ms (1000);
        return StateBlock::serialise (model);
    }

    // Settings files: as the product writes one, and among other values.
    std::string writtenSettings()
    {
        GlobalSettings::writeLogicLookahead (0.35);
        juce::MemoryBlock bytes;
        GlobalSettings::settingsFile().loadFileAsData (bytes);
        return { static_cast<const char*> (bytes.getData()), bytes.getSize() };
    }

    std::string settingsAmongOtherValues()
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
               "<PROPERTIES>\n"
               "  <VALUE name=\"other\" val=\"a &amp; b\"/>\n"
               "  <VALUE name=\"logic_latency\" val=\"0.25\"/>\n"
               "</PROPERTIES>\n";
    }

    using Seeds = std::vector<std::pair<const char*, std::string (*)()>>;

    const Seeds stateSeeds{
        { "new-instance", savedByNewInstance },
        { "edited-instance", savedByEditedInstance },
        { "second-set-active", withSecondSetActive },
        { "without-global-config", withoutGlobalConfig },
        { "later-version-fields", withFieldsOfLaterVersions },
        { "too-few-sets", withTooFewSets },
        { "foreign-values", withForeignValues },
        { "unknown-mode", withUnknownMode },
        { "opaque-info", withOpaqueInfo },
    };

    const Seeds settingsSeeds{
        { "written", writtenSettings },
        { "among-other-values", settingsAmongOtherValues },
    };

    void write (const juce::File& folder, const Seeds& seeds)
    {
        folder.createDirectory();

        for (const auto& [name, make] : seeds)
        {
            // Each seed starts from a fresh process in a plain host.
            Testing::enterHost ({});
            Testing::manualMaster();
            const auto bytes = make();
            folder.getChildFile (name).replaceWithData (bytes.data(), bytes.size());
        }
    }
} // namespace
} // namespace Tavo

int main (int argc, char** argv)
{
    using namespace Tavo;

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }

    Fuzz::initialiseOnce();
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    write (folder.getChildFile ("state_loader"), stateSeeds);
    write (folder.getChildFile ("settings_file"), settingsSeeds);
    return 0;
}

// Renders the editor of one instance of a small live session to a PNG: six
// drum microphones in three groups play for a few seconds through Tavo's
// processors and master, then an instance's editor is drawn.
//
//   tavo-editor-picture OUTPUT.png [--view main|bands|settings|about] [--reference]
//
// --reference makes the first track its group's reference before it plays.
// The settings view plays with time alignment on and shows the editor of the
// second kick microphone, which hears the drum 1.1 ms after the first.
//
// The graph is drawn by its software renderer, which a snapshot can see: it
// draws the same picture as OpenGL, frame by frame while the session plays.

#include "editor/EditorInstaller.h"
#include "editor/MainView.h"
#include "model/ModelRules.h"
#include "support/MultitrackSession.h"
#include "support/Signals.h"

#include <iostream>

namespace
{
using Tavo::Testing::Signals;

struct Microphone
{
    const char* description;
    int group;
    float gain;
};

std::unique_ptr<Tavo::MainView> playSession (Tavo::Testing::MultitrackSession& session, const juce::String& view,
                                             bool firstIsReference)
{
    constexpr double rate = 48000.0;
    constexpr int length = int (rate * 4);

    // The beater's click over the drum's body.
    const auto kick = Signals::sum (
        Signals::drumHits (length, rate, 0.05, 0.5),
        Signals::scaled (Signals::gated (Signals::bandLimitedNoise (length, rate, 1000.0, 12000.0, 5), rate,
                                         { { 0.05, 0.07 },
                                           { 0.55, 0.57 },
                                           { 1.05, 1.07 },
                                           { 1.55, 1.57 },
                                           { 2.05, 2.07 },
                                           { 2.55, 2.57 },
                                           { 3.05, 3.07 },
                                           { 3.55, 3.57 } }),
                         0.3f));
    const auto snare = Signals::gated (Signals::bandLimitedNoise (length, rate, 150.0, 6000.0, 3), rate,
                                       { { 0.3, 0.45 }, { 1.3, 1.45 }, { 2.3, 2.45 }, { 3.3, 3.45 } });
    const auto room = Signals::colouredNoise (length, rate, 1.0, 40.0, 0.05, 9);

    const std::vector<std::vector<float>> inputs = {
        kick,
        Signals::delayed (Signals::scaled (kick, 0.8f), 53.0),
        snare,
        Signals::scaled (snare, -0.7f),
        Signals::sum (
            Signals::rotated (Signals::sum (Signals::scaled (kick, 0.3f), Signals::scaled (snare, 0.4f)), 1.1), room),
        Signals::sum (
            Signals::rotated (Signals::sum (Signals::scaled (kick, 0.25f), Signals::scaled (snare, 0.5f)), -0.7),
            Signals::scaled (room, 0.8f)),
    };

    const Microphone microphones[] = { { "Kick In", 1, 0.0f }, { "Kick In", 1, -1.5f },   { "Snare", 2, 0.0f },
                                       { "Snare", 2, 0.0f },   { "Overheads", 3, -3.0f }, { "Overheads", 3, -3.0f } };

    for (const auto& microphone : microphones)
    {
        auto& track = session.addTrack();
        const auto& table = track.getParamTable();
        track.setParameterValue (table.indexOf (Tavo::ParamSlot::group), float (microphone.group));
        track.setParameterValue (table.indexOf (Tavo::ParamSlot::gain), microphone.gain);
    }

    if (firstIsReference)
        session.tracks.front()->setReference (true);

    auto& shown = *session.tracks[view == "settings" ? 1 : 0];

    // The editor is open while the session plays, its graph
    // drawing a frame every 40 ms of audio.
    std::unique_ptr<Tavo::MainView> editor;
    int block = 0;
    constexpr int lastFrameBlock = 300; // 3.2 s: right after a kick and a snare hit, the tracks well apart
    session.afterEachBlock = [&]
    {
        if (editor == nullptr)
        {
            editor = std::make_unique<Tavo::MainView> (shown);
            if (view == "bands")
                editor->viewFreqButton.triggerClick();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
        if (++block % 4 == 0 && block <= lastFrameBlock)
            editor->graph.renderSoftwareFrame();
    };

    session.play (inputs);
    session.afterEachBlock = nullptr;

    // Descriptions once the groups exist, as a user types them.
    for (size_t k = 0; k < session.tracks.size(); ++k)
        session.tracks[k]->editModel (
            [&] (Tavo::Model& model)
            { Tavo::activeSet (model).mutable_group_params()->set_description (microphones[k].description); });

    for (int pass = 0; pass < 4; ++pass)
        Tavo::TavoMaster::getInstance().runOnePass();

    return editor;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tavo-editor-picture OUTPUT.png [--view main|bands|settings|about] [--reference]\n";
        return 2;
    }

    juce::String view = "main";
    bool reference = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument == "--view" && i + 1 < argc)
            view = argv[++i];
        else if (argument == "--reference")
            reference = true;
        else
        {
            std::cerr << "tavo-editor-picture: unknown argument " << argv[i] << "\n";
            return 2;
        }
    }
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    setenv ("TAVO_SOFTWARE_GRAPH", "1", 1);

    juce::ScopedJuceInitialiser_GUI framework;
    Tavo::installEditor();
    Tavo::TavoMaster::getInstance().setAutomaticThread (false);
    Tavo::TavoMaster::getInstance().beginRun();
    Tavo::TavoMaster::getInstance().sharedConfig().setTimeAlignment (view == "settings");

    int result = 0;
    {
        Tavo::Testing::MultitrackSession session (48000.0, 512);
        auto editor = playSession (session, view, reference);
        auto& myView = *editor;
        myView.refresh();

        if (view == "settings")
            myView.settingsButton.triggerClick();
        else if (view == "about")
            myView.aboutButton.triggerClick();

        // Clicks arrive through the message loop.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        myView.refresh();

        const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        juce::TemporaryFile temporary (output);
        {
            juce::FileOutputStream stream (temporary.getFile());
            if (!stream.openedOk() || !juce::PNGImageFormat().writeImageToStream (picture, stream))
                result = 1;
        }

        if (result != 0 || !temporary.overwriteTargetFileWithTemporary())
        {
            std::cerr << "tavo-editor-picture: cannot write " << output.getFullPathName() << "\n";
            result = 1;
        }
    }

    return result;
}

/*
 * Checks what the align command says it did against signals whose phase relation is known. The
 * first test aligns scenes in memory and looks at the mean and the spread of the angle applied to
 * each track. The second writes a scene to disk, runs the whole command over it, and compares the
 * windows in the JSON report with what each track contained, the printed angles with the report,
 * and the plot with nothing more than being a readable image.
 */
#include "AlignCommand.h"
#include "Report.h"
#include "support/AlignedScene.h"
#include "support/FakeHost.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace Tavo::Align
{
namespace
{
    using Testing::SceneTrack;
    using Testing::Signals;

    using Testing::rate;
    const int trackLength = int (rate * 3);

    struct AlignReport : ::testing::Test
    {
        AlignReport() { Testing::enterHost ({}); }
    };

    // Leaves three stretches of 0.6 s in a track of 3 s, so 1.8 s sound and 1.2 s are silent, with
    // gaps of 0.5 s between the bursts.
    std::vector<float> bursts (const std::vector<float>& signal)
    {
        return Signals::gated (signal, rate, { { 0.1, 0.7 }, { 1.2, 1.8 }, { 2.3, 2.9 } });
    }
} // namespace

// The angle a track was turned by while it had signal, whatever happened in
// its silences and however the angle ended.
TEST_F (AlignReport, TheAppliedAngleIsTheOneATrackSoundedWith)
{
    const auto noise = Signals::bandLimitedNoise (trackLength, rate, 80.0, 12000.0, 5);
    const auto gatedNoise = bursts (noise);

    // The list of angles has one entry for each track and also sets how many tracks the loop
    // checks, so it must not be longer than the list of tracks.
    struct Case
    {
        const char* scene;
        std::vector<SceneTrack> tracks;
        std::vector<double> applied; // degrees, per track
    };

    // Two tracks meet halfway: a difference of 70 degrees becomes 35 for one and -35 for the
    // other, and an inversion of 180 becomes 90 and -90. In the last case the stereo track still
    // takes half of the 100 degrees, so its second channel gives it no extra pull. A lone track
    // has nothing to meet and stays at 0.
    const Case cases[] = {
        { "one track", { { "only", { noise } } }, { 0.0 } },
        { "a pair turned by 70 degrees",
          { { "a", { noise } }, { "b", { Signals::rotated (noise, 70.0 * M_PI / 180.0) } } },
          { 35.0, -35.0 } },
        { "an inverted pair", { { "a", { noise } }, { "b", { Signals::rotated (noise, M_PI) } } }, { 90.0, -90.0 } },
        { "the pair turned by 70 degrees in bursts, silent between them",
          { { "a", { gatedNoise } }, { "b", { Signals::rotated (gatedNoise, 70.0 * M_PI / 180.0) } } },
          { 35.0, -35.0 } },
        { "a stereo pair and a mono copy turned by 100 degrees",
          { { "a", { noise, noise } }, { "b", { Signals::rotated (noise, 100.0 * M_PI / 180.0) } } },
          { 50.0, -50.0 } },
    };

    for (const auto& c : cases)
    {
        const auto result = Testing::alignScene (c.tracks, rate);

        for (size_t k = 0; k < c.applied.size(); ++k)
        {
            const auto& track = result.tracks[k];
            EXPECT_NEAR (track.applied.meanDegrees, c.applied[k], 2.0) << c.scene << ", " << c.tracks[k].name;
            // The mean alone could be right while the angle swung widely around it, so the spread
            // is bounded too.
            EXPECT_LT (track.applied.spreadDegrees, 6.0) << c.scene << ", " << c.tracks[k].name;
        }
    }
}

// The report and the plot say what was done window by window.
TEST_F (AlignReport, TheReportGivesEveryWindowsEvidenceAndMarksSilenceAndHeldWindows)
{
    const auto folder = juce::File::createTempFile ("tavo-report-test");
    folder.createDirectory();
    const auto noise = bursts (Signals::bandLimitedNoise (trackLength, rate, 80.0, 12000.0, 5));

    // A pair that shares a source, and a track that shares nothing with it.
    const std::vector<SceneTrack> scene{ { "a.wav", { noise } },
                                         { "b.wav", { Signals::rotated (noise, 1.2) } },
                                         { "other.wav",
                                           { Signals::colouredNoise (trackLength, rate, 1.0, 40.0, 0.1, 8) } } };

    for (const auto& track : scene)
    {
        // Only the first channel is written, which is enough because all tracks of this scene are
        // mono.
        juce::AudioBuffer<float> audio (1, trackLength);
        audio.copyFrom (0, 0, track.channels[0].data(), trackLength);
        InputTrack like;
        writeAudio (folder.getChildFile (track.name), audio, rate, like, false);
    }

    std::vector<std::string> arguments{ "tavo-align" };

    for (const auto& track : scene)
        arguments.push_back (folder.getChildFile (track.name).getFullPathName().toStdString());

    const auto out = folder.getChildFile ("out").getFullPathName().toStdString();
    const auto plotFile = out + "/plot.png";
    arguments.insert (arguments.end(), { "-o", out, "--plot", plotFile, "-q" });

    std::vector<const char*> argv;

    // Done after the last argument was added, since growing the list could move the strings these
    // pointers refer to.
    for (const auto& a : arguments)
        argv.push_back (a.c_str());

    std::ostringstream printed, errors;
    ASSERT_EQ (runAlignCommand (int (argv.size()), argv.data(), printed, errors), 0) << errors.str();

    const auto report = nlohmann::json::parse (juce::File (out + "/tavo-report.json").loadFileAsString().toStdString());
    ASSERT_EQ (report["tracks"].size(), 3u);

    for (const auto& track : report["tracks"])
    {
        const auto& windows = track["windows"];
        // Counted over all windows of one track. A window adds to each count on its own, so the
        // three need not sum to the number of windows.
        int silent = 0, held = 0, turned = 0;

        for (const auto& window : windows)
        {
            silent += window["silent"].get<bool>() ? 1 : 0;
            held += window["held"].get<bool>() ? 1 : 0;
            turned += window["turn_rate"].get<float>() > 0.0f ? 1 : 0;
            EXPECT_GE (window["evidence"].get<float>(), 0.0f);
        }

        const auto name = track["file"].get<std::string>();
        const auto printedLine = printed.str().find (name);
        ASSERT_NE (printedLine, std::string::npos) << name;
        EXPECT_TRUE (track.contains ("final_angle_deg")) << name;

        // Rounded to one decimal, the form expected in the printed text. The search starts at the
        // track's own name, so an equal angle printed earlier for another track cannot satisfy it.
        char applied[32];
        std::snprintf (applied, sizeof (applied), "%.1f", track["applied_angle_deg"].get<double>());
        EXPECT_NE (printed.str().find (applied, printedLine), std::string::npos) << name << " prints " << applied;

        // This track was not cut into bursts, so none of its windows may be silent, and it shares
        // no source with the others, so more than nine tenths must be held. The limit is rounded
        // down: with 295 windows it is 265, and at least 266 must be held.
        if (name == "other.wav")
        {
            EXPECT_EQ (silent, 0) << name;
            EXPECT_GT (held, int (windows.size()) * 9 / 10) << name; // nothing to turn for
        }
        else
        {
            EXPECT_GT (silent, 10) << name; // the gaps between the bursts
            EXPECT_GT (turned, 10) << name;
        }
    }

    // Loading gives an invalid image both when the file is missing and when it cannot be decoded,
    // so one check covers the two.
    const auto plot = juce::ImageFileFormat::loadFrom (juce::File (plotFile));
    EXPECT_TRUE (plot.isValid());
    folder.deleteRecursively();
}
} // namespace Tavo::Align

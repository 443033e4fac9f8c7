#include "AlignSession.h"
#include "ardour/HeadlessArdour.h"
#include "ardour/SavedStates.h"
#include "ardour/SessionAudio.h"
#include "model/ModelRules.h"
#include "model/PluginIdentity.h"
#include "model/StateBlock.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>

namespace Tavo::Testing
{
namespace
{
    constexpr int length = 8 * 48000;
    constexpr int regionFade = 128;
    constexpr double degrees = 3.14159265358979323846 / 180.0;

    /** One track of the scene: what each of its channels picked up. */
    struct SceneTrack
    {
        const char* name;
        std::vector<std::vector<float>> channels;
    };

    std::vector<float> scaled (std::vector<float> signal, float gain)
    {
        for (auto& x : signal)
            x *= gain;
        return signal;
    }

    std::vector<float> delayed (const std::vector<float>& signal, int samples)
    {
        std::vector<float> out (signal.size(), 0.0f);
        std::copy (signal.begin(), signal.end() - samples, out.begin() + samples);
        return out;
    }

    /** Microphones on one source: close and far, one rotated in phase, one
        wired inverted and a few samples late, a stereo pair. */
    std::vector<SceneTrack> multiMicrophoneScene()
    {
        const auto source = Signals::bandLimitedNoise (length, rate, 60.0, 3000.0, 7);

        return { { "Kick In", { source } },
                 { "Kick Out", { scaled (Signals::rotated (source, 70.0 * degrees), 0.8f) } },
                 { "Snare", { scaled (delayed (source, 3), -0.9f) } },
                 { "Overheads",
                   { scaled (Signals::rotated (source, 140.0 * degrees), 0.6f),
                     scaled (Signals::rotated (source, 140.0 * degrees), 0.45f) } } };
    }

    juce::File writeTrack (const juce::File& folder, const SceneTrack& track)
    {
        juce::AudioBuffer<float> audio (int (track.channels.size()), length);

        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, 0, track.channels[size_t (c)].data(), length);

        const auto file = folder.getChildFile (juce::String (track.name).replace (" ", "-") + ".wav");
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
            new juce::FileOutputStream (file), rate, juce::uint32 (audio.getNumChannels()), 32, {}, 0));
        writer->writeFromAudioSampleBuffer (audio, 0, length);
        return file;
    }

    juce::AudioBuffer<float> readAudio (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> audio (int (reader->numChannels), int (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    std::vector<float> channelOf (const juce::AudioBuffer<float>& audio, int channel)
    {
        return { audio.getReadPointer (channel), audio.getReadPointer (channel) + audio.getNumSamples() };
    }

    /** The constant angle that turns the reference closest to the signal over
        [from, to), in degrees: names a common rotation when the two differ. */
    double closestTurnDegrees (const std::vector<float>& signal, const std::vector<float>& reference, int from, int to)
    {
        const auto analytic = Signals::analytic (reference);
        std::complex<double> sum;

        for (int t = from; t < to; ++t)
            sum += double (signal[size_t (t)]) * analytic[size_t (t)];

        return -std::arg (sum) / degrees;
    }

    /** The master mix the DAW builds from the tracks as the aligner turns
        them. In that DAW a mono track feeds its one channel into the plug-in's
        stereo input beside silence, and uses the first output on both sides. */
    juce::AudioBuffer<float> alignerMix (const std::vector<SceneTrack>& scene, const juce::File& folder)
    {
        Align::AlignOptions options;
        options.blockSize = 1024;
        std::vector<Align::InputTrack> inputs;

        for (const auto& track : scene)
        {
            Align::InputTrack input;
            input.sampleRate = rate;
            input.audio.setSize (2, length);
            input.audio.clear();

            for (size_t c = 0; c < track.channels.size(); ++c)
                input.audio.copyFrom (int (c), 0, track.channels[c].data(), length);

            input.file = folder.getChildFile (juce::String (track.name) + ".wav");
            options.tracks.push_back ({ input.file.getFullPathName().toStdString(), {}, {}, {} });
            inputs.push_back (std::move (input));
        }

        const auto result = Align::alignTracks (options, inputs);
        juce::AudioBuffer<float> mix (2, length);
        mix.clear();

        for (size_t k = 0; k < scene.size(); ++k)
            for (int side = 0; side < 2; ++side)
                mix.addFrom (side, 0, result.tracks[k].aligned, scene[k].channels.size() == 1 ? 0 : side, 0, length);

        return mix;
    }

    struct Format
    {
        const char* name;
        const char* pluginId;
    };

    // The VST3 class id is the one the framework derives from the maker's and
    // the plug-in's codes.
    const Format formats[] = { { "LV2", PluginIdentity::lv2Uri }, { "VST3", "ABCDEF019182FAEB42726C637269766F" } };
} // namespace

/** The built plug-in on every track of a session in a DAW nobody here wrote,
    run headless, one tool process per step. */
class ArdourHost : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (!HeadlessArdour::isInstalled())
            GTEST_SKIP() << "Ardour 7 is not installed (scripts/install-deps.sh installs it)";

        work = juce::File::createTempFile (".tavo-ardour");
        work.createDirectory();
        // The binary sits in Tavo.vst3/Contents/<architecture>/.
        const auto vst3Folder = juce::File (TAVO_VST3_BINARY)
                                    .getParentDirectory()
                                    .getParentDirectory()
                                    .getParentDirectory()
                                    .getParentDirectory();
        ardour = std::make_unique<HeadlessArdour> (work.getChildFile ("home"),
                                                   juce::File (TAVO_LV2_BUNDLE).getParentDirectory(), vst3Folder);

        const auto folder = work.getChildFile ("audio");
        folder.createDirectory();

        for (const auto& track : scene)
            files.push_back (writeTrack (folder, track));
    }

    void TearDown() override
    {
        if (work != juce::File())
            work.deleteRecursively();
    }

    const Format& format() const { return formats[GetParam()]; }
    juce::File sessionFolder() const { return work.getChildFile ("scene"); }

    /** A session with an instance on every track and the scene in place. */
    void buildSession()
    {
        juce::StringArray arguments{ sessionFolder().getFullPathName(), "scene", format().name, format().pluginId };

        for (const auto& track : scene)
            arguments.add (juce::String (track.name) + ":" + juce::String (track.channels.size()));

        const auto built = ardour->runScript ("build-session.lua", arguments);
        ASSERT_EQ (built.exitCode, 0) << built.output;

        std::vector<TrackAudio> audio;

        for (size_t k = 0; k < scene.size(); ++k)
            audio.push_back ({ scene[k].name, files[k], int (scene[k].channels.size()), length });

        ASSERT_EQ (placeAudioOnTracks (sessionFolder(), "scene", audio), "");
    }

    void configure (const juce::StringArray& settings)
    {
        juce::StringArray arguments{ sessionFolder().getFullPathName(), "scene" };
        arguments.addArray (settings);
        const auto configured = ardour->runScript ("configure-session.lua", arguments);
        ASSERT_EQ (configured.exitCode, 0) << configured.output;
    }

    juce::AudioBuffer<float> exportMix()
    {
        const auto destination = work.getChildFile ("export.wav");
        const auto exported = ardour->exportSession (sessionFolder(), "scene", destination);
        EXPECT_EQ (exported.exitCode, 0) << exported.output;
        return readAudio (destination);
    }

    ToolRun report() const
    {
        return ardour->runScript ("report-session.lua", { sessionFolder().getFullPathName(), "scene" });
    }

    std::vector<SceneTrack> scene = multiMicrophoneScene();
    std::vector<juce::File> files;
    juce::File work;
    std::unique_ptr<HeadlessArdour> ardour;
};

INSTANTIATE_TEST_SUITE_P (Formats, ArdourHost, ::testing::Values (0, 1),
                          [] (const auto& info) { return std::string (formats[info.param].name); });

TEST_P (ArdourHost, ExportedMixIsAligned)
{
    ASSERT_NO_FATAL_FAILURE (buildSession());
    const auto mix = exportMix();
    ASSERT_EQ (mix.getNumChannels(), 2);
    ASSERT_GE (mix.getNumSamples(), length);

    const auto from = 2 * int (rate), to = length - int (rate) / 2;

    for (int side = 0; side < 2; ++side)
    {
        std::vector<std::vector<float>> feeding;
        std::vector<float> unaligned (size_t (length), 0.0f);

        for (const auto& track : scene)
        {
            const auto& channel = track.channels[std::min (size_t (side), track.channels.size() - 1)];
            feeding.push_back (channel);

            for (size_t t = 0; t < channel.size(); ++t)
                unaligned[t] += channel[t];
        }

        const auto best = Signals::bestAlignedEnergy (feeding, from, to);
        const auto before = Signals::energy (unaligned, from, to);
        const auto after = Signals::energy (channelOf (mix, side), from, to);
        EXPECT_NEAR (10.0 * std::log10 (after / best), 0.0, 0.5) << "side " << side;
        EXPECT_GT (10.0 * std::log10 (after / before), 3.0) << "side " << side;
    }

    // An export renders offline, as the aligner does: the same mix once both
    // have settled. The plug-in starts each instance's reverse-filter blocks
    // at a random offset where the aligner fixes them; that alone moves the
    // mix by about -55 dB, so the two agree to that, not to the last bit.
    const auto expected = alignerMix (scene, work);

    for (int side = 0; side < 2; ++side)
    {
        double difference = 0.0, signal = 0.0;

        for (int t = from; t < to; ++t)
        {
            difference += std::pow (double (mix.getSample (side, t)) - expected.getSample (side, t), 2.0);
            signal += std::pow (double (expected.getSample (side, t)), 2.0);
        }

        EXPECT_LT (10.0 * std::log10 (difference / signal), -50.0)
            << "side " << side << "; the export is closest to the aligner's mix turned by "
            << closestTurnDegrees (channelOf (mix, side), channelOf (expected, side), from, to) << " degrees";
    }
}

TEST_P (ArdourHost, BypassedInstanceKeepsItsDelayAndStopsRotating)
{
    ASSERT_NO_FATAL_FAILURE (buildSession());
    ASSERT_NO_FATAL_FAILURE (configure ({ "Snare:bypass", "Kick In:mute", "Kick Out:mute", "Overheads:mute" }));

    // The host compensates what each instance reports; a bypassed instance
    // that dropped its delay, or still turned its audio, would not line up
    // with its own input on the timeline.
    const auto mix = exportMix();
    ASSERT_EQ (mix.getNumChannels(), 2);
    ASSERT_GE (mix.getNumSamples(), length);
    const auto& snare = scene[2].channels[0];
    float worst = 0.0f;
    int worstAt = 0;

    // Past the region's own short fades.
    for (int side = 0; side < 2; ++side)
        for (int t = regionFade; t < length - regionFade; ++t)
            if (std::abs (mix.getSample (side, t) - snare[size_t (t)]) > worst)
            {
                worst = std::abs (mix.getSample (side, t) - snare[size_t (t)]);
                worstAt = t;
            }

    EXPECT_LT (worst, 1.0e-5f) << "at sample " << worstAt;

    const auto reported = report();
    ASSERT_EQ (reported.exitCode, 0) << reported.output;
    const auto latencies = reported.linesTagged ("LATENCY");
    ASSERT_EQ (latencies.size(), int (scene.size())) << reported.output;

    for (const auto& line : latencies)
    {
        // <track> <instance latency> <track latency>: 150 to 1000 ms, compensated whole.
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        const auto instance = fields[fields.size() - 2].getIntValue();
        EXPECT_GE (instance, int (0.15 * rate)) << line;
        EXPECT_LE (instance, int (1.0 * rate)) << line;
        EXPECT_EQ (fields[fields.size() - 1].getIntValue(), instance) << line;
    }
}

TEST_P (ArdourHost, ReopenedSessionRestoresEveryInstance)
{
    ASSERT_NO_FATAL_FAILURE (buildSession());

    // As the host sends them: an LV2 host in the plug-in's plain ranges, a
    // VST3 host normalised. Group 2 (a track that joins a group takes on the
    // group's settings), then, in one go on several instances, the group's
    // mode and gain through one member, a gain, a weight and a process-wide
    // switch.
    const bool plain = juce::String (format().name) == "LV2";
    const auto value = [plain] (double normalised, double plainValue)
    { return juce::String (plain ? plainValue : normalised); };

    ASSERT_NO_FATAL_FAILURE (
        configure ({ "Kick In:group=" + value (0.03125, 2), "Kick Out:group=" + value (0.03125, 2) }));
    ASSERT_NO_FATAL_FAILURE (configure ({ "Kick In:group_enable_mode=" + value (1, 3),
                                          "Kick In:group_gain=" + value (0.75, 10), "Snare:gain=" + value (0.25, -10),
                                          "Overheads:weight=" + value (0.5, 550), "Snare:global_low_freq_focus=1" }));

    // The group's description has no host parameter: it is written into the
    // saved instances, as the editor would have left them.
    const SavedStates saved (sessionFolder(), "scene");
    juce::String error;
    auto states = saved.read (error);
    ASSERT_EQ (error, "");

    for (const auto* member : { "Kick In", "Kick Out" })
    {
        auto model = StateBlock::parse (states[member].getData(), int (states[member].getSize()));
        ASSERT_TRUE (model.has_value()) << member;
        activeSet (*model).mutable_group_params()->set_description ("Kick mics");
        const auto bytes = StateBlock::serialise (*model);
        ASSERT_EQ (saved.write (member, juce::MemoryBlock (bytes.data(), bytes.size())), "");
    }

    const auto reopened = ardour->runScript ("resave-session.lua", { sessionFolder().getFullPathName(), "scene" });
    ASSERT_EQ (reopened.exitCode, 0) << reopened.output;

    // What the reopened instances hold, as they saved themselves again.
    states = saved.read (error);
    ASSERT_EQ (error, "");
    ASSERT_EQ (states.size(), scene.size());
    std::map<juce::String, ParamSet> sets;

    for (const auto& [track, state] : states)
    {
        const auto model = StateBlock::parse (state.getData(), int (state.getSize()));
        ASSERT_TRUE (model.has_value()) << track;
        sets[track] = activeSet (*model);
    }

    for (const auto* member : { "Kick In", "Kick Out" })
    {
        const auto& set = sets[member];
        EXPECT_EQ (set.group(), 2) << member;
        EXPECT_EQ (set.group_params().enable_mode(), GROUP_OFF) << member;
        EXPECT_NEAR (set.group_params().gain(), 10.0, 1.0e-3) << member;
        EXPECT_EQ (set.group_params().description(), "Kick mics") << member;
    }

    EXPECT_EQ (sets["Snare"].group(), 0);
    EXPECT_NEAR (sets["Snare"].gain(), -10.0, 1.0e-3);
    EXPECT_NEAR (sets["Overheads"].weight(), 550.0, 1.0e-2);
    EXPECT_NEAR (sets["Kick In"].gain(), 0.0, 1.0e-3);

    for (const auto& [track, set] : sets)
        EXPECT_TRUE (set.global_params().is_low_freq_focus()) << track;
}
} // namespace Tavo::Testing

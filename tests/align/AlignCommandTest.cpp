/*
 * Runs the aligner's command line inside the test process and checks what a user would see: the
 * exit code, the two text streams and the files left in the output folder. The fixture gives each
 * test its own temporary folder, writes small WAV files into it, calls runAlignCommand through
 * run(), and reads the results back as audio, JSON or raw bytes. Later steps build on earlier
 * files, so a run whose outputs are needed is checked with ASSERT before they are opened. The
 * time-alignment test also calls alignTracks directly, to compare the engine's results in memory.
 */
#include "AlignCommand.h"
#include "AlignOptions.h"
#include "AlignSession.h"
#include "support/AlignedScene.h"
#include "support/FakeHost.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

namespace Tavo::Align
{
namespace
{
    // One instance lives per test, so a folder, its inputs and its outputs are never shared
    // between tests. Helpers take names relative to that folder and path() turns them into the
    // full paths the command receives.
    struct AlignCommand : ::testing::Test
    {
        AlignCommand()
        {
            Testing::enterHost ({});
            folder.createDirectory();
        }

        // Symbolic links in the folder are removed as links and not followed, so a link back to
        // the folder itself, as one test makes, cannot send the deletion round in circles.
        ~AlignCommand() override { folder.deleteRecursively(); }

        // createTempFile only picks an unused name and creates nothing. As a member it is set
        // before the constructor's body runs, which then makes the folder.
        juce::File folder = juce::File::createTempFile ("tavo-align-test");

        // What one run left behind. The field out stays empty when the caller passed its own
        // stream buffer, because the text then went there.
        struct Run
        {
            int exitCode;
            std::string out;
            std::string err;
        };

        /** Runs the aligner; standard output goes to `output` where one is given. */
        Run run (std::vector<std::string> arguments, std::streambuf* output = nullptr)
        {
            // The program's name takes the place of argv[0]. It has to go in before the pointers
            // are collected below, as inserting moves the strings and would leave earlier pointers
            // dangling.
            arguments.insert (arguments.begin(), "tavo-align");
            std::vector<const char*> argv;

            // The pointers borrow from arguments, which is held by value and outlives the call.
            for (const auto& a : arguments)
                argv.push_back (a.c_str());

            std::ostringstream out, err;
            // Both choices go through one ostream, so the command is called the same way whether
            // its text is collected or sent to a buffer that refuses it.
            std::ostream to (output != nullptr ? output : out.rdbuf());
            const auto code = runAlignCommand (int (argv.size()), argv.data(), to, err);
            return { code, out.str(), err.str() };
        }

        std::string path (const std::string& name) const
        {
            return folder.getChildFile (name).getFullPathName().toStdString();
        }

        // Writes a WAV file at the given rate, replacing one of the same name. There must be at
        // least one channel, and the first one sets the length for the others; a first channel
        // without samples gives a file with a header and no audio.
        void writeWav (const std::string& name, const std::vector<std::vector<float>>& channels, double rate = 48000.0,
                       int bits = 24)
        {
            juce::AudioBuffer<float> audio (int (channels.size()), int (channels.front().size()));

            for (size_t c = 0; c < channels.size(); ++c)
                audio.copyFrom (int (c), 0, channels[c].data(), int (channels[c].size()));

            const auto file = folder.getChildFile (name);
            // An output stream on an existing file starts writing at its end, so the old file has
            // to go first.
            file.deleteFile();
            juce::WavAudioFormat wav;
            // The writer takes over the released stream. Its destructor, at the end of this
            // function, completes the header and closes the file, so the file is ready to read
            // once writeWav returns.
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (
                file.createOutputStream().release(), rate, unsigned (channels.size()), bits, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
        }

        // Reads a whole WAV file as floating-point samples. It takes a full path, unlike writeWav,
        // and the file must exist and be readable, since the reader is used without a check; tests
        // assert the run's success first.
        juce::AudioBuffer<float> readWav (const std::string& file)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (juce::File (file).createInputStream().release(), true));
            juce::AudioBuffer<float> audio (int (reader->numChannels), int (reader->lengthInSamples));
            reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
            return audio;
        }

        static std::vector<float> tone (int length)
        {
            return Testing::Signals::bandLimitedNoise (length, 48000, 100, 8000, 3);
        }
    };
} // namespace

// Settings follow the last part of a track argument as name=value pairs after a colon, separated
// by commas. This checks the parser by itself, without a run or a file on disk.
TEST_F (AlignCommand, TrackArgumentsCarryTheirSettings)
{
    const auto spec = parseTrackArgument ("takes/kick_in.wav:group=1,weight=300,gain=-3.5");
    EXPECT_EQ (spec.file, "takes/kick_in.wav");
    EXPECT_EQ (spec.group, 1);
    EXPECT_EQ (spec.weight, 300.0);
    EXPECT_EQ (spec.gainDb, -3.5);
    EXPECT_FALSE (spec.reference);
    EXPECT_TRUE (parseTrackArgument ("overheads.wav:reference=yes").reference);

    EXPECT_EQ (parseTrackArgument ("C:plain.wav").file, "C:plain.wav"); // a colon without settings is part of the name
    // A group that was not given stays without a value, so it can be told apart from one that was
    // given as a number.
    EXPECT_FALSE (parseTrackArgument ("room.flac").group.has_value());
    EXPECT_EQ (parseGroupMode ("phase-lock"), GROUP_PHASE_LOCK);
}

// Prepares one folder of good, odd and damaged inputs, then runs a table of invocations that must
// fail. The runs write nothing over these inputs, so the cases do not depend on one another's
// order.
TEST_F (AlignCommand, BadInvocationsSayWhatIsWrong)
{
    writeWav ("a.wav", { tone (4800) });
    writeWav ("b.wav", { tone (4800) });
    // The same number of samples as a.wav but at another rate, so the rate is the only thing that
    // can make the pair unacceptable.
    writeWav ("b44.wav", { tone (4800) }, 44100.0);
    // A delay of 96000 samples at 48000 Hz is 2 s, while the largest shift of 100 ms is 4800
    // samples.
    folder.getChildFile ("far-delays.json")
        .replaceWithText (R"({ "sample_rate": 48000, "tracks": [ { "file": "a.wav", "group": 0, "reference": false,
                             "applied": true, "delay_samples": 96000, "inverted": false } ] })");
    // Well-formed, but it only knows b.wav, so a run over a.wav finds no entry for its track.
    folder.getChildFile ("other-delays.json")
        .replaceWithText (R"({ "sample_rate": 48000, "tracks": [ { "file": "b.wav", "group": 0, "reference": true,
                             "applied": false, "delay_samples": 0, "inverted": false } ] })");
    writeWav ("three.wav", { tone (100), tone (100), tone (100) });
    // One channel with no samples: it opens as audio and is refused for its length, unlike
    // garbage.wav, which does not open at all.
    writeWav ("empty.wav", { std::vector<float>() });
    folder.getChildFile ("garbage.wav").replaceWithText ("not audio");
    // A plain file under this name stands in the way twice: as the output folder itself and as the
    // parent folder of a mix.
    folder.getChildFile ("blocked").replaceWithText ("a file where the output folder should be");
    writeWav ("slow.wav", { tone (4800) }, 4000.0);
    {
        // One sample that is no number, in a file of floating-point samples.
        auto samples = std::vector<float> (4800, 0.1f);
        // Sample 2400 at 48000 Hz lies at 0.05 s, the position the expected message gives.
        samples[2400] = std::numeric_limits<float>::quiet_NaN();
        // The samples are written as 32-bit floating point because integer samples cannot hold a
        // NaN.
        writeWav ("nan.wav", { samples }, 48000.0, 32);
    }
    {
        // The first kilobyte of a.wav: its header still claims all of it.
        juce::MemoryBlock start;
        folder.getChildFile ("a.wav").loadFileAsData (start);
        // Shrinking a memory block keeps its front. The samples of a.wav alone take 4800 times 3
        // bytes, 14400, so 1000 bytes hold the header and only a small part of them.
        start.setSize (1000);
        folder.getChildFile ("cut.wav").replaceWithData (start.getData(), start.getSize());
    }
    {
        // a.wav with 20 KB of metadata before its samples, its last 4 KB cut
        // off: the whole file is still larger than its samples would be.
        juce::MemoryBlock whole;
        folder.getChildFile ("a.wav").loadFileAsData (whole);
        const auto* bytes = static_cast<const char*> (whole.getData());
        const auto data = size_t (std::search (bytes, bytes + whole.getSize(), "data", "data" + 4) - bytes);
        juce::MemoryOutputStream out;
        out.write (bytes, data);
        // A RIFF chunk is a four-character name, a little-endian 32-bit size and the contents, so
        // this adds 20008 bytes. Readers skip chunks they do not know.
        out.write ("JUNK", 4);
        out.writeInt (20000);
        out.writeRepeatedByte (0, 20000);
        // Leaves off the last 4000 bytes of samples. The result is still 16008 bytes longer than
        // a.wav, so comparing the file's total size with the size of its samples would not reveal
        // the cut; the place where the samples start has to count too.
        out.write (bytes + data, whole.getSize() - data - 4000);
        juce::MemoryBlock file (out.getData(), out.getDataSize());
        // The size field of a RIFF file leaves out its own first 8 bytes. Adding the 4000 missing
        // bytes makes the header describe the uncut file, and the field is little-endian on any
        // machine.
        const auto riffSize = juce::ByteOrder::swapIfBigEndian (juce::uint32 (file.getSize() + 4000 - 8));
        file.copyFrom (&riffSize, 4, 4); // the whole file's, as before the cut
        folder.getChildFile ("cut-behind-metadata.wav").replaceWithData (file.getData(), file.getSize());
    }
    folder.createSymbolicLink (folder.getChildFile ("linked"), true); // to the inputs' own folder
    // Each entry is valid by itself; the conflict appears only when both tracks are in the run and
    // claim the reference of group 1.
    folder.getChildFile ("two-references-delays.json")
        .replaceWithText (R"({ "sample_rate": 48000, "tracks": [ { "file": "a.wav", "group": 1, "reference": true,
                             "applied": false, "delay_samples": 0, "inverted": false },
                           { "file": "b.wav", "group": 1, "reference": true,
                             "applied": false, "delay_samples": 0, "inverted": false } ] })");
    // The number is valid JSON but far outside the range of an int, so the limit of 0 to 64 has to
    // be applied to it before it becomes an integer.
    folder.getChildFile ("huge-group-delays.json")
        .replaceWithText (R"({ "sample_rate": 48000, "tracks": [ { "file": "a.wav", "group": 1e30, "reference": false,
                             "applied": true, "delay_samples": 0, "inverted": false } ] })");

    // One invocation with its expected exit code and a fragment of the error text. The fragment
    // leaves out changing parts such as the temporary folder's path, except where the path itself
    // is under test.
    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };

    const auto out = path ("out");
    // An output named into a folder that is not there fails before the work, saying so.
    const auto nowhere = std::filesystem::weakly_canonical (path ("nodir")).string();
    // Builds the full message for an output in the folder that is not there. The folder is given
    // in its canonical form, with links resolved, so the text still matches where the system's
    // temporary folder is reached through a link.
    const auto noFolder = [&] (const std::string& name)
    { return nowhere + "/" + name + ": cannot be written: folder " + nowhere + " does not exist"; };
    // Code 2 is for an invocation that is wrong in itself, such as an unknown setting, a group no
    // track is in or two outputs of one name; code 1 is for one that fails on what is on disk. The
    // collision may be indirect: a mix named out/a.wav meets the aligned copy of a.wav in the same
    // output folder. A new case belongs under the code that fits this split.
    const Case cases[] = {
        { { path ("a.wav") }, 2, "no output folder" },
        { { "-o", out }, 2, "no input files" },
        { { path ("a.wav") + ":group=65", "-o", out }, 2, "0 to 64" },
        { { path ("a.wav") + ":weight=50", "-o", out }, 2, "outside 100 to 1000" },
        { { path ("a.wav") + ":colour=red", "-o", out }, 2, "unknown track setting 'colour'" },
        { { path ("a.wav") + ":reference=1", "-o", out }, 2, "must be yes or no" },
        { { path ("a.wav"), "--group-mode", "1=sideways", "-o", out }, 2, "unknown group mode 'sideways'" },
        { { path ("a.wav"), "--group-mode", "1=full", "-o", out }, 2, "no track is in group 1" },
        { { path ("a.wav"), "--group-gain", "0=-3", "-o", out }, 2, "group 0 means no group" },
        { { "", "-o", out }, 2, "no file name" },
        { { path ("a.wav"), "--lookahead", "20", "-o", out }, 2, "lookahead" },
        { { path ("a.wav"), "--lookahead", "nan", "-o", out }, 2, "--lookahead: not a number" },
        { { path ("a.wav"), "--frobnicate", "-o", out }, 2, "frobnicate" },
        { { path ("a.wav"), "--threads", "0", "-o", out }, 2, "--threads" },
        { { path ("missing.wav"), "-o", out }, 1, "missing.wav: no such file" },
        { { path ("missing.wav"), "-o", path ("made/for/nothing") }, 1, "missing.wav: no such file" },
        { { path ("garbage.wav"), "-o", out }, 1, "garbage.wav: cannot be read as audio" },
        { { path ("three.wav"), "-o", out }, 1, "three.wav: has 3 channels" },
        { { path ("empty.wav"), "-o", out }, 1, "empty.wav: holds no audio" },
        { { path ("a.wav"), path ("b44.wav"), "-o", out },
          1,
          "b44.wav: has a sample rate of 44100 Hz but a.wav has 48000 Hz" },
        { { path ("a.wav"), "-o", path ("blocked") }, 1, "blocked: is a file" },
        { { path ("slow.wav"), "-o", out }, 1, "slow.wav: has a sample rate of 4000 Hz; the aligner reads 8000 to" },
        { { path ("cut.wav"), "-o", out }, 1, "cut.wav: is truncated" },
        { { path ("cut-behind-metadata.wav"), "-o", out }, 1, "cut-behind-metadata.wav: is truncated" },
        { { path ("nan.wav"), "-o", out }, 1, "nan.wav: holds a sample that is no finite number (channel 1, at 0.05" },
        { { path ("a.wav"), path ("b.wav"), "--mix", out + "/a.wav", "-o", out }, 2, "a.wav is named for two outputs" },
        { { path ("a.wav"), "--report", out + "/x.png", "--plot", out + "/x.png", "-o", out },
          2,
          "is named for two outputs" },
        { { path ("a.wav"), "--mix", out + "/mix.mp3", "-o", out },
          2,
          "--mix " + out + "/mix.mp3: the extension names no format the aligner writes (.wav" },
        { { path ("a.wav"), "--mix", out + "/mix", "-o", out }, 2, "the extension names no format" },
        { { path ("a.wav"), "--plot", out + "/plot.jpg", "-o", out },
          2,
          "--plot " + out + "/plot.jpg: the plot is a PNG image" },
        { { path ("a.wav"), "--mix", path ("nodir/mix.wav"), "-o", out }, 1, noFolder ("mix.wav") },
        { { path ("a.wav"), "--report", path ("nodir/report.json"), "-o", out }, 1, noFolder ("report.json") },
        { { path ("a.wav"), "--plot", path ("nodir/plot.png"), "-o", out }, 1, noFolder ("plot.png") },
        { { path ("a.wav"), "--time-align", "--delays", path ("nodir/delays.json"), "-o", out },
          1,
          noFolder ("delays.json") },
        { { path ("a.wav"), "--mix", path ("blocked/mix.wav"), "-o", out }, 1, "blocked is a file, not a folder" },
        { { path ("a.wav"), "-o", path ("linked"), "--force" }, 1, "is an input; inputs are never overwritten" },
        { { path ("a.wav"), "-o", folder.getFullPathName().toStdString() },
          1,
          "is an input; inputs are never overwritten" },
        { { path ("a.wav"), "--time-align", "--reference", "nope.wav", "-o", out },
          2,
          "nope.wav is not one of the inputs" },
        { { path ("a.wav"), "--reference", "a.wav", "-o", out }, 2, "need --time-align" },
        { { path ("a.wav"), "--max-shift", "5", "-o", out }, 2, "need --time-align" },
        { { path ("a.wav"), path ("b.wav"), "--time-align", "--reference", "a.wav", "--reference", "b.wav", "-o", out },
          2,
          "a.wav is already the reference of group 0" },
        { { path ("a.wav"), "--time-align", "--max-shift", "0", "-o", out }, 2, "max-shift" },
        { { path ("a.wav"), "--time-align", "--max-shift", "nan", "-o", out }, 2, "--max-shift: not a number" },
        { { path ("a.wav"), "--delays-from", path ("missing.json"), "-o", out }, 1, "missing.json: no such file" },
        { { path ("a.wav"), "--delays-from", path ("garbage.wav"), "-o", out },
          1,
          "garbage.wav: is not a delays file" },
        { { path ("a.wav"), "--delays-from", path ("other-delays.json"), "-o", out },
          1,
          "other-delays.json: holds no delay for a.wav" },
        { { path ("a.wav"), "--delays-from", path ("far-delays.json"), "-o", out },
          1,
          "far-delays.json: holds a delay of 96000.000000 samples for a.wav, beyond the largest shift of 100 ms" },
        { { path ("a.wav"), "--delays-from", path ("huge-group-delays.json"), "-o", out },
          1,
          "a group is a whole number from 0 to 64" },
        { { path ("a.wav"), path ("b.wav"), "--delays-from", path ("two-references-delays.json"), "-o", out },
          1,
          "makes both a.wav and b.wav the reference of group 1" },
    };

    for (const auto& c : cases)
    {
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, c.exitCode) << c.message;
        EXPECT_NE (result.err.find (c.message), std::string::npos)
            << "expected '" << c.message << "' in: " << result.err;
        // Exactly one line break means one line of error text, so neither a second message nor a
        // usage text may follow the first.
        EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }

    // A failed run leaves no folder it made, however deep.
    EXPECT_FALSE (folder.getChildFile ("made").exists());
}

// Looks for each option's name in the help text, which must go to standard output with exit code
// 0. A new option should be added to this list along with its help.
TEST_F (AlignCommand, HelpExplainsEveryOptionWithAnExample)
{
    const auto result = run ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);

    for (const auto* option : { "--output", "--group-mode", "--group-gain", "--lookahead", "--low-focus", "--enabled",
                                "--mix", "--report", "--plot", "--force", "--quiet", "--demo", "--time-align",
                                "--reference", "--max-shift", "--delays", "--delays-from", "Example" })
        EXPECT_NE (result.out.find (option), std::string::npos) << option;
}

// Three runs into one folder: the first creates the outputs, the second must refuse to touch them,
// and the third may replace them.
TEST_F (AlignCommand, ExistingOutputsAreReplacedOnlyWithForce)
{
    writeWav ("a.wav", { tone (9600) });
    const auto out = path ("out");
    ASSERT_EQ (run ({ path ("a.wav"), "-o", out, "-q" }).exitCode, 0);

    const auto again = run ({ path ("a.wav"), "-o", out, "-q" });
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_NE (again.err.find ("exists (use --force to replace it)"), std::string::npos);

    EXPECT_EQ (run ({ path ("a.wav"), "-o", out, "-q", "--force" }).exitCode, 0);

    // Nothing half-written is left beside the outputs.
    for (const auto& file : juce::File (out).findChildFiles (juce::File::findFiles, false, "*partial*"))
        ADD_FAILURE() << file.getFullPathName();
}

// ".." after a linked folder leads where the system takes it: to the folder
// above where the link points, for the inputs and for every output.
TEST_F (AlignCommand, PathsThroughALinkedFolderNameWhatTheSystemOpens)
{
    // The link "deep" leads to x/y/in, so for the system deep/.. is x/y, while shortening the path
    // as text would give the test folder itself.
    ASSERT_TRUE (folder.getChildFile ("x/y/in").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("x/y/in").createSymbolicLink (folder.getChildFile ("deep"), true));
    // The two files named take.wav differ in length, so the length of the output tells which of
    // them was read: 9600 samples for the right one, 4800 for the other.
    writeWav ("x/y/take.wav", { tone (9600) });
    writeWav ("take.wav", { tone (4800) }); // where the link's own folder would lead

    // The dots are appended as plain text because juce::File would resolve them itself when making
    // a child path, and the command would never see them.
    const auto up = path ("deep") + "/../";
    const auto result =
        run ({ up + "take.wav", "-o", up + "out", "--report", up + "report.json", "--mix", up + "mix.wav", "-q" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    ASSERT_TRUE (folder.getChildFile ("x/y/out/take.wav").existsAsFile());
    ASSERT_TRUE (folder.getChildFile ("x/y/mix.wav").existsAsFile());

    EXPECT_EQ (readWav (path ("x/y/out/take.wav")).getNumSamples(), 9600);
    EXPECT_EQ (readWav (path ("x/y/mix.wav")).getNumSamples(), 9600);
    EXPECT_TRUE (folder.getChildFile ("x/y/report.json").existsAsFile());

    // Had any output path been shortened as text, its file or folder would have appeared here,
    // beside the link.
    for (const auto* wrong : { "out", "report.json", "mix.wav" })
        EXPECT_FALSE (folder.getChildFile (wrong).exists()) << wrong;
}

// The delays file a run reads is one of its inputs: no output replaces it,
// --force or not, whichever output is named after it.
TEST_F (AlignCommand, NoOutputReplacesTheDelaysFileItReads)
{
    const auto source = tone (48000);
    writeWav ("a.wav", { source });
    writeWav ("b.wav", { Testing::Signals::delayed (source, 30.3) });
    // A time-aligned run writes tavo-delays.json into its output folder without being asked. Its
    // text serves as the input of the cases below.
    ASSERT_EQ (run ({ path ("a.wav"), path ("b.wav"), "--time-align", "-o", path ("first"), "-q" }).exitCode, 0);
    const auto delays = juce::File (path ("first/tavo-delays.json")).loadFileAsString();

    struct Case
    {
        const char* option; // none: the output folder's own delays file
        const char* name;   // the delays file, named as that output may be
    };

    // The names end in what the mix and plot options demand, .wav and .png, so the run is not
    // turned away over the extension before it gets to the check under test. The last case reaches
    // the delays file through the output folder alone.
    const Case cases[] = { { "--report", "d.json" },
                           { "--delays", "d.json" },
                           { "--mix", "d.wav" },
                           { "--plot", "d.png" },
                           { nullptr, "out/tavo-delays.json" } };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // The file is written afresh for each case. Plain line feeds are asked for because the
        // default would turn them into carriage return and line feed, and the comparison with the
        // original text at the end would then fail.
        ASSERT_TRUE (file.replaceWithText (delays, false, false, "\n"));

        std::vector<std::string> arguments{ path ("a.wav"), path ("b.wav"), "--delays-from", path (c.name),
                                            "-o",           path ("out"),   "--force",       "-q" };

        if (c.option != nullptr)
            arguments.insert (arguments.end(), { c.option, path (c.name) });

        const auto result = run (arguments);
        EXPECT_EQ (result.exitCode, 1) << c.name << ": " << result.err;
        EXPECT_NE (result.err.find (std::string (c.name) + ": is an input; inputs are never overwritten"),
                   std::string::npos)
            << result.err;
        // The exit code alone would not show that the file was left as it was, so its text is
        // compared too.
        EXPECT_EQ (file.loadFileAsString(), delays) << c.name;
    }
}

// Standard output that takes nothing (a full disk, a closed pipe) fails the
// run, which then leaves none of its outputs.
TEST_F (AlignCommand, ARunWhoseAccountCannotBePrintedFails)
{
    // A stream buffer without any room of its own passes each character to overflow(). Returning
    // end-of-file there makes the write fail and sets the stream's error state, which the command
    // can then notice.
    struct FullOutput : std::streambuf
    {
        int overflow (int) override { return traits_type::eof(); }
    };

    writeWav ("a.wav", { tone (9600) });
    // Both kinds of output are covered: the help text, where printing is the whole job, and a real
    // run that has files to take back.
    const std::vector<std::string> cases[] = { { "--help" }, { path ("a.wav"), "-o", path ("out"), "-q" } };

    for (const auto& arguments : cases)
    {
        FullOutput full;
        const auto result = run (arguments, &full);
        EXPECT_EQ (result.exitCode, 1) << arguments.front();
        // The whole error text is compared, not a fragment, so nothing else may be reported along
        // with it.
        EXPECT_EQ (result.err, "tavo-align: error: standard output: cannot be written\n");
    }

    EXPECT_FALSE (folder.getChildFile ("out").exists());
}

// Runs one session with a mono, a stereo and a polarity-inverted track made from one source, and
// judges the result by the energy of the mix rather than by comparing samples.
TEST_F (AlignCommand, ASessionComesOutAlignedLineForLineWithItsInputs)
{
    const int length = 48000 * 3;
    const auto source = tone (length);
    const auto turned = Testing::Signals::rotated (source, 1.4);
    const auto inverted = Testing::Signals::rotated (source, M_PI);
    writeWav ("close.wav", { source });
    writeWav ("far.wav", { turned, turned });
    writeWav ("under.wav", { inverted });

    const auto out = path ("out");
    const auto result = run ({ path ("close.wav"), path ("far.wav"), path ("under.wav"), "-o", out, "--mix",
                               path ("out/mix.wav"), "--plot", path ("out/plot.png"), "-q" });
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto close = readWav (path ("out/close.wav"));
    const auto far = readWav (path ("out/far.wav"));
    EXPECT_EQ (close.getNumSamples(), length);
    EXPECT_EQ (far.getNumChannels(), 2);
    EXPECT_TRUE (juce::File (path ("out/plot.png")).existsAsFile());
    // No report was asked for by name, so this also checks that one appears under its default name
    // in the output folder.
    EXPECT_TRUE (juce::File (path ("out/tavo-report.json")).loadFileAsString().contains ("\"final_angle_deg\""));

    // The output mix over the last two seconds against the inputs' best alignment.
    const auto mix = readWav (path ("out/mix.wav"));
    std::vector<float> mixed (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
        mixed[size_t (i)] = mix.getSample (0, i);

    // Only samples 48000 to 144000 count, the second and third seconds, so the first second has no
    // part in the result.
    const auto from = 48000, to = length;
    const auto best = Testing::Signals::bestAlignedEnergy ({ source, turned, inverted }, from, to);
    // The ratio of energies is taken in decibels, where 0 means as good as the best alignment. A
    // margin of 0.2 dB allows the mix about 5 percent more or less energy.
    EXPECT_NEAR (10.0 * std::log10 (Testing::Signals::energy (mixed, from, to) / best), 0.0, 0.2);
}

// Compares a run on one thread with a run on three, which is more than the two tracks need, so the
// files must not depend on how the work is divided.
TEST_F (AlignCommand, RerunsGiveBitIdenticalFilesOnAnyNumberOfThreads)
{
    const auto source = tone (48000);
    writeWav ("a.wav", { source });
    writeWav ("b.wav", { Testing::Signals::delayed (Testing::Signals::rotated (source, 2.0), 30.3) });

    // Phase alignment alone, and with time alignment in front of it.
    for (const auto* mode : { "", "--time-align" })
    {
        // One thread, then more threads than tracks.
        for (const auto* run_ : { "first", "second" })
        {
            // The mode is part of the folder's name, giving first, second, first--time-align and
            // second--time-align. Each run thus writes to a new folder and needs no --force.
            std::vector<std::string> arguments{ path ("a.wav"),
                                                path ("b.wav"),
                                                "-o",
                                                path (std::string (run_) + mode),
                                                "-q",
                                                "--threads",
                                                run_[0] == 'f' ? "1" : "3" };

            // An empty mode must add nothing: an empty argument would be taken as an input without
            // a name and refused.
            if (mode[0] != 0)
                arguments.push_back (mode);

            ASSERT_EQ (run (arguments).exitCode, 0);
        }

        // Instance numbers keep counting within one process, so the reports differ there.
        for (const auto* name : { "a.wav", "b.wav", mode[0] != 0 ? "tavo-delays.json" : "a.wav" })
        {
            juce::MemoryBlock first, second;
            juce::File (path (std::string ("first") + mode + "/" + name)).loadFileAsData (first);
            juce::File (path (std::string ("second") + mode + "/" + name)).loadFileAsData (second);
            // A file that cannot be loaded leaves its block empty, and two empty blocks are equal,
            // so the size is checked as well.
            EXPECT_TRUE (first.getSize() > 0 && first == second) << mode << " " << name;
        }
    }
}

// Three microphones of one kit at 0, 1.37 and 3.9 ms: each track moved by its
// delay (its length and start kept) and then aligned in phase exactly as
// phase alignment alone aligns the moved tracks, the reference unmoved; the
// delays file renders the same files again bit for bit.
TEST_F (AlignCommand, TimeAlignmentMovesTracksBeforeThePhaseEngineAndRendersAgainExactly)
{
    using Testing::Signals;
    const int length = 48000 * 3;
    const auto kit = Signals::sum (
        Signals::drumHits (length, 48000, 0.1, 0.5),
        Signals::scaled (Signals::gated (tone (length), 48000, { { 0.3, 0.4 }, { 1.3, 1.4 }, { 2.3, 2.4 } }), 0.5f));
    // The delays are in samples: 65.76 / 48 is 1.37 ms and 187.2 / 48 is 3.9 ms. Neither is a
    // whole number of samples, so rounding to whole samples would miss the tolerance of 0.1 used
    // below.
    const std::vector<float> close = kit, mid = Signals::delayed (kit, 65.76),
                             far = Signals::shaped (Signals::delayed (kit, 187.2), 48000, 0.0, 6000.0);
    writeWav ("close.wav", { close });
    writeWav ("mid.wav", { mid, mid });
    writeWav ("far.wav", { far });

    // This is an initializer list whose strings live as long as the variable, so it can fill the
    // arguments again for the second run.
    const auto inputs = { path ("close.wav"), path ("mid.wav"), path ("far.wav") };
    std::vector<std::string> arguments (inputs);
    arguments.insert (arguments.end(), { "--time-align", "--reference", "close.wav", "-o", path ("timed"), "--mix",
                                         path ("timed/mix.wav"), "--plot", path ("timed/plot.png"), "-q" });
    const auto timed = run (arguments);
    ASSERT_EQ (timed.exitCode, 0) << timed.err;
    EXPECT_NE (timed.out.find ("reference"), std::string::npos) << timed.out;
    EXPECT_NE (timed.out.find ("applied"), std::string::npos) << timed.out;

    const auto delays =
        nlohmann::json::parse (juce::File (path ("timed/tavo-delays.json")).loadFileAsString().toStdString());
    const auto report =
        nlohmann::json::parse (juce::File (path ("timed/tavo-report.json")).loadFileAsString().toStdString());
    const double truth[] = { 0.0, 65.76, 187.2 };

    for (size_t k = 0; k < 3; ++k)
    {
        const auto& entry = delays["tracks"][k];
        EXPECT_EQ (entry["reference"].get<bool>(), k == 0);
        EXPECT_EQ (entry["applied"].get<bool>(), k != 0);
        // The entries follow the order of the inputs, which lets the index pick the true delay.
        EXPECT_NEAR (entry["delay_samples"].get<double>(), truth[k], 0.1) << entry["file"];

        const auto& shown = report["tracks"][k]["time_alignment"];
        EXPECT_EQ (shown["reference"].get<bool>(), k == 0);

        if (k > 0)
        {
            // A tolerance of 0.002 ms is about 0.1 sample at 48 kHz, in step with the check of the
            // delays file above.
            EXPECT_NEAR (shown["delay_ms"].get<double>(), truth[k] / 48.0, 0.002);
            // Sound covers 34.3 cm in a millisecond, so 1.37 ms comes to about 47 cm and 3.9 ms to
            // about 134 cm.
            EXPECT_NEAR (shown["delay_cm"].get<double>(), truth[k] / 48.0 * 34.3, 0.1);
            EXPECT_GT (shown["predicted_gain_db"]["both"]["above_2_khz"].get<double>(),
                       shown["predicted_gain_db"]["phase_only"]["above_2_khz"].get<double>() + 1.0);
            EXPECT_TRUE (shown["skipped_reason"].is_null());
        }
    }

    // Outputs keep the inputs' lengths; what moved in is silence.
    for (const auto* name : { "close.wav", "mid.wav", "far.wav" })
        EXPECT_EQ (readWav (path (std::string ("timed/") + name)).getNumSamples(), length) << name;

    // Again from the delays file alone: the same files, bit for bit.
    arguments.assign (inputs);
    // Neither --time-align nor --reference is given, so the delays and the choice of reference
    // have to come from the file.
    arguments.insert (arguments.end(), { "--delays-from", path ("timed/tavo-delays.json"), "-o", path ("again"),
                                         "--mix", path ("again/mix.wav"), "-q" });
    ASSERT_EQ (run (arguments).exitCode, 0);

    // The second run writes a delays file of its own, which must equal the one it read; rendering
    // from it could then be repeated without drift.
    for (const auto* name : { "close.wav", "mid.wav", "far.wav", "mix.wav", "tavo-delays.json" })
    {
        juce::MemoryBlock first, second;
        juce::File (path (std::string ("timed/") + name)).loadFileAsData (first);
        juce::File (path (std::string ("again/") + name)).loadFileAsData (second);
        EXPECT_TRUE (first == second) << name;
    }

    // The phase engine sees the moved tracks and nothing else: phase
    // alignment alone of the moved inputs gives every track, the unmoved
    // reference among them, the very same output.
    AlignOptions options;
    options.tracks.resize (3);
    options.timeAlign = true;
    options.references = { "close.wav" };
    // The same signals as in the files, handed over in memory, so that rounding to 24 bits on the
    // way through a WAV file plays no part in the comparison.
    auto scene = Testing::sceneInputs (
        { { "close.wav", { close } }, { "mid.wav", { mid, mid } }, { "far.wav", { far } } }, 48000);
    const auto withDelays = alignTracks (options, scene);

    // Puts the delays just found into the audio itself. From here on scene holds the moved tracks,
    // no longer the original ones.
    for (size_t k = 0; k < scene.size(); ++k)
        scene[k].audio = timeAligned (scene[k].audio, withDelays.delays[k]);

    // The audio already carries its delays, so the second pass must run without time alignment and
    // without a reference for it.
    options.timeAlign = false;
    options.references.clear();
    const auto phaseOnly = alignTracks (options, scene);

    for (size_t k = 0; k < scene.size(); ++k)
    {
        const auto& a = withDelays.tracks[k].aligned;
        const auto& b = phaseOnly.tracks[k].aligned;
        // The lengths are asserted first because the comparison below reads that many samples from
        // both buffers.
        ASSERT_EQ (a.getNumSamples(), length);
        ASSERT_EQ (b.getNumSamples(), length);

        for (int c = 0; c < a.getNumChannels(); ++c)
            EXPECT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * size_t (length)), 0)
                << "track " << k << ", channel " << c;
    }

    // The time-aligned mix gains above 2 kHz over phase alignment alone.
    const auto above2k = [] (const juce::AudioBuffer<float>& mix) { return bandLevelsDb (mix, 48000)[2]; };
    // The originals are built again because scene was overwritten with the moved tracks. The
    // options still have time alignment off, so this mix shows what phase alignment alone
    // achieves.
    const auto plain = Testing::sceneInputs (
        { { "close.wav", { close } }, { "mid.wav", { mid, mid } }, { "far.wav", { far } } }, 48000);
    const auto phaseOnlyPlain = alignTracks (options, plain);
    // Both levels are in decibels, so their difference is the gain: the time-aligned mix must be
    // more than 2 dB louder in this band.
    EXPECT_GT (above2k (withDelays.mixAfter) - above2k (phaseOnlyPlain.mixAfter), 2.0);
}
} // namespace Tavo::Align

namespace Tavo::Align
{
// "--time-align live" runs the plug-in's live time alignment over the files:
// grouped, the microphones of one kit end where the whole-file estimate puts
// them, within a tenth of a sample, the one marked as the reference staying.
TEST_F (AlignCommand, LiveTimeAlignmentEndsWhereTheWholeFileEstimateDoes)
{
    using Testing::Signals;
    const int length = 48000 * 4;
    const auto kit = Signals::sum (
        Signals::drumHits (length, 48000, 0.1, 0.5),
        Signals::scaled (Signals::gated (tone (length), 48000, { { 0.3, 0.4 }, { 1.3, 1.4 }, { 2.3, 2.4 } }), 0.5f));
    writeWav ("close.wav", { kit });
    writeWav ("mid.wav", { Signals::delayed (kit, 65.76) });
    writeWav ("far.wav", { Signals::shaped (Signals::delayed (kit, 187.2), 48000, 0.0, 6000.0) });

    // Here the reference is marked in the track's own settings, and the shared group number is
    // what makes the three tracks be measured against each other.
    const auto live = run ({ path ("close.wav") + ":group=1,reference=yes", path ("mid.wav") + ":group=1",
                             path ("far.wav") + ":group=1", "--time-align", "live", "-o", path ("live"), "-q" });
    ASSERT_EQ (live.exitCode, 0) << live.err;

    const auto report =
        nlohmann::json::parse (juce::File (path ("live/tavo-report.json")).loadFileAsString().toStdString());
    const double truth[] = { 0.0, 65.76, 187.2 };

    for (size_t k = 0; k < 3; ++k)
    {
        const auto& shown = report["tracks"][k]["time_alignment"];
        EXPECT_EQ (shown["reference"].get<bool>(), k == 0);

        // The report gives milliseconds; multiplying by 48 turns them into samples at 48 kHz, so
        // the tolerance is a tenth of a sample.
        if (k > 0)
            EXPECT_NEAR (shown["delay_ms"].get<double>() * 48.0, truth[k], 0.1) << k;
    }
}

// Files that end before the live estimate has its evidence say so of every
// track it did not move, whether the group's reference was marked or not.
TEST_F (AlignCommand, LiveTimeAlignmentOnFilesTooShortSaysItWasStillMeasuring)
{
    // 4800 samples are only 0.1 s, which ends before the live estimate can decide. The run must
    // still succeed and give the reason in its report.
    const auto source = tone (4800);
    writeWav ("a.wav", { source });
    writeWav ("b.wav", { Testing::Signals::delayed (source, 20.0) });

    for (const std::string marked : { "", ",reference=yes" })
    {
        // The length of the setting keeps the two output folders apart: live0 without a mark and
        // live14 with one.
        const auto out = path ("live" + std::to_string (marked.size()));
        const auto result = run ({ path ("a.wav") + ":group=1" + marked, path ("b.wav") + ":group=1", "--time-align",
                                   "live", "-o", out, "-q" });
        ASSERT_EQ (result.exitCode, 0) << result.err;

        const auto report =
            nlohmann::json::parse (juce::File (out + "/tavo-report.json").loadFileAsString().toStdString());
        int unmoved = 0;

        for (const auto& track : report["tracks"])
        {
            const auto& shown = track["time_alignment"];

            if (shown["reference"].get<bool>())
                continue;

            ++unmoved;
            EXPECT_EQ (shown["skipped_reason"], "still measuring when the files ended") << marked << track["file"];
        }

        // Without a mark no track counts as the reference yet, so both are reported as unmoved;
        // with a mark only the other one is. The count also keeps the loop from passing without
        // having checked a track.
        EXPECT_EQ (unmoved, marked.empty() ? 2 : 1) << marked;
    }

    // A track alone in its group has nothing to be moved against.
    const auto out = path ("alone");
    // The same two files, now in groups of one track each. The reason must name the missing
    // partner rather than the shortness of the files, although they are just as short.
    ASSERT_EQ (
        run ({ path ("a.wav") + ":group=1", path ("b.wav") + ":group=2", "--time-align", "live", "-o", out, "-q" })
            .exitCode,
        0);
    const auto report = nlohmann::json::parse (juce::File (out + "/tavo-report.json").loadFileAsString().toStdString());

    for (const auto& track : report["tracks"])
        EXPECT_EQ (track["time_alignment"]["skipped_reason"], "alone in its group: nothing to move it against")
            << track["file"];
}
} // namespace Tavo::Align

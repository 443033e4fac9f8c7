#include "AlignCommand.h"
#include "support/FakeHost.h"
#include "support/FileSizeLimit.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

namespace Tavo::Align
{
namespace
{
    struct AudioFormats : ::testing::Test
    {
        AudioFormats()
        {
            Testing::enterHost ({});
            folder.createDirectory();
            // Without this the manager knows no formats, and reader would return null for each
            // file.
            formats.registerBasicFormats();
        }

        ~AudioFormats() override { folder.deleteRecursively(); }

        juce::File folder = juce::File::createTempFile ("tavo-formats-test");
        juce::AudioFormatManager formats;

        // Adds the program name and -q to each call. The error text is handed back only if a
        // string is given, and it replaces whatever an earlier run left in that string.
        int run (std::vector<std::string> arguments, std::string* error = nullptr)
        {
            arguments.insert (arguments.begin(), "tavo-align");
            arguments.push_back ("-q");
            std::vector<const char*> argv;

            for (const auto& a : arguments)
                argv.push_back (a.c_str());

            std::ostringstream out, err;
            const auto code = runAlignCommand (int (argv.size()), argv.data(), out, err);

            if (error != nullptr)
                *error = err.str();

            return code;
        }

        /** A half-second stereo or mono take of noise, written in the given format. */
        juce::File write (const juce::String& name, juce::AudioFormat& format, double rate, int channels, int bits,
                          double turn = 0.0)
        {
            // Half a second is 22050 samples at 44100 Hz and 48000 at 96000 Hz. The turn is in
            // radians, and all channels receive the same noise.
            const auto length = int (rate / 2);
            const auto noise =
                Testing::Signals::rotated (Testing::Signals::bandLimitedNoise (length, rate, 100, 8000, 9), turn);
            juce::AudioBuffer<float> audio (channels, length);

            for (int c = 0; c < channels; ++c)
                audio.copyFrom (c, 0, noise.data(), length);

            const auto file = folder.getChildFile (name);
            file.deleteFile();
            // The stream keeps its owner until a writer exists, because a format that refuses the
            // settings returns null and leaves the stream to the caller.
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format.createWriterFor (stream.get(), rate, unsigned (channels), bits, {}, 0));
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded here and the null writer is stepped over below.
            EXPECT_NE (writer, nullptr) << name;

            if (writer != nullptr)
            {
                // The writer now owns the stream and will delete it, so letting go here prevents a
                // second deletion.
                stream.release();
                writer->writeFromAudioSampleBuffer (audio, 0, length);
            }

            return file;
        }

        // Returns null when no registered format can open the file, so callers check the result
        // before using it.
        std::unique_ptr<juce::AudioFormatReader> reader (const juce::File& file)
        {
            return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
        }

        std::string path (const juce::String& name) const
        {
            return folder.getChildFile (name).getFullPathName().toStdString();
        }

        /** A plot no file can be written for: its name, 254 characters, leaves
            no room beside it for the temporary file's, so the run fails only
            when it writes it, after the other outputs (a missing folder is
            found before the work). */
        std::string unwritablePlot() const { return path (std::string (250, 'p') + ".png"); }

        /** Every file in the folder and below, with its contents. */
        std::map<std::string, juce::MemoryBlock> snapshot (const juce::File& where) const
        {
            // Keyed by full path, so comparing two snapshots reveals added, missing and changed
            // files alike.
            std::map<std::string, juce::MemoryBlock> files;

            for (const auto& file : where.findChildFiles (juce::File::findFiles, true, "*"))
                file.loadFileAsData (files[file.getFullPathName().toStdString()]);

            return files;
        }
    };
} // namespace

TEST_F (AudioFormats, EveryFormatReadIsWrittenBackInKind)
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // Holds only a reference, so the format objects declared above must outlive the table.
    struct Format
    {
        juce::AudioFormat& format;
        const char* extension;
        int bits;
    };

    const Format cases[] = { { wav, ".wav", 16 },  { wav, ".wav", 24 },   { wav, ".wav", 32 },   { aiff, ".aif", 16 },
                             { aiff, ".aif", 24 }, { flac, ".flac", 16 }, { flac, ".flac", 24 }, { ogg, ".ogg", 16 } };

    for (const auto& c : cases)
    {
        // Eight formats with two rates and two channel counts make 32 runs of the command.
        for (const auto rate : { 44100.0, 96000.0 })
        {
            for (const auto channels : { 1, 2 })
            {
                // Gives names such as "24-44100-2". The extension is added to the output folder as
                // well, because a 24-bit WAV, AIFF and FLAC would otherwise share one folder and
                // the later runs would find outputs with the same settings beside their own.
                const auto name =
                    juce::String (c.bits) + "-" + juce::String (int (rate)) + "-" + juce::String (channels);
                const auto what = (name + c.extension).toStdString();
                const auto first = write ("a-" + name + c.extension, c.format, rate, channels, c.bits);
                // Turned by 1 radian against the first take, so the command has a real difference
                // to align.
                const auto second = write ("b-" + name + c.extension, c.format, rate, channels, c.bits, 1.0);
                const auto out = folder.getChildFile ("out-" + name + c.extension);

                std::string error;
                ASSERT_EQ (run ({ first.getFullPathName().toStdString(), second.getFullPathName().toStdString(), "-o",
                                  out.getFullPathName().toStdString() },
                                &error),
                           0)
                    << what << ": " << error;

                for (const auto& input : { first, second })
                {
                    // The output is compared with what the reader says about the input, not with
                    // the depth that was asked for, since a lossy format such as Ogg Vorbis stores
                    // no sample depth.
                    const auto in = reader (input);
                    const auto back = reader (out.getChildFile (input.getFileName()));
                    ASSERT_NE (back, nullptr) << what;
                    EXPECT_EQ (back->getFormatName(), in->getFormatName()) << what;
                    EXPECT_EQ (back->sampleRate, rate) << what;
                    EXPECT_EQ (back->bitsPerSample, in->bitsPerSample) << what;
                    // The bit depth alone cannot tell 32-bit float from 32-bit integer samples.
                    EXPECT_EQ (back->usesFloatingPointData, in->usesFloatingPointData) << what;
                    EXPECT_EQ (back->numChannels, unsigned (channels)) << what;
                    EXPECT_EQ (back->lengthInSamples, in->lengthInSamples) << what;
                }
            }
        }
    }
}

TEST_F (AudioFormats, ARunThatCannotWriteOneOutputLeavesNone)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto a = write ("a.wav", wav, 48000, 1, 24);
    const auto b = write ("b.flac", flac, 48000, 2, 16, 1.0);
    const auto inputs = { a.getFullPathName().toStdString(), b.getFullPathName().toStdString() };

    const auto attempt = [&] (const std::string& outFolder, std::vector<std::string> extra, std::string& error)
    {
        std::vector<std::string> arguments (inputs);
        arguments.insert (arguments.end(), { "-o", outFolder, "--mix", outFolder + "/mix.flac" });
        arguments.insert (arguments.end(), extra.begin(), extra.end());
        return run (arguments, &error);
    };

    // The plot cannot be written: the run fails with the real cause, after
    // the audio outputs were written, and leaves nothing behind (the delays
    // file neither), not even the output folder it made.
    std::string error;
    EXPECT_EQ (attempt (path ("fresh"), { "--time-align", "--plot", unwritablePlot() }, error), 1);
    EXPECT_NE (error.find ("ppp.png: cannot be written: File name too long"), std::string::npos) << error;
    EXPECT_FALSE (folder.getChildFile ("fresh").exists());

    // Over the outputs of an earlier run, with --force: they stay as they were.
    ASSERT_EQ (attempt (path ("earlier"), {}, error), 0) << error;
    const auto before = snapshot (folder.getChildFile ("earlier"));
    EXPECT_EQ (before.size(), 4u); // two tracks, the mix and the report

    EXPECT_EQ (attempt (path ("earlier"), { "--force", "--lookahead", "300", "--plot", unwritablePlot() }, error), 1);
    EXPECT_TRUE (snapshot (folder.getChildFile ("earlier")) == before);
}
} // namespace Tavo::Align

namespace Tavo::Align
{
// A FLAC or Ogg Vorbis file cut short is refused, as a WAV or AIFF file is:
// neither read with silence in place of what is missing, nor read shorter.
TEST_F (AudioFormats, AFileCutShortIsRefusedInEveryFormat)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const auto wholeFlac = write ("whole.flac", flac, 48000, 2, 24);
    const auto wholeOgg = write ("whole.ogg", ogg, 48000, 2, 16);
    juce::MemoryBlock flacData, oggData;
    ASSERT_TRUE (wholeFlac.loadFileAsData (flacData));
    ASSERT_TRUE (wholeOgg.loadFileAsData (oggData));

    // Cut where its last page starts, no page of the Ogg file ends its stream.
    size_t lastPage = 0;

    for (size_t at = 0; at + 4 <= oggData.getSize(); ++at)
        if (std::memcmp (static_cast<const char*> (oggData.getData()) + at, "OggS", 4) == 0)
            lastPage = at;

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& whole;
        size_t kept; // bytes
    };

    const Case cases[] = {
        { "half.flac", flacData, flacData.getSize() / 2 },  { "all-but-a-byte.flac", flacData, flacData.getSize() - 1 },
        { "half.ogg", oggData, oggData.getSize() / 2 },     { "all-but-a-byte.ogg", oggData, oggData.getSize() - 1 },
        { "all-but-its-last-page.ogg", oggData, lastPage },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (folder.getChildFile (c.name).replaceWithData (c.whole.getData(), c.kept));
        std::string error;
        EXPECT_EQ (run ({ path (c.name), "-o", path ("out") }, &error), 1) << c.name;
        EXPECT_NE (error.find (std::string (c.name) + ": is truncated"), std::string::npos) << error;
    }

    std::string error;
    EXPECT_EQ (run ({ wholeFlac.getFullPathName().toStdString(), wholeOgg.getFullPathName().toStdString(), "-o",
                      path ("out") },
                    &error),
               0)
        << error;
}

// A disk that fills as an output is written fails the run, whether the
// stream is refused half way or its last write is cut short without a word
// (a file stream's flush reports nothing of that), and the run leaves none
// of its outputs, in any format.
TEST_F (AudioFormats, AnOutputTheDiskCannotHoldFailsTheRun)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    const juce::File inputs[] = { write ("take.wav", wav, 48000, 2, 24), write ("take.flac", flac, 48000, 2, 24),
                                  write ("take.ogg", ogg, 48000, 2, 16) };

    for (const auto& input : inputs)
    {
        const auto name = input.getFileName().toStdString();
        const auto whole = folder.getChildFile ("whole-" + name);
        ASSERT_EQ (run ({ input.getFullPathName().toStdString(), "-o", whole.getFullPathName().toStdString() }), 0);
        const auto size = whole.getChildFile (input.getFileName()).getSize();
        ASSERT_GT (size, 2);

        for (const auto limit : { size / 2, size - 1 })
        {
            SCOPED_TRACE (name + " cut at " + std::to_string (limit) + " of " + std::to_string (size) + " bytes");
            const auto out = folder.getChildFile ("cut-" + name);
            std::string error;
            int code = 0;

            {
                const Testing::FileSizeLimit full{ rlim_t (limit) };
                ASSERT_TRUE (full.set);
                code =
                    run ({ input.getFullPathName().toStdString(), "-o", out.getFullPathName().toStdString() }, &error);
            }

            EXPECT_EQ (code, 1);
            EXPECT_NE (error.find (name + ": could not be written"), std::string::npos) << error;
            EXPECT_FALSE (out.exists()) << "a failed run leaves its output folder out";
        }
    }
}

// A demo run that fails takes back the inputs it synthesised, and puts back
// those of an earlier run it was to replace.
TEST_F (AudioFormats, AFailedDemoRunLeavesItsInputsAsTheyWere)
{
    const auto demo = folder.getChildFile ("demo");
    ASSERT_TRUE (demo.createDirectory());
    ASSERT_TRUE (demo.getChildFile ("kick_in.wav").replaceWithText ("in the way"));

    // An output that exists, without --force.
    std::string error;
    EXPECT_EQ (run ({ "--demo", "-o", path ("demo") }, &error), 1);
    EXPECT_NE (error.find ("kick_in.wav: exists (use --force to replace it)"), std::string::npos) << error;
    EXPECT_FALSE (demo.getChildFile ("inputs").exists());
    EXPECT_EQ (demo.getChildFile ("kick_in.wav").loadFileAsString(), "in the way");

    // Over an earlier run's files, one input changed since, with --force; the
    // plot cannot be written, last of all.
    ASSERT_EQ (run ({ "--demo", "-o", path ("again"), "--force" }, &error), 0) << error;
    ASSERT_TRUE (folder.getChildFile ("again/inputs/kick_out.wav").replaceWithText ("changed since"));
    const auto before = snapshot (folder.getChildFile ("again"));

    EXPECT_EQ (run ({ "--demo", "-o", path ("again"), "--force", "--plot", unwritablePlot() }, &error), 1);
    EXPECT_NE (error.find ("ppp.png: cannot be written"), std::string::npos) << error;
    EXPECT_TRUE (snapshot (folder.getChildFile ("again")) == before);
}
} // namespace Tavo::Align

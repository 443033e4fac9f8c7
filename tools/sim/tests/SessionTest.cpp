/*
 * Checks a session simulator at three depths: parsing a definition, rendering tracks in memory,
 * and running the whole command within the test process. Parsing cases go through errorOf, which
 * turns a thrown error into text, and the seed and level checks go through render, which cuts a
 * named session to two seconds. Command cases go through run, which hands back the exit code and
 * the error text, to be checked together with what is on disk afterwards. The expected codes are 0
 * for success, 1 when files, output or their contents fail, and 2 for a mistake on the command
 * line. Tests that write use folders of their own under the temporary directory and clear them
 * first, so that leftovers of an earlier run cannot decide a result.
 */
#include "DrumKit.h"
#include "Render.h"
#include "SimCommand.h"
#include "SimError.h"
#include "support/FileSizeLimit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

namespace Tavo::Sim
{
namespace
{
    const char* const drumKits = "/usr/share/hydrogen/data/drumkits";

    // Gives the message of the SimError that parsing throws. A definition that parses gives "no
    // error", which matches no expected message and so fails the comparison with readable text. An
    // exception of another type is not caught here and fails the test itself.
    std::string errorOf (const std::string& definition)
    {
        try
        {
            // The second argument is the name that the expected messages begin with.
            parseSession (definition, "test.json");
        }
        catch (const SimError& error)
        {
            return error.what();
        }

        return "no error";
    }

    // Renders a session by name to memory, with no files written. The length and seed are
    // overridden after loading, so the definition's own values for them do not matter to the
    // callers.
    Rendered render (const std::string& name, std::uint64_t seed)
    {
        auto session = loadSession (name);
        session.seconds = 2.0;
        session.seed = seed;
        DrumKit kit (session.sampleRate);
        return renderTracks (session, playSources (session, kit));
    }

    // Renders with seeds 7, 7 and 8: the first two must agree and the third must differ in every
    // track. The peak is then taken from the first render.
    void expectDeterministicAtItsPeak (const std::string& name)
    {
        const auto first = render (name, 7);
        const auto again = render (name, 7);
        const auto other = render (name, 8);
        // One peak over all tracks and channels, so the level checked belongs to the session as a
        // whole and quieter tracks are fine.
        double peak = 0.0;

        // The loop below indexes both renders by the same number, so a difference in track count
        // has to stop the helper here.
        ASSERT_EQ (first.tracks.size(), again.tracks.size());

        for (size_t t = 0; t < first.tracks.size(); ++t)
        {
            // Samples are compared for exact equality, with no tolerance: the same seed has to
            // repeat the render value for value.
            EXPECT_EQ (first.tracks[t].channels, again.tracks[t].channels);
            EXPECT_NE (first.tracks[t].channels, other.tracks[t].channels);

            for (const auto& channel : first.tracks[t].channels)
                for (const auto x : channel)
                    peak = std::max (peak, double (std::abs (x)));
        }

        // A peak of 0.501 gives 20 * log10 (0.501) = -6.0 dB. The tolerance of 0.1 dB lets through
        // peaks from about 0.4955 to 0.5070; silence gives minus infinity and fails.
        EXPECT_NEAR (20.0 * std::log10 (peak), -6.0, 0.1);
    }

    /** Runs the simulator; standard output goes to `output` where one is given. */
    int run (std::vector<std::string> arguments, std::string& error, std::streambuf* output = nullptr)
    {
        // The program's name takes the place of argv[0]. It has to go in before the pointers are
        // collected, as inserting may move the strings they point to.
        arguments.insert (arguments.begin(), "tavo-sim");
        std::vector<const char*> argv;

        for (const auto& argument : arguments)
            argv.push_back (argument.c_str());

        std::ostringstream out, err;
        // With no buffer given, output lands in a local stream and is dropped on return. A
        // caller's buffer must outlive the call.
        std::ostream to (output != nullptr ? output : out.rdbuf());
        const auto code = runCommand (int (argv.size()), argv.data(), to, err);
        // Replaces the caller's text, so after several runs it holds the last run's errors, and is
        // empty if that run reported none.
        error = err.str();
        return code;
    }

    /** A 32-bit floating-point WAV file, which holds whatever a float does. */
    void writeWav (const std::filesystem::path& file, const std::vector<float>& samples)
    {
        juce::AudioBuffer<float> audio (1, int (samples.size()));
        audio.copyFrom (0, 0, samples.data(), int (samples.size()));
        // A JUCE output stream on an existing file starts at its end, so without this a second
        // case would be appended to the first one's audio.
        std::filesystem::remove (file);
        juce::WavAudioFormat wav;
        auto stream = juce::File (file.string()).createOutputStream();
        // At 32 bits JUCE's WAV writer stores floats, so NaN and infinity reach the file as they
        // are, where an integer format could not hold them.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 48000.0, 1, 32, {}, 0));
        // Checked before the release below: if no writer was made, the unique_ptr still owns the
        // stream and deletes it.
        ASSERT_NE (writer, nullptr);
        stream.release(); // the writer owns it
        // The file is complete once the writer is destroyed at the end of this function, which
        // happens before a command reads it.
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
    // empty string, which differs from the non-empty contents the callers expect.
    std::string contentsOf (const std::filesystem::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    }
} // namespace

TEST (SessionDefinition, errorsNameTheFileAndTheField)
{
    // These fragments are valid and are spliced into the cases below, so that what a case gets
    // wrong stands out. The room's trailing comma is part of the splice.
    const std::string room = R"("room": { "size": [4, 4, 3] },)";
    const std::string source = R"({ "name": "bass", "kind": "bass", "position": [1, 1, 1] })";

    // The bounds can be read off the values: y = 9 lies outside a room 4 deep, and a size of 1e9
    // is over the 100 m limit.
    const std::pair<std::string, std::string> cases[] = {
        { "{ \"name\": ", "test.json: is not valid JSON" },
        { R"({ "name": "x", )" + room + R"( "sources": [ { "name": "bass", "kind": "bass" } ], "microphones": [] })",
          "test.json: sources[0].position is missing" },
        { R"({ "name": "x", )" + room + R"( "sources": [ )" + source
              + R"( ], "microphones": [ { "name": "m", "position": [1, 2, 1], "aim_at": "bass", "pattern": "shotgun" } ] })",
          "test.json: microphones[0].pattern 'shotgun' is not a pattern" },
        { R"({ "name": "x", )" + room + R"( "sources": [ )" + source
              + R"( ], "microphones": [ { "name": "m", "position": [1, 9, 1], "aim_at": "bass" } ] })",
          "test.json: microphones[0].position lies outside the room" },
        { R"({ "name": "x", )" + room + R"( "sources": [ )" + source
              + R"( ], "microphones": [ { "name": "m", "position": [1, 2, 1], "polarity": 0, "source": "bass" } ] })",
          "test.json: microphones[0].polarity is not 1 or -1" },
        { R"({ "name": "x", "room": { "size": [1e9, 4, 3] }, "sources": [ )" + source
              + R"( ], "microphones": [ { "name": "m", "position": [1, 2, 1], "source": "bass" } ] })",
          "test.json: room.size is larger than 100 m in some dimension" },
        { R"({ "name": "x", )" + room + R"( "sources": [ )" + source
              + R"( ], "microphones": [ { "name": "../m", "position": [1, 2, 1], "source": "bass" } ] })",
          "test.json: microphones[0].name '../m' is not a plain file name" },
    };

    // A reverse search from position 0 can match only at the start, so this tests for a prefix and
    // leaves room for further detail after it, such as what the JSON parser adds.
    for (const auto& [definition, expected] : cases)
        EXPECT_EQ (errorOf (definition).rfind (expected, 0), 0u) << errorOf (definition);
}

TEST (Render, synthesisedSessionsAreTheSameForASeedAndPeakAtTheirLevel)
{
    for (const auto* name : { "bass-di-amp", "guitar-cab" })
    {
        // The checks sit in a shared helper, so a failure there would not otherwise say which
        // session it was about.
        SCOPED_TRACE (name);
        expectDeterministicAtItsPeak (name);
    }
}

TEST (Render, drumSessionsAreTheSameForASeedAndPeakAtTheirLevel)
{
    // Skips rather than fails on a machine without the kits, so the result says that the drum
    // sessions were not checked.
    if (!std::filesystem::exists (drumKits))
        GTEST_SKIP() << "no drum kits in " << drumKits << " (the hydrogen-drumkits package)";

    for (const auto* name : { "small-kit", "full-kit" })
    {
        SCOPED_TRACE (name);
        expectDeterministicAtItsPeak (name);
    }
}

// Group 0 means no group, and microphones with the same positive number belong together. This
// needs the definition alone, so it runs without the drum kits installed.
TEST (Render, theMicrophonesOfOneSourceShareAGroup)
{
    const auto session = loadSession ("full-kit");
    const auto groups = suggestedGroups (session);
    std::map<std::string, int> byName;

    // Groups come back in the order of the microphones, one for each, and are matched to names by
    // index.
    for (size_t m = 0; m < session.microphones.size(); ++m)
        byName[session.microphones[m].name] = groups[m];

    // Indexing the map with an unknown name gives 0, so two misspelt names would compare equal.
    // Requiring a positive group first rules that out.
    EXPECT_GT (byName["kick_in"], 0);
    EXPECT_EQ (byName["kick_in"], byName["kick_out"]);
    EXPECT_GT (byName["snare_top"], 0);
    EXPECT_EQ (byName["snare_top"], byName["snare_bottom"]);
    EXPECT_NE (byName["kick_in"], byName["snare_top"]);
    EXPECT_EQ (byName["hihat"], 0);
    EXPECT_EQ (byName["overheads"], 0);
}

// Code 2 is for a command line that cannot be acted on, including an unknown session name; code 1
// is for a well-formed command whose files are not there.
TEST (Command, exitCodesTellUsageFromFiles)
{
    const auto missing = (std::filesystem::temp_directory_path() / "tavo-sim-no-such-folder").string();
    // The case expecting code 1 names two different folders, since giving the same one twice is
    // itself a usage error with code 2 and the files would not be reached.
    const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
        { {}, 2, "tavo-sim: " },
        { { "render", "full-kit" }, 2, "tavo-sim: " },
        { { "render", "no-such-session", "-o", missing }, 2, "tavo-sim: no session named 'no-such-session'" },
        { { "measure", missing }, 2, "tavo-sim: " },
        { { "measure", missing, "--aligned", missing, "--from", "-1" }, 2, "tavo-sim: " },
        { { "measure", missing, "--aligned", missing + "-aligned" },
          1,
          "tavo-sim: " + missing + "/session.json: no such file" },
        { { "render", "bass-di-amp", "-o", missing, "--seconds", "nan" }, 2, "tavo-sim: --seconds: not a number" },
        { { "render", "bass-di-amp", "-o", missing, "--seed", "-1" }, 2, "tavo-sim: --seed: a seed is a whole number" },
        { { "measure", missing, "--aligned", missing, "--from", "nan" }, 2, "tavo-sim: --from: not a number" },
    };

    for (const auto& [arguments, code, message] : cases)
    {
        std::string error;
        EXPECT_EQ (run (arguments, error), code) << error;
        EXPECT_EQ (error.rfind (message, 0), 0u) << error;
        // Exactly one newline means that the error is a single line, with no usage text or second
        // message after it.
        EXPECT_EQ (std::count (error.begin(), error.end(), '\n'), 1) << error;
    }
}

// What a command reads is never what it writes: not the measured files, not
// the definition a render reads.
TEST (Command, theFilesReadAreNeverReplaced)
{
    const auto folder = std::filesystem::temp_directory_path() / "tavo-sim-files-read";
    std::filesystem::remove_all (folder);
    std::string error;
    ASSERT_EQ (run ({ "render", "bass-di-amp", "-o", folder.string(), "--seconds", "2" }, error), 0) << error;
    const auto aligned = folder.string() + "-aligned";
    // The copy below refuses to overwrite files, so an aligned folder left by an earlier run would
    // make it throw.
    std::filesystem::remove_all (aligned);
    std::filesystem::copy (folder, aligned);

    const auto definition = folder / "session.json";
    std::ifstream before (definition);
    const std::string rendered ((std::istreambuf_iterator<char> (before)), std::istreambuf_iterator<char>());
    // Opens the file anew on each call, so it sees what is on disk at that moment and compares it
    // with the text read before the command ran.
    const auto unchanged = [&]
    {
        std::ifstream after (definition);
        return std::string ((std::istreambuf_iterator<char> (after)), std::istreambuf_iterator<char>()) == rendered;
    };

    // The JSON output is aimed at the session.json that the measure itself reads.
    EXPECT_EQ (run ({ "measure", folder.string(), "--aligned", aligned, "--json", definition.string() }, error), 1);
    EXPECT_NE (error.find ("is one of the files measured"), std::string::npos) << error;
    EXPECT_TRUE (unchanged());

    // A definition kept as the output folder's session.json.
    std::filesystem::copy_file (sessionsFolder() + "/bass-di-amp.json", definition,
                                std::filesystem::copy_options::overwrite_existing);
    std::ifstream source (definition);
    const std::string kept ((std::istreambuf_iterator<char> (source)), std::istreambuf_iterator<char>());
    // With --force, a file merely being there is no reason to refuse, so the refusal has to come
    // from the output being the definition itself.
    EXPECT_EQ (run ({ "render", definition.string(), "-o", folder.string(), "--force", "--seconds", "1" }, error), 1);
    EXPECT_NE (error.find ("is the session's definition"), std::string::npos) << error;
    std::ifstream after (definition);
    EXPECT_EQ (std::string ((std::istreambuf_iterator<char> (after)), std::istreambuf_iterator<char>()), kept);
    std::filesystem::remove_all (folder);
    std::filesystem::remove_all (aligned);
}
} // namespace Tavo::Sim

namespace Tavo::Sim
{
// What cannot be measured is refused: a sample that is no number (naming the
// file and where), or tracks that add up to silence.
TEST (Command, measureRefusesTracksItCannotMeasure)
{
    const auto folder = std::filesystem::temp_directory_path() / "tavo-sim-unmeasurable";
    // Lies inside the session folder, so creating it makes both, and one removal at the end clears
    // both.
    const auto aligned = folder / "aligned";
    std::filesystem::remove_all (folder);
    std::filesystem::create_directories (aligned);
    std::ofstream (folder / "session.json") << R"({ "tracks": [ { "file": "a.wav" }, { "file": "b.wav" } ] })";

    // 4800 samples at the 48 kHz that writeWav uses make 0.1 s of audio.
    std::vector<float> x (4800);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float (0.3 * std::sin (0.05 * double (i)));

    auto withNaN = x, withInfinity = x, negated = x;
    // Sample 2400 falls at 2400 / 48000 = 0.05 s, and sample 1200 below at 0.025 s. These are the
    // times the messages must give.
    withNaN[2400] = std::numeric_limits<float>::quiet_NaN();
    withInfinity[1200] = -std::numeric_limits<float>::infinity();

    // Negating a float is exact, so this track and the original add up to exactly zero, though
    // neither is silent by itself.
    for (auto& v : negated)
        v = -v;

    const std::tuple<const char*, std::vector<float>, std::vector<float>, std::string> cases[] = {
        { "a NaN", withNaN, x, "a.wav: holds a sample that is no finite number (channel 1, at 0.050000 s)" },
        { "an infinity", x, withInfinity, "b.wav: holds a sample that is no finite number (channel 1, at 0.025000 s)" },
        { "silence", std::vector<float> (4800, 0.0f), std::vector<float> (4800, 0.0f),
          "tavo-sim: the session's tracks add up to silence from 0 s on" },
        { "tracks that cancel", x, negated, "tavo-sim: the session's tracks add up to silence from 0 s on" },
    };

    for (const auto& [what, a, b, message] : cases)
    {
        // Both folders get the same pair of tracks, so the two sides agree in length and content
        // and the defect is present in each.
        for (const auto& into : { folder, aligned })
        {
            writeWav (into / "a.wav", a);
            writeWav (into / "b.wav", b);
        }

        std::string error;
        // Measuring from 0 covers the whole 0.1 s, and the silence messages repeat this start
        // time.
        EXPECT_EQ (run ({ "measure", folder.string(), "--aligned", aligned.string(), "--from", "0" }, error), 1)
            << what;
        EXPECT_NE (error.find (message), std::string::npos) << what << ": " << error;
        EXPECT_EQ (std::count (error.begin(), error.end(), '\n'), 1) << error;
    }

    std::filesystem::remove_all (folder);
}

// Standard output that takes nothing (a full disk, a closed pipe) fails the
// command; a measure then writes no JSON.
TEST (Command, whatCannotBePrintedFailsTheCommand)
{
    // No buffer space is ever set up, so every character written arrives at overflow. Its
    // end-of-file result makes the stream report failure from the first character on.
    struct FullOutput : std::streambuf
    {
        int overflow (int) override { return traits_type::eof(); }
    };

    const auto folder = std::filesystem::temp_directory_path() / "tavo-sim-full-output";
    const auto json = folder.string() + "-measures.json";
    const auto aligned = folder.string() + "-aligned";
    std::filesystem::remove_all (folder);
    std::filesystem::remove_all (aligned);
    // The JSON lies beside the folders, not in them, so it needs its own removal; one left over
    // would fail the last check.
    std::filesystem::remove (json);
    std::string error;
    ASSERT_EQ (run ({ "render", "bass-di-amp", "-o", folder.string(), "--seconds", "2" }, error), 0) << error;
    std::filesystem::copy (folder, aligned);

    // The render needs --force because the folder already holds the take made above. Without it
    // the existing files would be the error, not the output.
    const std::vector<std::string> cases[] = {
        { "--help" },
        { "render", "bass-di-amp", "-o", folder.string(), "--seconds", "2", "--force" },
        { "measure", folder.string(), "--aligned", aligned, "--json", json },
    };

    for (const auto& arguments : cases)
    {
        FullOutput full;
        EXPECT_EQ (run (arguments, error, &full), 1) << arguments.front();
        EXPECT_EQ (error, "tavo-sim: standard output: cannot be written\n") << arguments.front();
    }

    EXPECT_FALSE (std::filesystem::exists (json));
    std::filesystem::remove_all (folder);
    std::filesystem::remove_all (aligned);
}

// ".." after a linked folder leads where the system takes it: to the folder
// above where the link points, for what is read and what is written.
TEST (Command, pathsThroughALinkedFolderNameWhatTheSystemOpens)
{
    const auto root = std::filesystem::temp_directory_path() / "tavo-sim-linked";
    std::filesystem::remove_all (root);
    std::filesystem::create_directories (root / "x" / "y" / "in");
    // The link "deep" points to x/y/in, so "deep/../session" opens x/y/session. Cancelling
    // "deep/.." as text would give "session" directly under the root, and the checks look in both
    // places.
    std::filesystem::create_directory_symlink (root / "x" / "y" / "in", root / "deep");
    const auto up = (root / "deep").string() + "/../";
    std::string error;

    ASSERT_EQ (run ({ "render", "bass-di-amp", "-o", up + "session", "--seconds", "2" }, error), 0) << error;
    EXPECT_TRUE (std::filesystem::exists (root / "x" / "y" / "session" / "session.json"));
    EXPECT_FALSE (std::filesystem::exists (root / "session"));
    std::filesystem::copy (root / "x" / "y" / "session", root / "x" / "y" / "aligned");

    // Read through the link too; where the link's own folder would lead is
    // a session that cannot be measured.
    std::filesystem::create_directory (root / "session");
    std::ofstream (root / "session" / "session.json") << R"({ "tracks": [ { "file": "nowhere.wav" } ] })";
    // All three paths go through the link, both folders read and the JSON written. The two checks
    // that follow show on which side the JSON landed.
    EXPECT_EQ (run ({ "measure", up + "session", "--aligned", up + "aligned", "--json", up + "m.json" }, error), 0)
        << error;
    EXPECT_TRUE (std::filesystem::exists (root / "x" / "y" / "m.json"));
    EXPECT_FALSE (std::filesystem::exists (root / "m.json"));
    std::filesystem::remove_all (root);
}

// The session folder named as the aligned one, by whatever path, would
// measure every track against itself: a mistake on the command line.
TEST (Command, measureRefusesTheSessionFolderAsTheAlignedOne)
{
    const auto root = std::filesystem::temp_directory_path() / "tavo-sim-self";
    const auto session = root / "session";
    std::filesystem::remove_all (root);
    std::string error;
    ASSERT_EQ (run ({ "render", "bass-di-amp", "-o", session.string(), "--seconds", "2" }, error), 0) << error;
    // The link shares no spelling with the session folder, so comparing path text, even tidied up,
    // would not find that they are the same.
    std::filesystem::create_directory_symlink (session, root / "link");

    for (const auto& aligned :
         { session.string(), session.string() + "/", (session / ".." / "session").string(), (root / "link").string() })
    {
        EXPECT_EQ (run ({ "measure", session.string(), "--aligned", aligned }, error), 2) << aligned;
        // The message repeats the path as it was typed, not the folder it resolves to.
        EXPECT_EQ (error, "tavo-sim: --aligned " + aligned
                              + ": is the session folder itself; name the folder tavo-align wrote\n");
    }

    std::filesystem::remove_all (root);
}

// A file in the way fails a render before it renders: this definition's
// drum samples are nowhere, which only the render finds out. With --force
// the render fails on them and the file in the way stays as it was.
TEST (Command, renderFindsAFileInTheWayBeforeItRenders)
{
    const auto root = std::filesystem::temp_directory_path() / "tavo-sim-in-the-way";
    const auto definition = root / "nowhere-kit.json";
    std::filesystem::remove_all (root);
    std::filesystem::create_directories (root / "out");
    // The sample "kick" with the suffix "_soft" becomes kick_soft.wav in a kit folder that is not
    // created. The microphone "kick" becomes the output kick.wav, which the next statement puts in
    // the way.
    std::ofstream (definition) << R"({ "name": "nowhere-kit", "room": { "size": [4, 4, 3] },
        "kit": { "folder": ")" + (root / "no-such-kit").string()
                                      + R"(", "layer_suffixes": [ "_soft" ] },
        "sources": [ { "name": "kick", "kind": "drum", "instrument": "kick", "sample": "kick",
                       "position": [1, 1, 0.3] } ],
        "microphones": [ { "name": "kick", "position": [1, 1.3, 0.3], "source": "kick" } ] })";
    std::ofstream (root / "out" / "kick.wav") << "an earlier take";

    // The same definition gives two different errors. Without --force the existing file is
    // reported and the missing sample is not, which shows which check comes first; with it, the
    // render gets as far as the sample.
    const std::pair<bool, std::string> cases[] = {
        { false, "/out/kick.wav: exists (use --force to replace it)\n" },
        { true, "/no-such-kit/kick_soft.wav: no such drum sample" },
    };

    for (const auto& [force, message] : cases)
    {
        std::vector<std::string> arguments{ "render", definition.string(), "-o", (root / "out").string(), "--seconds",
                                            "1" };

        if (force)
            arguments.push_back ("--force");

        std::string error;
        EXPECT_EQ (run (arguments, error), 1) << error;
        EXPECT_NE (error.find (message), std::string::npos) << error;
        // Plain text stands in for the earlier audio, so replacing or truncating it would show at
        // once.
        EXPECT_EQ (contentsOf (root / "out" / "kick.wav"), "an earlier take");
    }

    std::filesystem::remove_all (root);
}

// A track the disk cannot take whole fails the render, naming it, wherever
// the disk fills: half way, or in the last bytes, which reach the file only
// once the writer is done with it. Nothing is left under its name or beside
// it, and the take it would have replaced stays.
TEST (Command, aTrackTheDiskCannotHoldFailsTheRender)
{
    const auto root = std::filesystem::temp_directory_path() / "tavo-sim-full-disk";
    const auto fresh = root / "fresh", replaced = root / "replaced";
    std::filesystem::remove_all (root);
    std::string error;
    ASSERT_EQ (run ({ "render", "bass-di-amp", "-o", replaced.string(), "--seconds", "2" }, error), 0) << error;
    // The renders below have the same session and length as this one, so this size tells where
    // their track will run out of room.
    const auto size = std::filesystem::file_size (replaced / "bass_di.wav");
    const auto earlier = contentsOf (replaced / "bass_di.wav");

    // For a file of 1,000 bytes the limits would be 500 and 999: the first stops the audio midway,
    // the second leaves the file a single byte short.
    const std::pair<const char*, rlim_t> limits[] = { { "half way", size / 2 }, { "in the last bytes", size - 1 } };

    for (const auto& [where, limit] : limits)
        for (const auto& folder : { fresh, replaced })
        {
            SCOPED_TRACE (std::string (where) + ", into " + folder.filename().string());
            // Declared outside the block so that it is still there once the limit's object is
            // gone. The checks then run after that block.
            int code = 0;
            {
                Testing::FileSizeLimit full (limit);
                // If the limit could not be put in force, the render would have room enough and
                // the case would prove nothing.
                ASSERT_TRUE (full.set);
                code =
                    run ({ "render", "bass-di-amp", "-o", folder.string(), "--seconds", "2", "--seed", "2", "--force" },
                         error);
            }

            EXPECT_EQ (code, 1);
            // The error names the resolved path, which differs from the one given if the temporary
            // directory is reached through a link. The weak form also accepts a folder that does
            // not exist.
            EXPECT_EQ (error.rfind ("tavo-sim: " + std::filesystem::weakly_canonical (folder).string()
                                        + "/bass_di.wav: could not be written",
                                    0),
                       0u)
                << error;
            EXPECT_EQ (std::count (error.begin(), error.end(), '\n'), 1) << error;

            // The replaced folder must still hold the first take byte for byte; the fresh one had
            // none, so no file may appear under the track's name.
            if (folder == replaced)
                EXPECT_EQ (contentsOf (folder / "bass_di.wav"), earlier);
            else
                EXPECT_FALSE (std::filesystem::exists (folder / "bass_di.wav"));

            // With an error code, listing a folder that does not exist gives an empty range and
            // does not throw, so the fresh folder may be absent here.
            std::error_code failed;

            for (const auto& entry : std::filesystem::directory_iterator (folder, failed))
                EXPECT_EQ (entry.path().filename().string().find ("partial"), std::string::npos) << entry.path();
        }

    std::filesystem::remove_all (root);
}
} // namespace Tavo::Sim

/*
 * Turns the tavo-sim command line into one of two runs, and the outcome into an exit code. Parsing
 * fills a plain options struct, which goes either to the code that renders a session and writes
 * its tracks, or to the code that measures an aligned copy, prints a table and may write JSON.
 * Both report trouble by throwing, and the entry point turns what they throw into one line on the
 * error stream. Output is flushed and checked before success is returned.
 */
#include "SimCommand.h"

#include "DrumKit.h"
#include "MeasureReport.h"
#include "Measures.h"
#include "PendingFiles.h"
#include "Render.h"
#include "SimError.h"
#include "common/SameFile.h"
#include "common/UserFile.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace Tavo::Sim
{
namespace
{
    // The optionals keep "not given" apart from a given value, so that a session's own length and
    // seed stand unless the command line overrides them.
    struct RenderOptions
    {
        std::string session, folder;
        std::optional<double> seconds;
        std::optional<std::uint64_t> seed;
        bool force = false;
    };

    // An empty json means no JSON was asked for. The 1.0 in from is the default the help text of
    // --from states, so change both together.
    struct MeasureOptions
    {
        std::string session, aligned, json;
        std::optional<std::string> report;
        double from = 1.0;
    };

    /** Whatever was printed reaches standard output, or the command fails:
        figures lost to a full disk or a closed pipe are no success. */
    void checkPrinted (std::ostream& out)
    {
        // Text may still sit in the stream's buffer, where a failed write has not shown yet. An
        // earlier failure also stays set in the stream and is caught here.
        if (!out.flush())
            throw fileError ("standard output", "cannot be written");
    }

    void render (const RenderOptions& options, std::ostream& out)
    {
        auto session = loadSession (options.session);

        // Both overrides come before the session is used, so that the destination check, the
        // render, the written files and the summary see the same values.
        if (options.seconds)
            session.seconds = *options.seconds;

        if (options.seed)
            session.seed = *options.seed;

        // A file in the way fails the command now, not after a render that can take a while.
        checkDestinations (options.folder, session, options.force);

        DrumKit kit (session.sampleRate);
        const auto rendered = renderTracks (session, playSources (session, kit));
        writeSession (options.folder, session, rendered, options.force);

        char line[256];
        std::snprintf (line, sizeof (line), "%s: %.1f s, seed %llu, into %s\n", session.name.c_str(), session.seconds,
                       (unsigned long long) session.seed, options.folder.c_str());
        out << line;

        // The peak is the largest magnitude over a track's channels, so a stereo track shows its
        // louder side.
        for (const auto& track : rendered.tracks)
        {
            double peak = 0.0;

            for (const auto& channel : track.channels)
                for (const auto x : channel)
                    peak = std::max (peak, double (std::abs (x)));

            // The floor of 1e-10 keeps a silent track from taking the logarithm of zero: it prints
            // as -200.0 dBFS, while a peak of 0.5 prints as -6.0. "mono" is padded to the width of
            // "stereo" to keep the columns aligned.
            std::snprintf (line, sizeof (line), "  %-22s %s  group %d  peak %6.1f dBFS\n",
                           (track.microphone->name + ".wav").c_str(), track.channels.size() == 2 ? "stereo" : "mono  ",
                           track.group, 20.0 * std::log10 (std::max (peak, 1e-10)));
            out << line;
        }
    }

    void measure (const MeasureOptions& options, std::ostream& out)
    {
        // Tracks compared with themselves would measure an alignment that never ran.
        if (Tools::sameFile (Tools::userFile (options.session), Tools::userFile (options.aligned)))
            throw usageError ("--aligned " + options.aligned
                              + ": is the session folder itself; name the folder tavo-align wrote");

        const auto measures = measureSession (options.session, options.aligned, options.report, options.from);
        out << measureTable (measures);
        checkPrinted (out); // before the JSON: a failed command writes none

        if (!options.json.empty())
        {
            const auto destination = Tools::userFile (options.json);

            // Checked before the file is opened or replaced, since a slip in --json could
            // otherwise cost the user a recording or a report that was just measured.
            for (const auto& input : measures.inputFiles)
                if (Tools::sameFile (destination, Tools::userFile (input)))
                    throw fileError (options.json, "is one of the files measured; they are never replaced");

            if (destination.isDirectory())
                throw fileError (options.json, "is a folder");

            // Through a link to where it points; a pipe or a device (/dev/stdout)
            // is written to as it is, with nothing to replace.
            std::error_code failed;
            // The weakly canonical form also accepts a path whose last part does not exist yet,
            // which is the usual case for a new JSON file.
            const auto resolved =
                std::filesystem::weakly_canonical (destination.getFullPathName().toStdString(), failed);
            const auto target = failed ? destination : juce::File (resolved.string());

            if (target.exists() && !std::filesystem::is_regular_file (resolved, failed))
            {
                std::ofstream stream (resolved);
                stream << measureJson (measures);

                // The flush has to come before the stream is destroyed, because the destructor
                // would swallow a write error. A stream that never opened fails here too.
                if (!stream.flush())
                    throw fileError (options.json, "cannot be written");

                return;
            }

            // An ordinary file is prepared first and takes its place at commit(), so an error on
            // the way does not leave a half-written JSON there.
            PendingFiles pending;
            pending.addText (target, measureJson (measures));
            pending.commit();
        }
    }
} // namespace

// Works in three stages: parse, reject NaN, run. The first two return the usage code before a
// session is loaded. In both try blocks the handlers go from the derived exception to the base
// one, an order that must be kept.
int runCommand (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    CLI::App app{ "Renders simulated multi-microphone sessions and measures how well an alignment of one\n"
                  "adds its tracks up.\n\n"
                  "Example:\n"
                  "  tavo-sim render full-kit -o sessions/full-kit\n"
                  "  tavo-align sessions/full-kit/*.wav -o aligned\n"
                  "  tavo-sim measure sessions/full-kit --aligned aligned --json measures.json\n",
                  "tavo-sim" };
    // Exactly one subcommand is required, so after a successful parse "not render" can only mean
    // measure.
    app.require_subcommand (1);

    // The options below are bound to this struct's fields by reference and filled during the
    // parse, so it must live at least until then. The same holds for measureOptions.
    RenderOptions renderOptions;
    auto* renderCommand = app.add_subcommand ("render", "Render a session's microphone tracks and session.json");
    renderCommand
        ->add_option ("session", renderOptions.session,
                      "A session's name (tools/sim/sessions/NAME.json) or the path of a definition")
        ->required();
    renderCommand->add_option ("-o,--output", renderOptions.folder, "Folder for the tracks (created if missing)")
        ->required();
    renderCommand->add_option ("--seconds", renderOptions.seconds, "Length in seconds (1..600; default the session's)")
        ->check (CLI::Range (1.0, 600.0));
    // An empty string from the check means the text is valid. Comparing the end pointer refuses
    // trailing characters: "12x" stops at the x and "1e3" at the e. "-1" fails because an unsigned
    // value takes no sign, and a number above the 64-bit range comes back as an error instead of
    // wrapping.
    renderCommand->add_option ("--seed", renderOptions.seed, "Seed of the groove, notes, tails and noise")
        ->check (
            [] (const std::string& text)
            {
                std::uint64_t value = 0;
                const auto [end, failed] = std::from_chars (text.data(), text.data() + text.size(), value);
                return failed == std::errc() && end == text.data() + text.size()
                           ? std::string()
                           : std::string ("a seed is a whole number from 0 to 18446744073709551615");
            });
    renderCommand->add_flag ("--force", renderOptions.force, "Replace files that exist");

    MeasureOptions measureOptions;
    auto* measureCommand = app.add_subcommand ("measure", "Measure an alignment of a rendered session");
    measureCommand->add_option ("session", measureOptions.session, "The folder tavo-sim render wrote")->required();
    measureCommand
        ->add_option ("--aligned", measureOptions.aligned,
                      "The folder the aligner wrote the same tracks into (same file names)")
        ->required();
    measureCommand->add_option ("--report", measureOptions.report,
                                "The aligner's report (default ALIGNED/tavo-report.json when it exists)");
    measureCommand->add_option ("--from", measureOptions.from, "Measure from this second on (default 1)")
        ->check (CLI::Range (0.0, 1e6));
    measureCommand->add_option ("--json", measureOptions.json, "Write every figure and series to this JSON file");

    try
    {
        app.parse (argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        // A subcommand already seen on the command line gets its own help, so "render --help"
        // lists the options of render.
        out << (app.get_subcommands().empty() ? app.help() : app.get_subcommands().front()->help());

        // Reported here directly and not through checkPrinted, whose exception would leave this
        // handler without reaching the catch clauses further down.
        if (!out.flush())
        {
            err << "tavo-sim: standard output: cannot be written\n";
            return int (SimError::Kind::inputOutput);
        }

        return 0;
    }
    catch (const CLI::ParseError& error)
    {
        std::string message = error.what();
        // Keeps the error to one line; without a line break, find gives npos and the whole message
        // stays.
        message = message.substr (0, message.find ('\n'));
        err << "tavo-sim: " << message << " (see tavo-sim --help)\n";
        return int (SimError::Kind::usage);
    }

    // A range check lets NaN through (no comparison with it fails).
    if ((renderOptions.seconds && std::isnan (*renderOptions.seconds)) || std::isnan (measureOptions.from))
    {
        // Just one subcommand was parsed and from defaults to 1, so at most one of the two can be
        // NaN and the name printed is the right one.
        err << "tavo-sim: " << (std::isnan (measureOptions.from) ? "--from" : "--seconds")
            << ": not a number (see tavo-sim --help)\n";
        return int (SimError::Kind::usage);
    }

    try
    {
        if (renderCommand->parsed())
            render (renderOptions, out);
        else
            measure (measureOptions, out);

        // For render this is the first look at the output stream. The tracks are in place by then
        // and stay there even if the command fails here.
        checkPrinted (out);
    }
    catch (const SimError& error)
    {
        err << "tavo-sim: " << error.what() << "\n";
        return error.exitCode();
    }
    catch (const std::bad_alloc&)
    {
        // Must stand before the std::exception handler, which would catch it as well and print the
        // library's own text for it.
        err << "tavo-sim: out of memory\n";
        return int (SimError::Kind::inputOutput);
    }
    catch (const std::exception& error)
    {
        // Whatever else fails ends the command the same way; files not yet in
        // place are removed on the way out.
        err << "tavo-sim: " << error.what() << "\n";
        return int (SimError::Kind::inputOutput);
    }

    return 0;
}
} // namespace Tavo::Sim

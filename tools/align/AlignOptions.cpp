/*
 * Turns the command line into a checked AlignOptions, or throws a usage AlignError, whose exit
 * code is 2. CLI11 does the first pass and stores plain values straight into the options, while
 * track arguments and per-group settings are gathered as raw text. The small parsers then take
 * that text apart, all numbers in it going through one strict reader. Last come the rules that
 * span several options, which have to wait until everything has been read. No file is opened here:
 * only the spelling of names is judged.
 */
#include "AlignOptions.h"

#include "AlignError.h"
#include "AudioFiles.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace Tavo::Align
{
namespace
{
    // Accepts the text only if std::stod consumes all of it, so "3dB" fails with one character
    // used out of three. Infinity and NaN are refused too, which lets callers compare and cast the
    // result freely.
    double parseNumber (const std::string& text, const std::string& what)
    {
        std::size_t used = 0;
        double value = 0.0;

        try
        {
            value = std::stod (text, &used);
        }
        catch (const std::exception&)
        {
            // Text that is no number and values too large for a double both end here. With nothing
            // counted as used, the length test below rejects them.
            used = 0;
        }

        // The separate test for empty text is needed because zero characters used equals a size of
        // zero.
        if (used != text.size() || text.empty() || !std::isfinite (value))
            throw usageError ("'" + text + "' is not a number for " + what);

        return value;
    }

    // Goes through the number reader, so "1.0" and "1e1" are taken as 1 and 10, while "1.5" fails
    // the floor test. The range is checked before the cast, so the conversion to int cannot
    // overflow.
    int parseGroup (const std::string& text)
    {
        const auto value = parseNumber (text, "a group");

        if (value != std::floor (value) || value < 0 || value > 64)
            throw usageError ("group '" + text + "' is not a whole number from 0 to 64");

        return static_cast<int> (value);
    }

    // Both limits are allowed values. A NaN would slip through these comparisons, so the value
    // should come from parseNumber, which lets none out.
    void checkRange (double value, double lo, double hi, const std::string& what)
    {
        if (value < lo || value > hi)
        {
            std::ostringstream text;
            text << what << " " << value << " is outside " << lo << " to " << hi;
            throw usageError (text.str());
        }
    }

    /** The extension of a file name in lower case: ".png" of "Plot.PNG". */
    std::string lowerExtension (const std::string& fileName)
    {
        auto extension = std::filesystem::path (fileName).extension().string();

        // std::tolower is undefined for negative values other than EOF, and a plain char may be
        // negative for non-ASCII bytes, hence the cast to unsigned char.
        for (auto& c : extension)
            c = char (std::tolower (static_cast<unsigned char> (c)));

        return extension;
    }

    // "N=VALUE" pairs of the per-group options.
    std::pair<int, std::string> splitGroupSetting (const std::string& argument, const std::string& option)
    {
        // Splits at the first equals sign: "2=-3" gives group 2 and the text "-3". The value stays
        // text because one option expects a mode name and the other a number.
        const auto equals = argument.find ('=');

        if (equals == std::string::npos)
            throw usageError (option + " takes GROUP=VALUE, got '" + argument + "'");

        const auto group = parseGroup (argument.substr (0, equals));

        if (group == 0)
            throw usageError (option + ": group 0 means no group; it has no settings of its own");

        return { group, argument.substr (equals + 1) };
    }
} // namespace

// The match is exact and case-sensitive, so "Full" is refused like any unknown word.
GroupEnableMode parseGroupMode (const std::string& name)
{
    if (name == "full")
        return GROUP_FULL;
    if (name == "internal-only")
        return GROUP_INTERNAL_ONLY;
    if (name == "phase-lock")
        return GROUP_PHASE_LOCK;
    if (name == "off")
        return GROUP_OFF;

    throw usageError ("unknown group mode '" + name + "' (use full, internal-only, phase-lock or off)");
}

TrackArgument parseTrackArgument (const std::string& argument)
{
    TrackArgument spec;
    // The last colon is the one that counts, so a drive letter survives: "C:\a.wav:gain=-3" splits
    // into "C:\a.wav" and "gain=-3", and "C:\a.wav" alone has no equals sign after its colon and
    // stays whole.
    const auto colon = argument.rfind (':');

    if (argument.empty())
        throw usageError ("a track argument has no file name: ''");

    // A colon only starts settings when what follows looks like key=value.
    if (colon == std::string::npos || argument.find ('=', colon) == std::string::npos)
    {
        spec.file = argument;
        return spec;
    }

    spec.file = argument.substr (0, colon);
    std::istringstream settings (argument.substr (colon + 1));
    std::string setting;

    // Settings apply from left to right, so a key given twice keeps its last value. A trailing
    // comma adds nothing, but a doubled one yields an empty setting, which is refused below.
    while (std::getline (settings, setting, ','))
    {
        const auto equals = setting.find ('=');

        if (equals == std::string::npos)
            throw usageError ("track setting '" + setting + "' of " + spec.file + " is not key=value");

        const auto key = setting.substr (0, equals);
        const auto value = setting.substr (equals + 1);

        if (key == "group")
            spec.group = parseGroup (value);
        else if (key == "gain")
        {
            // The optional is filled only when the key was typed. applySettings sets a track's
            // parameter only for filled ones, so an absent gain differs from a gain of 0.
            spec.gainDb = parseNumber (value, "gain");
            checkRange (*spec.gainDb, -20, 20, "gain");
        }
        else if (key == "weight")
        {
            spec.weight = parseNumber (value, "weight");
            checkRange (*spec.weight, 100, 1000, "weight");
        }
        else if (key == "reference")
        {
            if (value != "yes" && value != "no")
                throw usageError ("reference of " + spec.file + " must be yes or no, not '" + value + "'");

            spec.reference = value == "yes";
        }
        else
            throw usageError ("unknown track setting '" + key + "' of " + spec.file
                              + " (use group, gain, weight or reference)");
    }

    // Catches an argument such as ":group=1", where the text before the colon is empty although
    // the argument is not.
    if (spec.file.empty())
        throw usageError ("a track argument has no file name: '" + argument + "'");

    return spec;
}

AlignOptions parseCommandLine (int argc, const char* const* argv, std::string& help)
{
    AlignOptions options;
    std::vector<std::string> trackArguments, groupModes, groupGains;
    std::string enabled = "on";

    // "--time-align live" picks the live mode; the word is taken only when it
    // is exactly that, so a file named after the switch stays an input.
    std::vector<std::string> arguments (argv, argv + argc);

    // Starts at 1 because the first entry is the program's name. Both spellings of the live mode
    // become one flag of its own, since --time-align is declared below as a flag without a value.
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        if (arguments[i] == "--time-align=live"
            || (arguments[i] == "--time-align" && i + 1 < arguments.size() && arguments[i + 1] == "live"))
        {
            // Drops the word "live" so that it is not read as an input file. The element at i
            // stays in place, as only what follows it moves.
            if (arguments[i] == "--time-align")
                arguments.erase (arguments.begin() + std::ptrdiff_t (i) + 1);

            arguments[i] = "--time-align-live";
        }
    }

    // These pointers refer to the strings in `arguments`, so that vector must not change from here
    // until the parse is done.
    std::vector<const char*> rewritten;

    for (const auto& argument : arguments)
        rewritten.push_back (argument.c_str());

    CLI::App app{ "Aligns the phases of the tracks of a multi-microphone recording, as the Tavo plug-in does\n"
                  "on every track of a session, and writes one aligned file per input.\n\n"
                  "Example:\n"
                  "  tavo-align kick_in.wav:group=1 kick_out.wav:group=1,weight=300 snare_top.wav \\\n"
                  "             snare_bottom.wav overheads.wav:gain=-3 --group-mode 1=phase-lock -o aligned\n",
                  "tavo-align" };

    // CLI11 keeps references to the variables bound here and below and writes to them during the
    // parse, so they must all outlive it. Options not given keep their defaults.
    app.add_option (
        "files", trackArguments,
        "Input files (WAV, AIFF, FLAC, Ogg Vorbis; mono or stereo; one sample rate), each optionally followed by\n"
        ":group=N (0-64, 0 = no group), gain=DB (-20..20), weight=W (100..1000) and\n"
        "reference=yes (the track keeps its phase and the others align to it),\n"
        "e.g. kick_in.wav:group=1,weight=300 overheads.wav:reference=yes");
    app.add_option ("-o,--output", options.outputFolder, "Folder for the aligned files (created if missing)");
    app.add_option ("--group-mode", groupModes,
                    "Mode of a group: GROUP=full|internal-only|phase-lock|off, e.g. --group-mode 1=phase-lock");
    app.add_option ("--group-gain", groupGains, "Gain of a group in dB (-20..20): GROUP=DB, e.g. --group-gain 2=-3");
    app.add_option ("--lookahead", options.lookaheadMs, "Lookahead in ms (150..1000; default 200)")
        ->check (CLI::Range (150.0, 1000.0));
    app.add_flag ("--low-focus", options.lowFrequencyFocus, "Focus the analysis on low frequencies (below 800 Hz)");
    app.add_option ("--enabled", enabled, "Turn the correction on or off: on|off (off only delays nothing)")
        ->check (CLI::IsMember ({ "on", "off" }));
    app.add_option ("--mix", options.mixFile,
                    "Also write the aligned mixdown to this file, in the format its extension names\n"
                    "(.wav, .aif, .flac, .ogg), e.g. --mix mix.wav");
    app.add_option ("--report", options.reportFile, "Where to write the JSON report (default OUTDIR/tavo-report.json)");
    app.add_option ("--plot", options.plotFile, "Draw every track's angle and the mix level into this PNG file");
    app.add_flag ("--force", options.force, "Replace output files that exist");
    app.add_flag ("-q,--quiet", options.quiet, "Print no progress");
    app.add_flag ("--demo", options.demo, "Synthesise a short drum session into OUTDIR/inputs and align it");
    app.add_option ("--block-size", options.blockSize, "Samples per processing block (default 512)")
        ->check (CLI::Range (16, 4096));
    // The default of 0 lies outside the allowed range, so it can only mean that the option was
    // absent; the aligner then asks for the machine's own thread count.
    app.add_option ("--threads", options.threads,
                    "Threads that render the tracks (1..256; default one per core); the output is the same")
        ->check (CLI::Range (1, 256));
    app.add_flag ("--time-align", options.timeAlign,
                  "Before the phase alignment, move every track by the static delay (to a fraction of a sample)\n"
                  "that lines it up in time with the reference of its group (group 0's tracks form one set)");
    app.add_flag ("--time-align-live", options.timeAlignLive,
                  "(also: --time-align live) Move the tracks of each group (1-64) into time as the plug-in does\n"
                  "while a session plays: delays estimated as the audio goes, applied once certain; group 0 stays");
    app.add_option (
        "--reference", options.references,
        "With --time-align: the track the others of its set are lined up with (it never moves);\n"
        "by default the one with the most coherent broadband content. Once per set, e.g. --reference kick_in.wav");
    // The handle is kept because the value alone cannot tell a typed 10 from the default 10; its
    // count can.
    const auto* maxShift = app.add_option ("--max-shift", options.maxShiftMs,
                                           "With --time-align: the largest delay in ms (0.1..100; default 10)")
                               ->check (CLI::Range (0.1, 100.0));
    app.add_option (
        "--delays", options.delaysFile,
        "With --time-align: where to write the delays and polarities applied (default OUTDIR/tavo-delays.json)");
    app.add_option ("--delays-from", options.delaysFromFile,
                    "Apply the delays and polarities of an earlier run's delays file instead of estimating them\n"
                    "(implies --time-align), so that a re-render is exact");

    // CallForHelp derives from ParseError, so it has to be caught first or a request for help
    // would end as a usage error. It returns before the checks below, so --help needs neither
    // inputs nor an output folder, and these options must not be run.
    try
    {
        app.parse (int (rewritten.size()), rewritten.data());
    }
    catch (const CLI::CallForHelp&)
    {
        help = app.help();
        return options;
    }
    catch (const CLI::ParseError& error)
    {
        throw usageError (error.what());
    }

    // CLI11's range checks let NaN through: every comparison with it is false.
    if (options.lookaheadMs && std::isnan (*options.lookaheadMs))
        throw usageError ("--lookahead: not a number");

    if (std::isnan (options.maxShiftMs))
        throw usageError ("--max-shift: not a number");

    options.enabled = enabled == "on";

    // The order typed is kept, because alignTracks pairs options.tracks[k] with inputs[k].
    for (const auto& argument : trackArguments)
        options.tracks.push_back (parseTrackArgument (argument));

    // A group named twice keeps the later mode. Whether any track belongs to the group is not
    // known to matter here; applySettings throws a usage error if none does.
    for (const auto& argument : groupModes)
    {
        const auto [group, value] = splitGroupSetting (argument, "--group-mode");
        options.groupModes[group] = parseGroupMode (value);
    }

    for (const auto& argument : groupGains)
    {
        const auto [group, value] = splitGroupSetting (argument, "--group-gain");
        const auto gain = parseNumber (value, "a group gain");
        checkRange (gain, -20, 20, "group gain");
        options.groupGainsDb[group] = gain;
    }

    if (options.outputFolder.empty())
        throw usageError ("no output folder: add -o OUTDIR");

    if (options.tracks.empty() && !options.demo)
        throw usageError ("no input files (see --help)");

    // Has to precede the next two checks: it makes a delays file clash with the live mode, and
    // lets --max-shift or --delays accompany --delays-from without --time-align being typed.
    if (!options.delaysFromFile.empty())
        options.timeAlign = true;

    // With both set, alignTracks would move the inputs by the static delays and then overwrite the
    // reported delays with the live ones.
    if (options.timeAlignLive && options.timeAlign)
        throw usageError ("--time-align live moves the tracks as it goes: it takes no --time-align, --delays-from");

    // The live mode does not count as --time-align here, so combining it with --reference also
    // ends in this error.
    if (!options.timeAlign && (!options.references.empty() || !options.delaysFile.empty() || maxShift->count() > 0))
        throw usageError ("--reference, --max-shift and --delays need --time-align");

    if (!options.tracks.empty() && options.demo)
        throw usageError ("--demo makes its own inputs; give no files with it");

    // A file is written in the format its name says, or not at all.
    if (!options.mixFile.empty())
    {
        // The comparison includes the dot and uses lower case, so "Mix.WAV" is looked up as
        // ".wav".
        const auto extensions = writableAudioExtensions();

        if (std::find (extensions.begin(), extensions.end(), lowerExtension (options.mixFile)) == extensions.end())
        {
            std::string known;

            for (const auto& extension : extensions)
                known += (known.empty() ? "" : ", ") + extension;

            throw usageError ("--mix " + options.mixFile + ": the extension names no format the aligner writes ("
                              + known + ")");
        }
    }

    // An empty name means no plot was asked for. A file called just ".png" is refused, since the
    // standard library treats a leading dot as part of the name, not as an extension.
    if (!options.plotFile.empty() && lowerExtension (options.plotFile) != ".png")
        throw usageError ("--plot " + options.plotFile + ": the plot is a PNG image; its name must end in .png");

    // From here on the output folder is named and there are either typed tracks or the demo, not
    // both. Empty report and delays names are left as they are, to stand for the defaults.
    return options;
}
} // namespace Tavo::Align

// Any bytes as tavo-align's command line, one argument per NUL-separated
// piece. It either parses or fails with a usage error (anything else would
// end the aligner with an uncaught exception); what it accepts lies in range,
// and every track argument written back in canonical form reads the same.
#include "FuzzSupport.h"

#include "AlignError.h"
#include "AlignOptions.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace Tavo::Align
{
namespace
{
    // A NUL ends a piece, so n NUL bytes give n + 1 arguments after the program name: "a", NUL,
    // "b" becomes tavo-align, a, b. Empty input still gives one empty argument.
    std::vector<std::string> argumentsOf (const std::uint8_t* data, std::size_t size)
    {
        std::vector<std::string> arguments{ "tavo-align" };
        std::string piece;

        for (std::size_t i = 0; i < size; ++i)
        {
            if (data[i] == 0)
                arguments.push_back (std::exchange (piece, {}));
            else
                piece.push_back (static_cast<char> (data[i]));
        }

        // Pushed even when empty, so input ending in NUL also tries an empty last argument.
        arguments.push_back (piece);
        return arguments;
    }

    // Builds the text that checkTrack parses again, with just the settings that are present: file
    // "a.wav" with group 2 and gain -3.5 becomes "a.wav:group=2,gain=-3.5".
    std::string canonical (const TrackArgument& track)
    {
        std::string settings;
        char number[64];

        const auto add = [&] (const char* key, double value)
        {
            // Seventeen significant digits bring any finite double back exactly, which the
            // comparison by == in checkTrack needs.
            std::snprintf (number, sizeof (number), "%.17g", value);
            settings += (settings.empty() ? ":" : ",") + std::string (key) + "=" + number;
        };

        if (track.group)
            add ("group", *track.group);
        if (track.gainDb)
            add ("gain", *track.gainDb);
        if (track.weight)
            add ("weight", *track.weight);

        return track.file + settings;
    }

    // An absent value passes, since there is nothing to hold in range. Both ends belong to the
    // range.
    bool within (const std::optional<double>& value, double lo, double hi)
    {
        return !value || (std::isfinite (*value) && *value >= lo && *value <= hi);
    }

    void checkTrack (const TrackArgument& track)
    {
        Fuzz::check (!track.file.empty(), "a track names a file");
        Fuzz::check (!track.group || (*track.group >= 0 && *track.group <= 64), "a group lies in 0..64");
        Fuzz::check (within (track.gainDb, -20.0, 20.0), "a gain lies in -20..20 dB");
        Fuzz::check (within (track.weight, 100.0, 1000.0), "a weight lies in 100..1000");

        // Runs outside the try block of the entry point, so a canonical form the parser refuses
        // ends the run as an uncaught exception.
        const auto again = parseTrackArgument (canonical (track));
        Fuzz::check (again.file == track.file && again.group == track.group && again.gainDb == track.gainDb
                         && again.weight == track.weight,
                     "a track argument written back reads the same");
    }
} // namespace
} // namespace Tavo::Align

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using namespace Tavo::Align;

    const auto arguments = argumentsOf (data, size);
    // Holds pointers into the strings of arguments, which must stay alive and unchanged until
    // parsing is done. No piece contains a NUL, so c_str() shows the parser each one whole.
    std::vector<const char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());

    AlignOptions options;
    std::string help;

    try
    {
        options = parseCommandLine (static_cast<int> (argv.size()), argv.data(), help);
    }
    catch (const AlignError& error)
    {
        Tavo::Fuzz::check (error.kind == AlignError::Kind::usage, "a command line fails only as a usage error");
        return 0;
    }

    // With a help text the input ends here, and the options are not checked.
    if (!help.empty())
        return 0;

    for (const auto& track : options.tracks)
        checkTrack (track);

    // Group 0 is accepted on a track but not as a key here or in the gains below.
    for (const auto& [group, mode] : options.groupModes)
        Tavo::Fuzz::check (group >= 1 && group <= 64, "a group mode names a group 1..64");

    for (const auto& [group, gain] : options.groupGainsDb)
        Tavo::Fuzz::check (group >= 1 && group <= 64 && within (gain, -20.0, 20.0), "a group gain lies in range");

    Tavo::Fuzz::check (within (options.lookaheadMs, 150.0, 1000.0), "the lookahead lies in 150..1000 ms");
    Tavo::Fuzz::check (options.blockSize >= 16 && options.blockSize <= 4096, "the block size lies in 16..4096");
    Tavo::Fuzz::check (within (options.maxShiftMs, 0.1, 100.0), "the largest shift lies in 0.1..100 ms");
    return 0;
}

/*
 * Turns a session definition in JSON into a checked Session that the rest of the simulator can
 * use, and finds the file when given only a name. Control runs from loadSession, which picks the
 * path and reads the text, to parseSession, which walks the JSON through Reader objects that carry
 * their own place in the document for error messages. The parsing order matters: the room and kit
 * come before the sources, which are checked against both, and the sources come before the
 * microphones, which refer to them by name. The first wrong field ends the parse with an
 * exception, so no half-filled Session is returned.
 */
#include "SessionDefinition.h"

#include "SimError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace Tavo::Sim
{
namespace fs = std::filesystem;

double Vec3::length() const
{
    return std::sqrt (dot (*this));
}

// A vector of zero length has no direction to keep, so it becomes straight up (0, 0, 1) instead of
// dividing by zero. Callers that must reject such a vector have to test its length before calling
// this, as capsuleOf does.
Vec3 Vec3::unit() const
{
    const auto l = length();
    return l > 0 ? *this * (1.0 / l) : Vec3{ 0, 0, 1 };
}

// The names follow the order of the Surface enum, so a change to one needs the same change to the
// other. The index is not checked: it must be from 0 to surfaceCount - 1.
const char* surfaceName (int surface)
{
    static const char* const names[] = { "floor", "ceiling", "wall x=0", "wall x=max", "wall y=0", "wall y=max" };
    return names[surface];
}

// Compares names exactly, case included, and gives null when none matches. The pointer refers into
// the sources vector, so it holds only until that vector grows or the Session goes away.
const Source* Session::findSource (const std::string& sourceName) const
{
    for (const auto& source : sources)
        if (source.name == sourceName)
            return &source;

    return nullptr;
}

// The environment variable wins whenever it is set; otherwise the folder compiled in by the build
// is used.
std::string sessionsFolder()
{
    if (const auto* folder = std::getenv ("TAVO_SIM_SESSIONS"))
        return folder;

    return TAVO_SIM_SESSIONS_DIR;
}

namespace
{
    constexpr double maxRoomMetres = 100.0;

    // Leaves out slashes and spaces, and a leading dot rules out "." and ".." as well as hidden
    // files. With at most 200 characters there is room for an extension within the usual 255-byte
    // limit on a file name.
    bool isPlainFileName (const std::string& name)
    {
        if (name.empty() || name.front() == '.' || name.size() > 200)
            return false;

        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // may hold for bytes outside ASCII.
        for (const auto c : name)
            if (!(std::isalnum (static_cast<unsigned char> (c)) || c == '-' || c == '_' || c == '.'))
                return false;

        return true;
    }

    using Json = nlohmann::json;

    std::string drumKitsFolder()
    {
        if (const auto* folder = std::getenv ("TAVO_SIM_DRUMKITS"))
            return folder;

        return "/usr/share/hydrogen/data/drumkits";
    }

    /** Reads fields and names the one that is wrong, e.g. "microphones[3].aim". */
    class Reader
    {
    public:
        // Keeps references to the JSON and the file name but owns its path, so both must outlive
        // the reader. Checking for an object here lets the other methods look up keys without
        // asking again.
        Reader (const Json& jsonIn, std::string pathIn, const std::string& fileIn)
            : json (jsonIn)
            , path (std::move (pathIn))
            , file (fileIn)
        {
            if (!json.is_object())
                fail ("", "is not an object");
        }

        // Being noreturn, it lets callers go straight on to use a value after the check, with no
        // else branch or dummy return.
        [[noreturn]] void fail (const std::string& key, const std::string& what) const
        {
            throw fileError (file, where (key) + " " + what);
        }

        bool has (const std::string& key) const { return json.contains (key); }

        Reader child (const std::string& key) const
        {
            if (!has (key))
                fail (key, "is missing");

            return { json.at (key), where (key), file };
        }

        // A missing key fails just as a wrong type does, but an empty list passes. Each element
        // gets its index in its path and must itself be an object, or the Reader constructor
        // throws.
        std::vector<Reader> children (const std::string& key) const
        {
            if (!has (key) || !json.at (key).is_array())
                fail (key, "is not a list");

            std::vector<Reader> list;

            for (size_t i = 0; i < json.at (key).size(); ++i)
                list.emplace_back (json.at (key)[i], where (key) + "[" + std::to_string (i) + "]", file);

            return list;
        }

        // Without a fallback the field is required. The limits apply only to a value found in the
        // JSON; a fallback is returned unchecked, so callers must pass one that lies within them.
        // Both limits are inclusive.
        double number (const std::string& key, std::optional<double> fallback = {}, double lo = -1e9,
                       double hi = 1e9) const
        {
            if (!has (key))
            {
                if (!fallback)
                    fail (key, "is missing");

                return *fallback;
            }

            if (!json.at (key).is_number())
                fail (key, "is not a number");

            const auto value = json.at (key).get<double>();

            if (!std::isfinite (value) || value < lo || value > hi)
            {
                std::ostringstream range;
                range << "is " << value << ", outside " << lo << " to " << hi;
                fail (key, range.str());
            }

            return value;
        }

        std::string text (const std::string& key, std::optional<std::string> fallback = {}) const
        {
            if (!has (key))
            {
                if (!fallback)
                    fail (key, "is missing");

                return *fallback;
            }

            if (!json.at (key).is_string())
                fail (key, "is not text");

            return json.at (key).get<std::string>();
        }

        // Only true and false are accepted; 0 and 1 fail as the wrong type.
        bool flag (const std::string& key, bool fallback) const
        {
            if (!has (key))
                return fallback;

            if (!json.at (key).is_boolean())
                fail (key, "is not true or false");

            return json.at (key).get<bool>();
        }

        Vec3 vector (const std::string& key) const
        {
            if (!has (key))
                fail (key, "is missing");

            const auto& v = json.at (key);

            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                fail (key, "is not a list of 3 numbers [x, y, z]");

            return { v[0].get<double>(), v[1].get<double>(), v[2].get<double>() };
        }

        // A missing key gives an empty list, not an error. For the kit's layer_suffixes that is
        // what selects matching by prefix in layerFiles.
        std::vector<std::string> texts (const std::string& key) const
        {
            std::vector<std::string> list;

            if (!has (key))
                return list;

            if (!json.at (key).is_array())
                fail (key, "is not a list of text");

            for (const auto& item : json.at (key))
            {
                if (!item.is_string())
                    fail (key, "is not a list of text");

                list.push_back (item.get<std::string>());
            }

            return list;
        }

        // Gives the value untyped, for fields that may take more than one form. Callers test has()
        // first, since a missing key would raise the JSON library's own exception without the
        // field's path.
        const Json& raw (const std::string& key) const { return json.at (key); }
        std::string where (const std::string& key) const
        {
            // With path "microphones[3]", key "aim" gives "microphones[3].aim" and an empty key
            // gives "microphones[3]". At the top level the path is empty, so "seconds" stands
            // alone, and an empty key reads "the definition".
            return key.empty() ? (path.empty() ? "the definition" : path) : (path.empty() ? key : path + "." + key);
        }

    private:
        const Json& json;
        std::string path;
        const std::string& file;
    };

    struct Kit
    {
        fs::path folder;
        std::vector<std::string> suffixes;
        std::string extension = ".wav";
    };

    /** The layers of one drum, softest first: the kit's named suffixes, or
        every file whose name starts with the prefix (numbered layers). */
    std::vector<std::string> layerFiles (const Kit& kit, const std::string& sample)
    {
        std::vector<std::string> files;

        if (sample.empty())
            return files;

        // Suffixes keep the order they have in the definition, which therefore has to run from
        // softest to hardest. The paths are composed without looking at the disk: "kick" with
        // suffixes "-soft" and "-hard" gives kick-soft.wav and kick-hard.wav.
        if (!kit.suffixes.empty())
        {
            for (const auto& suffix : kit.suffixes)
                files.push_back ((kit.folder / (sample + suffix + kit.extension)).string());

            return files;
        }

        // Passing an error code makes a folder that cannot be opened yield no entries instead of
        // throwing. The list then stays empty, and parseSession reports the sample field by name.
        std::error_code error;

        for (const auto& entry : fs::directory_iterator (kit.folder, error))
        {
            const auto name = entry.path().filename().string();

            if (name.rfind (sample, 0) == 0 && entry.path().extension() == kit.extension)
                files.push_back (entry.path().string());
        }

        // Directory order is unspecified, so sorting makes the layers come out the same on every
        // machine. The order is that of text, which matches the numbers when they are written with
        // equal width.
        std::sort (files.begin(), files.end());
        return files;
    }

    // Returns the omni share a of a + (1 - a) cos and sets name to the label for it. A missing
    // pattern means omni.
    double patternOf (const Reader& reader, std::string& name)
    {
        // At the rear, where cos is -1, cardioid gives 0.5 - 0.5 = 0, while supercardioid gives
        // 0.37 - 0.63 = -0.26, a rear lobe of inverted polarity.
        static const std::map<std::string, double> patterns = { { "omni", 1.0 },           { "subcardioid", 0.7 },
                                                                { "cardioid", 0.5 },       { "supercardioid", 0.37 },
                                                                { "hypercardioid", 0.25 }, { "figure-8", 0.0 } };

        if (!reader.has ("pattern"))
        {
            name = "omni";
            return 1.0;
        }

        if (reader.raw ("pattern").is_number())
        {
            const auto a = reader.number ("pattern", {}, 0.0, 1.0);
            // to_string writes six decimals, so 0.6 is labelled "a=0.600000".
            name = "a=" + std::to_string (a);
            return a;
        }

        name = reader.text ("pattern");
        const auto found = patterns.find (name);

        if (found == patterns.end())
            reader.fail ("pattern", "'" + name
                                        + "' is not a pattern (omni, subcardioid, cardioid, supercardioid, "
                                          "hypercardioid, figure-8, or a number a of a + (1 - a) cos)");

        return found->second;
    }

    // Used both for a whole mono microphone and for one half of a stereo pair; source is the
    // microphone's own source, the last resort for the aim. The session's sources must already be
    // parsed.
    Capsule capsuleOf (const Reader& reader, const Session& session, const std::string& source)
    {
        Capsule capsule;
        capsule.position = reader.vector ("position");
        capsule.pattern = patternOf (reader, capsule.patternName);

        if (reader.has ("polarity"))
        {
            const auto polarity = reader.number ("polarity");

            // Both values are exact as doubles, so comparing with != is reliable and the
            // conversion to int below loses nothing.
            if (polarity != 1 && polarity != -1)
                reader.fail ("polarity", "is not 1 or -1");

            capsule.polarity = int (polarity);
        }

        Vec3 target;

        // The first of these that is present decides: a direction in aim, a source named in
        // aim_at, a point in aim_at, then the microphone's source. All but the first are places,
        // so the capsule's position is subtracted: from (1, 1, 1) towards (1, 3, 1) gives (0, 2,
        // 0), later scaled to (0, 1, 0).
        if (reader.has ("aim"))
            capsule.aim = reader.vector ("aim");
        else if (reader.has ("aim_at") && reader.raw ("aim_at").is_string())
        {
            const auto* aimed = session.findSource (reader.text ("aim_at"));

            if (aimed == nullptr)
                reader.fail ("aim_at", "names no source: '" + reader.text ("aim_at") + "'");

            capsule.aim = aimed->position - capsule.position;
        }
        else if (reader.has ("aim_at"))
            capsule.aim = reader.vector ("aim_at") - capsule.position;
        else if (const auto* aimed = session.findSource (source))
            capsule.aim = aimed->position - capsule.position;
        else
            reader.fail ("aim", "is missing (give aim, aim_at, or a source to aim at)");

        // Has to come before unit(), which would turn a zero vector into straight up and hide the
        // mistake. It catches an aim of zeros and also a target at the capsule's own position.
        if (capsule.aim.length() < 1e-9)
            reader.fail ("aim", "has no direction");

        capsule.aim = capsule.aim.unit();
        return capsule;
    }

    // The limits are strict: a point exactly on a wall, the floor or the ceiling counts as
    // outside.
    void checkInside (const Reader& reader, const std::string& key, const Vec3& point, const Room& room)
    {
        if (point.x <= 0 || point.y <= 0 || point.z <= 0 || point.x >= room.size.x || point.y >= room.size.y
            || point.z >= room.size.z)
            reader.fail (key, "lies outside the room");
    }
} // namespace

Session parseSession (const std::string& text, const std::string& file)
{
    Json json;

    try
    {
        json = Json::parse (text);
    }
    catch (const Json::parse_error& error)
    {
        throw fileError (file, std::string ("is not valid JSON: ") + error.what());
    }

    // The readers made from here on refer into json and file, which live until the function
    // returns; the Session receives copies. Keys that no reader asks for are ignored, so a
    // misspelt optional field silently takes its default.
    const Reader top (json, "", file);
    Session session;
    session.file = file;
    session.name = top.text ("name");
    session.description = top.text ("description", "");
    session.seconds = top.number ("seconds", 16.0, 1.0, 600.0);
    session.sampleRate = top.number ("sample_rate", 48000.0, 8000.0, 192000.0);
    // A double holds whole numbers exactly far beyond 4e9, so each whole seed in range survives
    // the conversion. A fraction is dropped: 2.9 becomes 2.
    session.seed = std::uint64_t (top.number ("seed", 1.0, 0.0, 4e9));
    session.noiseDbfs = top.number ("noise_dbfs", -70.0, -160.0, -20.0);
    session.peakDbfs = top.number ("peak_dbfs", -6.0, -60.0, -0.1);

    // Without a room the defaults in Room stand, and positions are checked against its 6 by 5 by 3
    // m. When a room is given, its size is required.
    if (top.has ("room"))
    {
        const auto room = top.child ("room");
        session.room.size = room.vector ("size");

        if (session.room.size.x <= 0 || session.room.size.y <= 0 || session.room.size.z <= 0)
            room.fail ("size", "is not positive in every dimension");

        // The room's tail and reflections are sized by it: a hall, not a city.
        if (!(session.room.size.x <= maxRoomMetres && session.room.size.y <= maxRoomMetres
              && session.room.size.z <= maxRoomMetres))
            room.fail ("size", "is larger than " + std::to_string (int (maxRoomMetres)) + " m in some dimension");

        session.room.rt60 = room.number ("rt60", 0.5, 0.05, 10.0);

        // One number applies to all six surfaces. An object sets the walls together, and floor and
        // ceiling fall back to the walls' value: walls 0.2 and floor 0.1 give 0.1, 0.2, then 0.2
        // four times, in the order of the Surface enum.
        if (room.has ("absorption") && room.raw ("absorption").is_number())
            session.room.absorption.fill (room.number ("absorption", {}, 0.0, 1.0));
        else if (room.has ("absorption"))
        {
            const auto absorption = room.child ("absorption");
            const auto walls = absorption.number ("walls", 0.3, 0.0, 1.0);
            session.room.absorption = { absorption.number ("floor", walls, 0.0, 1.0),
                                        absorption.number ("ceiling", walls, 0.0, 1.0),
                                        walls,
                                        walls,
                                        walls,
                                        walls };
        }
    }

    if (top.has ("groove"))
    {
        const auto groove = top.child ("groove");
        session.groove.tempo = groove.number ("tempo", 100.0, 40.0, 240.0);
        // Truncated to whole bars, so 4.9 becomes 4. The lower limit of 1 is applied first, so the
        // result cannot be 0.
        session.groove.fillEvery = int (groove.number ("fill_every_bars", 4.0, 1.0, 64.0));
        session.groove.humaniseMs = groove.number ("humanise_ms", 3.0, 0.0, 30.0);
    }

    Kit kit;

    if (top.has ("kit"))
    {
        const auto kitReader = top.child ("kit");
        // Joining paths this way lets an absolute folder in the definition replace the drum kits
        // folder altogether.
        kit.folder = fs::path (drumKitsFolder()) / kitReader.text ("folder");
        kit.suffixes = kitReader.texts ("layer_suffixes");
        kit.extension = kitReader.text ("extension", ".wav");
    }

    for (const auto& reader : top.children ("sources"))
    {
        Source source;
        source.name = reader.text ("name");

        // Only the sources already added are searched, so the error points at the second of two
        // with the same name. Unique names are what make the lookups by name for microphones and
        // aims unambiguous.
        if (session.findSource (source.name) != nullptr)
            reader.fail ("name", "'" + source.name + "' names two sources");

        const auto kind = reader.text ("kind");

        if (kind == "drum")
            source.kind = SourceKind::drum;
        else if (kind == "bass")
            source.kind = SourceKind::bass;
        else if (kind == "guitar")
            source.kind = SourceKind::guitar;
        else
            reader.fail ("kind", "'" + kind + "' is not drum, bass or guitar");

        source.position = reader.vector ("position");
        checkInside (reader, "position", source.position, session.room);
        source.levelDb = reader.number ("level_db", 0.0, -60.0, 60.0);

        if (reader.has ("axis"))
            source.axis = reader.vector ("axis").unit();

        if (source.kind == SourceKind::drum)
        {
            static const std::vector<std::string> instruments = { "kick", "snare", "hihat", "tom1",
                                                                  "tom2", "crash", "ride" };
            source.instrument = reader.text ("instrument");

            if (std::find (instruments.begin(), instruments.end(), source.instrument) == instruments.end())
                reader.fail ("instrument",
                             "'" + source.instrument + "' is not kick, snare, hihat, tom1, tom2, crash or ride");

            // Must precede layerFiles, which would otherwise search with the empty folder of an
            // unset Kit.
            if (!top.has ("kit"))
                reader.fail ("kind", "is drum but the session has no kit");

            source.layers = layerFiles (kit, reader.text ("sample"));
            // open_sample is optional: an absent one becomes empty text, for which layerFiles
            // gives no files, and that is accepted. The same empty result for sample is an error.
            source.openLayers = layerFiles (kit, reader.text ("open_sample", ""));

            if (source.layers.empty())
                reader.fail ("sample", "'" + reader.text ("sample") + "' matches no file in " + kit.folder.string());
        }

        // An empty object here still creates an amplifier, with the defaults below; leaving the
        // key out means the source has none.
        if (reader.has ("amp"))
        {
            const auto ampReader = reader.child ("amp");
            Amp amp;
            amp.lowHz = ampReader.number ("low_hz", 80.0, 10.0, 2000.0);
            amp.highHz = ampReader.number ("high_hz", 5000.0, 500.0, 20000.0);
            amp.drive = ampReader.number ("drive", 2.0, 0.1, 50.0);
            amp.latencyMs = ampReader.number ("latency_ms", 0.0, 0.0, 50.0);
            source.amp = amp;
        }

        session.sources.push_back (std::move (source));
    }

    for (const auto& reader : top.children ("microphones"))
    {
        Microphone mic;
        mic.name = reader.text ("name");

        // The name becomes the track's file name, in the output folder.
        if (!isPlainFileName (mic.name))
            reader.fail ("name",
                         "'" + mic.name + "' is not a plain file name (letters, digits, '-', '_' and '.', not first)");

        // Two tracks with one name would be written to the same file.
        for (const auto& other : session.microphones)
            if (other.name == mic.name)
                reader.fail ("name", "'" + mic.name + "' names two microphones");

        mic.source = reader.text ("source", "");

        if (!mic.source.empty() && session.findSource (mic.source) == nullptr)
            reader.fail ("source", "names no source: '" + mic.source + "'");

        mic.trimDb = reader.number ("trim_db", 0.0, -40.0, 60.0);
        const auto kind = reader.text ("kind", "acoustic");

        if (kind == "di")
        {
            mic.kind = MicKind::di;

            if (mic.source.empty())
                reader.fail ("source", "is missing: a DI takes one source's signal");

            // A single default capsule gives the DI one channel like a mono microphone. Its
            // position and aim are never read from the JSON, and the continue skips the acoustic
            // fields, which keep their defaults.
            mic.capsules.push_back ({});
            session.microphones.push_back (std::move (mic));
            continue;
        }

        if (kind != "acoustic")
            reader.fail ("kind", "'" + kind + "' is not acoustic or di");

        mic.reflections = reader.flag ("reflections", true);
        mic.tail = reader.flag ("tail", false);
        mic.tone = reader.flag ("tone", true);

        if (reader.has ("stereo"))
        {
            // The order in the list is the order of the channels, left first. Each half has its
            // own reader, so an error names it, as in "microphones[3].stereo[1].position".
            const auto pair = reader.children ("stereo");

            if (pair.size() != 2)
                reader.fail ("stereo", "does not hold two capsules (left, right)");

            for (const auto& capsule : pair)
            {
                mic.capsules.push_back (capsuleOf (capsule, session, mic.source));
                checkInside (capsule, "position", mic.capsules.back().position, session.room);
            }
        }
        else
        {
            // A mono microphone has no capsule object of its own: position, aim, pattern and
            // polarity sit directly on the microphone's entry.
            mic.capsules.push_back (capsuleOf (reader, session, mic.source));
            checkInside (reader, "position", mic.capsules.back().position, session.room);
        }

        session.microphones.push_back (std::move (mic));
    }

    // children() has already made sure that both lists exist; this catches those that are empty.
    if (session.sources.empty() || session.microphones.empty())
        throw fileError (file, "needs at least one source and one microphone");

    return session;
}

Session loadSession (const std::string& nameOrPath)
{
    // A bare "club" is looked up as club.json in the sessions folder, while "club.json" and
    // "./club" are paths taken as given, relative to the current directory. The size test keeps
    // the subtraction from wrapping round on short names.
    const auto isPath = nameOrPath.find ('/') != std::string::npos
                        || (nameOrPath.size() > 5 && nameOrPath.substr (nameOrPath.size() - 5) == ".json");
    const auto file = isPath ? fs::path (nameOrPath) : fs::path (sessionsFolder()) / (nameOrPath + ".json");

    // Only a bare name gets the list of known sessions; a path that does not exist is reported by
    // the stream check further down.
    if (!isPath && !fs::exists (file))
    {
        std::string known;
        // With the error code, a sessions folder that is missing leaves the list empty, and the
        // user still gets the message about the name.
        std::error_code error;

        for (const auto& entry : fs::directory_iterator (sessionsFolder(), error))
            if (entry.path().extension() == ".json")
                known += (known.empty() ? "" : ", ") + entry.path().stem().string();

        throw usageError ("no session named '" + nameOrPath + "' (known: " + known + ")");
    }

    std::ifstream stream (file);

    if (!stream)
        throw fileError (file.string(), fs::exists (file) ? "cannot be read" : "no such file");

    std::stringstream text;
    text << stream.rdbuf();
    return parseSession (text.str(), file.string());
}
} // namespace Tavo::Sim

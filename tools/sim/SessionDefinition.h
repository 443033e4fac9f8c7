#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tavo::Sim
{
/** A point or direction in the room, in metres: x across, y front to back, z up. */
struct Vec3
{
    double x = 0, y = 0, z = 0;

    Vec3 operator+ (const Vec3& o) const { return { x + o.x, y + o.y, z + o.z }; }
    Vec3 operator- (const Vec3& o) const { return { x - o.x, y - o.y, z - o.z }; }
    Vec3 operator* (double s) const { return { x * s, y * s, z * s }; }
    double dot (const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    double length() const;
    Vec3 unit() const;
};

enum class SourceKind
{
    drum,  // recorded hits played as a groove
    bass,  // synthesised notes, low register
    guitar // synthesised notes, middle register
};

/** A guitar or bass amplifier: the cabinet's band and the speaker's mild
    saturation, heard by the acoustic microphones (not by a DI). */
struct Amp
{
    double lowHz = 80.0;
    double highHz = 5000.0;
    double drive = 2.0;     // tanh drive; 1 is barely audible
    double latencyMs = 0.0; // amplifier electronics between the DI split and the speaker
};

struct Source
{
    std::string name;
    SourceKind kind = SourceKind::drum;
    std::string instrument;              // drums: kick, snare, hihat, tom1, tom2, crash, ride
    std::vector<std::string> layers;     // drums: sample files, softest first
    std::vector<std::string> openLayers; // hi-hat: the open hat's files, softest first
    Vec3 position;
    std::optional<Vec3> axis; // a drum head's outward normal; behind it the sound is inverted
    double levelDb = 0.0;     // at 1 m
    std::optional<Amp> amp;
};

/** One channel of a microphone track. */
struct Capsule
{
    Vec3 position;
    Vec3 aim;             // unit vector
    double pattern = 1.0; // a of a + (1 - a) cos: 1 omni, 0.5 cardioid, 0 figure-8
    std::string patternName = "omni";
    std::optional<int> polarity; // set explicitly; else derived from the sources' axes
};

enum class MicKind
{
    acoustic,
    di // the source's electrical signal, no room
};

/** One track: a mono microphone, a stereo pair (one stereo file) or a DI. */
struct Microphone
{
    std::string name; // the file is name.wav
    MicKind kind = MicKind::acoustic;
    std::string source; // the source it is placed for: groups follow it
    std::vector<Capsule> capsules;
    bool reflections = true;
    bool tail = false;
    bool tone = true;    // proximity and distance colouring
    double trimDb = 0.0; // the preamplifier's gain
};

/** Floor, ceiling, and the walls at x = 0, x = size.x, y = 0, y = size.y. */
enum Surface
{
    floorSurface,
    ceilingSurface,
    wallX0,
    wallX1,
    wallY0,
    wallY1,
    surfaceCount
};

const char* surfaceName (int surface);

struct Room
{
    Vec3 size{ 6.0, 5.0, 3.0 };
    std::array<double, surfaceCount> absorption{ 0.3, 0.3, 0.3, 0.3, 0.3, 0.3 }; // energy absorbed
    double rt60 = 0.5;
};

struct Groove
{
    double tempo = 100.0;
    int fillEvery = 4;       // bars
    double humaniseMs = 3.0; // timing deviation
};

struct Session
{
    std::string name;
    std::string description;
    std::string file; // where the definition was read from
    double seconds = 16.0;
    double sampleRate = 48000.0;
    std::uint64_t seed = 1;
    double noiseDbfs = -70.0;
    double peakDbfs = -6.0;
    Room room;
    Groove groove;
    std::vector<Source> sources;
    std::vector<Microphone> microphones;

    const Source* findSource (const std::string& name) const;
};

/** The definition named (tools/sim/sessions/NAME.json) or at a path (with a
    slash or ending in .json). Throws SimError naming the file and what is
    wrong, down to the field. */
Session loadSession (const std::string& nameOrPath);

/** Parses a definition's text; `file` names it in errors. */
Session parseSession (const std::string& text, const std::string& file);

/** The folder the committed definitions are in. */
std::string sessionsFolder();
} // namespace Tavo::Sim

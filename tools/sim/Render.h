#pragma once

#include "AcousticPaths.h"
#include "SessionDefinition.h"

#include <string>
#include <vector>

namespace Tavo::Sim
{
class DrumKit;

/** What one capsule hears of one source, as the render computed it. */
struct Hearing
{
    std::string source;
    std::vector<Path> paths;
    bool tail = false;
    double tailOnsetMs = 0.0;
    double tailLevelDb = 0.0;
};

/** One written file: a microphone, a stereo pair or a DI. */
struct Track
{
    const Microphone* microphone = nullptr;
    int group = 0;
    std::vector<std::vector<float>> channels;
    std::vector<std::vector<Hearing>> hearings; // per capsule, per source
};

struct Rendered
{
    double sampleRate = 48000.0;
    double gainDb = 0.0; // the common gain that brought the loudest track to the session's peak
    std::vector<Track> tracks;
};

/** Each source's dry signal at 1 m, at its level: the drums as one groove,
    the bass and guitar as lines of their own. Same seed, same signals. */
std::vector<std::vector<double>> playSources (const Session& session, DrumKit& kit);

/** Every microphone's track from the sources' dry signals: each acoustic
    capsule hears every source by its paths (and tail); a DI takes its
    source's signal. Levels are trimmed, brought to the session's peak by one
    common gain, then each channel gets noise of its own. */
Rendered renderTracks (const Session& session, const std::vector<std::vector<double>>& dry);

/** Group numbers: the microphones of a source with more than one share one
    (1, 2, ... in order); every other track is 0. */
std::vector<int> suggestedGroups (const Session& session);

/** The geometry and levels as rendered, and the track list, as session.json holds them. */
std::string sessionJson (const Session& session, const Rendered& rendered);

/** The checks writeSession makes of its destinations first (a folder that
    is a file; a destination that is a folder, the session's definition or,
    without force, a file that exists), for a command to make before it
    renders. Throws SimError naming the file. */
void checkDestinations (const std::string& folder, const Session& session, bool force);

/** One 24-bit WAV per track and session.json into `folder` (created when
    missing). Throws SimError naming a file that exists (without force) or
    cannot be written whole; each is written under a temporary name and none
    takes its place until all are. */
void writeSession (const std::string& folder, const Session& session, const Rendered& rendered, bool force);
} // namespace Tavo::Sim

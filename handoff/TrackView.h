#pragma once

#include <string>

namespace Tavo
{
/** What the editor and its graph show of one instance's model, published by
    whoever changes the model, so that they never read the model itself. */
struct TrackView
{
    int group = 0;
    bool isEnabled = true;
    std::string description; // the group's description, as this instance holds it
    bool frequencyView = false;
    bool groupView = false;
    double lookaheadMilliseconds = 0.0;
    bool reportLatency = true;
    bool reference = false; // the track never turns; the others align to it
};
} // namespace Tavo

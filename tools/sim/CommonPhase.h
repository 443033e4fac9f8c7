#pragma once

#include <map>
#include <string>
#include <vector>

namespace Tavo::Sim
{
/** The phase the mix as a whole is turned by, window by window: the argument
    of sum_k E_k e^{i t_k(w)} over the tracks of an alignment report that it
    turns (not a reference track), E_k each track's energy over the whole
    file; unwrapped. */
struct CommonPhase
{
    std::vector<double> seconds;
    std::vector<double> degrees;

    double rangeDegrees = 0.0; // max - min, from the first window measured on
    double finalDegrees = 0.0;
    double maxDeviation = 0.0;      // largest |common(w) - final|
    double lastHalfDeviation = 0.0; // the same over the file's second half

    // How far the angles travel, in degrees a second over the windows
    // measured: every turned track's (each step the shorter way round), and
    // their mean weighted by the energies. A track that holds still where
    // nothing changes travels little.
    std::map<std::string, double> trackTravel;
    double travel = 0.0;
};

/** From tavo-align's report. `energies` by file name; windows before `from`
    are left out of the figures and the series. Throws SimError naming the
    report when it cannot be read or names a track without an energy. */
CommonPhase commonPhase (const std::string& reportPath, const std::map<std::string, double>& energies, double from,
                         double duration);
} // namespace Tavo::Sim

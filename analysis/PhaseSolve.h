#pragma once

#include "Tavo.pb.h"

#include <Eigen/Dense>

#include <complex>
#include <vector>

namespace Tavo
{
/** Finds the window's phasors: the angles that make the tracks add up most
    in phase over this window alone, within what each group's mode allows and
    as fast as each group's evidence allows, with the common rotation that no
    mix can hear kept where it was. Plain data in, plain data out, so it is
    tested without a master. Master thread, within one analysis. */
namespace PhaseSolve
{
    struct Track
    {
        int row = -1; // in the correlation matrix, or -1 when silent in the window
        int groupIndex = 0;
        GroupEnableMode mode = GROUP_FULL;
        bool off = false;
        bool quiet = false;     // far below the loudest: aligned within its group only
        bool reference = false; // never turns; the others align to it
        float rate = 1.0f;      // share of the way to its best angle that its group's evidence allows
        double chance = 0.0;    // the size of its group's pull that unrelated material gives in this window
        double samples = 0.0;   // the independent samples its group's pull rests on
        double level = 0.0;     // how much its turn counts in the common rotation
        double influence = 1.0; // what the user's weight adds to that within its group (its weight factor squared)
        std::complex<float> phasor{ 1.0f, 0.0f }; // as the window starts; the result on return
    };

    /** Solves the window on its (weighted) correlation matrix C, with
        C(r, s) = sum of x_r times conj(x_s): the tracks add up in phase when
        the sum of conj(phasor) times x is largest. `numGroupIndices` bounds
        every track's group index. With searchFar, the search also starts
        from the leading eigenvector of the groups' correlations, which finds
        a far optimum (a group that must turn half a circle) that a start
        from where the tracks stand can miss. */
    void solve (std::vector<Track>& tracks, const Eigen::MatrixXcf& c, int numGroupIndices, bool searchFar = true);
} // namespace PhaseSolve
} // namespace Tavo

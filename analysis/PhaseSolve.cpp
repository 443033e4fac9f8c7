#include "analysis/PhaseSolve.h"

#include "analysis/HermitianRow.h"
#include "analysis/KeptMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tavo::PhaseSolve
{
namespace
{
    using Cd = std::complex<double>;

    constexpr int maxSweeps = 32;
    constexpr int powerSteps = 24;   // of the power iteration towards the leading eigenvector
    constexpr double settled = 1e-8; // squared change of a phasor below which it has stopped moving
    constexpr double pi = 3.14159265358979323846;
    constexpr double holdAgainstChance = 3.0;                  // in sizes of the pull that chance gives
    constexpr double commonReturnPerWindow = 2.0 * pi / 180.0; // 40 degrees a second
    const double farOptimumGain = std::pow (10.0, 0.1 / 10.0); // 0.1 dB louder

    Cd unitOr (Cd v, Cd fallback)
    {
        const auto m = std::abs (v);
        return m > 0.0 && std::isfinite (m) ? v / m : fallback;
    }

    bool turnsTowardsOthers (GroupEnableMode mode)
    {
        return mode == GROUP_FULL || mode == GROUP_PHASE_LOCK;
    }

    double wrapped (double angle)
    {
        return angle - 2.0 * pi * std::floor ((angle + pi) / (2.0 * pi));
    }

    /** The rotation that, added to every turn, leaves the weighted sum of
        squared turns least: the common rotation no mix hears, taken back.
        Each turn is an angle in (-pi, pi]; the sum is minimised over every
        way of unwrapping them into one turn's span. */
    double leastTotalTurn (const std::vector<double>& turns, const std::vector<double>& weights)
    {
        double total = 0.0;

        for (auto w : weights)
            total += w;

        if (!(total > 0.0))
            return 0.0;

        const auto cost = [&] (double shift)
        {
            double sum = 0.0;

            for (size_t k = 0; k < turns.size(); ++k)
            {
                const auto d = wrapped (turns[k] + shift);
                sum += weights[k] * d * d;
            }

            return sum;
        };

        // Within a span that holds no wrap, the cost is a parabola whose
        // lowest point is minus the weighted mean; every span's mean is
        // found from centres around the circle and at every turn.
        std::vector<double> centres;
        constexpr int steps = 64;

        for (int i = 0; i < steps; ++i)
            centres.push_back (-pi + 2.0 * pi * i / steps);

        centres.insert (centres.end(), turns.begin(), turns.end());

        double best = 0.0, bestCost = cost (0.0);

        for (auto centre : centres)
        {
            double mean = 0.0;

            for (size_t k = 0; k < turns.size(); ++k)
                mean += weights[k] * (centre + wrapped (turns[k] - centre));

            const auto shift = wrapped (-mean / total);

            // Of two equal turns (a pair half a circle apart) the one that
            // turns the earlier track back, always the same.
            const auto tolerance = 1e-12 * total;

            if (const auto c = cost (shift); c < bestCost - tolerance || (c <= bestCost + tolerance && shift > best))
            {
                best = shift;
                bestCost = c;
            }
        }

        return best;
    }

    /** A group's members and what it does as one. */
    struct Unit
    {
        std::vector<size_t> members;
        GroupEnableMode mode = GROUP_FULL;
        bool anchored = false; // holds a reference
        float rate = 0.0f;
        double chance = 0.0;
        double samples = 0.0;
        double level = 0.0;
        Cd turn{ 1.0, 0.0 }; // towards the others, on top of the members' own phasors
    };

    struct Solver
    {
        std::vector<Track>& tracks;
        const Eigen::MatrixXcf& c;
        std::vector<Cd> own; // each track's phasor after the alignment within its group

        Cd at (int r, int s) const { return Cd (HermitianRow (c, r)[s]); }

        /** Aligns the members of a group with each other, and keeps their
            common rotation where it was unless a reference holds it,
            weighted by the members' levels over about the last twenty
            seconds (and the user's weights), not by this window's: where a
            loud member is quiet for a moment (a kick's inside microphone
            between hits), the quiet one comes to it rather than swinging
            it, and the kit's common phase with it. */
        void alignWithin (const Unit& unit)
        {
            if (unit.mode == GROUP_PHASE_LOCK)
            {
                // One phasor for all: where the members were, or the reference's.
                Cd sum;

                for (auto k : unit.members)
                    sum += Cd (tracks[k].phasor);

                const auto common = unit.anchored ? Cd (1.0, 0.0) : unitOr (sum, 1.0);

                for (auto k : unit.members)
                    own[k] = common;

                return;
            }

            std::vector<size_t> sounding;
            bool anchoredBySound = false;

            for (auto k : unit.members)
            {
                own[k] = tracks[k].reference ? Cd (1.0, 0.0) : Cd (tracks[k].phasor);

                if (tracks[k].row >= 0)
                {
                    sounding.push_back (k);
                    anchoredBySound = anchoredBySound || tracks[k].reference;
                }
            }

            if (sounding.size() < 2)
                return;

            for (int sweep = 0; sweep < maxSweeps; ++sweep)
            {
                double moved = 0.0;

                for (auto k : sounding)
                {
                    if (tracks[k].reference)
                        continue;

                    Cd pull;

                    for (auto j : sounding)
                        if (j != k)
                            pull += at (tracks[k].row, tracks[j].row) * own[j];

                    const auto next = unitOr (pull, own[k]);
                    moved = std::max (moved, std::norm (next - own[k]));
                    own[k] = next;
                }

                if (moved < settled)
                    break;
            }

            if (anchoredBySound)
                return;

            std::vector<double> turns, weights;

            for (auto k : sounding)
            {
                turns.push_back (std::arg (own[k] * std::conj (Cd (tracks[k].phasor))));
                weights.push_back (tracks[k].level * tracks[k].influence);
            }

            const auto back = std::polar (1.0, leastTotalTurn (turns, weights));

            for (auto k : sounding)
                own[k] *= back;
        }

        /** Turns the groups that turn towards the others, each by as much
            of the way to its best turn as its evidence allows. */
        void turnGroups (std::vector<Unit>& units, bool searchFar)
        {
            std::vector<Unit*> turning;
            std::vector<std::vector<std::pair<int, Cd>>> rows; // each turning group's loud rows, with phasors

            for (auto& unit : units)
            {
                if (!turnsTowardsOthers (unit.mode))
                    continue;

                std::vector<std::pair<int, Cd>> loud;

                for (auto k : unit.members)
                    if (tracks[k].row >= 0 && !tracks[k].quiet)
                        loud.emplace_back (tracks[k].row, own[k]);

                if (loud.empty())
                    continue;

                turning.push_back (&unit);
                rows.push_back (std::move (loud));
            }

            const auto m = turning.size();

            if (m < 2)
                return;

            // The groups' correlations as wholes: D(g, h) = sum of conj(b_r) C(r, s) b_s.
            const auto size = Eigen::Index (m);
            // Kept from window to window, so a window faults in no fresh pages for it.
            thread_local Eigen::MatrixXcd d;
            resizeKept (d, size, size);

            for (size_t g = 0; g < m; ++g)
            {
                for (size_t h = g; h < m; ++h)
                {
                    Cd sum;

                    for (const auto& [r, br] : rows[g])
                        for (const auto& [s, bs] : rows[h])
                            sum += std::conj (br) * at (r, s) * bs;

                    d (Eigen::Index (g), Eigen::Index (h)) = sum;
                    d (Eigen::Index (h), Eigen::Index (g)) = std::conj (sum);
                }
            }

            bool anchored = false;

            for (auto* unit : turning)
                anchored = anchored || unit->anchored;

            const auto settle = [&] (std::vector<Cd> turn)
            {
                for (int sweep = 0; sweep < maxSweeps; ++sweep)
                {
                    double moved = 0.0;

                    for (size_t g = 0; g < m; ++g)
                    {
                        if (turning[g]->anchored)
                            continue;

                        // D is Hermitian: its row g is the conjugate of its
                        // column g, which lies in memory in order.
                        const auto column = Eigen::Index (g);
                        auto pull = d.col (column).dot (Eigen::Map<const Eigen::VectorXcd> (turn.data(), size))
                                    - d (column, column) * turn[g];

                        // A pull no larger than chance would give pulls little
                        // against staying, a perfectly coherent one (whose angle
                        // is exact however few samples it rests on) fully.
                        const auto& unit = *turning[g];
                        const auto full = unit.chance * std::sqrt (unit.samples); // a coherence of 1
                        const auto coherence = full > 0.0 ? std::min (std::abs (pull) / full, 1.0) : 0.0;
                        pull += holdAgainstChance * unit.chance * std::sqrt (1.0 - coherence * coherence);
                        const auto best = std::abs (pull) > 0.0 ? std::arg (pull) : 0.0;
                        const auto next = std::polar (1.0, best);
                        moved = std::max (moved, std::norm (next - turn[g]));
                        turn[g] = next;
                    }

                    if (moved < settled)
                        break;
                }

                return turn;
            };

            const auto gainOf = [&] (const std::vector<Cd>& turn)
            {
                Eigen::VectorXcd t (size);

                for (size_t g = 0; g < m; ++g)
                    t (Eigen::Index (g)) = turn[g];

                return (t.adjoint() * d * t) (0, 0).real();
            };

            // From no turn, and from the best relaxed solution (the leading
            // eigenvector), which finds the far optimum a start from no turn
            // can miss (a group that must turn half a circle).
            auto best = settle (std::vector<Cd> (m, Cd (1.0, 0.0)));

            if (searchFar)
            {
                Eigen::VectorXcd v (size);

                for (size_t g = 0; g < m; ++g)
                    v (Eigen::Index (g)) =
                        std::polar (1.0, 2.399963229728653 * double (g)); // no symmetry to get stuck in

                for (int i = 0; i < powerSteps; ++i)
                {
                    v = d * v;
                    const auto n = v.norm();

                    if (!(n > 0.0) || !std::isfinite (n))
                        break;

                    v /= n;
                }

                std::vector<Cd> start (m);
                Cd anchor;

                for (size_t g = 0; g < m; ++g)
                {
                    start[g] = unitOr (v (Eigen::Index (g)), 1.0);

                    if (turning[g]->anchored)
                        anchor += start[g];
                }

                const auto back = std::conj (unitOr (anchor, 1.0));

                for (size_t g = 0; g < m; ++g)
                    start[g] = turning[g]->anchored ? Cd (1.0, 0.0) : start[g] * back;

                const auto other = settle (start);

                // Only a clearly louder mix is worth the jump: a far optimum
                // that is barely better would swing the angles back and forth
                // from window to window.
                if (gainOf (other) > gainOf (best) * farOptimumGain)
                    best = other;
            }

            // Without a reference the mix does not hear a rotation of all
            // groups together: keep it where it was, weighted by the groups'
            // levels.
            if (!anchored)
            {
                std::vector<double> turns, weights;

                for (size_t g = 0; g < m; ++g)
                {
                    turns.push_back (std::arg (best[g]));
                    weights.push_back (turning[g]->level);
                }

                const auto back = std::polar (1.0, leastTotalTurn (turns, weights));

                for (auto& turn : best)
                    turn *= back;
            }

            for (size_t g = 0; g < m; ++g)
                turning[g]->turn = best[g];
        }
    };

    /** Turns every track together so that the level-weighted sum of their
        phasors stays at the angle it had untreated, 0: a track left alone (a
        room microphone without the plug-in, a reverb return) hears the
        treated ones keep their phase. Groups that stand for lack of
        evidence turn with the rest, which leaves every angle between tracks
        as solved; were they left out, the movers would drift round them
        window by window. Holding the angle at 0, rather than where the last
        window left it, keeps the levels' slow changes from adding up to a
        drift; where it has strayed (a reference taken away, tracks that
        cancelled), it comes back a little each window. A reference holds
        the angle itself. */
    void keepCommonRotation (const std::vector<Track>& tracks, const std::vector<Unit>& units, std::vector<Cd>& moved)
    {
        Cd before, after;
        double total = 0.0;

        for (const auto& unit : units)
        {
            if (unit.anchored && !unit.members.empty())
                return;

            for (auto k : unit.members)
            {
                const auto w = std::max (tracks[k].level, 0.0);
                before += w * Cd (tracks[k].phasor);
                after += w * moved[k];
                total += w;
            }
        }

        // Tracks that cancel as they stand (a polarity-inverted pair) have
        // no common angle to keep.
        if (!(total > 0.0) || std::abs (before) < 0.1 * total || std::abs (after) < 0.1 * total)
            return;

        const auto from = std::arg (before);
        const auto to = from - std::clamp (from, -commonReturnPerWindow, commonReturnPerWindow);
        const auto rotation = std::polar (1.0, to) * std::conj (unitOr (after, 1.0));

        for (auto& p : moved)
            p *= rotation;
    }
} // namespace

void solve (std::vector<Track>& tracks, const Eigen::MatrixXcf& c, int numGroupIndices, bool searchFar)
{
    std::vector<Unit> units (static_cast<size_t> (std::max (numGroupIndices, 0)));

    for (size_t k = 0; k < tracks.size(); ++k)
    {
        const auto& track = tracks[k];

        if (track.off || track.groupIndex < 0 || size_t (track.groupIndex) >= units.size())
            continue;

        auto& unit = units[size_t (track.groupIndex)];
        unit.members.push_back (k);
        unit.mode = track.mode;
        unit.anchored = unit.anchored || track.reference;
        unit.rate = track.rate;
        unit.chance = track.chance;
        unit.samples = track.samples;
        unit.level += track.level;
    }

    Solver solver{ tracks, c, std::vector<Cd> (tracks.size(), Cd (1.0, 0.0)) };

    for (const auto& unit : units)
        solver.alignWithin (unit);

    solver.turnGroups (units, searchFar);

    // Each group goes as much of the way from where it stood to its best
    // angles as its evidence allows; a reference stays where it is put.
    std::vector<Cd> moved (tracks.size());

    for (const auto& unit : units)
    {
        for (auto k : unit.members)
        {
            const auto start = Cd (tracks[k].phasor);
            const auto best = unitOr (unit.turn * solver.own[k], solver.own[k]);
            const auto p = tracks[k].reference
                               ? Cd (1.0, 0.0)
                               : start * std::polar (1.0, double (unit.rate) * std::arg (best * std::conj (start)));
            moved[k] = p;
        }
    }

    keepCommonRotation (tracks, units, moved);

    for (size_t k = 0; k < tracks.size(); ++k)
        if (!tracks[k].off)
            tracks[k].phasor = { static_cast<float> (moved[k].real()), static_cast<float> (moved[k].imag()) };
}
} // namespace Tavo::PhaseSolve

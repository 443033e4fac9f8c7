#pragma once

#include "analysis/AnalysisTiming.h"
#include "analysis/TimeAlignmentReadout.h"
#include "analysis/TurnTrend.h"
#include "handoff/PhaseResult.h"

#include <array>
#include <complex>
#include <cstdint>

namespace Tavo
{
/** What the master leaves in a processor for its editor's graph after each
    analysis: the peer table of the phase view and the bands of the frequency
    view. Written by the master thread only. */
struct AnalysisDisplay
{
    static constexpr int maxPeers = 1024;
    static constexpr int numBands = AnalysisTiming::numBands;

    std::int32_t peerCount = 0;
    std::array<PeerLink, maxPeers> peers{};
    std::array<std::int32_t, maxPeers> peerInstance{};
    std::array<std::int32_t, maxPeers> peerEditorOpen{};
    std::array<std::int32_t, maxPeers> peerGroup{};
    std::array<std::int32_t, maxPeers> peerReference{}; // 1 where the peer is a reference track
    std::int64_t lastResultTime = 0;                    // wall-clock milliseconds of the latest publication

    // The evidence behind the turn of this track's group towards the others
    // in the latest window. A track takes part when it sounds, is not quiet
    // beside the loudest, and its group's mode turns it.
    bool tookPart = false;
    float evidence = 0.0f; // significance: standard deviations of chance correlation (0 without part)
    float turnRate = 0.0f; // share of the full turning rate: 0 held the angle, 1 full

    // The evidence carried to the next window (decaying sums); the master's own.
    TurnEvidence::Trend evidenceTrend;

    // What the track puts into the mix per window, over about the last twenty seconds; the master's own.
    float levelTrend = 0.0f;

    // The loudest window energy lately, falling 20 dB a second; the master's own.
    float recentPeak = 0.0f;

    // The angle the last window solved for and where it published (its own
    // angle, or the plain sum's 0); the master's own.
    float solvedAngle = 0.0f;
    std::int32_t publishedAt = 0;

    TimeAlignmentReadout timeAlignment;

    std::array<BandCoherence, numBands> bands{};
    float overallCoherence = 0.0f;
    std::array<BandSums, numBands> bandSums{};
};
} // namespace Tavo

#pragma once

#include "analysis/LiveDelay.h"

#include <complex>
#include <map>
#include <memory>
#include <vector>

namespace Tavo
{
struct AnalysedTrack;
class TrackLink;
struct WindowInput;

/** Time alignment as a session plays: within each group (the microphones of
    one source), every member's delay and polarity against the group's
    reference are estimated from the captured audio (LiveDelay) and, once
    certain, sent to the member's audio path, which moves it. The reference
    is the member the user marked, else the one that shares the most with
    the others over the group's first two seconds of sound; it never moves.
    Tracks of group 0 hear many sources at many delays and are left alone.
    Master thread (or the aligner's), registry held. */
class GroupTimeAlignment
{
public:
    /** After the window at input.position was analysed: every second window
        (a frame each tenth of a second) the groups take their frames and
        their estimates move on. */
    void afterWindow (const WindowInput& input);

    /** Forgets every group: a new run of the schedule. */
    void clear();

    /** The switch is off: forgets every group and tells every track's editor. */
    void switchedOff (const WindowInput& input);

    /** What the live estimate has decided for a track; null for a reference,
        a track of group 0 or one not estimated yet. */
    const Align::LiveDelayDecision* decisionFor (const TrackLink* track) const;

    /** The reference of the track's group, once chosen. */
    const TrackLink* referenceOf (const TrackLink* track) const;

private:
    struct Member
    {
        AnalysedTrack* track = nullptr;
        // The track's instance: a track removed and another registered may
        // get the freed record's address, and must not inherit its estimate.
        int instance = -1;
        std::unique_ptr<Align::LiveDelay> delay;

        /** Whether this member is that track, as the same instance. */
        bool isFor (const AnalysedTrack* t) const;

        double shift = 0.0;         // asked of the track's audio path (samples, positive earlier)
        bool inverted = false;      // the polarity asked of it
        double previousShift = 0.0; // in force before the last request
        bool previousInverted = false;
        std::int32_t changeDue = 0; // where the last request applies
        bool changing = false;      // frames may still hold the previous shift or the glide
    };

    /** Whether the member's track is still registered as the instance it was:
        a record freed and given to another instance may come back at the
        same address. */
    static bool stillRegistered (const Member& member, const WindowInput& input);

    struct Group
    {
        std::vector<Member> members;
        AnalysedTrack* reference = nullptr;
        AnalysedTrack* marked = nullptr; // the reference the user chose, if any
        // While the reference is being chosen: per member, its power, the
        // others' power and their cross spectrum, band by band; and every
        // frame's spectra (per frame, per member), so that the estimates
        // start from the group's first frames once the reference is known.
        std::vector<std::vector<double>> own, others;
        std::vector<std::vector<std::complex<double>>> cross;
        std::vector<std::vector<std::vector<std::complex<float>>>> earlyFrames;
        int framesSeen = 0;
    };

    bool readFrame (const AnalysedTrack& track, std::int32_t end, std::complex<float>* spectrum);
    void chooseReference (Group& group, const std::vector<std::vector<std::complex<float>>>& spectra);
    void startEstimates (Group& group, const WindowInput& input);
    void estimate (Group& group, std::int32_t frameEnd, const WindowInput& input);
    void publish (Member& member, double shift, bool inverted, std::int32_t due);
    void describe (const WindowInput& input) const;
    void rebuild (Group& group, const std::vector<AnalysedTrack*>& tracks, AnalysedTrack* marked,
                  const WindowInput& input);

    std::map<int, Group> groups;
    std::unique_ptr<Align::FrameTransform> transform;
    double rate = 0.0;
    int maxShift = 0;
    int windows = 0;
    std::vector<float> frame;
    std::vector<std::complex<float>> referenceSpectrum, trackSpectrum;
};
} // namespace Tavo

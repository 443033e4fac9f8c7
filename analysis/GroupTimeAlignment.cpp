#include "analysis/GroupTimeAlignment.h"

#include "analysis/AnalysedTrack.h"
#include "analysis/AnalysisTiming.h"
#include "analysis/GroupAnalysis.h"
#include "analysis/TimeAlignment.h"
#include "handoff/TimelinePosition.h"
#include "handoff/TrackLink.h"
#include "model/ModelRules.h"

#include <algorithm>
#include <cmath>

namespace Tavo
{
namespace
{
    // The group's first two seconds of sound choose its reference.
    constexpr int framesToChooseReference = 20;

    // A new shift reaches the captured audio within half a second of waiting
    // for a quiet moment and a 30 ms glide.
    constexpr double settleSeconds = 0.55;

    /** Where a request made after this window applies in a track's input:
        beyond every block an offline render may have begun before it could
        see the request (the analysis runs at most the margin ahead of the
        delayed output, and a block may be the host's largest), so that it
        lands on the same sample in every render. */
    std::int32_t dueFor (const TrackLink& track, const WindowInput& input)
    {
        return timelineAdd (input.position, std::int64_t (input.hopSize) + track.getLookaheadSamples()
                                                + input.marginSamples + track.getLargestBlock());
    }
} // namespace

bool GroupTimeAlignment::Member::isFor (const AnalysedTrack* t) const
{
    return t == track && t->link->getInstanceNumber() == instance;
}

bool GroupTimeAlignment::stillRegistered (const Member& member, const WindowInput& input)
{
    return std::any_of (input.tracks->begin(), input.tracks->end(),
                        [&] (const AnalysedTrack* track) { return member.isFor (track); });
}

void GroupTimeAlignment::clear()
{
    groups.clear();
    windows = 0;
}

void GroupTimeAlignment::switchedOff (const WindowInput& input)
{
    clear();

    for (auto* track : *input.tracks)
        track->display.timeAlignment = {};
}

const Align::LiveDelayDecision* GroupTimeAlignment::decisionFor (const TrackLink* track) const
{
    for (const auto& [number, group] : groups)
        for (const auto& member : group.members)
            if (member.track->link == track)
                return member.delay != nullptr && member.track != group.reference ? &member.delay->decision() : nullptr;

    return nullptr;
}

const TrackLink* GroupTimeAlignment::referenceOf (const TrackLink* track) const
{
    for (const auto& [number, group] : groups)
        for (const auto& member : group.members)
            if (member.track->link == track)
                return group.reference != nullptr ? group.reference->link : nullptr;

    return nullptr;
}

void GroupTimeAlignment::afterWindow (const WindowInput& input)
{
    if (input.sampleRate != rate || transform == nullptr)
    {
        clear();
        rate = input.sampleRate;
        maxShift = lookaheadSamplesAt (AnalysisTiming::maxTimeShiftMilliseconds, rate);
        transform = std::make_unique<Align::FrameTransform> (rate, maxShift);
        frame.assign (size_t (transform->length()), 0.0f);
        referenceSpectrum.assign (size_t (transform->bins()), {});
        trackSpectrum.assign (size_t (transform->bins()), {});
    }

    // Frames a tenth of a second apart, each ending where the window ends.
    if (++windows % 2 != 0)
        return;

    const auto frameEnd = timelineAdd (input.position, input.hopSize);

    // Every prepared track of a group belongs to it, sounding or not; the
    // groups change only when the user changes them.
    std::map<int, std::vector<AnalysedTrack*>> members;
    std::map<int, AnalysedTrack*> marked;

    for (auto* track : *input.tracks)
    {
        const auto number = track->lastSeenSet.group();
        const auto& table = *input.groupTable;

        if (!track->link->isPrepared() || number <= 0 || number > AnalysisTiming::maxGroup
            || (size_t (number) < table.size() && table[size_t (number)].enable_mode() == GROUP_OFF))
            continue;

        members[number].push_back (track);

        if (track->lastSeenSet.is_reference() && marked.count (number) == 0)
            marked[number] = track;
    }

    // Groups that are gone leave their tracks where they were recorded.
    for (auto it = groups.begin(); it != groups.end();)
    {
        if (members.count (it->first) == 0)
        {
            for (auto& member : it->second.members)
                if (stillRegistered (member, input))
                    publish (member, 0.0, false, dueFor (*member.track->link, input));

            it = groups.erase (it);
        }
        else
            ++it;
    }

    for (auto& [number, tracks] : members)
    {
        auto& group = groups[number];
        const auto markedHere = marked.count (number) != 0 ? marked[number] : nullptr;
        const bool same = group.members.size() == tracks.size() && group.marked == markedHere
                          && std::equal (tracks.begin(), tracks.end(), group.members.begin(),
                                         [] (const AnalysedTrack* t, const Member& m) { return m.isFor (t); });

        if (!same)
            rebuild (group, tracks, markedHere, input);

        if (group.members.size() >= 2)
            estimate (group, frameEnd, input);
    }

    describe (input);
}

void GroupTimeAlignment::describe (const WindowInput& input) const
{
    using State = TimeAlignmentReadout::State;

    for (auto* track : *input.tracks)
    {
        track->display.timeAlignment = {};
        track->display.timeAlignment.state = State::ungrouped;
    }

    for (const auto& [number, group] : groups)
    {
        for (const auto& member : group.members)
        {
            auto& readout = member.track->display.timeAlignment;
            readout.referenceInstance = group.reference != nullptr ? group.reference->link->getInstanceNumber() : -1;

            if (group.members.size() < 2)
                readout.state = State::alone;
            else if (group.reference == nullptr)
                readout.state = State::choosingReference;
            else if (member.track == group.reference)
                readout.state = State::reference;
            else if (const auto& decision = member.delay->decision(); decision.applied)
            {
                readout.state = State::moved;
                readout.samples = float (decision.samples);
                readout.inverted = decision.inverted;
            }
            else if (decision.reason.empty())
                readout.state = State::measuring;
            else
            {
                // The same gates as the reason, in a few words.
                const auto brief = Align::briefRefusalOf (decision.estimate, 1000.0 * maxShift / rate);
                readout.state = State::notMoved;
                readout.samples = float (decision.estimate.samples);
                readout.setReason (brief.empty() ? Align::briefLossAgainstPhaseOnly (decision.gains) : brief);
            }
        }
    }
}

void GroupTimeAlignment::rebuild (Group& group, const std::vector<AnalysedTrack*>& tracks, AnalysedTrack* marked,
                                  const WindowInput& input)
{
    // A new member, a member gone or another reference: the group starts
    // again from where its tracks were recorded.
    for (auto& member : group.members)
        if (stillRegistered (member, input))
            publish (member, 0.0, false, dueFor (*member.track->link, input));

    group = Group{};
    group.marked = marked;
    group.reference = marked;

    for (auto* track : tracks)
    {
        Member member;
        member.track = track;
        member.instance = track->link->getInstanceNumber();
        member.delay = std::make_unique<Align::LiveDelay> (rate, maxShift);
        group.members.push_back (std::move (member));
    }
}

bool GroupTimeAlignment::readFrame (const AnalysedTrack& track, std::int32_t end, std::complex<float>* spectrum)
{
    const auto length = transform->length();

    if (timelineDistance (end, track.capturedEnd) < 0)
        return false; // not captured that far

    const auto start = timelineAdd (end, -length);
    std::fill (frame.begin(), frame.end(), 0.0f);

    for (int c = 0; c < std::clamp (track.link->getNumCaptureChannels(), 1, 2); ++c)
    {
        const auto& ring = track.link->captureRings[size_t (2 * c)];

        for (int i = 0; i < length; ++i)
            frame[size_t (i)] += ring.at (timelineAdd (start, i));
    }

    if (!track.link->captureStillHolds (start))
        return false; // written over while it was read

    (*transform) (frame.data(), spectrum);
    return true;
}

void GroupTimeAlignment::chooseReference (Group& group, const std::vector<std::vector<std::complex<float>>>& spectra)
{
    const auto [low, high] = Align::estimationBand (transform->length(), rate);
    const auto count = spectra.size();

    if (group.own.empty())
    {
        group.own.assign (count, std::vector<double> (size_t (high + 1), 0.0));
        group.others = group.own;
        group.cross.assign (count, std::vector<std::complex<double>> (size_t (high + 1)));
    }

    for (auto b = size_t (low); b <= size_t (high); ++b)
    {
        std::complex<double> sum;

        for (const auto& spectrum : spectra)
            sum += std::complex<double> (spectrum[b]);

        for (size_t k = 0; k < count; ++k)
        {
            const std::complex<double> x (spectra[k][b]);
            const auto rest = sum - x;
            group.own[k][b] += std::norm (x);
            group.others[k][b] += std::norm (rest);
            group.cross[k][b] += std::conj (x) * rest;
        }
    }

    if (++group.framesSeen < framesToChooseReference)
        return;

    // The member whose broadband content the others share the most.
    size_t best = 0;
    double bestCoherence = -1.0;

    for (size_t k = 0; k < count; ++k)
    {
        double coherence = 0.0;

        for (auto b = size_t (low); b <= size_t (high); ++b)
            if (group.own[k][b] > 0.0 && group.others[k][b] > 0.0)
                coherence += std::norm (group.cross[k][b]) / (group.own[k][b] * group.others[k][b]);

        if (coherence > bestCoherence)
        {
            bestCoherence = coherence;
            best = k;
        }
    }

    group.reference = group.members[best].track;
    group.own.clear();
    group.others.clear();
    group.cross.clear();
}

void GroupTimeAlignment::startEstimates (Group& group, const WindowInput& input)
{
    size_t reference = 0;

    while (group.members[reference].track != group.reference)
        ++reference;

    for (size_t k = 0; k < group.members.size(); ++k)
    {
        if (k == reference)
            continue;

        auto& member = group.members[k];

        for (const auto& spectra : group.earlyFrames)
            member.delay->addEarlier (spectra[reference].data(), spectra[k].data());

        if (member.delay->decideNow())
        {
            const auto& decision = member.delay->decision();
            publish (member, decision.applied ? decision.samples : 0.0, decision.applied && decision.inverted,
                     dueFor (*member.track->link, input));
        }
    }

    group.earlyFrames.clear();
    group.earlyFrames.shrink_to_fit();
}

void GroupTimeAlignment::estimate (Group& group, std::int32_t frameEnd, const WindowInput& input)
{
    if (group.reference == nullptr)
    {
        // Every member's frame, read where it was recorded (nothing has moved yet).
        std::vector<std::vector<std::complex<float>>> spectra;

        for (auto& member : group.members)
        {
            spectra.emplace_back (size_t (transform->bins()));

            if (!readFrame (*member.track, frameEnd, spectra.back().data()))
                return;
        }

        // Only frames in which the whole group sounds choose.
        for (const auto& spectrum : spectra)
        {
            double energy = 0.0;

            for (const auto& z : spectrum)
                energy += std::norm (std::complex<double> (z));

            if (energy <= 0.0)
                return;
        }

        chooseReference (group, spectra);
        group.earlyFrames.push_back (std::move (spectra));

        if (group.reference != nullptr)
            startEstimates (group, input);

        return;
    }

    // A silent reference frame adds nothing to any member's estimate: their
    // frames need no transform.
    if (!readFrame (*group.reference, frameEnd, referenceSpectrum.data())
        || !transform->sounds (referenceSpectrum.data()))
        return;

    const auto settle = std::int64_t (std::lround (settleSeconds * rate));

    for (auto& member : group.members)
    {
        if (member.track == group.reference)
            continue;

        // The shift the captured frame holds: the previous one before the
        // request is due, none to be sure of while it glides in.
        auto held = member.shift;
        auto heldInverted = member.inverted;

        if (member.changing)
        {
            const auto frameStart = timelineAdd (frameEnd, -transform->length() - maxShift);

            if (timelineDistance (frameEnd, member.changeDue) >= maxShift)
            {
                held = member.previousShift;
                heldInverted = member.previousInverted;
            }
            else if (timelineDistance (member.changeDue, frameStart) >= settle)
                member.changing = false;
            else
                continue;
        }

        // Read where the estimate asks, on top of the shift the track already has.
        const auto readOffset = member.delay->trackOffset() - int (std::lround (held));

        if (!readFrame (*member.track, timelineAdd (frameEnd, readOffset), trackSpectrum.data()))
            continue;

        // The estimate compares the track as recorded: a polarity already
        // turned is turned back.
        if (heldInverted)
            for (auto& z : trackSpectrum)
                z = -z;

        if (!member.delay->add (referenceSpectrum.data(), trackSpectrum.data(), double (readOffset) + held))
            continue;

        const auto& decision = member.delay->decision();
        publish (member, decision.applied ? decision.samples : 0.0, decision.applied && decision.inverted,
                 dueFor (*member.track->link, input));
    }
}

void GroupTimeAlignment::publish (Member& member, double shift, bool inverted, std::int32_t due)
{
    // In the steps the audio path renders, so the shift the frames are read
    // with is exactly the one they hold.
    const auto steps = double (TimeShiftSlot::stepsPerSample);
    member.previousShift = member.shift;
    member.previousInverted = member.inverted;
    member.shift = std::round (shift * steps) / steps;
    member.inverted = inverted;
    member.changeDue = due;
    member.changing = true;
    member.track->link->timeShift.publish ({ due, member.shift, inverted });
}
} // namespace Tavo

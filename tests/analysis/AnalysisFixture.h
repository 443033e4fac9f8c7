#pragma once

#include "analysis/GroupAnalysis.h"
#include "master/TavoMaster.h"
#include "model/ModelRules.h"
#include "processor/TavoAudioProcessor.h"
#include "support/FakeHost.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace Tavo::Testing
{
/** Tracks whose capture rings the test writes directly, analysed one window
    at a time by calling the analysis itself: fast and deterministic. */
struct AnalysisFixture : ::testing::Test
{
    static constexpr double rate = Testing::rate;
    static constexpr int hop = 2400;

    AnalysisFixture()
        : master ((enterHost ({}), manualMaster()))
    {
    }

    TavoMaster& master;
    std::vector<std::unique_ptr<TavoAudioProcessor>> tracks;

    TavoAudioProcessor& addTrack (int numChannels = 2)
    {
        tracks.push_back (std::make_unique<TavoAudioProcessor>());
        auto& track = *tracks.back();
        track.setPlayConfigDetails (numChannels, numChannels, rate, 512);
        track.prepareToPlay (rate, 512);
        return track;
    }

    static void setParameter (TavoAudioProcessor& track, ParamSlot slot, float plainValue)
    {
        const auto index = track.getParamTable().indexOf (slot);
        track.getParameters()[index]->setValue (track.normalisedFromValue (index, plainValue));
    }

    /** Lets the master take over parameters and group settings. */
    void exchange()
    {
        master.runOnePass();
        master.runOnePass();
    }

    /** Writes an analytic signal into channel c's rings over the window:
        amplitude times e^(-i(wt + phase)), as the capture stores a tone. */
    static void writeTone (TavoAudioProcessor& track, int channel, double amplitude, double frequency, double phase,
                           std::int32_t from = 0, int length = hop)
    {
        auto& real = track.link().captureRings[size_t (2 * channel)];
        auto& imaginary = track.link().captureRings[size_t (2 * channel + 1)];
        real.seek (from);
        imaginary.seek (from);

        for (int t = 0; t < length; ++t)
        {
            const auto angle = 2.0 * M_PI * frequency * double (from + t) / rate + phase;
            real.write (float (amplitude * std::cos (angle)));
            imaginary.write (float (-amplitude * std::sin (angle)));
        }
    }

    /** The window as the capture stores a broadband reference: noise over
        the whole band, as analytic signal in the capture's sense (a tone
        amplitude times e^(-iwt)), scaled to a largest magnitude of 1. A copy
        of one tone would carry too few independent samples to count as
        evidence for a turn; this signal carries about one per frequency bin. */
    static const std::vector<std::complex<double>>& reference()
    {
        static const auto window = []
        {
            auto z = Signals::analytic (Signals::bandLimitedNoise (hop, rate, 20.0, 20000.0, 17));
            double largest = 0.0;

            for (auto& v : z)
            {
                v = std::conj (v);
                largest = std::max (largest, std::abs (v));
            }

            for (auto& v : z)
                v /= largest;

            return z;
        }();

        return window;
    }

    /** Writes a window as the capture stores it (its analytic signal in the
        capture's sense) into every channel. */
    static void writeCaptured (TavoAudioProcessor& track, const std::vector<std::complex<double>>& window)
    {
        for (int c = 0; c < track.link().getNumCaptureChannels(); ++c)
        {
            auto& real = track.link().captureRings[size_t (2 * c)];
            auto& imaginary = track.link().captureRings[size_t (2 * c + 1)];
            real.seek (0);
            imaginary.seek (0);

            for (const auto& v : window)
            {
                real.write (float (v.real()));
                imaginary.write (float (v.imag()));
            }
        }
    }

    /** A copy of the reference turned by `turn` radians, in every channel. */
    static void writeTurned (TavoAudioProcessor& track, double turn, double amplitude = 1.0)
    {
        const auto rotation = std::polar (amplitude, turn);
        auto window = reference();

        for (auto& v : window)
            v *= rotation;

        writeCaptured (track, window);
    }

    /** Writes the window of a signal (as real audio) into every channel,
        as the capture would store its analytic signal. */
    static void writeSignal (TavoAudioProcessor& track, const std::vector<float>& window)
    {
        auto z = Signals::analytic (window);

        for (auto& v : z)
            v = std::conj (v);

        writeCaptured (track, z);
    }

    /** Analyses the window at position 0 as if every track had captured it;
        false where the analysis found the window written over. With
        `startOverAfterThePass`, every track starts a stream over after the
        master's pass has read its capture and before the window is read;
        `groupTable`, if given, stands for the shared one. */
    bool analyse (bool startOverAfterThePass = false, const std::vector<GroupParams>* groupTable = nullptr)
    {
        for (auto* track : master.registeredTracks())
        {
            track->capturedEnd = hop;
            track->capturedStreamNumber = track->link->streamChanges.load();
            track->capturedSinceResync = true;

            if (startOverAfterThePass)
            {
                track->link->beginStreamChange();
                track->link->endStreamChange();
            }
        }

        auto input = master.windowInput();

        if (groupTable != nullptr)
            input.groupTable = groupTable;

        return analyseWindow (input);
    }

    /** The analysis's working display of a track. */
    AnalysisDisplay& displayOf (TavoAudioProcessor& track) { return master.analysedTrackOf (track.link())->display; }

    static double degrees (TavoAudioProcessor& track)
    {
        return track.link().phaseResults.newest().phase * 180.0 / M_PI;
    }
};
} // namespace Tavo::Testing

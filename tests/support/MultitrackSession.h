#pragma once

#include "master/TavoMaster.h"
#include "processor/TavoAudioProcessor.h"
#include "support/TestHost.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tavo::Testing
{
/** A host for several processors in one process: every block is played
    through every track at one timeline position, then the master analyses
    whatever has become ready, as fast as the audio. */
class MultitrackSession
{
public:
    MultitrackSession (double sampleRate, int blockSize);

    TavoAudioProcessor& addTrack (int numChannels = 1);

    /** Plays blocks of these sizes in turn instead of the block size given at
        construction (which must be the largest). */
    void setBlockSizes (std::vector<int> sizes) { blockSizes = std::move (sizes); }

    /** Drive the master by hand after every block (the default), or leave it
        to the master's own thread, with the tracks rendering offline. */
    void useMasterThread (bool shouldUseThread) { threaded = shouldUseThread; }

    /** Plays the inputs (one per track, mono, copied to every channel) from
        timeline position 0; returns channel 0 of every track's output. */
    std::vector<std::vector<float>> play (const std::vector<std::vector<float>>& inputs);

    std::vector<std::unique_ptr<TavoAudioProcessor>> tracks;

    /** What the analysis last wrote for track k (its working display). */
    const AnalysisDisplay& displayOf (size_t k) const
    {
        return TavoMaster::getInstance().analysedTrackOf (tracks[k]->link())->display;
    }

    /** Called after every block and the master's pass that follows it. */
    std::function<void()> afterEachBlock;

private:
    double rate;
    int block;
    std::vector<int> blockSizes;
    std::vector<int> channels;
    bool threaded = false;
};
} // namespace Tavo::Testing

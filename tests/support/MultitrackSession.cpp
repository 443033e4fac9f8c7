/*
 * Plays several processors in lockstep: each block goes through every track before the master
 * runs, so the analysis sees all tracks at the same position. Tracks are added first, then play()
 * feeds them and collects channel 0. By default play() also drives the master; in threaded mode it
 * leaves that to the master's thread.
 */
#include "support/MultitrackSession.h"

namespace Tavo::Testing
{
MultitrackSession::MultitrackSession (double sampleRate, int blockSize)
    : rate (sampleRate)
    , block (blockSize)
{
}

TavoAudioProcessor& MultitrackSession::addTrack (int numChannels)
{
    tracks.push_back (std::make_unique<TavoAudioProcessor>());
    channels.push_back (numChannels);
    tracks.back()->setPlayConfigDetails (numChannels, numChannels, rate, block);
    // The size already includes the new track, so the first gets 0.35 and the second 0.45.
    tracks.back()->setStaggerFraction (0.25f + 0.1f * float (tracks.size()));
    tracks.back()->setNonRealtime (true); // an offline render, whoever drives the schedule
    tracks.back()->prepareToPlay (rate, block);
    return *tracks.back();
}

std::vector<std::vector<float>> MultitrackSession::play (const std::vector<std::vector<float>>& inputs)
{
    std::vector<std::unique_ptr<BlockPlayer>> players;

    for (size_t k = 0; k < tracks.size(); ++k)
        players.push_back (std::make_unique<BlockPlayer> (*tracks[k], channels[k], block));

    // Driven by hand, the schedule begins a run of its own, as tavo-align's
    // does: an earlier run's analysis position in this process is no start.
    if (!threaded)
        TavoMaster::getInstance().beginRun();

    // The first input sets the length for all, so there must be one input per track, none shorter
    // than the first.
    const auto length = inputs.front().size();
    std::vector<std::vector<float>> outputs (tracks.size());
    size_t blockNumber = 0;

    for (size_t offset = 0; offset < length;)
    {
        // Sizes repeat in turn: {64, 128} plays 64, 128, 64 and so on. Each must be positive, or
        // the offset would not advance.
        const auto size = blockSizes.empty() ? block : blockSizes[blockNumber++ % blockSizes.size()];

        for (size_t k = 0; k < tracks.size(); ++k)
        {
            auto& buffer = players[k]->buffer;
            // Resizes without keeping or clearing the contents, so the loops below write every
            // sample, with zeros past the end of the input.
            buffer.setSize (buffer.getNumChannels(), size, false, false, true);

            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < size; ++i)
                    buffer.setSample (c, i, offset + size_t (i) < length ? inputs[k][offset + size_t (i)] : 0.0f);

            const auto& out = players[k]->play();
            outputs[k].insert (outputs[k].end(), out.getReadPointer (0), out.getReadPointer (0) + size);
        }

        if (!threaded)
            TavoMaster::getInstance().runUntilCaughtUp();

        if (afterEachBlock)
            afterEachBlock();

        offset += size_t (size);
    }

    // Cuts the padding off the last block: 1000 samples in blocks of 512 render 1024, of which
    // 1000 are returned.
    for (auto& output : outputs)
        output.resize (length);

    return outputs;
}
} // namespace Tavo::Testing

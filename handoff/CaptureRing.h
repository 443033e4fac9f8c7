#pragma once

#include "dsp/ZeroedBlock.h"

#include <algorithm>
#include <cstdint>

namespace Tavo
{
/** The audio one processor publishes for the analysis, indexed by timeline
    position modulo the capacity, a power of two. Because 2^32 is a multiple
    of the capacity, the index stays consistent when a 32-bit position wraps
    or is negative. Sized at prepare time (captureCapacityAt) and silent until
    written. Written by the audio thread; the master reads positions below
    the processor's published capture end only. */
class CaptureRing
{
public:
    /** The capacity a processor needs at a sample rate and largest block: the
        master reads a window at most one lookahead (the longest the
        instance can be asked for) and one block behind the capture, or it
        resynchronises; a quarter second on top covers a master thread that
        the system holds up. */
    static std::uint32_t capacityFor (double sampleRate, int maximumBlock);

    /** Prepare time, with no pass of the master running: room for
        `powerOfTwo` samples, all zero. */
    void allocate (std::uint32_t powerOfTwo)
    {
        samples = ZeroedBlock<float> (powerOfTwo);
        mask = powerOfTwo - 1;
        writePos = 0;
    }

    std::uint32_t capacity() const { return mask + 1; }
    bool isAllocated() const { return samples.data() != nullptr; }

    std::uint32_t indexOf (std::int32_t position) const { return static_cast<std::uint32_t> (position) & mask; }

    float at (std::int32_t position) const { return samples[indexOf (position)]; }

    /** The samples at `count` positions from `position` (at most the
        capacity), as they lie in memory: a stretch up to the ring's end and
        the rest from its start, so that a reader copies them in order. */
    struct Stretches
    {
        const float* first = nullptr;
        int firstCount = 0;
        const float* second = nullptr; // from the ring's start, when it wraps
    };

    Stretches stretchesFrom (std::int32_t position, int count) const
    {
        const auto start = indexOf (position);
        const auto untilEnd = static_cast<int> (std::min<std::uint32_t> (std::uint32_t (count), capacity() - start));
        return { samples.data() + start, untilEnd, samples.data() };
    }

    /** Audio thread: the next write lands at this timeline position. */
    void seek (std::int32_t position) { writePos = indexOf (position); }

    /** Audio thread: stores one sample and advances, wrapping at the capacity. */
    void write (float sample)
    {
        samples[writePos] = sample;
        writePos = (writePos + 1) & mask;
    }

    const float* data() const { return samples.data(); }

private:
    ZeroedBlock<float> samples;
    std::uint32_t mask = 0;
    std::uint32_t writePos = 0;
};
} // namespace Tavo

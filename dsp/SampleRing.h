#pragma once

#include "dsp/ZeroedBlock.h"

#include <cstddef>
#include <cstdint>

namespace Tavo
{
/** A float ring that reads relative to its write position: read(-j) is the
    value written j samples ago, and anything not written since the last
    reset reads as 0. read(k) for k >= 0 reaches back the other way round
    the ring: the value written (capacity - k) samples ago, never one not
    written yet. Audio thread only; only resize() and reserve() allocate. */
class SampleRing
{
public:
    /** Prepare time: sets the capacity and resets. */
    void resize (int capacity)
    {
        reserve (capacity);
        setCapacity (capacity);
    }

    /** Makes room for a capacity up to maxCapacity without a later
        allocation. Only the slots a capacity in use reaches take memory. */
    void reserve (int maxCapacity)
    {
        const auto wanted = static_cast<std::size_t> (maxCapacity > 0 ? maxCapacity : 1);

        if (wanted > samples.size())
            samples = ZeroedBlock<float> (wanted);
    }

    /** Changes the capacity within what was reserved (or to all of it), then
        resets. The slots need no clearing: an unwrapped ring never returns a
        slot at or after pos. */
    void setCapacity (int capacity)
    {
        const auto reserved = static_cast<int> (samples.size());
        size = capacity > 0 && capacity < reserved ? capacity : reserved;
        reset();
    }

    int capacity() const { return size; }

    void reset()
    {
        pos = 0;
        wrapped = false;
    }

    void write (float x)
    {
        samples[static_cast<std::size_t> (pos)] = x;

        if (++pos == capacity())
        {
            pos = 0;
            wrapped = true;
        }
    }

    float read (int offset) const
    {
        if (offset < 0)
        {
            if (-offset > size)
                return 0.0f;

            if (-offset <= pos)
                return samples[static_cast<std::size_t> (pos + offset)];

            return wrapped ? samples[static_cast<std::size_t> (pos + offset + size)] : 0.0f;
        }

        if (!wrapped || offset >= size)
            return 0.0f;

        const auto index = pos + offset;
        return samples[static_cast<std::size_t> (index >= size ? index - size : index)];
    }

    //==========================================================================
    // Direct access for loops that handle the indexing themselves.

    /** True when every read back by up to `reach` samples returns a slot
        written since the last reset, so slot arithmetic alone is exact. */
    bool reachesWrittenSlots (int reach) const { return wrapped || pos >= reach; }

    bool hasWrapped() const { return wrapped; }
    int position() const { return pos; }
    float* slots() { return samples.data(); }

    /** After `count` samples were stored directly from position() on. */
    void advance (int count)
    {
        pos += count;

        while (pos >= capacity())
        {
            pos -= capacity();
            wrapped = true;
        }
    }

private:
    ZeroedBlock<float> samples = ZeroedBlock<float> (1);
    int size = 1;
    int pos = 0;
    bool wrapped = false;
};
} // namespace Tavo

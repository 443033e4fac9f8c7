#pragma once

#include "handoff/TripleBuffer.h"

#include <array>
#include <cstddef>

namespace Tavo
{
/** Hands a whole value from one writer to two readers (the editor's timer on
    the message thread and its graph on the render thread) without locks or
    waiting: one triple buffer per reader. */
template <typename Value>
class TwoReaderBuffer
{
public:
    enum class Reader
    {
        messageThread = 0,
        renderThread = 1
    };

    /** Writer thread: makes `value` the newest for both readers. */
    void publish (const Value& value)
    {
        for (auto& buffer : buffers)
            buffer.publish (value);
    }

    /** The reader's thread only: the newest value, or the last one it read. */
    const Value& read (Reader reader) { return buffers[static_cast<std::size_t> (reader)].read(); }

private:
    std::array<TripleBuffer<Value>, 2> buffers;
};
} // namespace Tavo

#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>

namespace Tavo::Tools
{
/** What went through a BorrowedStream, kept by its caller: the stream itself
    goes with the writer that owns it. */
struct WriteRecord
{
    bool failed = false; // a write the target refused
    juce::int64 end = 0; // the furthest position written to: the file's length once whole
};

/** Hands a writer a stream it may delete without closing the file, so that
    the file is flushed and checked after the writer has finished it (a
    writer completes its header only when deleted). */
class BorrowedStream final : public juce::OutputStream
{
public:
    BorrowedStream (juce::OutputStream& targetIn, WriteRecord& recordIn)
        : target (targetIn)
        , record (recordIn)
    {
    }

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const auto written = target.write (data, numBytes);
        record.failed = record.failed || !written;
        record.end = std::max (record.end, target.getPosition());
        return written;
    }

private:
    juce::OutputStream& target;
    WriteRecord& record;
};

/** Whether a file closed after writing holds all that was written to it: a
    disk that fills in the last bytes cuts the final write short, and the
    file stream's flush reports nothing of it. */
inline bool holdsAllWritten (const juce::File& file, juce::int64 end)
{
    return file.getSize() == end;
}
} // namespace Tavo::Tools

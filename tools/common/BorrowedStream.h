#pragma once

#include <juce_core/juce_core.h>

namespace Tavo::Tools
{
/** Hands a writer a stream it may delete without closing the file, so that
    the file is flushed and checked after the writer has finished it (a
    writer completes its header only when deleted). */
class BorrowedStream final : public juce::OutputStream
{
public:
    explicit BorrowedStream (juce::OutputStream& targetIn)
        : target (targetIn)
    {
    }

    void flush() override { target.flush(); }
    bool setPosition (juce::int64 position) override { return target.setPosition (position); }
    juce::int64 getPosition() override { return target.getPosition(); }

    bool write (const void* data, size_t numBytes) override
    {
        const auto written = target.write (data, numBytes);
        failed = failed || !written;
        return written;
    }

    bool failed = false;

private:
    juce::OutputStream& target;
};
} // namespace Tavo::Tools

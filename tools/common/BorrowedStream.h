#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>
#include <string>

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

/** Writes `audio` whole into `file` in `format`; what went wrong, or
    nothing. The writer completes the header only when it is deleted, so the
    file is flushed, checked and closed after it, and then measured. */
inline std::string writeWholeAudio (juce::AudioFormat& format, const juce::File& file,
                                    const juce::AudioBuffer<float>& audio, double sampleRate, int bits, int quality)
{
    WriteRecord written;
    {
        juce::FileOutputStream stream (file);

        if (stream.failedToOpen())
            return "cannot be written: " + stream.getStatus().getErrorMessage().toStdString();

        const auto channels = static_cast<unsigned int> (audio.getNumChannels());
        auto borrowed = std::make_unique<BorrowedStream> (stream, written);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (borrowed.get(), sampleRate, channels, bits, {}, quality));

        if (writer == nullptr)
            return "cannot be written as " + format.getFormatName().toStdString() + " with " + std::to_string (channels)
                   + " channels at " + juce::String (sampleRate).toStdString() + " Hz and " + std::to_string (bits)
                   + " bits";

        borrowed.release(); // the writer owns it now
        const auto complete = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) && !written.failed;
        writer.reset(); // completes the header
        stream.flush();

        if (stream.getStatus().failed())
            return "could not be written: " + stream.getStatus().getErrorMessage().toStdString();

        if (!complete)
            return "could not be written completely";
    }

    return holdsAllWritten (file, written.end) ? std::string() : "could not be written completely";
}
} // namespace Tavo::Tools

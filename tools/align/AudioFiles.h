#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

namespace Tavo::Align
{
/** One input file, read whole. */
struct InputTrack
{
    juce::File file;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bitsPerSample = 24;
    juce::String formatName; // the format family the output is written in
};

/** Reads every input; throws AlignError for a missing, unreadable, empty,
    truncated or more-than-stereo file, for a sample rate outside the range
    below or unlike the others', and for a sample that is no finite number. */
std::vector<InputTrack> readInputs (const std::vector<std::string>& files);

/** The files one run writes. Each is written whole under a temporary name
    beside its destination; commit then renames them all into place, or, when
    one cannot be, none: what stood there before is put back. Whatever is not
    committed is removed, and what stood there put back, even once placed.
    Throws AlignError naming the file and the cause. */
class OutputSet
{
public:
    explicit OutputSet (bool force);
    ~OutputSet();

    /** Audio in the format family of the destination's extension, at the
        depth of `like` where that format writes it, else at the nearest it
        does; returns a note saying so, and one saying how many samples a
        format of whole numbers clipped (else nothing). */
    std::string addAudio (const juce::File& destination, const juce::AudioBuffer<float>& audio, double sampleRate,
                          const InputTrack& like, bool noteDepth = true);

    void addData (const juce::File& destination, const juce::MemoryBlock& data);
    void addText (const juce::File& destination, const juce::String& text);

    /** Renames every file into place, as commit does, but keeps what stood
        there aside until commit: the files can be read where they belong
        and still be taken back. */
    void place();

    void commit();

private:
    struct Pending;
    std::vector<std::unique_ptr<Pending>> pending;

    /** Takes back whatever was placed and puts back what stood there. */
    void putBack();

    /** Adds an output; the temporary file it is written into. */
    juce::File pendingFile (const juce::File& destination);
    bool force;
};

/** Writes one audio file at once, as an output set of one. */
void writeAudio (const juce::File& destination, const juce::AudioBuffer<float>& audio, double sampleRate,
                 const InputTrack& like, bool force);

/** Refuses to replace an existing file without force, a folder ever, and a
    file the run reads (an input, a delays file) ever; and a file whose folder
    does not exist. */
void checkDestination (const juce::File& destination, bool force, const std::vector<juce::File>& read);

/** The extensions of the formats the aligner writes audio in, in lower case
    (".wav", ".aiff", ...): an output is written in the format its extension
    names. */
std::vector<std::string> writableAudioExtensions();

/** The lowest and highest sample rates the aligner reads (Hz). */
constexpr double lowestSampleRate = 8000.0;
constexpr double highestSampleRate = 384000.0;
} // namespace Tavo::Align

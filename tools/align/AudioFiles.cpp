/*
 * Reads the input audio whole and checks it before use, and writes the run's outputs so that they
 * appear together or are taken back. An output set first writes each file under a temporary name
 * in the destination's folder, then renames it into place, and keeps what stood there under a
 * second name until commit. The list of pending outputs is the set's whole state: it says which
 * renames must be undone after a failure, and commit empties it so that the destructor has nothing
 * left to undo. Reading and writing share one table of formats, and the first failure ends the
 * work with an exception naming the file.
 */
#include "AudioFiles.h"

#include "AlignError.h"
#include "common/BorrowedStream.h"
#include "common/SameFile.h"
#include "common/Truncation.h"
#include "common/UserFile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Tavo::Align
{
namespace
{
    juce::AudioFormatManager& formats()
    {
        // Built on the first call and kept for the process, so readers and writers look formats up
        // in the same table.
        static auto manager = []
        {
            auto m = std::make_unique<juce::AudioFormatManager>();
            m->registerBasicFormats();
            return m;
        }();

        return *manager;
    }

    std::string pathOf (const juce::File& file)
    {
        return file.getFullPathName().toStdString();
    }

    std::string systemError()
    {
        return std::strerror (errno);
    }

    // The name stays in the destination's folder because a rename cannot move a file between file
    // systems. For mix.wav and "partial" it looks like .mix.wav.partial-1a2b3c4d; the random
    // ending keeps runs from sharing a name.
    juce::File temporaryBeside (const juce::File& destination, const char* purpose)
    {
        return destination.getSiblingFile ("." + destination.getFileName() + "." + purpose + "-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    }

    /** The samples a format of whole numbers would clip, and the largest magnitude. */
    std::pair<juce::int64, float> clipped (const juce::AudioBuffer<float>& audio)
    {
        juce::int64 count = 0;
        float peak = 0.0f;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* samples = audio.getReadPointer (c);

            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto magnitude = std::abs (samples[i]);
                // Exactly full scale does not count: samples 0.5, 1.0 and -1.2 give a count of 1
                // and a peak of 1.2.
                count += magnitude > 1.0f ? 1 : 0;
                peak = std::max (peak, magnitude);
            }
        }

        return { count, peak };
    }

    int bitsToWrite (juce::AudioFormat& format, int wanted)
    {
        const auto depths = format.getPossibleBitDepths();

        if (depths.contains (wanted))
            return wanted;

        // A 32-bit input going to a format that offers 16 and 24 gets 24; a format without 24 gets
        // the last depth it lists.
        return depths.contains (24) ? 24 : depths[depths.size() - 1];
    }
} // namespace

std::vector<InputTrack> readInputs (const std::vector<std::string>& files)
{
    std::vector<InputTrack> inputs;

    for (const auto& name : files)
    {
        const auto file = Tools::userFile (name);

        if (!file.existsAsFile())
            throw fileError (name, file.isDirectory() ? "is a folder, not an audio file" : "no such file");

        std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file));

        if (reader == nullptr)
        {
            // An Ogg file cut short may not open at all; where its pages tell, say so.
            if (file.hasFileExtension ("ogg"))
                if (const auto truncated = Tools::oggTruncation (file); !truncated.empty())
                    throw fileError (name, truncated);

            throw fileError (name, "cannot be read as audio (unsupported format or damaged file)");
        }

        if (reader->numChannels < 1 || reader->numChannels > 2)
            throw fileError (name, "has " + std::to_string (reader->numChannels)
                                       + " channels; only mono and stereo are supported");

        // Before the length: a file cut short may claim none.
        if (const auto truncated = Tools::truncationOf (*reader, file); !truncated.empty())
            throw fileError (name, truncated);

        if (reader->lengthInSamples <= 0)
            throw fileError (name, "holds no audio");

        // Keeps the length within int for the buffer and the loops below, with room to double it.
        // The limit of 1073741823 samples is about 6.2 hours at 48 kHz.
        if (reader->lengthInSamples > std::numeric_limits<int>::max() / 2)
            throw fileError (name, "is too long");

        // Written as a negated range so that a rate that is NaN fails too: every comparison with
        // NaN is false.
        if (!(reader->sampleRate >= lowestSampleRate && reader->sampleRate <= highestSampleRate))
            throw fileError (name, "has a sample rate of " + juce::String (reader->sampleRate).toStdString()
                                       + " Hz; the aligner reads " + juce::String (lowestSampleRate).toStdString()
                                       + " to " + juce::String (highestSampleRate).toStdString() + " Hz");

        InputTrack input;
        input.file = file;
        // Rate and depth are taken from the reader because it ends with this pass of the loop; the
        // depth later guides how outputs are written.
        input.sampleRate = reader->sampleRate;
        input.bitsPerSample = static_cast<int> (reader->bitsPerSample);
        input.formatName = reader->getFormatName();
        input.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));

        if (!reader->read (&input.audio, 0, input.audio.getNumSamples(), 0, true, true))
            throw fileError (name, "could not be read to the end");

        // One NaN or infinity would spread through the filters into most of
        // the output, the mix and the report.
        for (int c = 0; c < input.audio.getNumChannels(); ++c)
        {
            const auto* samples = input.audio.getReadPointer (c);

            // The error gives the position in seconds: index 24000 at 48 kHz is reported as 0.5 s.
            for (int i = 0; i < input.audio.getNumSamples(); ++i)
                if (!std::isfinite (samples[i]))
                    throw fileError (name, "holds a sample that is no finite number (channel " + std::to_string (c + 1)
                                               + ", at " + juce::String (i / input.sampleRate, 6).toStdString()
                                               + " s)");
        }

        // Comparing with the first input is enough, since every track already accepted has exactly
        // that rate.
        if (!inputs.empty() && input.sampleRate != inputs.front().sampleRate)
            throw fileError (name, "has a sample rate of " + juce::String (input.sampleRate).toStdString() + " Hz but "
                                       + inputs.front().file.getFileName().toStdString() + " has "
                                       + juce::String (inputs.front().sampleRate).toStdString()
                                       + " Hz; all tracks need one rate");

        inputs.push_back (std::move (input));
    }

    return inputs;
}

std::vector<std::string> writableAudioExtensions()
{
    std::vector<std::string> extensions;

    for (int i = 0; i < formats().getNumKnownFormats(); ++i)
        for (const auto& extension : formats().getKnownFormat (i)->getFileExtensions())
            extensions.push_back (extension.toLowerCase().toStdString());

    return extensions;
}

void checkDestination (const juce::File& destination, bool force, const std::vector<juce::File>& read)
{
    // Comes first and ignores force, so --force cannot replace an input.
    for (const auto& file : read)
        if (Tools::sameFile (file, destination))
            throw fileError (pathOf (destination), "is an input; inputs are never overwritten");

    // No folder is made for a file named by path: a mistyped one fails here,
    // not once all the work is done.
    const auto folder = destination.getParentDirectory();

    if (!folder.isDirectory())
    {
        const auto cause = folder.exists() ? pathOf (folder) + " is a file, not a folder"
                                           : "folder " + pathOf (folder) + " does not exist";
        throw fileError (pathOf (destination), "cannot be written: " + cause);
    }

    // Must precede the next test: a folder exists too, and the message would then suggest --force,
    // which cannot help.
    if (destination.isDirectory())
        throw fileError (pathOf (destination), "is a folder");

    if (destination.exists() && !force)
        throw fileError (pathOf (destination), "exists (use --force to replace it)");
}

// One output on its way. Until placed is set the new content is under temporary, afterwards under
// destination; a previous that is not empty means an older file is waiting to be deleted or put
// back.
struct OutputSet::Pending
{
    juce::File destination;
    juce::File temporary;
    juce::File previous; // what stood at the destination, while the set is committed
    bool placed = false;
};

OutputSet::OutputSet (bool forceIn)
    : force (forceIn)
{
}

// After a commit the list is empty and nothing happens. Otherwise placed files first return to
// their temporary names, which is why deleting those names removes them as well.
OutputSet::~OutputSet()
{
    putBack();

    for (const auto& file : pending)
        file->temporary.deleteFile();
}

void OutputSet::putBack()
{
    // Backwards, because two outputs may share a destination: the later one set the earlier one
    // aside, so it has to be undone first for the oldest file to end up back in place.
    for (auto file = pending.rbegin(); file != pending.rend(); ++file)
    {
        auto& f = **file;

        // The new file must leave before the old one returns. The other way round, the old file
        // could replace the new one, move to the temporary name and be deleted with it.
        if (f.placed)
            std::rename (f.destination.getFullPathName().toRawUTF8(), f.temporary.getFullPathName().toRawUTF8());

        if (f.previous != juce::File())
            std::rename (f.previous.getFullPathName().toRawUTF8(), f.destination.getFullPathName().toRawUTF8());

        // Clearing both marks makes a second call harmless, as when place() fails and the
        // destructor follows.
        f.placed = false;
        f.previous = juce::File();
    }
}

juce::File OutputSet::pendingFile (const juce::File& destination)
{
    // Listed before anything is written, so a write that throws halfway still has its partial file
    // removed by the destructor.
    pending.push_back (std::make_unique<Pending>());
    auto& file = *pending.back();
    file.destination = destination;
    file.temporary = temporaryBeside (destination, "partial");
    return file.temporary;
}

std::string OutputSet::addAudio (const juce::File& destination, const juce::AudioBuffer<float>& audio,
                                 double sampleRate, const InputTrack& like, bool noteDepth)
{
    // Chosen by the destination's extension, since the temporary name does not end in it; an
    // unknown extension gets the default format.
    auto* format = formats().findFormatForFileExtension (destination.getFileExtension());

    if (format == nullptr)
        format = formats().getDefaultFormat();

    const auto bits = bitsToWrite (*format, like.bitsPerSample);
    const auto quality = std::max (0, format->getQualityOptions().size() - 1); // the best a lossy format offers

    if (const auto failed =
            Tools::writeWholeAudio (*format, pendingFile (destination), audio, sampleRate, bits, quality);
        !failed.empty())
        throw fileError (pathOf (destination), failed);

    std::string note;
    // A lossy format has one depth of its own and nothing to keep.
    const auto lossy = format->getPossibleBitDepths().size() < 2;

    // noteDepth silences only this remark; clipping is reported either way.
    if (noteDepth && bits != like.bitsPerSample && !lossy)
        note = destination.getFileName().toStdString() + " is written with " + std::to_string (bits)
               + " bits: " + format->getFormatName().upToLastOccurrenceOf (" file", false, false).toStdString()
               + " files of " + std::to_string (like.bitsPerSample) + " bits cannot be written";

    // Turned, a track's peaks can rise above its input's, and a mix's above full scale.
    if (const auto [count, peak] = clipped (audio); count > 0 && bits < 32 && !lossy)
        note += std::string (note.empty() ? "" : "; ") + destination.getFileName().toStdString() + ": "
                + std::to_string (count) + " samples clipped at full scale (peak "
                + juce::String (juce::Decibels::gainToDecibels (peak), 1).toStdString() + " dBFS)";

    return note;
}

void OutputSet::addData (const juce::File& destination, const juce::MemoryBlock& data)
{
    const auto temporary = pendingFile (destination);
    {
        // The inner scope closes the stream before the file's size is checked below.
        juce::FileOutputStream stream (temporary);

        if (stream.failedToOpen())
            throw fileError (pathOf (destination),
                             "cannot be written: " + stream.getStatus().getErrorMessage().toStdString());

        stream.write (data.getData(), data.getSize());
        // Pushes buffered bytes out now, so that a failure shows in the status tested next.
        stream.flush();

        if (stream.getStatus().failed())
            throw fileError (pathOf (destination),
                             "could not be written: " + stream.getStatus().getErrorMessage().toStdString());
    }

    if (!Tools::holdsAllWritten (temporary, juce::int64 (data.getSize())))
        throw fileError (pathOf (destination), "could not be written completely");
}

void OutputSet::addText (const juce::File& destination, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    addData (destination, juce::MemoryBlock (utf8.data(), utf8.size()));
}

void OutputSet::place()
{
    // Every destination is checked before any is moved, so a refusal changes nothing. Files placed
    // by an earlier call are skipped, as what exists there is their own output.
    for (const auto& file : pending)
        if (!file->placed && file->destination.exists() && !force)
            throw fileError (pathOf (file->destination), "exists (use --force to replace it)");

    for (const auto& file : pending)
    {
        auto& f = *file;

        if (f.placed)
            continue;

        // What stands at the destination steps aside until the set is committed.
        if (f.destination.exists())
        {
            const auto aside = temporaryBeside (f.destination, "previous");

            if (std::rename (f.destination.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
            {
                // Read before putBack(), whose own renames may overwrite errno.
                const auto cause = systemError();
                putBack();
                throw fileError (pathOf (f.destination), "cannot be replaced: " + cause);
            }

            // Recorded before the next rename, so that if it fails putBack() knows which file to
            // return.
            f.previous = aside;
        }

        if (std::rename (f.temporary.getFullPathName().toRawUTF8(), f.destination.getFullPathName().toRawUTF8()) != 0)
        {
            const auto cause = systemError();
            putBack();
            throw fileError (pathOf (f.destination), "cannot be written: " + cause);
        }

        f.placed = true;
    }
}

void OutputSet::commit()
{
    // Does nothing for files already placed, so commit works with or without an earlier place().
    // Old files are deleted only once every new one stands.
    place();

    for (const auto& file : pending)
        if (file->previous != juce::File())
            file->previous.deleteFile();

    pending.clear();
}

void writeAudio (const juce::File& destination, const juce::AudioBuffer<float>& audio, double sampleRate,
                 const InputTrack& like, bool force)
{
    // If writing or committing throws, the set's destructor removes the temporary file. The note
    // addAudio returns is dropped here.
    OutputSet set (force);
    set.addAudio (destination, audio, sampleRate, like);
    set.commit();
}
} // namespace Tavo::Align

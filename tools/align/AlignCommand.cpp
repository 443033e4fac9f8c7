#include "AlignCommand.h"

#include "AlignError.h"
#include "AlignOptions.h"
#include "AlignSession.h"
#include "AudioFiles.h"
#include "DelaySidecar.h"
#include "DemoSession.h"
#include "ProgressBar.h"
#include "Report.h"
#include "common/SameFile.h"
#include "common/UserFile.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <ostream>
#include <vector>

namespace Tavo::Align
{
namespace
{
    juce::File resolve (const std::string& path)
    {
        return Tools::userFile (path);
    }

    /** The output folder, created when missing; a failed run removes the
        folders it created (a/b/c: all three where none existed) that it
        left empty. */
    struct OutputFolder
    {
        explicit OutputFolder (const std::string& path)
            : folder (resolve (path))
        {
            if (folder.existsAsFile())
                throw fileError (path, "is a file; the output folder must be a folder");

            for (auto missing = folder; !missing.exists() && missing != missing.getParentDirectory();
                 missing = missing.getParentDirectory())
                created.push_back (missing);

            try
            {
                if (!folder.isDirectory())
                {
                    const auto result = folder.createDirectory();

                    if (result.failed())
                        throw fileError (path, "cannot be created: " + result.getErrorMessage().toStdString());
                }

                if (!folder.hasWriteAccess())
                    throw fileError (path, "is not writable");
            }
            catch (...)
            {
                removeWhatWasMade(); // a failed constructor runs no destructor
                throw;
            }
        }

        /** A folder inside, created when missing and then removed with the
            others a failed run made. */
        juce::File makeInside (const juce::String& name)
        {
            const auto inner = folder.getChildFile (name);

            if (!inner.isDirectory())
            {
                const auto result = inner.createDirectory();

                if (result.failed())
                    throw fileError (inner.getFullPathName().toStdString(),
                                     "cannot be created: " + result.getErrorMessage().toStdString());

                created.insert (created.begin(), inner);
            }

            return inner;
        }

        ~OutputFolder()
        {
            if (!kept)
                removeWhatWasMade();
        }

        // Innermost first; a folder something else was put in stays.
        void removeWhatWasMade() const
        {
            for (const auto& made : created)
                if (made.isDirectory()
                    && (made.getNumberOfChildFiles (juce::File::findFilesAndDirectories) != 0 || !made.deleteFile()))
                    break; // never made, it is skipped; kept, so are those around it
        }

        juce::File folder;
        std::vector<juce::File> created; // innermost first
        bool kept = false;
    };

    /** Whatever was printed reaches standard output, or the run fails: an
        account lost to a full disk or a closed pipe is no success. */
    void checkPrinted (std::ostream& out)
    {
        if (!out.flush())
            throw fileError ("standard output", "cannot be written");
    }

    int align (AlignOptions options, std::ostream& out)
    {
        OutputFolder outputFolder (options.outputFolder);
        const auto& folder = outputFolder.folder;

        // The demo's inputs are placed to be read like any input, and taken
        // back (what stood there put back) when the run fails.
        OutputSet demoInputs (options.force);

        if (options.demo)
        {
            options.tracks = writeDemoSession (outputFolder.makeInside ("inputs"), demoInputs);
            demoInputs.place();
        }

        std::vector<std::string> files;

        for (const auto& track : options.tracks)
            files.push_back (track.file);

        const auto inputs = readInputs (files);
        std::vector<juce::File> read;

        for (const auto& input : inputs)
            read.push_back (input.file);

        std::optional<std::vector<TrackDelay>> given;

        if (!options.delaysFromFile.empty())
        {
            read.push_back (resolve (options.delaysFromFile));
            given = readDelays (read.back(), inputs);
        }

        // Every destination, and the folder it goes into, is checked before the work starts.
        std::vector<juce::File> outputs;

        for (const auto& input : inputs)
        {
            outputs.push_back (folder.getChildFile (input.file.getFileName()));

            for (size_t i = 0; i + 1 < outputs.size(); ++i)
                if (outputs[i] == outputs.back())
                    throw usageError ("two inputs are named " + input.file.getFileName().toStdString()
                                      + "; their outputs would collide");
        }

        const auto report =
            options.reportFile.empty() ? folder.getChildFile ("tavo-report.json") : resolve (options.reportFile);
        std::vector<juce::File> destinations (outputs);
        destinations.push_back (report);

        if (!options.mixFile.empty())
            destinations.push_back (resolve (options.mixFile));

        if (!options.plotFile.empty())
            destinations.push_back (resolve (options.plotFile));

        const auto delaysFile =
            options.delaysFile.empty() ? folder.getChildFile ("tavo-delays.json") : resolve (options.delaysFile);

        if (options.timeAlign)
            destinations.push_back (delaysFile);

        for (const auto& destination : destinations)
            checkDestination (destination, options.force, read);

        // Two outputs at one place would leave only the one written last.
        for (size_t i = 0; i < destinations.size(); ++i)
            for (size_t j = i + 1; j < destinations.size(); ++j)
                if (Tools::sameFile (destinations[i], destinations[j]))
                    throw usageError (destinations[j].getFullPathName().toStdString()
                                      + " is named for two outputs; each needs a place of its own");

        double longest = 0.0;

        for (const auto& input : inputs)
            longest = std::max (longest, input.audio.getNumSamples() / input.sampleRate);

        AlignResult result;
        {
            ProgressBar progress (longest, !options.quiet);
            const auto update = [&] (double done) { progress.update (done); };

            if (given)
                result = alignTracks (options, inputs, *given, update);
            else
                result = alignTracks (options, inputs, update);
        }

        result.bands = { bandLevelsDb (result.mixBefore, result.sampleRate),
                         bandLevelsDb (result.mixAfter, result.sampleRate) };

        // Every output is written whole before any takes its place, so a
        // run that fails leaves none of them.
        OutputSet written (options.force);
        std::vector<std::string> notes;

        for (size_t k = 0; k < inputs.size(); ++k)
        {
            const auto note = written.addAudio (outputs[k], result.tracks[k].aligned, result.sampleRate, inputs[k]);

            if (!note.empty())
                notes.push_back ("note: " + note);
        }

        if (!options.mixFile.empty())
        {
            // A sum of tracks rises above full scale: the mix is written in
            // floating point where its format has it, as a mix bus holds it.
            auto bus = inputs.front();
            bus.bitsPerSample = 32;
            const auto note =
                written.addAudio (resolve (options.mixFile), result.mixAfter, result.sampleRate, bus, false);

            if (!note.empty())
                notes.push_back ("note: " + note);
        }

        written.addText (report, reportJson (result, inputs));

        if (options.timeAlign)
            written.addText (delaysFile, delaysJson (result.delays, inputs, result.sampleRate));

        if (!options.plotFile.empty())
        {
            juce::MemoryOutputStream png;
            juce::PNGImageFormat().writeImageToStream (plotImage (result, inputs), png);
            written.addData (resolve (options.plotFile), png.getMemoryBlock());
        }

        // Printed before the files take their places, so that a run whose
        // account is lost leaves none of them.
        for (const auto& note : notes)
            out << note << "\n";

        out << summaryTable (result, inputs);
        out << "aligned files are in " << folder.getFullPathName() << "\n";
        checkPrinted (out);

        written.commit();
        demoInputs.commit();
        outputFolder.kept = true;
        return 0;
    }
} // namespace

int runAlignCommand (int argc, const char* const* argv, std::ostream& out, std::ostream& err)
{
    try
    {
        std::string help;
        auto options = parseCommandLine (argc, argv, help);

        if (!help.empty())
        {
            out << help;
            checkPrinted (out);
            return 0;
        }

        return align (std::move (options), out);
    }
    catch (const AlignError& error)
    {
        err << "tavo-align: error: " << error.what() << "\n";
        return error.exitCode();
    }
    catch (const std::bad_alloc&)
    {
        err << "tavo-align: error: out of memory\n";
        return 1;
    }
    catch (const std::exception& error)
    {
        // Whatever else fails ends the run the same way: outputs not yet in
        // place are removed on the way out.
        err << "tavo-align: error: " << error.what() << "\n";
        return 1;
    }
}
} // namespace Tavo::Align

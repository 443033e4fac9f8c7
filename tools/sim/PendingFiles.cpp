/*
 * Writes files under temporary names and renames them on commit. An entry stays in the list until
 * its rename succeeds, so the destructor removes just what never reached its destination.
 */
#include "PendingFiles.h"

#include "SimError.h"
#include "common/BorrowedStream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Tavo::Sim
{
PendingFiles::~PendingFiles()
{
    for (const auto& file : files)
        file.temporary.deleteFile();
}

juce::File PendingFiles::temporaryFor (const juce::File& destination)
{
    // A sibling stays in the destination's folder, so the rename need not cross file systems. The
    // random suffix keeps two runs apart.
    const auto temporary =
        destination.getSiblingFile ("." + destination.getFileName() + ".partial-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    // Listed before anything is written, so a write that fails is cleaned up as well.
    files.push_back ({ destination, temporary });
    return temporary;
}

void PendingFiles::addText (const juce::File& destination, const std::string& text)
{
    const auto temporary = temporaryFor (destination);
    const auto path = destination.getFullPathName().toStdString();
    {
        // The inner scope closes the stream before the size on disk is checked.
        juce::FileOutputStream stream (temporary);

        if (stream.failedToOpen())
            throw fileError (path, "cannot be written: " + stream.getStatus().getErrorMessage().toStdString());

        stream.write (text.data(), text.size());
        stream.flush();

        if (stream.getStatus().failed())
            throw fileError (path, "could not be written: " + stream.getStatus().getErrorMessage().toStdString());
    }

    if (!Tools::holdsAllWritten (temporary, juce::int64 (text.size())))
        throw fileError (path, "could not be written completely");
}

void PendingFiles::commit()
{
    // The erase runs only after a successful rename; a throw leaves this entry and the later ones
    // to the destructor.
    for (auto file = files.begin(); file != files.end(); file = files.erase (file))
        if (std::rename (file->temporary.getFullPathName().toRawUTF8(), file->destination.getFullPathName().toRawUTF8())
            != 0)
            throw fileError (file->destination.getFullPathName().toStdString(),
                             std::string ("cannot be written: ") + std::strerror (errno));
}

} // namespace Tavo::Sim

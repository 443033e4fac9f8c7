/*
 * Edits a saved Ardour session so that given audio files play on given tracks. Each file is copied
 * into the session's audio folder, then described by one Source per channel, a Region in the
 * session's list and another in the track's playlist. The new elements draw their ids from one
 * running counter, which is stored back at the end. All edits happen on the XML in memory, so an
 * error return before the final write leaves the session file as it was, though files copied so
 * far remain.
 */
#include "ardour/SessionAudio.h"

namespace Tavo::Testing
{
namespace
{
    // Creates the element when it is absent, so even the lookups below can add an empty section to
    // the tree in memory.
    juce::XmlElement& childOf (juce::XmlElement& parent, const juce::String& name)
    {
        if (auto* child = parent.getChildByName (name))
            return *child;

        return *parent.createNewChildElement (name);
    }

    juce::XmlElement* routeNamed (juce::XmlElement& session, const juce::String& name)
    {
        for (auto* route : childOf (session, "Routes").getChildWithTagNameIterator ("Route"))
            if (route->getStringAttribute ("name") == name)
                return route;

        return nullptr;
    }

    juce::XmlElement* playlistWithId (juce::XmlElement& session, const juce::String& id)
    {
        for (auto* playlist : childOf (session, "Playlists").getChildWithTagNameIterator ("Playlist"))
            if (playlist->getStringAttribute ("id") == id)
                return playlist;

        return nullptr;
    }

    // Returns an unowned element that the caller must hand to a parent. The sources need one id
    // per channel, in channel order; stereo audio fills source-0 and source-1 and the matching
    // master-source attributes.
    juce::XmlElement* regionFor (const TrackAudio& audio, const juce::String& id, const juce::StringArray& sources)
    {
        auto* region = new juce::XmlElement ("Region");
        region->setAttribute ("name", audio.file.getFileNameWithoutExtension());
        region->setAttribute ("id", id);
        region->setAttribute ("type", "audio");
        region->setAttribute ("start", "0");
        region->setAttribute ("position", "0");
        region->setAttribute ("length", juce::String (audio.length));
        region->setAttribute ("whole-file", "1");
        region->setAttribute ("opaque", "1");
        region->setAttribute ("channels", audio.channels);

        for (int c = 0; c < audio.channels; ++c)
        {
            region->setAttribute ("source-" + juce::String (c), sources[c]);
            region->setAttribute ("master-source-" + juce::String (c), sources[c]);
        }

        return region;
    }
} // namespace

juce::String placeAudioOnTracks (const juce::File& sessionFolder, const juce::String& sessionName,
                                 const std::vector<TrackAudio>& audio)
{
    const auto sessionFile = sessionFolder.getChildFile (sessionName + ".ardour");
    auto session = juce::parseXML (sessionFile);

    if (session == nullptr)
        return "cannot read " + sessionFile.getFullPathName();

    // The middle folder carries the session folder's name, not the session's: /tmp/Mix gives
    // /tmp/Mix/interchange/Mix/audiofiles. The Source elements store just the file name.
    const auto audioFolder = sessionFolder.getChildFile ("interchange")
                                 .getChildFile (sessionFolder.getFileName())
                                 .getChildFile ("audiofiles");
    audioFolder.createDirectory();

    // With a counter of 41, a stereo file takes 42 and 43 for its sources and 44 and 45 for its
    // regions.
    auto nextId = session->getStringAttribute ("id-counter").getLargeIntValue() + 1;
    const auto newId = [&nextId] { return juce::String (nextId++); };
    juce::int64 longest = 0;

    for (const auto& item : audio)
    {
        auto* route = routeNamed (*session, item.track);
        auto* playlist =
            route != nullptr ? playlistWithId (*session, route->getStringAttribute ("audio-playlist")) : nullptr;

        if (playlist == nullptr)
            return "no playlist for track " + item.track;

        if (!item.file.copyFileTo (audioFolder.getChildFile (item.file.getFileName())))
            return "cannot copy " + item.file.getFullPathName();

        juce::StringArray sources;

        for (int c = 0; c < item.channels; ++c)
        {
            auto* source = childOf (*session, "Sources").createNewChildElement ("Source");
            sources.add (newId());
            source->setAttribute ("name", item.file.getFileName());
            source->setAttribute ("type", "audio");
            source->setAttribute ("flags", "");
            source->setAttribute ("id", sources[c]);
            source->setAttribute ("channel", c);
            source->setAttribute ("origin", "");
        }

        // Two separate elements, since an XML element can have only one parent. They have their
        // own ids but refer to the same sources.
        childOf (*session, "Regions").addChildElement (regionFor (item, newId(), sources));
        playlist->addChildElement (regionFor (item, newId(), sources));
        longest = std::max (longest, item.length);
    }

    auto* range = childOf (*session, "Locations").createNewChildElement ("Location");
    range->setAttribute ("id", newId());
    range->setAttribute ("name", "session");
    range->setAttribute ("start", "0");
    // Files of lengths 48000 and 96000 give an end of 96000; with no audio the range is empty.
    range->setAttribute ("end", juce::String (longest));
    range->setAttribute ("flags", "IsSessionRange");
    range->setAttribute ("locked", "0");
    session->setAttribute ("session-range-is-free", "0");
    // Stored after the last newId call, so the saved counter lies past every id handed out above.
    session->setAttribute ("id-counter", juce::String (nextId));

    // Written next to the session and renamed over it, as the DAW does.
    const juce::TemporaryFile temporary (sessionFile);

    if (!session->writeTo (temporary.getFile()) || !temporary.overwriteTargetFileWithTemporary())
        return "cannot write " + sessionFile.getFullPathName();

    return {};
}
} // namespace Tavo::Testing

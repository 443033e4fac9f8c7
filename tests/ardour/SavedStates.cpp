/*
 * Reads and replaces the plug-in state held in a saved Ardour session, directly in its files. Both
 * directions parse the session XML afresh, walk its routes, pick the instance on each and branch
 * on the processor's type. For LV2 the state is text in a separate state.ttl, so a write leaves
 * the session file alone. For VST3 it lies inside the session XML, wrapped in base64, a preset
 * stream and the framework's trailer: reading peels these layers off, and writing puts them back
 * in reverse order.
 */
#include "ardour/SavedStates.h"

#include <cstring>
#include <optional>
#include <vector>

namespace Tavo::Testing
{
namespace
{
    // The key includes the opening quote, so the encoded value starts right after a match. It must
    // match the file's text exactly, spacing included.
    const juce::String lv2StateKey = "tavo:StateString> \"";
    const juce::String juceTrailerMagic = "JUCEPrivateData";

    // Takes the first direct child that matches, so a second instance on the same route is not
    // reached. The pointer belongs to the session document and dies with it.
    juce::XmlElement* instanceOf (juce::XmlElement& route)
    {
        for (auto* processor : route.getChildWithTagNameIterator ("Processor"))
            if (processor->getStringAttribute ("name") == "Tavo")
                return processor;

        return nullptr;
    }

    //==========================================================================
    // LV2: the plug-in's state string, in the state folder the host names.
    juce::File lv2StateFile (const juce::File& folder, juce::XmlElement& processor)
    {
        // With id 123 and state-dir state1 the path is plugins/123/state1/state.ttl below the
        // session folder.
        const auto* lv2 = processor.getChildByName ("lv2");
        return folder.getChildFile ("plugins")
            .getChildFile (processor.getStringAttribute ("id"))
            .getChildFile (lv2 != nullptr ? lv2->getStringAttribute ("state-dir") : juce::String())
            .getChildFile ("state.ttl");
    }

    bool readLv2 (const juce::File& file, juce::MemoryBlock& state)
    {
        const auto text = file.loadFileAsString();
        const auto start = text.indexOf (lv2StateKey);
        // A missing key stops here before any decoding. The value is in MemoryBlock's own text
        // form, a byte count and a dot before the data, which is not the standard base64 used for
        // VST3.
        return start >= 0
               && state.fromBase64Encoding (
                   text.substring (start + lv2StateKey.length()).upToFirstOccurrenceOf ("\"", false, false));
    }

    bool writeLv2 (const juce::File& file, const juce::MemoryBlock& state)
    {
        const auto text = file.loadFileAsString();
        const auto start = text.indexOf (lv2StateKey);

        if (start < 0)
            return false;

        // Only the text between the quotes changes. With the 19-character key found at 100 the
        // value starts at 119; if the closing quote is at 150, the tail copied from 150 on still
        // carries it.
        const auto valueStart = start + lv2StateKey.length();
        const auto valueEnd = text.indexOfChar (valueStart, '"');
        return file.replaceWithText (text.substring (0, valueStart) + state.toBase64Encoding()
                                     + text.substring (valueEnd));
    }

    //==========================================================================
    // VST3: a preset stream ("VST3", version, class id, list offset, chunks,
    // then a list of chunk ids with their offsets and sizes).
    struct Chunk
    {
        juce::String id;
        juce::MemoryBlock data;
    };

    struct Preset
    {
        juce::MemoryBlock header; // magic, version and class id
        std::vector<Chunk> chunks;
    };

    // These 40 bytes are followed by the 64-bit list offset, so writePreset's chunk data begins at
    // byte 48.
    constexpr size_t headerSize = 4 + 4 + 32;

    std::optional<Preset> parsePreset (const juce::MemoryBlock& bytes)
    {
        if (bytes.getSize() < headerSize + 8 || bytes.toString().substring (0, 4) != "VST3")
            return {};

        juce::MemoryInputStream in (bytes, false);
        Preset preset;
        preset.header.append (bytes.getData(), headerSize);
        in.setPosition (int64_t (headerSize));
        const auto listOffset = in.readInt64();

        if (!in.setPosition (listOffset)
            || juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()) + listOffset, 4) != "List")
            return {};

        // The magic was compared in the raw bytes, not read from the stream, so it still has to be
        // skipped to reach the count.
        in.skipNextBytes (4);
        const auto count = in.readInt();

        for (int i = 0; i < count && !in.isExhausted(); ++i)
        {
            char id[4];
            in.read (id, 4);
            const auto offset = in.readInt64();
            const auto size = in.readInt64();

            // One entry that reaches past the end rejects the whole preset, not just that chunk:
            // offset 48 with size 100 needs at least 148 bytes.
            if (offset < 0 || size < 0 || size_t (offset + size) > bytes.getSize())
                return {};

            preset.chunks.push_back (
                { juce::String::fromUTF8 (id, 4),
                  juce::MemoryBlock (static_cast<const char*> (bytes.getData()) + offset, size_t (size)) });
        }

        return preset;
    }

    // Lays the chunks out from scratch, so a component that grew or shrank moves everything behind
    // it. Chunks of 100 and 30 bytes start at 48 and 148 and the list at 178, a number known only
    // at the end and then patched in at byte 40.
    juce::MemoryBlock writePreset (const Preset& preset)
    {
        juce::MemoryOutputStream out;
        out.write (preset.header.getData(), preset.header.getSize());
        out.writeInt64 (0); // the list offset, filled in below
        std::vector<juce::int64> offsets;

        for (const auto& chunk : preset.chunks)
        {
            offsets.push_back (out.getPosition());
            out.write (chunk.data.getData(), chunk.data.getSize());
        }

        const auto listOffset = out.getPosition();
        out.write ("List", 4);
        out.writeInt (int (preset.chunks.size()));

        for (size_t i = 0; i < preset.chunks.size(); ++i)
        {
            out.write (preset.chunks[i].id.toRawUTF8(), 4);
            out.writeInt64 (offsets[i]);
            out.writeInt64 (juce::int64 (preset.chunks[i].data.getSize()));
        }

        auto bytes = out.getMemoryBlock();
        // The stream writes its integers little-endian, but memcpy copies the machine's own byte
        // order, so this one needs the swap.
        const auto littleEndianOffset = juce::ByteOrder::swapIfBigEndian (juce::int64 (listOffset));
        std::memcpy (static_cast<char*> (bytes.getData()) + headerSize, &littleEndianOffset,
                     sizeof (littleEndianOffset));
        return bytes;
    }

    /** The framework appends its own data to the plug-in's state: a zero,
        the data, its size and a magic word. Returns the plug-in's part. */
    size_t pluginStateSize (const juce::MemoryBlock& component)
    {
        const auto size = component.getSize();
        const auto magicSize = size_t (juceTrailerMagic.length());

        // Without the magic word at the end, or with fewer bytes than it and two 64-bit fields
        // take (15 + 16 = 31), the whole block counts as the plug-in's state.
        if (size < magicSize + 16
            || juce::String::fromUTF8 (static_cast<const char*> (component.getData()) + size - magicSize,
                                       int (magicSize))
                   != juceTrailerMagic)
            return size;

        juce::int64 privateSize = 0;
        std::memcpy (&privateSize, static_cast<const char*> (component.getData()) + size - magicSize - 8, 8);
        // For a block of 151 bytes with 20 private bytes: 151 - 15 (magic) - 8 (size) - 20 (data)
        // - 8 (zero) leaves 100 for the plug-in.
        return size - magicSize - 8 - size_t (privateSize) - 8;
    }

    juce::XmlElement* vst3ChunkElement (juce::XmlElement& processor)
    {
        auto* vst3 = processor.getChildByName ("vst3");
        return vst3 != nullptr ? vst3->getChildByName ("chunk") : nullptr;
    }

    // The pointer leads into the preset's own vector, so write can change the chunk in place and
    // then serialise the same preset.
    Chunk* componentOf (Preset& preset)
    {
        for (auto& chunk : preset.chunks)
            if (chunk.id == "Comp")
                return &chunk;

        return nullptr;
    }

    std::optional<Preset> presetOf (juce::XmlElement& chunkElement)
    {
        juce::MemoryOutputStream decoded;

        // Bad base64 and a malformed preset both come out empty, so callers treat them as one
        // case.
        if (!juce::Base64::convertFromBase64 (decoded, chunkElement.getAllSubText().trim()))
            return {};

        return parsePreset (decoded.getMemoryBlock());
    }
} // namespace

SavedStates::SavedStates (const juce::File& sessionFolder, const juce::String& sessionName)
    : folder (sessionFolder)
    , sessionFile (sessionFolder.getChildFile (sessionName + ".ardour"))
{
}

// The error is assigned but never cleared, so pass in an empty string. When several tracks fail,
// the last message remains.
std::map<juce::String, juce::MemoryBlock> SavedStates::read (juce::String& error) const
{
    std::map<juce::String, juce::MemoryBlock> states;
    auto session = juce::parseXML (sessionFile);

    if (session == nullptr || session->getChildByName ("Routes") == nullptr)
    {
        error = "cannot read " + sessionFile.getFullPathName();
        return {};
    }

    for (auto* route : session->getChildByName ("Routes")->getChildWithTagNameIterator ("Route"))
    {
        auto* processor = instanceOf (*route);

        if (processor == nullptr)
            continue;

        const auto track = route->getStringAttribute ("name");
        juce::MemoryBlock state;

        if (processor->getStringAttribute ("type") == "lv2")
        {
            if (!readLv2 (lv2StateFile (folder, *processor), state))
                error = "no LV2 state for " + track;
        }
        else if (auto* chunkElement = vst3ChunkElement (*processor))
        {
            auto preset = presetOf (*chunkElement);
            auto* component = preset ? componentOf (*preset) : nullptr;

            if (component == nullptr)
                error = "no VST3 component state for " + track;
            else
                state.append (component->data.getData(), pluginStateSize (component->data));
        }
        else
        {
            error = "no state for " + track;
        }

        // Stored after a failure too, so a track's presence in the map does not mean its state was
        // read. Of two routes with the same name, the later one wins.
        states[track] = state;
    }

    return states;
}

juce::String SavedStates::write (const juce::String& track, const juce::MemoryBlock& state) const
{
    auto session = juce::parseXML (sessionFile);
    auto* routes = session != nullptr ? session->getChildByName ("Routes") : nullptr;

    if (routes == nullptr)
        return "cannot read " + sessionFile.getFullPathName();

    // The first route with this name and an instance decides the result; each path below returns.
    for (auto* route : routes->getChildWithTagNameIterator ("Route"))
    {
        auto* processor = instanceOf (*route);

        if (route->getStringAttribute ("name") != track || processor == nullptr)
            continue;

        if (processor->getStringAttribute ("type") == "lv2")
            return writeLv2 (lv2StateFile (folder, *processor), state) ? "" : "cannot write the LV2 state of " + track;

        auto* chunkElement = vst3ChunkElement (*processor);
        auto preset = chunkElement != nullptr ? presetOf (*chunkElement) : std::nullopt;
        auto* component = preset ? componentOf (*preset) : nullptr;

        if (component == nullptr)
            return "no VST3 component state for " + track;

        // Keep the framework's own trailer after the new plug-in state.
        const auto ownSize = pluginStateSize (component->data);
        // A separate block, because the trailer is still read from the old data. A 140-byte state
        // before a 51-byte trailer gives 191 bytes; the trailer records only its private data's
        // size, so it stays valid.
        juce::MemoryBlock replaced (state);
        replaced.append (static_cast<const char*> (component->data.getData()) + ownSize,
                         component->data.getSize() - ownSize);
        component->data = replaced;

        const auto bytes = writePreset (*preset);
        // The old text must go first: presetOf joins all text below the element and would
        // otherwise see both versions.
        chunkElement->deleteAllTextElements();
        chunkElement->addTextElement (juce::Base64::toBase64 (bytes.getData(), bytes.getSize()));

        // The session is replaced only after the temporary file is written in full, so a failed
        // write leaves the old one in place.
        const juce::TemporaryFile temporary (sessionFile);
        return session->writeTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary()
                   ? ""
                   : "cannot write " + sessionFile.getFullPathName();
    }

    return "no instance on track " + track;
}
} // namespace Tavo::Testing

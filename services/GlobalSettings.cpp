#include "services/GlobalSettings.h"

#include "services/Utf8.h"

namespace Tavo
{
namespace GlobalSettings
{
    namespace
    {
        // The layout of the framework's properties files, which this file keeps.
        constexpr const char* rootTag = "PROPERTIES";
        constexpr const char* valueTag = "VALUE";
        constexpr const char* nameAttribute = "name";
        constexpr const char* valueAttribute = "val";

        // The file holds one short value; anything far longer is not ours.
        constexpr int maxFileBytes = 64 * 1024;

        // The file's properties, or none when it is missing or unreadable. The
        // framework's own file reader is not used: it decodes the bytes as
        // UTF-8 unchecked (malformed text makes it read past the end) and
        // reads any file a DTD names (a device that never ends holds it for
        // good). So the bytes are read here, bounded and checked, and parsed
        // from memory; a DTD, which this file never has, makes it unreadable.
        std::unique_ptr<juce::XmlElement> readProperties()
        {
            juce::FileInputStream input (settingsFile());
            juce::MemoryBlock bytes;

            if (!input.openedOk() || input.readIntoMemoryBlock (bytes, maxFileBytes + 1) > size_t (maxFileBytes)
                || !isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
                return nullptr;

            const auto text = bytes.toString();

            if (text.containsIgnoreCase ("<!DOCTYPE"))
                return nullptr;

            return juce::parseXMLIfTagMatches (text, rootTag);
        }

        // The last VALUE of that name: the one the framework's reader keeps.
        juce::XmlElement* findValue (juce::XmlElement& properties, const juce::String& name)
        {
            juce::XmlElement* found = nullptr;

            for (auto* value : properties.getChildWithTagNameIterator (valueTag))
                if (value->getStringAttribute (nameAttribute) == name)
                    found = value;

            return found;
        }
    } // namespace

    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Brellic/Tavo/Tavo.settings");
    }

    double readLogicLookahead()
    {
        if (const auto properties = readProperties())
            if (const auto* value = findValue (*properties, logicLatencyKey))
                return value->getStringAttribute (valueAttribute).getDoubleValue();

        return defaultLogicLookaheadSeconds;
    }

    bool writeLogicLookahead (double seconds)
    {
        // Other values in a readable file are kept; an unreadable file is replaced.
        auto properties = readProperties();

        if (properties == nullptr)
            properties = std::make_unique<juce::XmlElement> (rootTag);

        while (auto* old = findValue (*properties, logicLatencyKey))
            properties->removeChildElement (old, true);

        auto* value = properties->createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, logicLatencyKey);
        value->setAttribute (valueAttribute, juce::var (seconds).toString());

        // The framework saves through a temporary file and a rename, so a
        // failed save never leaves a half-written settings file behind.
        const auto file = settingsFile();
        return file.getParentDirectory().createDirectory().wasOk() && properties->writeTo (file);
    }
} // namespace GlobalSettings
} // namespace Tavo

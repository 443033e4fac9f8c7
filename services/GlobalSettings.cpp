#include "services/GlobalSettings.h"

#include "services/Utf8.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace Tavo
{
namespace GlobalSettings
{
    namespace
    {
        // The layout of the framework's properties files, which this file keeps:
        // <PROPERTIES><VALUE name="logic_latency" val="0.5"/></PROPERTIES>
        constexpr const char* rootTag = "PROPERTIES";
        constexpr const char* valueTag = "VALUE";
        constexpr const char* nameAttribute = "name";
        constexpr const char* valueAttribute = "val";

        // The file holds one short value; anything far longer is not ours.
        constexpr int maxFileBytes = 64 * 1024;

        // The file's text, or nothing when it is missing, far too long or not
        // well-formed UTF-8.
        std::optional<std::string> readText()
        {
            juce::FileInputStream input (settingsFile());
            juce::MemoryBlock bytes;

            if (!input.openedOk() || input.readIntoMemoryBlock (bytes, maxFileBytes + 1) > size_t (maxFileBytes)
                || !isWellFormedUtf8 (bytes.getData(), bytes.getSize()))
                return std::nullopt;

            return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }

        // An attribute of one tag as the framework writes it: name="text".
        std::optional<std::string> attribute (const std::string& tag, const std::string& name)
        {
            const auto start = tag.find (" " + name + "=\"");

            if (start == std::string::npos)
                return std::nullopt;

            const auto from = start + name.size() + 3;
            const auto to = tag.find ('"', from);

            if (to == std::string::npos)
                return std::nullopt;

            return tag.substr (from, to - from);
        }

        // The text stored under a key: the val of its last VALUE tag, the one
        // the framework's reader keeps. The framework's XML reader is not
        // used: on some malformed files it loops for good or reads past the
        // end, and it opens any file a DTD names. This scan reads the one
        // layout the file has, in one pass, and nothing else.
        std::optional<std::string> storedValue (const std::string& text, const std::string& key)
        {
            const auto opening = std::string ("<") + valueTag + " ";
            std::optional<std::string> found;

            for (auto at = text.find ('<'); at != std::string::npos;)
            {
                const auto end = text.find ('>', at);

                if (end == std::string::npos)
                    break;

                const auto tag = text.substr (at, end - at);

                if (tag.compare (0, opening.size(), opening) == 0 && attribute (tag, nameAttribute) == key)
                    found = attribute (tag, valueAttribute);

                at = text.find ('<', end);
            }

            return found;
        }

        // The number a value holds, when it is one, whole and finite. Read
        // here rather than by the framework, whose reader overflows an int on
        // a long exponent.
        std::optional<double> numberIn (const std::string& text)
        {
            const auto* end = text.data() + text.size();
            double number = 0.0;
            const auto [stop, error] = std::from_chars (text.data(), end, number);

            if (error != std::errc() || stop != end || !std::isfinite (number))
                return std::nullopt;

            return number;
        }
    } // namespace

    juce::File settingsFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
            .getChildFile ("Brellic/Tavo/Tavo.settings");
    }

    double readLogicLookahead()
    {
        if (const auto text = readText())
            if (const auto value = storedValue (*text, logicLatencyKey))
                if (const auto seconds = numberIn (*value))
                    return *seconds;

        return defaultLogicLookaheadSeconds;
    }

    bool writeLogicLookahead (double seconds)
    {
        // The lookahead is all the file holds, so it is written whole.
        juce::XmlElement properties (rootTag);
        auto* value = properties.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, logicLatencyKey);
        value->setAttribute (valueAttribute, juce::var (seconds).toString());

        // The framework saves through a temporary file and a rename, so a
        // failed save never leaves a half-written settings file behind.
        const auto file = settingsFile();
        return file.getParentDirectory().createDirectory().wasOk() && properties.writeTo (file);
    }
} // namespace GlobalSettings
} // namespace Tavo

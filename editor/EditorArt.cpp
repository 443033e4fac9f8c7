/*
 * Finds an embedded image by a linear, case-sensitive search of the generated table and decodes
 * the first match through JUCE's `ImageCache`.
 */
#include "editor/EditorArt.h"

#include "editor/EditorArtData.h"

#include <cstring>

namespace Tavo
{
juce::Image loadEditorImage (const char* name)
{
    for (int i = 0; i < EditorArtData::numEntries; ++i)
    {
        const auto& entry = EditorArtData::entries[i];

        if (std::strcmp (entry.name, name) == 0)
            return juce::ImageCache::getFromMemory (entry.data, entry.size);
    }

    return {};
}
} // namespace Tavo

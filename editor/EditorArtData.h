#pragma once

/** The editor's images as PNG data, generated at build time by tavo-art
    (tools/art) and compiled into the editor. */
namespace Tavo::EditorArtData
{
struct Entry
{
    const char* name;
    const unsigned char* data;
    int size;
};

extern const Entry entries[];
extern const int numEntries;
} // namespace Tavo::EditorArtData

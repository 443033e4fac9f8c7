#pragma once

#include <cstddef>

namespace Tavo::Testing
{
/** Counts the C heap allocations made on the current thread while it exists,
    in this process and in every plug-in binary it loads (the test binary
    replaces malloc and its relatives). Counts nothing in sanitizer builds,
    whose runtimes own the heap. */
class HeapCounter
{
public:
    HeapCounter();
    ~HeapCounter();

    std::size_t allocations() const;

    /** False where the count cannot be taken. */
    static bool isAvailable();

private:
    std::size_t countAtStart;
};
} // namespace Tavo::Testing

/*
 * Replaces the global allocation operators with versions over malloc that count calls while a
 * guard is alive. The flag and the counter are thread-local, so a guard sees only its own thread.
 * The counter is never reset; each guard works from the difference since its construction.
 */
#include "support/AllocationGuard.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool guarding = false;
thread_local std::size_t allocationCount = 0;

void* allocate (std::size_t size)
{
    if (guarding)
        ++allocationCount;

    // A zero-byte request must still yield a distinct non-null pointer, which malloc (0) need not
    // give.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (guarding)
        ++allocationCount;

    const auto align = static_cast<std::size_t> (alignment);
    // Rounds up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become 35 / 16 *
    // 16 = 32.
    const auto rounded = (size + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void operator delete (void* p) noexcept
{
    // Memory from malloc and from aligned_alloc both go back through free, so every delete form
    // does the same.
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

namespace Tavo::Testing
{
AllocationGuard::AllocationGuard()
    : countAtStart (allocationCount)
    , wasGuarding (guarding)
{
    guarding = true;
}

AllocationGuard::~AllocationGuard()
{
    // Restores the earlier state rather than false, so an outer guard keeps counting after a
    // nested one ends.
    guarding = wasGuarding;
}

std::size_t AllocationGuard::allocations() const
{
    return allocationCount - countAtStart;
}
} // namespace Tavo::Testing

/*
 * Replaces the C allocation functions for the whole process and counts calls on threads where a
 * HeapCounter is active. Each replacement checks a thread-local flag, then forwards to glibc; the
 * counter object switches the flag and reports the difference since its start.
 */
#include "bundles/HeapCounter.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVO_COUNT_HEAP 0
#else
#define TAVO_COUNT_HEAP 1
#endif

namespace
{
// Per thread, so other threads' allocations do not show up; create, read and destroy a counter on
// one thread.
thread_local bool counting = false;
thread_local std::size_t heapAllocations = 0;

__attribute__ ((noinline)) void countAllocation()
{
    ++heapAllocations;
    asm volatile("");
}
} // namespace

#if TAVO_COUNT_HEAP
extern "C"
{
    // glibc's own entry points, which the replacements below forward to.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        if (counting)
            countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        if (counting)
            countAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size)
    {
        // Each call counts, even one that shrinks a block or fails.
        if (counting)
            countAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        if (counting)
            countAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        // Goes through memalign, which does the counting, so adding it here would count twice.
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        *result = memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }
}
#endif

namespace Tavo::Testing
{
// The total is never reset: 120 at the start and 123 now means 3.
HeapCounter::HeapCounter()
    : countAtStart (heapAllocations)
{
    counting = true;
}

HeapCounter::~HeapCounter()
{
    // Switches counting off outright, so counters on one thread must not overlap.
    counting = false;
}

std::size_t HeapCounter::allocations() const
{
    return heapAllocations - countAtStart;
}

bool HeapCounter::isAvailable()
{
    return TAVO_COUNT_HEAP != 0;
}
} // namespace Tavo::Testing

#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

// Under AddressSanitizer every block comes from the checked heap, so that a
// read past a ring's end is still caught.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVO_ZEROED_BLOCK_FROM_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAVO_ZEROED_BLOCK_FROM_HEAP 1
#endif

#if (defined(__unix__) || defined(__APPLE__)) && !defined(TAVO_ZEROED_BLOCK_FROM_HEAP)
#define TAVO_ZEROED_BLOCK_FROM_PAGES 1
#include <sys/mman.h>
#endif

namespace Tavo
{
/** Storage for a buffer that must read as zero before it is written. Large
    blocks come straight from the system as fresh zero pages: nothing is
    cleared, and a page takes memory only once something writes to it, so a
    ring the audio has not reached yet costs no time and no memory. */
template <typename T>
class ZeroedBlock
{
    static_assert (std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                   "all-zero bytes must be a valid T");

public:
    ZeroedBlock() = default;

    /** Throws std::bad_alloc when the system has no room. */
    explicit ZeroedBlock (std::size_t count)
        : items (count)
    {
        if (count == 0)
            return;

        if (count > static_cast<std::size_t> (-1) / sizeof (T))
            throw std::bad_alloc();

#if TAVO_ZEROED_BLOCK_FROM_PAGES
        if (bytes() >= pageMappingThreshold)
        {
            auto* mapped = mmap (nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

            if (mapped == MAP_FAILED)
                throw std::bad_alloc();

            storage = static_cast<T*> (mapped);
            fromPages = true;
            return;
        }
#endif
        storage = static_cast<T*> (std::calloc (count, sizeof (T)));

        if (storage == nullptr)
            throw std::bad_alloc();
    }

    ZeroedBlock (ZeroedBlock&& other) noexcept
    {
        swap (other);
    }

    ZeroedBlock& operator= (ZeroedBlock&& other) noexcept
    {
        ZeroedBlock taken (std::move (other));
        swap (taken);
        return *this;
    }

    ZeroedBlock (const ZeroedBlock&) = delete;
    ZeroedBlock& operator= (const ZeroedBlock&) = delete;

    ~ZeroedBlock()
    {
        release();
    }

    T* data()
    {
        return storage;
    }
    const T* data() const
    {
        return storage;
    }
    std::size_t size() const
    {
        return items;
    }

    T& operator[] (std::size_t i)
    {
        return storage[i];
    }
    const T& operator[] (std::size_t i) const
    {
        return storage[i];
    }

private:
    // Below this, a page or more per block would waste more than it saves.
    static constexpr std::size_t pageMappingThreshold = 64 * 1024;

    void swap (ZeroedBlock& other) noexcept
    {
        std::swap (storage, other.storage);
        std::swap (items, other.items);
        std::swap (fromPages, other.fromPages);
    }

    void release() noexcept
    {
        if (storage == nullptr)
            return;

#if TAVO_ZEROED_BLOCK_FROM_PAGES
        if (fromPages)
        {
            munmap (storage, bytes());
            return;
        }
#endif
        std::free (storage);
    }

    std::size_t bytes() const
    {
        return items * sizeof (T);
    }

    T* storage = nullptr;
    std::size_t items = 0;
    bool fromPages = false;
};
} // namespace Tavo

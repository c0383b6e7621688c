// Large buffers backed by huge pages where the system offers them: the first
// touch of each 4 KiB page of a buffer of many megabytes can cost more than
// filling it.
#pragma once

#include "platform/uninitialised.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qv {

// Advises the whole 2 MiB pages inside [data, data + bytes); a no-op where
// there are none or the system has no such advice.
inline void advise_huge_pages(const void* data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t last = (begin + bytes) & ~(huge - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Reserves room for `count` elements in an empty vector, advised as above
// before any of it is touched.
template <typename Vector>
void reserve_huge(Vector& vector, std::size_t count)
{
    vector.reserve(count);
    advise_huge_pages(vector.data(), vector.capacity() * sizeof(*vector.data()));
}

inline constexpr std::size_t huge_page_size = std::size_t{1} << 21;

// Memory for a buffer of `bytes` that begins on a 2 MiB boundary and is
// advised whole, so that all of it is served in huge pages, not only the
// whole pages that happen to lie inside it; the last page may be part used.
inline void* map_huge(std::size_t bytes)
{
    const std::size_t length = (bytes + huge_page_size - 1) & ~(huge_page_size - 1);
#if defined(__linux__)
    void* mapped = ::mmap(nullptr, length + huge_page_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    // The room before the boundary and after the buffer goes back at once.
    const auto begin = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t first = (begin + huge_page_size - 1) & ~(huge_page_size - 1);
    if (first > begin)
        ::munmap(mapped, first - begin);
    if (const std::size_t after = begin + length + huge_page_size - (first + length); after > 0)
        ::munmap(reinterpret_cast<void*>(first + length), after);
    advise_huge_pages(reinterpret_cast<void*>(first), length);
    return reinterpret_cast<void*>(first);
#else
    return ::operator new(length, std::align_val_t(huge_page_size));
#endif
}

inline void unmap_huge(void* data, std::size_t bytes) noexcept
{
    const std::size_t length = (bytes + huge_page_size - 1) & ~(huge_page_size - 1);
#if defined(__linux__)
    ::munmap(data, length);
#else
    ::operator delete(data, length, std::align_val_t(huge_page_size));
#endif
}

// The allocator of buffers that may run to many megabytes: those of `Least`
// bytes (2 MiB unless said) and more are mapped by map_huge, smaller ones
// come from the heap. As with UninitialisedAllocator, elements made without
// a value are left uninitialised: such buffers are filled at once.
template <typename T, std::size_t Least = huge_page_size>
struct HugeAllocator : UninitialisedAllocator<T> {
    template <typename U>
    struct rebind {
        using other = HugeAllocator<U, Least>;
    };
    HugeAllocator() = default;
    template <typename U>
    HugeAllocator(const HugeAllocator<U, Least>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (count * sizeof(T) < Least)
            return UninitialisedAllocator<T>::allocate(count);
        return static_cast<T*>(map_huge(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t count) noexcept
    {
        if (count * sizeof(T) < Least)
            UninitialisedAllocator<T>::deallocate(data, count);
        else
            unmap_huge(data, count * sizeof(T));
    }
};

template <typename T, std::size_t Least = huge_page_size>
using HugeVector = std::vector<T, HugeAllocator<T, Least>>;

// Memory for many blocks that come and go together, such as the storage of
// one table: carved in turn from regions that are given back all at once.
// The first region is a small one from the heap, so that a small table costs
// little; the next ones are whole huge pages (map_huge), so that filling a
// large table costs a fault a 2 MiB page, not one a 4 KiB page.
class HugeArena {
public:
    static constexpr std::size_t first_region = std::size_t{256} << 10;
    static constexpr std::size_t alignment = 16;

    HugeArena() = default;
    HugeArena(const HugeArena&) = delete;
    HugeArena& operator=(const HugeArena&) = delete;
    HugeArena(HugeArena&& other) noexcept
        : regions_(std::move(other.regions_)), used_(std::exchange(other.used_, 0))
    {
        other.regions_.clear();
    }
    HugeArena& operator=(HugeArena&& other) noexcept
    {
        if (this != &other) {
            release();
            regions_ = std::move(other.regions_);
            other.regions_.clear();
            used_ = std::exchange(other.used_, 0);
        }
        return *this;
    }
    ~HugeArena() { release(); }

    // `bytes` of memory aligned to `alignment`, not cleared; it lasts until
    // release(). Throws std::bad_alloc.
    void* allocate(std::size_t bytes)
    {
        bytes = (bytes + alignment - 1) & ~(alignment - 1);
        if (!regions_.empty() && bytes <= regions_.back().bytes - used_) {
            void* at = regions_.back().data + used_;
            used_ += bytes;
            return at;
        }
        regions_.reserve(regions_.size() + 1);
        Region region{};
        if (regions_.empty() && bytes <= first_region) {
            region = {static_cast<char*>(::operator new(first_region, std::align_val_t(alignment))), first_region,
                      false};
        } else {
            const std::size_t length = (bytes + huge_page_size - 1) & ~(huge_page_size - 1);
            region = {static_cast<char*>(map_huge(length)), length, true};
        }
        regions_.push_back(region);
        used_ = bytes;
        return region.data;
    }

    // Gives back every block handed out.
    void release() noexcept
    {
        for (const Region& region : regions_) {
            if (region.mapped)
                unmap_huge(region.data, region.bytes);
            else
                ::operator delete(region.data, std::align_val_t(alignment));
        }
        regions_.clear();
        used_ = 0;
    }

private:
    struct Region {
        char* data;
        std::size_t bytes;
        bool mapped;
    };
    std::vector<Region> regions_;
    std::size_t used_ = 0; // of the last region
};

} // namespace qv

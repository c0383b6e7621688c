// Large buffers backed by huge pages where the system offers them: the first
// touch of each 4 KiB page of a buffer of many megabytes can cost more than
// filling it.
#pragma once

#include "platform/uninitialised.h"

#include <cstddef>
#include <cstdint>
#include <new>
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

// Memory for a buffer of `bytes` (at least huge_page_size) that begins on a
// 2 MiB boundary and is advised whole, so that all of it is served in huge
// pages, not only the whole pages that happen to lie inside it.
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

// The allocator of buffers that may run to many megabytes: those of 2 MiB
// and more are mapped by map_huge, smaller ones come from the heap. As with
// UninitialisedAllocator, elements made without a value are left
// uninitialised: such buffers are filled at once.
template <typename T>
struct HugeAllocator : UninitialisedAllocator<T> {
    template <typename U>
    struct rebind {
        using other = HugeAllocator<U>;
    };
    HugeAllocator() = default;
    template <typename U>
    HugeAllocator(const HugeAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (count * sizeof(T) < huge_page_size)
            return UninitialisedAllocator<T>::allocate(count);
        return static_cast<T*>(map_huge(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t count) noexcept
    {
        if (count * sizeof(T) < huge_page_size)
            UninitialisedAllocator<T>::deallocate(data, count);
        else
            unmap_huge(data, count * sizeof(T));
    }
};

template <typename T>
using HugeVector = std::vector<T, HugeAllocator<T>>;

} // namespace qv

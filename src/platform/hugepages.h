// Large buffers backed by huge pages where the system offers them: the first
// touch of each 4 KiB page of a buffer of many megabytes can cost more than
// filling it.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace qv

// An allocator that leaves new elements of a container uninitialised, for
// buffers that are filled at once from a file or a computation: clearing
// them first would touch every page twice.
#pragma once

#include <memory>
#include <new>

namespace qv {

template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    // Only the construction without a value is left out; a value given is
    // still written.
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
};

} // namespace qv

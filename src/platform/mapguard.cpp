// The SIGBUS guard around copies out of file maps, and a plain read-only map
// that copies only under it.
#include "platform/mapguard.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <setjmp.h>
#include <sys/mman.h>

namespace qv {

namespace mapguard_detail {
namespace {

struct MapGuard {
    sigjmp_buf resume;
};
thread_local MapGuard* active_guard = nullptr;
struct sigaction earlier_bus_action {};

void on_bus_error(int signal, siginfo_t* info, void* context)
{
    if (MapGuard* guard = active_guard) {
        active_guard = nullptr;
        siglongjmp(guard->resume, 1);
    }
    // Not ours: as the program would have had it.
    if (earlier_bus_action.sa_flags & SA_SIGINFO) {
        if (earlier_bus_action.sa_sigaction) {
            earlier_bus_action.sa_sigaction(signal, info, context);
            return;
        }
    } else if (earlier_bus_action.sa_handler != SIG_DFL && earlier_bus_action.sa_handler != SIG_IGN) {
        earlier_bus_action.sa_handler(signal);
        return;
    }
    ::signal(signal, SIG_DFL); // the faulting access runs again and ends the program
}

// Runs copy() under the guard; false when a read of it met the file's cut.
template <typename Copy> bool guarded_copy(const Copy& copy)
{
    MapGuard guard;
    if (sigsetjmp(guard.resume, 0) != 0)
        return false;
    // The fences keep the copy between the two stores, which the signal
    // handler is the only one to read.
    active_guard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    copy();
    std::atomic_signal_fence(std::memory_order_seq_cst);
    active_guard = nullptr;
    return true;
}

} // namespace
} // namespace mapguard_detail

bool bus_guard_installed()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = mapguard_detail::on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &mapguard_detail::earlier_bus_action) == 0;
    }();
    return installed;
}

bool copy_mapped(char* data, const char* from, std::size_t size)
{
    return mapguard_detail::guarded_copy([&] { std::memcpy(data, from, size); });
}

ReadMap::ReadMap(int fd, std::int64_t bytes)
{
    if (bytes <= 0 || !bus_guard_installed())
        return;
    void* made = ::mmap(nullptr, static_cast<std::size_t>(bytes), PROT_READ, MAP_SHARED, fd, 0);
    if (made == MAP_FAILED)
        return;
    data_ = static_cast<const char*>(made);
    size_ = bytes;
}

ReadMap::~ReadMap()
{
    if (data_)
        ::munmap(const_cast<char*>(data_), static_cast<std::size_t>(size_));
}

bool ReadMap::gather(char* data, const std::int64_t* offsets, std::size_t count, std::size_t size) const
{
    if (!data_)
        return false;
    for (std::size_t k = 0; k < count; ++k)
        if (offsets[k] < 0 || offsets[k] > size_ - static_cast<std::int64_t>(size))
            return false;
    const char* base = data_;
    return mapguard_detail::guarded_copy([&] {
        for (std::size_t k = 0; k < count; ++k)
            std::memcpy(data + k * size, base + offsets[k], size);
    });
}

} // namespace qv

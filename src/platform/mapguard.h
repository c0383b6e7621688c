// Reads out of read-only maps of files that another program may cut short
// while they are mapped: such a read raises SIGBUS, which a guard turns into
// a failed copy instead of the end of the program. The caller then reads the
// file by other ways, which name the damage.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Installs the guard once; false when the system refused it (then nothing
// may be read out of a map).
bool bus_guard_installed();
// Copies `size` bytes from `from`, a part of a map; false when the file
// proved shorter than its map.
bool copy_mapped(char* data, const char* from, std::size_t size);

// A read-only map of an open file as long as it is when made; empty when the
// file is empty, the guard is missing or the system refuses the map.
class ReadMap {
public:
    ReadMap(int fd, std::int64_t bytes);
    ~ReadMap();
    ReadMap(const ReadMap&) = delete;
    ReadMap& operator=(const ReadMap&) = delete;

    bool empty() const { return data_ == nullptr; }
    std::int64_t size() const { return size_; }
    // The `size` bytes at each of `count` offsets, one after another into
    // `data`; false when one lies beyond the map or the file proved shorter.
    bool gather(char* data, const std::int64_t* offsets, std::size_t count, std::size_t size) const;

private:
    const char* data_ = nullptr;
    std::int64_t size_ = 0;
};

} // namespace qv

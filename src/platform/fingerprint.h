// A fast fingerprint of a file's bytes (not a cryptographic one): a copy, a
// move or a touch keeps it, an edit changes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace qv {

// How much of a file its fingerprint reads.
enum class Coverage {
    // Whole up to 64 MiB; of a larger file (a large table's matrix or index,
    // which nobody edits by hand) 256 blocks of 64 KiB spread evenly from its
    // first byte to its last, so that a print costs the same whatever the
    // file's size. A change between the blocks goes unseen.
    sampled,
    // Every byte: what decides which of two versions of a file stands.
    every_byte,
};
// The fingerprint of the first `size` bytes of the file open at `fd`, as 16
// hex digits; a file of up to 64 MiB has the same print either way. False,
// with errno set, when the file cannot be read or proves shorter.
bool bytes_fingerprint(int fd, std::uint64_t size, std::string& out, Coverage coverage = Coverage::sampled);

// The every-byte print of a file made from its bytes as they are written, in
// order, so that a writer of gigabytes does not read them all back to know
// them. Bytes within the first MiB may be written again (a header that gets
// its count at the end).
class StreamFingerprint {
public:
    void feed(const char* data, std::size_t size);
    void overwrite(std::uint64_t at, const char* data, std::size_t size);
    std::uint64_t size() const { return size_; }
    // The print bytes_fingerprint gives a file of these bytes.
    std::string finish() const;

private:
    std::string first_;                // the first MiB, hashed at the end
    std::vector<std::uint64_t> hashes_; // of each later MiB
    std::uint64_t lanes_[4] = {};
    unsigned char stripe_[32] = {};
    std::size_t in_stripe_ = 0, in_chunk_ = 0;
    std::uint64_t size_ = 0;
    bool started_ = false; // a chunk after the first
    void start_chunk();
    void end_chunk();
};

// What tells a file's bytes unchanged without reading them again: the file
// (device and inode), its length and its times of change (nanoseconds).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t length = 0;
    long long modified = 0, changed = 0;
    bool operator==(const FileIdentity&) const = default;
};
// The identity of the file at `path`; none when it cannot be told.
std::optional<FileIdentity> file_identity(const std::string& path);
// The identity of the file open at `fd`: that of the bytes read through it,
// whatever has been put at its path since it was opened.
std::optional<FileIdentity> file_identity_of(int fd);
// The wall clock, in the nanoseconds of a FileIdentity's times.
long long clock_now_ns();
// Whether the file was last changed at least a clock tick before `begun`:
// the system stamps a change with a clock that lags by up to a tick, so a
// file changed in the second before a read could change again unseen, with
// the same times. Only what was read of a settled file may be remembered.
bool identity_settled(const FileIdentity& identity, long long begun);

// What was made of the file at `path` (its print, the prints of its
// places), remembered while the file stays as it was when it was settled
// and made: made again at any change, in place or by another file put in its
// place with the same length and times.
template <typename T> class RememberedByIdentity {
public:
    template <typename Make> T get(const std::string& path, Make&& make)
    {
        const long long begun = clock_now_ns();
        const std::optional<FileIdentity> before = file_identity(path);
        if (const auto known = made_.find(path); before && known != made_.end() && known->second.first == *before)
            return known->second.second;
        T value = make();
        const std::optional<FileIdentity> after = file_identity(path);
        // Remembered only when nothing changed while it was made.
        if (before && after && *before == *after && identity_settled(*before, begun))
            made_[path] = {*before, value};
        else
            made_.erase(path);
        return value;
    }
    void clear() { made_.clear(); }

private:
    std::map<std::string, std::pair<FileIdentity, T>> made_;
};

// "<size> <fingerprint>" of the file at `path` (a table's member, checked at
// every open), remembered while its identity stays what it was when it was
// settled and read: a model that opens its table several times reads it
// once. None when it cannot be read.
std::optional<std::string> file_print(const std::string& path);

} // namespace qv

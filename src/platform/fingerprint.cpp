// A fast fingerprint of a file's bytes: how a journal knows a file whatever
// its times say, and how a distance table knows its members.
#include "platform/fingerprint.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/state_registry.h"
#include "platform/workers.h"

namespace qv {

// Each MiB of the file (or each sampled block) hashed on its own, four 64-bit
// lanes over 32-byte stripes, and those hashes hashed in order.
namespace fingerprint_detail {
namespace {

constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL, prime2 = 0xC2B2AE3D27D4EB4FULL,
                        prime3 = 0x165667B19E3779F9ULL, prime4 = 0x85EBCA77C2B2AE63ULL,
                        prime5 = 0x27D4EB2F165667C5ULL;
constexpr std::size_t chunk = 1 << 20;

std::uint64_t rotl(std::uint64_t x, int r)
{
    return (x << r) | (x >> (64 - r));
}

std::uint64_t round(std::uint64_t lane, std::uint64_t word)
{
    return rotl(lane + word * prime2, 31) * prime1;
}

// The hash of one chunk, fed in pieces of whole stripes but the last.
class ChunkHash {
public:
    void feed(const unsigned char* data, std::size_t size)
    {
        std::size_t at = 0;
        for (; at + 32 <= size; at += 32)
            for (int k = 0; k < 4; ++k) {
                std::uint64_t word = 0;
                std::memcpy(&word, data + at + 8 * k, 8);
                lanes_[k] = round(lanes_[k], word);
            }
        tail_.assign(data + at, data + size);
        size_ += size;
    }
    std::uint64_t finish() const
    {
        std::uint64_t h = static_cast<std::uint64_t>(size_) * prime5;
        for (const std::uint64_t lane : lanes_)
            h = (h ^ round(0, lane)) * prime1 + prime4;
        for (const unsigned char byte : tail_)
            h = rotl(h ^ (byte * prime5), 11) * prime1;
        h ^= h >> 33;
        h *= prime2;
        h ^= h >> 29;
        h *= prime3;
        h ^= h >> 32;
        return h;
    }

private:
    std::uint64_t lanes_[4] = {prime1 + prime2, prime2, 0, 0 - prime1};
    std::vector<unsigned char> tail_;
    std::size_t size_ = 0;
};

// Reads `bytes` bytes at `from` into `buffer`: 0, or the error that
// stopped it (EIO when the file ends before, cut short while read).
int read_at(int fd, unsigned char* buffer, std::size_t bytes, std::uint64_t from)
{
    for (std::size_t filled = 0; filled < bytes;) {
        const ssize_t n = ::pread(fd, buffer + filled, bytes - filled, static_cast<off_t>(from + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        filled += static_cast<std::size_t>(n);
    }
    return 0;
}

} // namespace
} // namespace fingerprint_detail

// The hash of the `size` bytes of the file open at `fd`; false when it
// cannot be read. A file of up to `whole` bytes (or any, for every byte) is
// read whole, a chunk at a time; of a larger one `samples` blocks spread
// evenly from its first byte to its last.
bool bytes_fingerprint(int fd, std::uint64_t size, std::string& out, Coverage coverage)
{
    constexpr std::uint64_t whole = 64 << 20;
    constexpr std::size_t sample = 64 << 10;
    constexpr std::uint64_t samples = 256;
    using namespace fingerprint_detail;
    // The blocks hashed each on its own: every chunk, or the samples.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks; // from, bytes
    if (size <= whole || coverage == Coverage::every_byte) {
        for (std::uint64_t from = 0;; from += chunk) {
            blocks.emplace_back(from, std::min<std::uint64_t>(chunk, size - from));
            if (from + chunk >= size)
                break;
        }
    } else {
        for (std::uint64_t k = 0; k < samples; ++k)
            blocks.emplace_back(k == samples - 1 ? size - sample : (size - sample) / (samples - 1) * k, sample);
    }
    // The blocks are read and hashed on the kept threads, a run of them a
    // part, each read in pieces small enough to stay in the cache: the copy
    // from the system, not the hash, is what costs. They are combined in
    // order, so the print does not depend on the number of cores.
    constexpr std::size_t piece = 32 << 10;
    static_assert(chunk % piece == 0 && sample % piece == 0 && piece % 32 == 0);
    std::vector<std::uint64_t> hashes(blocks.size());
    std::atomic<int> failure{0}; // the first error a part met, for the caller's errno
    const long parts = static_cast<long>(std::min<std::size_t>(blocks.size(), 4 * static_cast<std::size_t>(core_count())));
    run_parts(parts, [&](long part) {
        std::vector<unsigned char> buffer(piece);
        const std::size_t first = blocks.size() * static_cast<std::size_t>(part) / static_cast<std::size_t>(parts);
        const std::size_t last = blocks.size() * static_cast<std::size_t>(part + 1) / static_cast<std::size_t>(parts);
        for (std::size_t b = first; b < last && failure == 0; ++b) {
            const auto [from, bytes] = blocks[b];
            ChunkHash hash;
            for (std::uint64_t done = 0; done < bytes;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece, bytes - done));
                if (const int error = read_at(fd, buffer.data(), n, from + done)) {
                    int none = 0;
                    failure.compare_exchange_strong(none, error);
                    return;
                }
                hash.feed(buffer.data(), n);
                done += n;
            }
            hashes[b] = hash.finish();
        }
    });
    if (failure != 0) {
        errno = failure.load();
        return false;
    }
    std::uint64_t combined = prime3;
    for (const std::uint64_t h : hashes)
        combined = round(combined, h);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, round(combined, size) * prime1);
    out = text;
    return true;
}

namespace fingerprint_detail {
namespace {
FileIdentity identity_of(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

constexpr long long settled_ns = 1000000000LL;

RememberedByIdentity<std::optional<std::string>> remembered_prints;
const bool remembered_prints_reset = register_state_reset([] { remembered_prints.clear(); });
} // namespace
} // namespace fingerprint_detail

std::optional<FileIdentity> file_identity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fingerprint_detail::identity_of(st);
}

std::optional<FileIdentity> file_identity_of(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return fingerprint_detail::identity_of(st);
}

long long clock_now_ns()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

bool identity_settled(const FileIdentity& identity, long long begun)
{
    return identity.modified < begun - fingerprint_detail::settled_ns &&
           identity.changed < begun - fingerprint_detail::settled_ns;
}

std::optional<std::string> file_print(const std::string& path)
{
    return fingerprint_detail::remembered_prints.get(path, [&]() -> std::optional<std::string> {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        struct stat st {};
        std::string hash;
        const bool read = ::fstat(fd, &st) == 0 && bytes_fingerprint(fd, static_cast<std::uint64_t>(st.st_size), hash);
        ::close(fd);
        if (!read)
            return std::nullopt;
        return std::to_string(static_cast<long long>(st.st_size)) + " " + hash;
    });
}

} // namespace qv

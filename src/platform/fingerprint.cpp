// A fast fingerprint of a file's bytes: how a journal knows a file whatever
// its times say, and how a distance table knows its members.
#include "platform/fingerprint.h"
#include "platform/plainfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <string>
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

constexpr std::uint64_t first_lanes[4] = {prime1 + prime2, prime2, 0, 0 - prime1};

void hash_stripe(std::uint64_t (&lanes)[4], const unsigned char* stripe)
{
    for (int k = 0; k < 4; ++k) {
        std::uint64_t word = 0;
        std::memcpy(&word, stripe + 8 * k, 8);
        lanes[k] = round(lanes[k], word);
    }
}

// A chunk's hash from its lanes, the bytes after its last whole stripe and
// its size.
std::uint64_t chunk_end(const std::uint64_t (&lanes)[4], const unsigned char* tail, std::size_t tail_size,
                        std::uint64_t size)
{
    std::uint64_t h = size * prime5;
    for (const std::uint64_t lane : lanes)
        h = (h ^ round(0, lane)) * prime1 + prime4;
    for (std::size_t k = 0; k < tail_size; ++k)
        h = rotl(h ^ (tail[k] * prime5), 11) * prime1;
    h ^= h >> 33;
    h *= prime2;
    h ^= h >> 29;
    h *= prime3;
    h ^= h >> 32;
    return h;
}

// The hash of one chunk, fed in pieces of whole stripes but the last.
class ChunkHash {
public:
    void feed(const unsigned char* data, std::size_t size)
    {
        std::size_t at = 0;
        for (; at + 32 <= size; at += 32)
            hash_stripe(lanes_, data + at);
        tail_.assign(data + at, data + size);
        size_ += size;
    }
    std::uint64_t finish() const { return chunk_end(lanes_, tail_.data(), tail_.size(), size_); }

private:
    std::uint64_t lanes_[4] = {first_lanes[0], first_lanes[1], first_lanes[2], first_lanes[3]};
    std::vector<unsigned char> tail_;
    std::size_t size_ = 0;
};

// The print of a file of `size` bytes from its chunks' hashes, in order.
std::string combined_print(const std::vector<std::uint64_t>& hashes, std::uint64_t size)
{
    std::uint64_t combined = prime3;
    for (const std::uint64_t h : hashes)
        combined = round(combined, h);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, round(combined, size) * prime1);
    return text;
}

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
    out = combined_print(hashes, size);
    return true;
}

void StreamFingerprint::feed(const char* data, std::size_t size)
{
    using namespace fingerprint_detail;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (size_ < chunk) {
        const std::size_t first = std::min<std::size_t>(size, chunk - static_cast<std::size_t>(size_));
        first_.append(data, first);
        size_ += first;
        bytes += first;
        size -= first;
    }
    size_ += size;
    while (size > 0) {
        if (!started_ || in_chunk_ == chunk) {
            if (started_)
                end_chunk();
            start_chunk();
        }
        // A stripe begun before is filled first; then whole stripes straight
        // from the data.
        std::size_t take = std::min(size, chunk - in_chunk_);
        std::size_t used = 0;
        if (in_stripe_ > 0) {
            const std::size_t n = std::min<std::size_t>(take, 32 - in_stripe_);
            std::memcpy(stripe_ + in_stripe_, bytes, n);
            in_stripe_ += n;
            used = n;
            if (in_stripe_ == 32) {
                hash_stripe(lanes_, stripe_);
                in_stripe_ = 0;
            }
        }
        for (; in_stripe_ == 0 && used + 32 <= take; used += 32)
            hash_stripe(lanes_, bytes + used);
        if (used < take) {
            std::memcpy(stripe_ + in_stripe_, bytes + used, take - used);
            in_stripe_ += take - used;
        }
        in_chunk_ += take;
        bytes += take;
        size -= take;
    }
}

void StreamFingerprint::overwrite(std::uint64_t at, const char* data, std::size_t size)
{
    if (at + size > first_.size())
        throw std::logic_error("a fingerprint's stream rewritten past its first MiB");
    first_.replace(static_cast<std::size_t>(at), size, data, size);
}

void StreamFingerprint::start_chunk()
{
    std::copy(std::begin(fingerprint_detail::first_lanes), std::end(fingerprint_detail::first_lanes), lanes_);
    in_stripe_ = 0;
    in_chunk_ = 0;
    started_ = true;
}

void StreamFingerprint::end_chunk()
{
    hashes_.push_back(fingerprint_detail::chunk_end(lanes_, stripe_, in_stripe_, in_chunk_));
}

std::string StreamFingerprint::finish() const
{
    using namespace fingerprint_detail;
    std::vector<std::uint64_t> hashes;
    hashes.reserve(hashes_.size() + 2);
    ChunkHash first;
    first.feed(reinterpret_cast<const unsigned char*>(first_.data()), first_.size());
    hashes.push_back(first.finish());
    hashes.insert(hashes.end(), hashes_.begin(), hashes_.end());
    if (size_ > chunk)
        hashes.push_back(chunk_end(lanes_, stripe_, in_stripe_, in_chunk_));
    return combined_print(hashes, size_);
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
        std::string refused;
        const int fd = open_plain_file(path, O_RDONLY, 0, &refused);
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

// Private to the BNA conversions: one member of the open map file set held
// in memory while a cycle fills its records in any order, then written back
// in one run. Record access behaves as on the file (reading past the end is
// run-time error 62, writing past it extends the member with zero bytes), so
// the member ends with the bytes that record-by-record access would leave.
#pragma once

#include "mapfiles/mapfileset.h"
#include "platform/faults.h"
#include "platform/files.h"
#include "platform/hugepages.h"
#include "platform/run_error.h"
#include "shell/errors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::bnaio {

class MemberImage {
public:
    explicit MemberImage(int number) : number_(number)
    {
        bytes_.resize(static_cast<std::size_t>(member_length(number)));
        if (!bytes_.empty() && !file_read_at(number, 0, bytes_.data(), bytes_.size()))
            raise_error(62, error_description(62) + ": " + file_path(number));
        clean_to_ = bytes_.size();
    }

    // Room for `records` records of `length` bytes, for a member about to
    // grow to that size in any order.
    void reserve(std::int32_t records, std::size_t length)
    {
        if (records > 0)
            bytes_.reserve(static_cast<std::size_t>(records) * length);
    }

    template <std::size_t N> std::array<char, N> get(std::int32_t n) const
    {
        const std::size_t at = offset(n, N);
        if (at + N > bytes_.size())
            raise_error(62, error_description(62) + ": " + file_path(number_));
        std::array<char, N> record;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), N, record.begin());
        return record;
    }

    // The bytes of record n, to be changed in place.
    template <std::size_t N> char* change(std::int32_t n)
    {
        const std::size_t at = offset(n, N);
        if (at + N > bytes_.size())
            raise_error(62, error_description(62) + ": " + file_path(number_));
        clean_to_ = std::min(clean_to_, at);
        return bytes_.data() + at;
    }

    template <std::size_t N> void put(std::int32_t n, const std::array<char, N>& record)
    {
        const std::size_t at = offset(n, N);
        if (at + N > bytes_.size())
            bytes_.resize(at + N, '\0');
        std::copy(record.begin(), record.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        clean_to_ = std::min(clean_to_, at);
    }

    // Writes what changed, from the first changed byte to the end.
    void store()
    {
        if (clean_to_ >= bytes_.size())
            return;
        file_write_at(number_, static_cast<long long>(clean_to_), bytes_.data() + clean_to_, bytes_.size() - clean_to_);
        clean_to_ = bytes_.size();
    }

private:
    static std::size_t offset(std::int32_t n, std::size_t length)
    {
        if (n < 1)
            raise_error(63); // bad record number
        return static_cast<std::size_t>(n - 1) * length;
    }

    int number_;
    HugeVector<char> bytes_; // read whole before use
    std::size_t clean_to_ = 0; // bytes before this offset are as on the file
};

// Records of N bytes written to a member in sequence from record `first`,
// many to a write instead of one. Each record passes the record-write fault
// point as it is given, as a write of its own would; flush() writes what is
// held, and must come before the member is read.
template <std::size_t N> class MemberRun {
public:
    MemberRun(int number, std::int32_t first) : number_(number), next_(first) { held_.reserve(batch * N); }

    void append(const std::array<char, N>& record)
    {
        fault_reached(FaultPoint::record_write);
        held_.insert(held_.end(), record.begin(), record.end());
        if (held_.size() >= batch * N)
            flush();
    }

    void flush()
    {
        if (held_.empty())
            return;
        file_write_at(number_, static_cast<long long>(next_ - 1) * static_cast<long long>(N), held_.data(),
                      held_.size());
        next_ += static_cast<std::int32_t>(held_.size() / N);
        held_.clear();
    }

private:
    static constexpr std::size_t batch = 8192;
    int number_;
    std::int32_t next_; // the record number of the first one held
    std::vector<char> held_;
};

} // namespace qv::bnaio

// File access of the upgrade steps (private to mapfiles): fixed-length
// records of a file by path, the backup copy of a member and the rewrite of
// a member from its backup into a new file that replaces the member only
// when it is complete.
#pragma once

#include "platform/run_error.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace qv {

class UpgradeFile {
public:
    enum Mode { read_only, update, create };
    UpgradeFile(const std::string& path, Mode mode);
    ~UpgradeFile();
    UpgradeFile(const UpgradeFile&) = delete;
    UpgradeFile& operator=(const UpgradeFile&) = delete;

    // Record n (from 1) of length N; reading past the end is error 62.
    template <std::size_t N> std::array<char, N> read(std::int64_t n)
    {
        std::array<char, N> bytes{};
        read_at((n - 1) * static_cast<std::int64_t>(N), bytes.data(), N);
        return bytes;
    }
    template <std::size_t N> void write(std::int64_t n, const std::array<char, N>& bytes)
    {
        write_at((n - 1) * static_cast<std::int64_t>(N), bytes.data(), N);
    }
    void read_at(std::int64_t offset, char* bytes, std::size_t count);
    void write_at(std::int64_t offset, const char* bytes, std::size_t count);
    void close();
    // A file written whole: flushed to the disk, closed and renamed over
    // `target`. Failures are run-time errors naming the target.
    void commit(const std::string& target);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::FILE* stream_ = nullptr;
};

// A member under construction beside the old one: removed when the scope
// ends before keep(), however it ends, so a failed upgrade leaves nothing.
class ScratchFile {
public:
    explicit ScratchFile(std::string path) : path_(std::move(path)) {}
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// Length in bytes; 0 for a missing file.
std::int64_t file_length(const std::string& path);

// Copies `member` over `backup` under a long-operation message. A missing
// member is error 53. False when abort_flag was set meanwhile.
bool backup_copy(const std::string& member, const std::string& backup, const std::string& message);

// Rewrites `member` from the records of `backup`: record i of old_length
// bytes becomes record i of new_length bytes through `convert` (which may
// return false to stop). The new member is written beside the old one and
// replaces it only when every record was converted; on a cancel (with
// stops_on_cancel) or a failure the member stays as it was. False when it
// stopped.
bool member_rewrite(const std::string& member, const std::string& backup, int old_length, int new_length,
                    const std::string& message,
                    const std::function<bool(std::int32_t i, const char* old_record, char* new_record)>& convert,
                    bool stops_on_cancel = true);

// The distance-table branch of the version check.
void check_distance_table(const std::string& name);
// The title of the upgrade questions.
std::string upgrade_question_title();
// Shows `text` and ends the running version check as refused.
void upgrade_refuse(const std::string& text);
// The signed 16-bit little-endian integer at `at`, as the older layouts
// store their numbers.
std::int32_t short_at(const char* at);

// The question of an upgrade was answered No: the running version check
// ends as declined, not as a refusal.
void version_upgrade_declined();

} // namespace qv

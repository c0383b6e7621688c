// File-number table over C streams.
#include "platform/files.h"
#include "platform/plainfile.h"
#include "platform/dbase.h"
#include "platform/journal.h"
#include "platform/file_lookup.h"
#include "platform/folderlist.h"
#include "platform/filereplace.h"
#include "platform/faults.h"
#include "platform/filenumbers.h"
#include "platform/outputpass.h"

#include "platform/run_error.h"

#include <fcntl.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <istream>
#include <map>
#include <mutex>
#include <set>

namespace qv {

namespace files_detail {
namespace {
// The blocks of a file held for record access (file_hold_records). The
// whole blocks the file had when it was held are read through a read-only
// map of the file: every pass over them reads the system's own cached pages,
// with no copy and no memory of ours. Later blocks are each read when first
// needed; a block not read is empty. At most `most` of those are held, the
// one read first giving way, so that a large file costs a bounded amount of
// memory; members are read mostly in order.
// The map of a file closed lately, kept for a while: a file closed by one
// command and held again by the next is read through the pages mapped
// already, and the first touch of a mapped page costs more than reading it.
// A map shows the file's pages as they are now, so the one of the same file
// (device and inode, which a live map keeps from being used again) serves
// whatever has been written to it since; one of another length is let go.
struct ParkedMap {
    dev_t device;
    ino_t inode;
    const char* data;
    std::size_t bytes;
};

std::deque<ParkedMap>& parked_maps()
{
    // Left to the end of the process: open files' maps come here when the
    // file table goes.
    static auto* maps = new std::deque<ParkedMap>;
    return *maps;
}

// A few maps at most, so that a removed file's space is not kept long.
constexpr std::size_t most_parked = 8;

void park_map(dev_t device, ino_t inode, const char* data, std::size_t bytes)
{
    std::deque<ParkedMap>& parked = parked_maps();
    if (parked.size() == most_parked) {
        ::munmap(const_cast<char*>(parked.front().data), parked.front().bytes);
        parked.pop_front();
    }
    parked.push_back({device, inode, data, bytes});
}

// The parked map of the file, taken out of the lot; null when there is none
// of that length.
const char* unpark_map(dev_t device, ino_t inode, std::size_t bytes)
{
    std::deque<ParkedMap>& parked = parked_maps();
    for (auto it = parked.begin(); it != parked.end(); ++it) {
        if (it->device != device || it->inode != inode)
            continue;
        const ParkedMap found = *it;
        parked.erase(it);
        if (found.bytes == bytes)
            return found.data;
        ::munmap(const_cast<char*>(found.data), found.bytes);
        return nullptr;
    }
    return nullptr;
}

struct RecordBlocks {
    static constexpr std::size_t block = 64 * 1024;
    static constexpr std::size_t most = 16;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::deque<std::size_t> read_order; // of the blocks held
    const char* mapped = nullptr;
    std::size_t mapped_blocks = 0;
    dev_t mapped_device = 0;
    ino_t mapped_inode = 0;
    bool mapped_unflushed = false; // the stream holds writes to mapped blocks
    RecordBlocks() = default;
    RecordBlocks(const RecordBlocks&) = delete;
    RecordBlocks& operator=(const RecordBlocks&) = delete;
    ~RecordBlocks()
    {
        if (mapped)
            park_map(mapped_device, mapped_inode, mapped, mapped_blocks * block);
    }
    void unmap()
    {
        if (mapped)
            ::munmap(const_cast<char*>(mapped), mapped_blocks * block);
        mapped = nullptr;
        mapped_blocks = 0;
        mapped_unflushed = false;
    }
    long long length = 0;   // of the file, writes through the stream included
    bool unflushed = false; // the stream holds writes the file has not seen
};

struct OpenFile {
    std::FILE* stream = nullptr;
    std::string path;
    // Where record access left the stream; -1 when unknown.
    long long position = -1;
    bool writing = false;
    std::unique_ptr<RecordBlocks> held; // file_hold_records
    EarlyWriteback writeback;
};

std::map<int, OpenFile>& table()
{
    static std::map<int, OpenFile> open_files;
    return open_files;
}

// Held while the table changes or is searched, so that a file opened or
// closed on one thread never meets a look-up on another half done.
std::mutex& table_guard()
{
    static std::mutex guard;
    return guard;
}

// The entries of the small numbers by number: record access looks its
// file up once a record, without taking the guard. Map nodes stay where
// they are until erased.
std::array<std::atomic<OpenFile*>, 128>& quick()
{
    static std::array<std::atomic<OpenFile*>, 128> entries{};
    return entries;
}

void quick_set(int number, OpenFile* file)
{
    if (number >= 0 && static_cast<std::size_t>(number) < quick().size())
        quick()[static_cast<std::size_t>(number)].store(file, std::memory_order_release);
}

OpenFile& entry(int number)
{
    if (number >= 0 && static_cast<std::size_t>(number) < quick().size()) {
        if (OpenFile* file = quick()[static_cast<std::size_t>(number)].load(std::memory_order_acquire))
            return *file;
        raise_error(err::bad_file_number);
    }
    const std::lock_guard<std::mutex> lock(table_guard());
    auto it = table().find(number);
    if (it == table().end())
        raise_error(err::bad_file_number); // bad file name or number
    return it->second;
}
} // namespace
} // namespace files_detail

void raise_io_error(int errno_value, const std::string& path)
{
    switch (errno_value) {
    case ENOENT: raise_error(err::file_not_found, error_description(err::file_not_found) + ": " + path);
    case ENOTDIR: raise_error(err::path_not_found, error_description(err::path_not_found) + ": " + path);
    case EACCES:
    case EPERM:
        // A file this user may not read is refused for that cause: the
        // write-protected message would send the user to the wrong remedy.
        if (struct stat st {}; ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                               ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 0777));
            raise_error(err::permission_denied, error_description(err::permission_denied) + ": " + path +
                                                    " cannot be read: its mode (" + mode +
                                                    ") does not let you read it. " +
                                                    (st.st_uid == ::geteuid() ? "Make it readable for you"
                                                                              : "Ask its owner to let you read it") +
                                                    ", or work on a copy you may read.");
        }
        [[fallthrough]];
    case EROFS: raise_error(err::permission_denied, error_description(err::permission_denied) + ": " + path);
    case ENOSPC:
    case EDQUOT:
    case EFBIG: raise_error(err::disk_full, error_description(err::disk_full) + ": " + path);
    case EISDIR:
    case EEXIST: // a name taken by something that is no file of ours (a link at a work file's name)
    case ELOOP: raise_error(err::path_file_access, error_description(err::path_file_access) + ": " + path);
    case ENAMETOOLONG: raise_error(err::bad_file_name, error_description(err::bad_file_name) + ": " + path);
    default: raise_error(err::device_io_error, error_description(err::device_io_error) + ": " + path);
    }
}

namespace files_detail {
namespace {
std::set<int>& reserved_numbers()
{
    static std::set<int> numbers;
    return numbers;
}
} // namespace
} // namespace files_detail

bool file_number_reserve(int number)
{
    const std::lock_guard<std::mutex> lock(files_detail::table_guard());
    files_detail::reserved_numbers().insert(number);
    return true;
}

int file_free()
{
    const std::lock_guard<std::mutex> lock(files_detail::table_guard());
    const std::set<int>& reserved = files_detail::reserved_numbers();
    int number = 1;
    while (files_detail::table().count(number) || reserved.count(number))
        ++number;
    return number;
}

void file_open(int number, const std::string& path, OpenMode mode)
{
    if (file_is_open(number))
        raise_error(err::file_already_open);
    const char* how = "rb";
    switch (mode) {
    case OpenMode::input: how = "rb"; break;
    case OpenMode::output: how = "wb"; break;
    case OpenMode::append: how = "ab"; break;
    case OpenMode::binary: how = "r+b"; break;
    }
    // A file that is there is found in any letter case; a new one is made
    // under the name as given.
    const std::string found = mode == OpenMode::output ? path : file_lookup_nocase(path);
    // A work file, and any of the program's scratch files (".tyd"), is made
    // anew, never through a link.
    const std::string name = std::filesystem::path(found).filename().string();
    const bool scratch = name.size() > 4 && (name.ends_with(".tyd") || name.ends_with(".TYD"));
    const bool work = mode == OpenMode::output && (work_file_process(name) != 0 || scratch);
    // Any other output (a Full log, at a name the user chose) is made anew
    // beside its name and put in place at once, then written through the
    // descriptor it was made with: never into what stands at the name (a
    // link and what it points to, another name of a file), and nothing put
    // at the name later receives the rest.
    const bool anew = mode == OpenMode::output && !work;
    std::string made;
    if (anew) {
        // The rule of every output is asked first about a plain file or a new
        // one in any letter case; the open refuses the rest.
        std::error_code ec;
        const std::string standing = file_lookup_nocase(path);
        const auto status = std::filesystem::status(standing, ec);
        if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
            output_pass(standing);
        if (const std::string what = not_plain_file(found); !what.empty())
            raise_not_plain_file(found, what);
        dbase::check_replaceable(found);
        made = work_file_beside(found, ".tyd", Links::kept);
    }
    // What is no plain file is refused without waiting on it (a FIFO).
    std::FILE* stream = anew ? work_file_stream(made) : work ? work_file_stream(found) : open_plain_stream(found, how);
    if (!stream && mode == OpenMode::binary && errno == ENOENT)
        stream = open_plain_stream(found, "w+b");
    if (!stream) {
        // A missing folder is "path not found", a missing file "file not found".
        if (errno == ENOENT && mode != OpenMode::input)
            raise_io_error(ENOTDIR, path);
        raise_io_error(errno, path);
    }
    if (anew) {
        try {
            file_put_in_place(made, found, OtherNames::refused, Synced::no, Links::kept);
        } catch (...) {
            std::fclose(stream);
            throw;
        }
    }
    const std::lock_guard<std::mutex> lock(files_detail::table_guard());
    // Another thread may have taken the number while the file was opened.
    const auto [it, added] = files_detail::table().try_emplace(number);
    if (!added) {
        std::fclose(stream);
        raise_error(err::file_already_open);
    }
    it->second = {stream, found};
    files_detail::quick_set(number, &it->second);
}

void file_close(int number)
{
    std::FILE* stream = nullptr;
    std::string path;
    {
        const std::lock_guard<std::mutex> lock(files_detail::table_guard());
        auto it = files_detail::table().find(number);
        if (it == files_detail::table().end())
            return;
        stream = it->second.stream;
        path = it->second.path;
        files_detail::quick_set(number, nullptr);
        files_detail::table().erase(it);
    }
    if (std::fclose(stream) != 0)
        raise_io_error(errno, path);
}

void file_close_all()
{
    const std::lock_guard<std::mutex> lock(files_detail::table_guard());
    for (auto& [number, file] : files_detail::table()) {
        files_detail::quick_set(number, nullptr);
        std::fclose(file.stream);
    }
    files_detail::table().clear();
}

bool file_is_open(int number)
{
    const std::lock_guard<std::mutex> lock(files_detail::table_guard());
    return files_detail::table().count(number) != 0;
}

const std::string& file_path(int number)
{
    return files_detail::entry(number).path;
}

namespace files_detail {
namespace {
// Whoever moves or writes the stream by other ways than record access makes
// the held blocks unsure: they are read again when next needed.
void forget_blocks(OpenFile& file)
{
    if (file.held) {
        file.held->blocks.clear();
        file.held->read_order.clear();
    }
}

// The file's status, what its stream holds back written first.
struct stat stream_status(OpenFile& file)
{
    if (std::fflush(file.stream) != 0)
        raise_io_error(errno, file.path);
    struct stat status {};
    if (::fstat(::fileno(file.stream), &status) != 0)
        raise_io_error(errno, file.path);
    return status;
}

long long stream_length(OpenFile& file)
{
    return static_cast<long long>(stream_status(file).st_size);
}

// A file cut short under its map makes a read of the pages gone raise
// SIGBUS. Copies out of a map run under a guard: the signal then ends the
// copy, which reports it, instead of the program.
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

bool bus_guard_installed()
{
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_sigaction = on_bus_error;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &earlier_bus_action) == 0;
    }();
    return installed;
}

// Copies out of a map; false when the file proved shorter than its map.
bool copy_mapped(char* data, const char* from, std::size_t size)
{
    MapGuard guard;
    if (sigsetjmp(guard.resume, 0) != 0)
        return false;
    // The fences keep the copy between the two stores, which the signal
    // handler is the only one to read.
    active_guard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(data, from, size);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    active_guard = nullptr;
    return true;
}

void hold_again(OpenFile& file)
{
    RecordBlocks& held = *file.held;
    const struct stat status = stream_status(file);
    held.length = static_cast<long long>(status.st_size);
    held.unflushed = false;
    held.blocks.clear();
    held.read_order.clear();
    held.blocks.resize(static_cast<std::size_t>(held.length) / RecordBlocks::block + 1);
    const std::size_t whole = static_cast<std::size_t>(held.length) / RecordBlocks::block;
    if (whole == held.mapped_blocks)
        return;
    held.unmap();
    if (whole == 0 || !bus_guard_installed())
        return;
    const std::size_t bytes = whole * RecordBlocks::block;
    const char* map = unpark_map(status.st_dev, status.st_ino, bytes);
    if (!map) {
        void* made = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, ::fileno(file.stream), 0);
        if (made == MAP_FAILED)
            return; // the blocks are read one by one
        map = static_cast<const char*>(made);
    }
    held.mapped = map;
    held.mapped_blocks = whole;
    held.mapped_device = status.st_dev;
    held.mapped_inode = status.st_ino;
}

// The block `index` of a held file, read from the file when first needed.
char* held_block(OpenFile& file, std::size_t index)
{
    RecordBlocks& held = *file.held;
    if (index >= held.blocks.size())
        held.blocks.resize(index + 1);
    std::unique_ptr<char[]>& slot = held.blocks[index];
    if (slot)
        return slot.get();
    if (held.unflushed) {
        if (std::fflush(file.stream) != 0)
            raise_io_error(errno, file.path);
        held.unflushed = false;
    }
    std::unique_ptr<char[]> bytes(new char[RecordBlocks::block]);
    const long long start = static_cast<long long>(index) * static_cast<long long>(RecordBlocks::block);
    const std::size_t wanted =
        static_cast<std::size_t>(std::clamp<long long>(held.length - start, 0, RecordBlocks::block));
    // Shorter than it was: the rest reads as past the end.
    const std::size_t got = read_full_at(::fileno(file.stream), start, bytes.get(), wanted, file.path);
    if (got < wanted)
        held.length = start + static_cast<long long>(got);
    // Past the end of the file the block reads as the zeros a write beyond
    // the end leaves.
    std::memset(bytes.get() + got, 0, RecordBlocks::block - got);
    if (held.read_order.size() == RecordBlocks::most) {
        held.blocks[held.read_order.front()].reset();
        held.read_order.pop_front();
    }
    held.read_order.push_back(index);
    slot = std::move(bytes);
    return slot.get();
}

bool held_read(OpenFile& file, long long offset, char* data, std::size_t size)
{
    RecordBlocks& held = *file.held;
    if (held.blocks.empty())
        hold_again(file);
    if (offset < 0)
        raise_error(err::bad_record_number, error_description(err::bad_record_number) + ": " + file.path);
    if (offset + static_cast<long long>(size) > held.length)
        return false;
    const auto mapped_end = static_cast<long long>(held.mapped_blocks * RecordBlocks::block);
    if (offset < mapped_end) {
        if (held.mapped_unflushed) {
            if (std::fflush(file.stream) != 0)
                raise_io_error(errno, file.path);
            held.mapped_unflushed = false;
        }
        const std::size_t part = static_cast<std::size_t>(std::min<long long>(size, mapped_end - offset));
        if (!copy_mapped(data, held.mapped + offset, part)) {
            // Cut short by someone else: read again at the length it has now.
            forget_blocks(file);
            return held_read(file, offset, data, size);
        }
        data += part;
        size -= part;
        offset += static_cast<long long>(part);
    }
    while (size > 0) {
        const std::size_t index = static_cast<std::size_t>(offset) / RecordBlocks::block;
        const std::size_t within = static_cast<std::size_t>(offset) % RecordBlocks::block;
        const std::size_t part = std::min(size, RecordBlocks::block - within);
        const char* block = held_block(file, index);
        if (offset + static_cast<long long>(size) > held.length)
            return false;
        std::memcpy(data, block + within, part);
        data += part;
        size -= part;
        offset += static_cast<long long>(part);
    }
    return true;
}

// A write through the stream, copied into the blocks already read.
void held_written(OpenFile& file, long long offset, const char* data, std::size_t size)
{
    RecordBlocks& held = *file.held;
    if (held.blocks.empty())
        return; // read afresh when next needed
    held.unflushed = true;
    held.length = std::max(held.length, offset + static_cast<long long>(size));
    while (size > 0) {
        const std::size_t index = static_cast<std::size_t>(offset) / RecordBlocks::block;
        const std::size_t within = static_cast<std::size_t>(offset) % RecordBlocks::block;
        const std::size_t part = std::min(size, RecordBlocks::block - within);
        if (index < held.mapped_blocks)
            held.mapped_unflushed = true; // seen through the map once flushed
        else if (index >= held.blocks.size())
            held.blocks.resize(index + 1);
        if (index >= held.mapped_blocks && held.blocks[index])
            std::memcpy(held.blocks[index].get() + within, data, part);
        data += part;
        size -= part;
        offset += static_cast<long long>(part);
    }
}
} // namespace
} // namespace files_detail

std::FILE* file_handle(int number)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    file.position = -1;
    files_detail::forget_blocks(file);
    return file.stream;
}

void file_hold_records(int number)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    if (!file.held)
        file.held = std::make_unique<files_detail::RecordBlocks>();
}

long long file_length(int number)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    if (file.held && !file.held->blocks.empty())
        return file.held->length;
    return files_detail::stream_length(file);
}

namespace files_detail {
namespace {
// C streams need a seek between reading and writing, and a seek empties the
// buffer: seek only where the position or the direction changes.
void position_for(OpenFile& file, long long offset, bool writing)
{
    if (file.position == offset && file.writing == writing)
        return;
    if (offset < 0 || std::fseek(file.stream, static_cast<long>(offset), SEEK_SET) != 0) {
        file.position = -1;
        raise_error(err::bad_record_number, error_description(err::bad_record_number) + ": " + file.path);
    }
    file.position = offset;
    file.writing = writing;
}
} // namespace
} // namespace files_detail

bool file_read_at(int number, long long offset, char* data, std::size_t size)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    if (file.held)
        return files_detail::held_read(file, offset, data, size);
    files_detail::position_for(file, offset, false);
    const std::size_t got = std::fread(data, 1, size, file.stream);
    if (got != size) {
        file.position = -1;
        if (std::ferror(file.stream))
            raise_io_error(errno, file.path);
        return false;
    }
    file.position += static_cast<long long>(size);
    return true;
}

void file_release_pages(int number, long long offset, long long size) noexcept
{
    if (!file_is_open(number))
        return;
    files_detail::OpenFile& file = files_detail::entry(number);
    if (!file.held || !file.held->mapped || offset < 0 || size <= 0)
        return;
    const auto page = static_cast<long long>(::sysconf(_SC_PAGESIZE));
    const long long first = (offset + page - 1) / page * page;
    const long long end = std::min<long long>((offset + size) / page * page,
                                              file.held->mapped_blocks * files_detail::RecordBlocks::block);
    // A shared read-only map: the file keeps every byte, only our page
    // table entries go.
    if (end > first)
        ::madvise(const_cast<char*>(file.held->mapped) + first, static_cast<std::size_t>(end - first), MADV_DONTNEED);
}

bool file_read_through(int number, long long offset, char* data, std::size_t size)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    if (!file.held)
        return file_read_at(number, offset, data, size);
    if (offset < 0)
        raise_error(err::bad_record_number, error_description(err::bad_record_number) + ": " + file.path);
    // What the stream holds back is the file's before the read.
    if (std::fflush(file.stream) != 0)
        raise_io_error(errno, file.path);
    file.held->unflushed = false;
    file.held->mapped_unflushed = false;
    return read_full_at(::fileno(file.stream), offset, data, size, file.path) == size;
}

std::size_t read_full_at(int fd, long long offset, char* data, std::size_t size, const std::string& path)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            raise_io_error(errno, path);
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void file_write_at(int number, long long offset, const char* data, std::size_t size)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    files_detail::position_for(file, offset, true);
    if (std::fwrite(data, 1, size, file.stream) != size) {
        file.position = -1;
        raise_io_error(errno, file.path);
    }
    file.position += static_cast<long long>(size);
    if (file.held)
        files_detail::held_written(file, offset, data, size);
    file.writeback.wrote(::fileno(file.stream), static_cast<std::int64_t>(size));
}

void file_write(int number, std::string_view bytes)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    file.position = -1;
    files_detail::forget_blocks(file);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size() || std::fflush(file.stream) != 0)
        raise_io_error(errno, file.path);
    file.writeback.wrote(::fileno(file.stream), static_cast<std::int64_t>(bytes.size()));
}

void file_print_line(int number, std::string_view line)
{
    std::string text(line);
    text += "\r\n";
    file_write(number, text);
}

bool file_read_line(int number, std::string& line)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    file.position = -1;
    files_detail::forget_blocks(file);
    line.clear();
    int c = 0;
    bool any = false;
    // The stream is locked once for the line, not once a character.
    std::FILE* stream = file.stream;
    flockfile(stream);
    while ((c = getc_unlocked(stream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (c == '\r') {
            const int next = getc_unlocked(stream);
            if (next != '\n' && next != EOF)
                std::ungetc(next, stream);
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    funlockfile(stream);
    if (std::ferror(file.stream))
        raise_io_error(errno, file.path);
    return any;
}

std::vector<std::string> read_text_lines(const std::string& path)
{
    PlainFileInput in(file_lookup_nocase(path));
    if (!in)
        raise_io_error(in.error(), path);
    std::vector<std::string> lines;
    std::string line;
    while (read_text_line(in, line))
        lines.push_back(line);
    return lines;
}

bool read_text_line(std::istream& in, std::string& line)
{
    line.clear();
    std::istream::sentry alive(in, true);
    if (!alive)
        return false;
    std::streambuf& buffer = *in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        any = true;
        if (c == '\n')
            return true;
        if (c == '\r') {
            if (buffer.sgetc() == '\n')
                buffer.sbumpc();
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
}

BlockLines::BlockLines(int number) : number_(number), stream_(file_handle(number)), block_(256 * 1024)
{
    block_start_ = std::ftell(stream_);
    if (block_start_ < 0)
        raise_io_error(errno, file_path(number));
}

bool BlockLines::fill()
{
    block_start_ += static_cast<long long>(end_);
    at_ = end_ = 0;
    end_ = std::fread(block_.data(), 1, block_.size(), stream_);
    if (end_ == 0 && std::ferror(stream_))
        raise_io_error(errno, file_path(number_));
    return end_ > 0;
}

bool BlockLines::read_line(std::string& line)
{
    line.clear();
    bool any = false;
    for (;;) {
        if (at_ == end_ && !fill())
            return any;
        any = true;
        const char* const from = block_.data() + at_;
        const char* const stop = block_.data() + end_;
        const char* c = from;
        while (c != stop && *c != '\n' && *c != '\r')
            ++c;
        line.append(from, c);
        at_ = static_cast<std::size_t>(c - block_.data());
        if (c == stop)
            continue;
        ++at_;
        if (*c == '\r' && (at_ < end_ || fill()) && block_[at_] == '\n')
            ++at_;
        return true;
    }
}

OutputBeside::OutputBeside(std::string path) : path_(std::move(path))
{
    open_again();
}

OutputBeside::~OutputBeside()
{
    try {
        if (number_ > 0 && file_is_open(number_))
            file_close(number_);
    } catch (const RunError&) {
        // The work file goes all the same; the output was not put in place.
    }
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

void OutputBeside::close()
{
    if (number_ > 0 && file_is_open(number_))
        file_close(number_);
    number_ = 0;
}

void OutputBeside::open_again()
{
    close();
    number_ = file_free();
    file_open(number_, path_, OpenMode::output);
}

void OutputBeside::commit(const std::string& target)
{
    if (number_ > 0 && file_is_open(number_) && std::fflush(file_handle(number_)) != 0)
        raise_io_error(errno, target);
    close();
    const std::string work = std::move(path_);
    path_.clear();
    file_put_in_place(work, target);
}

namespace files_detail {
namespace {
// ".~w": the lower-case tag after the mark is in no journal's or marker's
// name (those hold a user's name in capitals), so no name a user gives is
// taken for a work file.
constexpr std::string_view work_mark = ".~w";

// The run of digits at the front of `text`, 0 for none; `text` moves past it.
long leading_number(std::string_view& text)
{
    long value = 0;
    // Digits of a work file's name, which the program made.
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (problem != std::errc{} || end == text.data() || value < 0)
        return -1;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}
// A random number of 48 bits from the system's generator.
unsigned long long unguessable()
{
    unsigned long long value = 0;
    for (std::size_t got = 0; got < sizeof value;) {
        const ssize_t n = ::getrandom(reinterpret_cast<char*>(&value) + got, sizeof value - got, 0);
        if (n > 0)
            got += static_cast<std::size_t>(n);
        else if (errno != EINTR)
            return static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) &
                   0xffffffffffffULL; // a system without the call: the clock's nanoseconds
    }
    return value & 0xffffffffffffULL;
}
} // namespace
} // namespace files_detail

long work_file_process(std::string_view name)
{
    if (!name.starts_with(files_detail::work_mark))
        return 0;
    name.remove_prefix(files_detail::work_mark.size());
    if (name.empty() || name.front() < '1' || name.front() > '9')
        return 0;
    const long pid = files_detail::leading_number(name);
    if (pid <= 0 || !name.starts_with('-'))
        return 0;
    name.remove_prefix(1);
    if (name.empty() || name.front() < '0' || name.front() > '9' || files_detail::leading_number(name) < 0 ||
        !name.starts_with('-') || name.size() < 2)
        return 0;
    return pid;
}

void remove_stale_work_files(const std::string& path, std::string_view suffix)
{
    namespace fs = std::filesystem;
    const fs::path p(path);
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string tail = "-" + p.filename().string() + std::string(suffix);
    const std::string was_tail = "-" + p.filename().string() + ".was" + std::string(suffix);
    std::optional<WorkFileKeep> keep; // read only when a leftover is found
    // The work files from the folder's kept listing, read again whenever the
    // folder changed.
    for (const std::string& name : folder_names_starting(folder.string(), files_detail::work_mark)) {
        const fs::path at = folder / name;
        const long pid = work_file_process(name);
        // A work file, or the second name a commit gave the file it
        // replaced (a work file's name with ".was" before its suffix, or
        // after it as older commits made it).
        const std::size_t end = name.ends_with(".was") ? name.size() - 4 : name.size();
        const std::string_view stem = std::string_view(name).substr(0, end);
        const std::size_t tail_size = stem.ends_with(tail)       ? tail.size()
                                      : stem.ends_with(was_tail) ? was_tail.size()
                                                                 : 0;
        if (pid == 0 || tail_size == 0 || pid == ::getpid())
            continue;
        // Only "<pid>-<n>" between the mark and the tail.
        const std::size_t first = name.find('-');
        if (name.find('-', first + 1) + tail_size != end)
            continue;
        // What another user left is theirs to remove.
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        if (!keep)
            keep.emplace(folder.string());
        if (keep->kept(name))
            continue;
        std::error_code ignored;
        fs::remove(at, ignored);
    }
}

std::string work_file_name(const std::string& path, std::string_view suffix)
{
    const std::filesystem::path p(path);
    for (;;) {
        // A number no one can guess, so that another user of a shared
        // folder cannot make a file at the name before this process does.
        const std::string name = std::string(files_detail::work_mark) + std::to_string(::getpid()) + "-" +
                                 std::to_string(files_detail::unguessable()) + "-" + p.filename().string() +
                                 std::string(suffix);
        const std::filesystem::path work = p.parent_path() / name;
        struct stat st {};
        // A name that stands already (a leftover of an earlier process of
        // this id, or planted) is passed over, never opened.
        if (::lstat(work.c_str(), &st) != 0)
            return work.string();
    }
}

int work_file_create(const std::string& path)
{
    const long process = work_file_process(std::filesystem::path(path).filename().string());
    const int fd = fault_create(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST || (process != 0 && process != ::getpid()))
        return fd;
    // Made before by this process, or a name without the work mark that
    // stands: emptied only when it is a plain file of ours with no other
    // name, never through a link.
    const int again = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (again < 0)
        return -1;
    struct stat st {};
    if (::fstat(again, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid() ||
        ::ftruncate(again, 0) != 0) {
        ::close(again);
        errno = EEXIST;
        return -1;
    }
    return again;
}

std::FILE* work_file_stream(const std::string& path)
{
    const int fd = work_file_create(path);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, "w+b");
    if (stream == nullptr) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
    }
    return stream;
}

namespace files_detail {
namespace {
// The mode and group of the file each copy in hand was made from, by the
// copy's target; taken by the step that puts the copy in place.
std::mutex copied_from_mutex;
std::map<std::string, std::pair<mode_t, gid_t>> copied_from;

std::string copy_key(const std::string& target)
{
    std::error_code ignored;
    return std::filesystem::absolute(target, ignored).lexically_normal().string();
}

void take_mode_of(int fd, mode_t mode, gid_t group, const std::string& target)
{
    struct stat work {};
    if (::fstat(fd, &work) != 0)
        return;
    // The group first: a change of group by one who is not root clears the
    // set-id bits, which the mode then gives back. A group this user is not
    // a member of stays the folder's, and then reads nothing: never wider.
    if (work.st_gid != group && ::fchown(fd, static_cast<uid_t>(-1), group) != 0) {
        if (errno != EPERM)
            raise_io_error(errno, target);
        mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    if ((work.st_mode & 07777) != (mode & 07777) && ::fchmod(fd, mode & 07777) != 0)
        raise_io_error(errno, target);
}
} // namespace
} // namespace files_detail

void work_file_copies(const std::string& source, const std::string& target)
{
    struct stat from {};
    const std::lock_guard lock(files_detail::copied_from_mutex);
    if (::stat(source.c_str(), &from) != 0 || !S_ISREG(from.st_mode))
        files_detail::copied_from.erase(files_detail::copy_key(target));
    else
        files_detail::copied_from[files_detail::copy_key(target)] = {from.st_mode, from.st_gid};
}

void work_file_copy_mode(int fd, const std::string& target)
{
    std::unique_lock lock(files_detail::copied_from_mutex);
    const auto it = files_detail::copied_from.find(files_detail::copy_key(target));
    if (it == files_detail::copied_from.end())
        return;
    const auto [mode, group] = it->second;
    lock.unlock();
    files_detail::take_mode_of(fd, mode, group, target);
}

void work_file_take_mode(int fd, const std::string& target)
{
    {
        std::unique_lock lock(files_detail::copied_from_mutex);
        if (const auto it = files_detail::copied_from.find(files_detail::copy_key(target));
            it != files_detail::copied_from.end()) {
            const auto [mode, group] = it->second;
            files_detail::copied_from.erase(it);
            lock.unlock();
            files_detail::take_mode_of(fd, mode, group, target);
            return;
        }
    }
    struct stat old {};
    if (::lstat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode))
        return;
    files_detail::take_mode_of(fd, old.st_mode, old.st_gid, target);
}

void file_put_in_place_open(int number, const std::string& target)
{
    files_detail::OpenFile& file = files_detail::entry(number);
    if (std::fflush(file.stream) != 0) {
        const int failure = errno;
        ::unlink(file.path.c_str());
        raise_io_error(failure, target);
    }
    // The report is the run's own: another name of what stood there, and a
    // link there and what it leads to, keep their bytes.
    file_put_in_place(file.path, target, OtherNames::left, Synced::no, Links::kept);
    const std::lock_guard<std::mutex> lock(files_detail::table_guard());
    file.path = target;
}

std::string output_target(const std::string& path)
{
    struct stat info {};
    if (path.empty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    return file_find_nocase(path, Links::followed);
}

std::string work_file_beside(const std::string& path, std::string_view suffix, Links links)
{
    const std::string beside = links == Links::followed ? output_target(path) : path;
    journal_settle(beside);
    remove_stale_work_files(beside, suffix);
    return work_file_name(beside, suffix);
}

void sync_folder_of(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return; // a folder that cannot be opened cannot be synced; its files are written all the same
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL; // EINVAL: a file system that has no such sync
    const int failure = errno;
    ::close(fd);
    if (!synced)
        raise_io_error(failure, path);
}

} // namespace qv

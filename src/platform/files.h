// File numbers: procedures open files under small numbers and pass the
// numbers around (a log is "open" while its number is above 0). Failures are
// run-time errors: 53 file not found, 55 already open, 61 disk full,
// 70 permission denied, 76 path not found.
#pragma once

#include "platform/namefind.h"

#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>
#include <string_view>

namespace qv {

enum class OpenMode { input, output, append, binary };

// The lowest file number not in use, from 1.
int file_free();
void file_open(int number, const std::string& path, OpenMode mode);
void file_close(int number);
void file_close_all();
bool file_is_open(int number);
const std::string& file_path(int number);
// The stream itself; whoever takes it may move it, so the next record access
// seeks again.
std::FILE* file_handle(int number);

// An output written under a file number beside its target: closed and
// removed when the scope ends before commit(), however it ends, so a failed
// or stopped run leaves the target as it was.
class OutputBeside {
public:
    // Opens `path`, the work file, for output.
    explicit OutputBeside(std::string path);
    ~OutputBeside();
    OutputBeside(const OutputBeside&) = delete;
    OutputBeside& operator=(const OutputBeside&) = delete;
    int number() const { return number_; }
    const std::string& path() const { return path_; }
    // Closes the work file; open_again() starts it afresh.
    void close();
    void open_again();
    // Flushes the work file to the disk, closes it and renames it over
    // `target`; a failure is a run-time error naming the target.
    void commit(const std::string& target);

private:
    std::string path_;
    int number_ = 0;
};

// Puts the work file open under `number` in place over `target`
// (file_put_in_place: the rule of every output, then the rename) and keeps
// it open there under its number, written on through the descriptor it was
// made with: for an output that grows while the run goes, such as a run's
// report. What stood at `target` (another name of that file, a link and
// what it points to) keeps its bytes, and nothing put at the name later
// receives the rest. Failures are run-time errors naming `target`; the work
// file then goes, and the number stays open for its owner to close.
void file_put_in_place_open(int number, const std::string& target);

// The file an output at `path` replaces: the plain file a symbolic link
// there leads to (through a chain of links), so that a link to a file is
// that file for every writer; else `path` itself. A link to anything else,
// a loop or a link to nothing stays as given, for the writers to refuse.
std::string output_target(const std::string& path);

// A fresh name for a work file beside `path` (beside the file a link there
// leads to, unless `links` keeps it): ".~w<pid>-<n>-<name><suffix>".
// A journal that names `path` is finished first, and work files of that
// naming and suffix which a dead process left beside `path` are removed,
// unless a journal still names them, so a kill leaves nothing behind for
// long.
std::string work_file_beside(const std::string& path, std::string_view suffix, Links links = Links::followed);
// The name alone, with nothing finished or removed; never one that stands
// in the folder already.
std::string work_file_name(const std::string& path, std::string_view suffix);
// Opens a work file of this process for writing, made anew: never through a
// link or over a file that another made at its name. The same work file
// made again by this process is emptied. -1 with errno set when it cannot.
// A name that is no work file's is made anew, or emptied when it is a plain
// file of this user with no other name: never written through a link.
int work_file_create(const std::string& path);
// The same as a stream for writing and reading; null with errno set.
std::FILE* work_file_stream(const std::string& path);
// Gives the work file open at `fd` the permission bits of the plain file it
// is to replace at `target` and, where this user may set it, its group, so
// that a private table stays private once replaced; a new file keeps the
// mode the umask left. Every put-in-place step calls it just before its
// rename. A failure is a run-time error naming `target`.
// A copy is no one's but its source's: a work file that work_file_copies
// named as a copy of `source` takes the mode and group `source` had then,
// not those of the file it replaces. A group that cannot be given drops
// the group's bits, so a copy is never readable by more than its source.
void work_file_take_mode(int fd, const std::string& target);
// Names the next file put in place at `target` as a copy of `source`.
void work_file_copies(const std::string& source, const std::string& target);
// Narrows the copy open at `fd` to its source's mode before its bytes go
// in, so that no one opens it meanwhile; work_file_take_mode still follows.
void work_file_copy_mode(int fd, const std::string& target);
// Removes the work files of that naming and suffix beside `path` whose
// process is gone and that no journal names.
void remove_stale_work_files(const std::string& path, std::string_view suffix);
// The process that made a work file of that naming, 0 for another name.
long work_file_process(std::string_view name);
// Makes a rename into the folder of `path` durable; a failure is a run-time
// error naming `path`.
void sync_folder_of(const std::string& path);

// Reads up to `size` bytes of `fd` at `offset` into `data`, through
// interruptions: fewer only where the file ends. Failures of the system are
// run-time errors naming `path`.
std::size_t read_full_at(int fd, long long offset, char* data, std::size_t size, const std::string& path);

// Record access at a byte offset. The seek is skipped when the stream already
// stands there and the direction does not change, which keeps the stream's
// buffer across a run of records. False when fewer than `size` bytes could
// be read (the end of the file); failures of the system are run-time errors.
bool file_read_at(int number, long long offset, char* data, std::size_t size);
void file_write_at(int number, long long offset, const char* data, std::size_t size);
// file_read_at for one pass in order over a whole file: a held file is read
// through the system into `data`, not through its map, whose pages would
// each cost a fault at their first touch where a read costs only the copy.
bool file_read_through(int number, long long offset, char* data, std::size_t size);
// Serves record access to an open file from memory: each block of the file
// is read once, at the first record read that needs it, and writes at an
// offset go to both the file and the blocks read. A file read record by
// record in any order then costs one read a block, not a seek and a read a
// record. Handing out the stream (file_handle) or reading and writing it as
// text forgets the blocks.
void file_hold_records(int number);
// Lets go of the pages of a held file's map from `offset` on, `size` bytes
// (whole pages within them), that reading has brought in: for a caller that
// keeps its own copy of what it read. They stay in the system's cache, and a
// later read maps them again.
void file_release_pages(int number, long long offset, long long size) noexcept;

// For one pass in order over a held file whose bytes the reader keeps no
// longer than its pass: passed(offset) before each read lets go of the pages
// behind it, the last one at the end. The system may map a file a large page
// at a time, and a read maps again the pages it shares one with: pages go up
// to the large page that the read begins in.
class PassedPages {
public:
    explicit PassedPages(int number) : number_(number) {}
    ~PassedPages() { file_release_pages(number_, 0, end_); }
    PassedPages(const PassedPages&) = delete;
    PassedPages& operator=(const PassedPages&) = delete;
    void passed(long long offset, long long size)
    {
        const long long behind = offset / large_page * large_page;
        if (behind > released_) {
            file_release_pages(number_, released_, behind - released_);
            released_ = behind;
        }
        end_ = std::max(end_, offset + size);
    }

private:
    static constexpr long long large_page = 2 << 20;
    int number_;
    long long released_ = 0, end_ = 0;
};
// The length of an open file, what its stream has not yet written included.
long long file_length(int number);

// Writes the line and CR LF, and flushes, so that every entry is on disk
// before the program goes on.
void file_print_line(int number, std::string_view line);
void file_write(int number, std::string_view bytes);
// Reads one line without its line end; CR LF, LF and a lone CR each end a
// line, as in every text file the program reads. False at the end of the
// file.
bool file_read_line(int number, std::string& line);
// The same for a stream the caller opened.
bool read_text_line(std::istream& in, std::string& line);

// The lines of an open file, as file_read_line reads them, from where its
// stream stands, read a large block at a time: a long text costs a few
// hundred reads instead of a stream call a character. The stream runs ahead
// of the lines given out; position() is where the next line starts.
class BlockLines {
public:
    explicit BlockLines(int number);
    bool read_line(std::string& line);
    long long position() const { return block_start_ + static_cast<long long>(at_); }

private:
    bool fill();

    int number_;
    std::FILE* stream_;
    std::vector<char> block_;
    std::size_t at_ = 0, end_ = 0;
    long long block_start_ = 0; // file offset of block_[0]
};
// Every line of a text file, read so; a file error when it cannot be opened.
std::vector<std::string> read_text_lines(const std::string& path);

// Maps the C library's error code of a failed operation to a run-time error.
[[noreturn]] void raise_io_error(int errno_value, const std::string& path);

} // namespace qv

// Opening a file without waiting on what stands at its name. Every open of
// the program, input or output, goes through open_plain_file: opened without
// blocking, checked through the descriptor it opened, and refused, naming the
// file, when it is no plain file (a FIFO, a device, a folder, a socket), so
// that no reader or writer, however new, waits for ever on a FIFO.
#pragma once

#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>
#include <sys/types.h>

namespace qv {

// What stands at `path` when it is there and no plain file ("a FIFO", "a
// device", "a folder", "a socket", "a link loop"); "" for a plain file or
// nothing. Opens nothing, so a FIFO never blocks the asker.
std::string not_plain_file(const std::string& path);
// The same, and "a link to nothing" for a link that leads nowhere: no file
// to read, and a file made through it would appear under another name.
std::string not_plain_name(const std::string& path);
// Whether a plain file stands at `path`, links followed. Never an error: a
// loop or a name that cannot be looked at is no plain file.
bool plain_file_stands(const std::string& path);
// The same for what a descriptor holds; "" for a plain file.
std::string not_plain_descriptor(int fd);
// What is said of a name at which `what` stands: "is a FIFO, not a plain file".
std::string not_plain_text(const std::string& what);
// Raises error 75: "Path/File access error: <path> is a FIFO, not a plain file".
[[noreturn]] void raise_not_plain_file(const std::string& path, const std::string& what);

// Opens `path` with `flags` (O_RDONLY, O_WRONLY, O_RDWR with O_CREAT,
// O_EXCL, O_APPEND, O_TRUNC, O_NOFOLLOW as wanted) without waiting: opened
// O_NONBLOCK and O_NOCTTY, checked with fstat, and only then emptied (for
// O_TRUNC) and made blocking again. -1 with errno set when the system
// refuses. What is no plain file raises raise_not_plain_file, or with
// `refused` given is told there ("a FIFO") and -1 returned with errno EINVAL.
int open_plain_file(const std::string& path, int flags, mode_t mode = 0666, std::string* refused = nullptr);
// The same as a stream, `how` as for fopen ("rb", "wb", "ab", "r+b", "w+b");
// null with errno set when the system refuses.
std::FILE* open_plain_stream(const std::string& path, const char* how, std::string* refused = nullptr);
// The whole file; failures are run-time errors naming `path`.
std::string plain_file_bytes(const std::string& path);
// The same, or none where no file stands at `path`.
std::optional<std::string> plain_file_bytes_if_there(const std::string& path);

// A stream reading an open plain file: what std::ifstream was to the readers,
// opened through open_plain_file. A file that cannot be opened leaves the
// stream failed with error() its errno; one that is no plain file raises.
class PlainFileInput : public std::istream {
public:
    explicit PlainFileInput(const std::string& path);
    ~PlainFileInput() override;
    PlainFileInput(const PlainFileInput&) = delete;
    PlainFileInput& operator=(const PlainFileInput&) = delete;
    bool is_open() const;
    int error() const { return error_; }

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    int error_ = 0;
};

} // namespace qv

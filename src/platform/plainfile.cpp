// The one open of the program's files: non-blocking, checked through the
// descriptor, refused by what it is when no plain file.
#include "platform/plainfile.h"

#include "platform/files.h"
#include "platform/run_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace plainfile_detail {
namespace {

// The text goes into a refusal by way of not_plain_text, so each kind carries its article. Callers
// test the result with empty(): empty means a plain file.
std::string kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    // Must not be empty, even for a mode that none of the tests knows, since empty would let it
    // pass as a plain file.
    return "no plain file";
}

// The first letter and a '+' anywhere in the mode decide: "r+b" and "rb+" both give O_RDWR, "wb"
// gives O_WRONLY with O_CREAT and O_TRUNC. A 'b' changes nothing. An empty or unknown mode opens
// for reading and creates nothing.
int flags_of(const char* how)
{
    const std::string mode(how);
    const bool plus = mode.find('+') != std::string::npos;
    switch (mode.empty() ? 'r' : mode[0]) {
    case 'w': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return plus ? O_RDWR : O_RDONLY;
    }
}

} // namespace
} // namespace plainfile_detail

std::string not_plain_file(const std::string& path)
{
    struct stat info {};
    // A loop is the one failure that tells what stands at the name. Other failures give "", so an
    // empty answer does not prove that a file is there; the open that follows reports the cause.
    if (::stat(path.c_str(), &info) != 0)
        return errno == ELOOP ? "a link loop" : "";
    return plainfile_detail::kind_of(info.st_mode);
}

std::string not_plain_name(const std::string& path)
{
    struct stat info {};
    // stat follows the link and lstat looks at the link itself: when the first finds nothing and
    // the second finds a link, the target is missing.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT && ::lstat(path.c_str(), &info) == 0 &&
        S_ISLNK(info.st_mode))
        return "a link to nothing";
    return not_plain_file(path);
}

bool plain_file_stands(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string not_plain_descriptor(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    return plainfile_detail::kind_of(info.st_mode);
}

void raise_not_plain_file(const std::string& path, const std::string& what)
{
    raise_error(err::path_file_access, "Path/File access error: " + path + " " + not_plain_text(what));
}

std::string not_plain_text(const std::string& what)
{
    return "is " + what + ", not a plain file";
}

int open_plain_file(const std::string& path, int flags, mode_t mode, std::string* refused)
{
    // raise_not_plain_file does not return, so the store below is reached with a pointer given.
    // Returning -1 lets both refusals end the function in one statement.
    const auto refuse = [&](const std::string& what) {
        if (!refused)
            raise_not_plain_file(path, what);
        *refused = what;
        errno = EINVAL;
        return -1;
    };
    // Emptied only once it is known to be a plain file.
    const bool empty_it = (flags & O_TRUNC) != 0;
    // O_NONBLOCK lets a FIFO be opened for reading without a writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor from programs started
    // later. O_TRUNC is left out here and done by ftruncate after the check.
    const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // Kept because not_plain_file calls stat, which may set errno anew.
        const int failure = errno;
        // A FIFO without a reader (ENXIO), a folder opened for writing
        // (EISDIR), a link that leads back to itself (ELOOP): said as what
        // stands there, not as the system's error.
        if (failure == ENXIO || failure == EISDIR || failure == ENODEV || failure == EOPNOTSUPP || failure == ELOOP)
            if (const std::string what = not_plain_file(path); !what.empty())
                return refuse(what);
        errno = failure;
        return -1;
    }
    // The descriptor is judged, not the name: another file may take the name after the open, but
    // what is checked here is what the caller gets.
    if (const std::string what = not_plain_descriptor(fd); !what.empty()) {
        ::close(fd);
        return refuse(what);
    }
    const int status = ::fcntl(fd, F_GETFL);
    // Writing back the flags just read keeps O_APPEND and the others. The emptying stands last in
    // the condition, so a descriptor that cannot be made blocking leaves the file's bytes as they
    // were.
    if ((status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) || (empty_it && ::ftruncate(fd, 0) != 0)) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
        return -1;
    }
    return fd;
}

std::FILE* open_plain_stream(const std::string& path, const char* how, std::string* refused)
{
    const int fd = open_plain_file(path, plainfile_detail::flags_of(how), 0666, refused);
    if (fd < 0)
        return nullptr;
    // fdopen neither creates nor empties a file, so flags_of has to carry all that the mode asks
    // for. Once it succeeds the stream owns the descriptor and fclose closes both.
    std::FILE* stream = ::fdopen(fd, how);
    if (!stream) {
        const int failure = errno;
        ::close(fd);
        errno = failure;
    }
    return stream;
}

std::string plain_file_bytes(const std::string& path)
{
    std::optional<std::string> bytes = plain_file_bytes_if_there(path);
    // None is returned for ENOENT alone, other failures having raised already, so the code can be
    // named here without reading errno.
    if (!bytes)
        raise_io_error(ENOENT, path);
    return std::move(*bytes);
}

std::optional<std::string> plain_file_bytes_if_there(const std::string& path)
{
    // With no `refused` given, a FIFO or a folder raises here, so a -1 below is the system's own
    // refusal and errno its cause.
    const int fd = open_plain_file(path, O_RDONLY);
    if (fd < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd < 0)
        raise_io_error(errno, path);
    std::string bytes;
    struct stat status {};
    // The size only saves reallocations. The loop reads until the end of the file, so one that
    // grows meanwhile, or reports size 0, still comes whole.
    if (::fstat(fd, &status) == 0 && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int failure = errno;
            ::close(fd);
            raise_io_error(failure, path);
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// A read buffer over a descriptor, seekable as a file stream is.
class PlainFileInput::Buffer : public std::streambuf {
public:
    // Three equal pointers make an empty get area, so the first read goes to underflow. The buffer
    // owns `fd` from here on; -1 stands for a failed open.
    explicit Buffer(int fd) : fd_(fd) { setg(data_, data_, data_); }
    ~Buffer() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    bool open() const { return fd_ >= 0; }

protected:
    // Gives the next byte without consuming it. The end of the file and a read error both come
    // back as eof, and the pointers stay as they were, so a later call tries the descriptor again.
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        const ssize_t n = read_some(data_, sizeof data_);
        if (n <= 0)
            return traits_type::eof();
        setg(data_, data_, data_ + n);
        return traits_type::to_int_type(*gptr());
    }

    // Takes buffered bytes first, then reads. With 10000 bytes buffered and 70000 wanted, 10000
    // are copied, the remaining 60000 are fewer than the buffer's 65536, so underflow refills it
    // and the loop copies from there. Fewer than `count` come back at the end of the file or on an
    // error.
    std::streamsize xsgetn(char* s, std::streamsize count) override
    {
        std::streamsize done = 0;
        while (done < count) {
            if (gptr() < egptr()) {
                const std::streamsize n = std::min<std::streamsize>(egptr() - gptr(), count - done);
                std::memcpy(s + done, gptr(), static_cast<std::size_t>(n));
                gbump(static_cast<int>(n));
                done += n;
                continue;
            }
            // A large read goes straight to the caller's bytes.
            if (count - done >= static_cast<std::streamsize>(sizeof data_)) {
                // The buffer is used up at this point, so reading past it keeps the bytes in file
                // order.
                const ssize_t n = read_some(s + done, static_cast<std::size_t>(count - done));
                if (n <= 0)
                    break;
                done += n;
                continue;
            }
            if (underflow() == traits_type::eof())
                break;
        }
        return done;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override
    {
        if (fd_ < 0)
            return pos_type(off_type(-1));
        const int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
        // Where the stream stands is told without reading again.
        if (whence == SEEK_CUR && off == 0) {
            // The descriptor is ahead by the unread bytes: after a first fill of 65536 with 100
            // consumed, it stands at 65536, 65436 are unread, and the answer is 100.
            const off_t at = ::lseek(fd_, 0, SEEK_CUR);
            return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at - (egptr() - gptr())));
        }
        // The descriptor stands past what the buffer still holds.
        if (whence == SEEK_CUR)
            off -= egptr() - gptr();
        const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
        if (at < 0)
            return pos_type(off_type(-1));
        // The buffered bytes belong to the old place and are dropped. This waits until lseek has
        // succeeded, so a failed seek leaves the reading place unchanged.
        setg(data_, data_, data_);
        return pos_type(static_cast<off_type>(at));
    }

    // The base class's seekpos does nothing but fail, so seekg to a remembered position needs this
    // override.
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override
    {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

private:
    ssize_t read_some(char* to, std::size_t size)
    {
        for (;;) {
            const ssize_t n = ::read(fd_, to, size);
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }

    int fd_;
    char data_[1 << 16];
};

PlainFileInput::PlainFileInput(const std::string& path) : std::istream(nullptr)
{
    const int fd = open_plain_file(path, O_RDONLY);
    error_ = fd < 0 ? errno : 0;
    // Made for a failed open as well, so that is_open always has a buffer to ask.
    buffer_ = std::make_unique<Buffer>(fd);
    // The base was built with no buffer because buffer_ did not exist yet. rdbuf also clears the
    // stream's state, so failbit has to be set after it.
    rdbuf(buffer_.get());
    if (fd < 0)
        setstate(std::ios_base::failbit);
    // The allocation and the stream calls above may have changed errno, so it is put back for
    // callers that read it instead of error().
    errno = error_;
}

// Defined here because unique_ptr needs the complete Buffer to delete it, and the header only
// declares that class.
PlainFileInput::~PlainFileInput() = default;

bool PlainFileInput::is_open() const
{
    return buffer_->open();
}

} // namespace qv

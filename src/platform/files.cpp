// File-number table over C streams.
#include "platform/files.h"

#include "platform/run_error.h"

#include <cerrno>
#include <map>

namespace qv {

namespace {
struct OpenFile {
    std::FILE* stream = nullptr;
    std::string path;
};

std::map<int, OpenFile>& table()
{
    static std::map<int, OpenFile> open_files;
    return open_files;
}

OpenFile& entry(int number)
{
    auto it = table().find(number);
    if (it == table().end())
        raise_error(52);  // bad file name or number
    return it->second;
}
}  // namespace

void raise_io_error(int errno_value, const std::string& path)
{
    switch (errno_value) {
    case ENOENT: raise_error(err::file_not_found, error_description(err::file_not_found) + ": " + path);
    case ENOTDIR: raise_error(err::path_not_found, error_description(err::path_not_found) + ": " + path);
    case EACCES:
    case EPERM:
    case EROFS: raise_error(err::permission_denied, error_description(err::permission_denied) + ": " + path);
    case ENOSPC:
    case EDQUOT: raise_error(err::disk_full, error_description(err::disk_full) + ": " + path);
    case EISDIR: raise_error(err::path_file_access, error_description(err::path_file_access) + ": " + path);
    case ENAMETOOLONG: raise_error(err::bad_file_name, error_description(err::bad_file_name) + ": " + path);
    default: raise_error(57, error_description(57) + ": " + path);
    }
}

int file_free()
{
    int number = 1;
    for (const auto& [used, file] : table()) {
        if (used != number)
            break;
        ++number;
    }
    return number;
}

void file_open(int number, const std::string& path, OpenMode mode)
{
    if (table().count(number))
        raise_error(55);
    const char* how = "rb";
    switch (mode) {
    case OpenMode::input: how = "rb"; break;
    case OpenMode::output: how = "wb"; break;
    case OpenMode::append: how = "ab"; break;
    case OpenMode::binary: how = "r+b"; break;
    }
    std::FILE* stream = std::fopen(path.c_str(), how);
    if (!stream && mode == OpenMode::binary && errno == ENOENT)
        stream = std::fopen(path.c_str(), "w+b");
    if (!stream) {
        // A missing folder is "path not found", a missing file "file not found".
        if (errno == ENOENT && mode != OpenMode::input)
            raise_io_error(ENOTDIR, path);
        raise_io_error(errno, path);
    }
    table()[number] = {stream, path};
}

void file_close(int number)
{
    auto it = table().find(number);
    if (it == table().end())
        return;
    std::FILE* stream = it->second.stream;
    const std::string path = it->second.path;
    table().erase(it);
    if (std::fclose(stream) != 0)
        raise_io_error(errno, path);
}

void file_close_all()
{
    for (auto& [number, file] : table())
        std::fclose(file.stream);
    table().clear();
}

bool file_is_open(int number)
{
    return table().count(number) != 0;
}

const std::string& file_path(int number)
{
    return entry(number).path;
}

std::FILE* file_handle(int number)
{
    return entry(number).stream;
}

void file_write(int number, std::string_view bytes)
{
    OpenFile& file = entry(number);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream) != bytes.size() || std::fflush(file.stream) != 0)
        raise_io_error(errno, file.path);
}

void file_print_line(int number, std::string_view line)
{
    std::string text(line);
    text += "\r\n";
    file_write(number, text);
}

bool file_read_line(int number, std::string& line)
{
    OpenFile& file = entry(number);
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file.stream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (std::ferror(file.stream))
        raise_io_error(errno, file.path);
    return any;
}

}  // namespace qv

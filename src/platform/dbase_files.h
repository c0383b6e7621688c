// The file primitives the table engine (dbase.cpp) and its hold
// (filehold.cpp) share, and the way from a path to its hold; no part of the
// engine's interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::dbase {
class FileHold;
}

namespace qv::dbase::dbase_detail {

// The hold that holds `path`, nullptr when none does.
FileHold* hold_of(const std::string& path);
// A file with another name (a hard link) is refused before it is replaced.
void refuse_second_name(const std::string& path);

// `made`, when given, is told the file as written, from its descriptor.
std::string write_beside(const std::string& to, std::string_view bytes, std::optional<FileIdentity>* made = nullptr);
std::shared_ptr<const std::string> read_whole_file(const std::string& path, bool absent_is_none = false);
bool file_holds(const std::string& path, std::string_view bytes);
std::shared_ptr<const std::string> read_if_there(const std::string& path);

} // namespace qv::dbase::dbase_detail

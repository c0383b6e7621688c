// The file primitives the table engine (dbase.cpp) and its hold
// (filehold.cpp) share; no part of the engine's interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace qv::dbase::dbase_detail {

std::string write_beside(const std::string& to, std::string_view bytes);
std::shared_ptr<const std::string> read_whole_file(const std::string& path, bool absent_is_none = false);
bool file_holds(const std::string& path, std::string_view bytes);
std::shared_ptr<const std::string> read_if_there(const std::string& path);

} // namespace qv::dbase::dbase_detail

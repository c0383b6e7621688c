// What the conversions of foreign files share: reading a file whole,
// writing an output so that it replaces the file at its path only when
// complete, the end marks after the last BNA object, and the clearing of
// the project's BNA selection when an output replaced it.
#pragma once

#include "bna/bna_format.h"
#include "platform/filereplace.h"
#include "platform/hook.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Ten characters of code 26, with no line end, after the last object of a
// BNA file that a conversion writes; the BNA readers stop at them.
inline constexpr std::string_view bna_end_marks = "\x1A\x1A\x1A\x1A\x1A\x1A\x1A\x1A\x1A\x1A";

struct BnaVertex {
    float x = 0, y = 0;
};
// Calls `each` with every object of a BNA text: its header line, the line
// taken apart, and its |count| points. A header without a count, or points
// that do not match the counts, are run-time errors naming the line. Shows
// the progress and stops when abort_flag is set.
void bna_each_object(std::string_view text,
                     const std::function<void(const std::string& line, const bnaio::Header& header,
                                              const std::vector<BnaVertex>& points)>& each);

// The file's bytes; a missing or unreadable file is a run-time error.
std::string file_bytes(const std::string& path);
// The member of a file set beside `path` with another extension, found
// ignoring case ("MAP.SHX" for map.shp); when none is there, the name with
// the extension in the letter case of the given one's ("map.shx").
std::string member_path(const std::string& path, std::string_view extension);

// Records a BNA file's extent in the map window's view slot of the import
// file, as the map window reads it; abort_flag -1 when the file is no BNA
// data after its first object. The map window fills it; empty without one.
using BnaViewExtent = void (*)(const std::string& path);
extern constinit Hook<BnaViewExtent> bna_view_extent_hook;

// When `output` is the project's BNA file: clears the selection in the
// project and the menus and returns the sentences that say so (with their
// two leading line ends); otherwise an empty text.
std::string bna_selection_overwritten(const std::string& output);

} // namespace qv

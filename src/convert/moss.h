// MOSS export files: fixed-format text of map objects, each a 55-character
// header (ID 1-5, Type 6-15, Label 16-47, number of coordinate lines
// 48-55) followed by its coordinate lines (X and Y in two fields of one
// width, optionally a pen code " 0" or " 1"). moss_check finds the layout
// from the start of a file, moss_scan reads every object; both hold the
// file in memory. Lines end in CR LF, LF or a lone CR.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct MossLayout {
    std::int32_t coord_width = 0; // 0 or less: free-format coordinates
    std::int32_t pen_codes = 6;   // 6 every line checked has a pen code, 7 not
};

// One object as the scan saw it.
struct MossObject {
    std::int32_t ring_breaks = 0;
    float x_last = 0, y_last = 0; // its only point for a one-point object
};

struct MossCounts {
    std::int32_t ring_breaks = 0, closed = 0, points = 0, open = 0;
    std::vector<MossObject> objects;
    // The bytes counted: the conversion reads these, not the file again,
    // which another program may have changed while the question was open.
    std::string text;
};

struct MossPoint {
    float x = 0, y = 0;
    int pen = 0;
};
// One coordinate line as the layout reads it.
MossPoint moss_read_point(const std::string& line, const MossLayout& layout);

struct MossState {
    MossLayout layout;
    MossCounts counts;
};
extern MossState moss;

// Checks the layout of the file at `name` (at most its first 1000
// coordinate lines) into moss.layout, and puts its first point into
// work_extent. A failure sets abort_flag -1 and describes itself in
// error_detail_text, shown unless `quiet`.
void moss_check(const std::string& name, bool quiet);
// Reads every object of a checked file into moss.counts and grows
// work_extent; a failure is reported under error 211, abort_flag -1.
void moss_scan(const std::string& name);

// The texts of View File for a MOSS file: the check, and the full counts.
std::string moss_info_header(const std::string& path);
std::string moss_info_full(const std::string& path);

} // namespace qv

// The two error files of a BNA conversion, and the opening and closing steps
// its drivers share. The error files: the numbered report (the BNA
// file's name with the extension "err", in the workspace folder) and the
// display file (the BNA path with "_Err" before its extension), a BNA file
// of one point per entry that can be drawn over the map.
#pragma once

#include "mapfiles/mapsetbuild.h"

#include <memory>

#include "shell/trace.h"

#include <string>
#include <vector>

namespace qv {

std::string conv_error_report_path(const std::string& bna_path);
std::string conv_error_display_path(const std::string& bna_path);
// A conversion's error files replace those of the last one as every output
// does: its entries go to work files beside them (begin), which are put in
// place under one journal once the entries are complete, the old files
// removed where this conversion found no error (commit: false after the
// failure has been reported), or removed with the old files kept (drop, for
// a conversion that stops before). A kill at any point leaves the old pair
// or the new one, never neither.
void conv_error_files_begin();
bool conv_error_files_commit(const std::string& bna_path);
void conv_error_files_drop();
// Drops the work files of error files a conversion leaves uncommitted
// however it ends, a run-time error such as a full disk included.
struct ConvErrorFilesGuard {
    ConvErrorFilesGuard() = default;
    ConvErrorFilesGuard(const ConvErrorFilesGuard&) = delete;
    ConvErrorFilesGuard& operator=(const ConvErrorFilesGuard&) = delete;
    ~ConvErrorFilesGuard();
};

// Appends entry n: to the report n in the print form and the text lines,
// to the display file a point labelled n and `kind` ("Loop", "Sliver",
// "Bypass") at x, y (the texts of a position key).
void conv_error_add(const std::string& bna_path, long n, const std::vector<std::string>& text_lines,
                    const std::string& kind, std::string x, std::string y);

// After errors were written: asks whether to go on regardless ("Repair
// first or continue"); true for Yes.
bool conv_errors_continue(const std::string& bna_path, long errors);

// The output of a conversion driver: a new, empty map file set of the kind,
// built beside any old one, which stays until conv_output_commit. Empty
// after the failure has been reported; the driver then returns.
std::unique_ptr<MapSetBuild> conv_output_create(const std::string& output_path, bool area_map);
// Puts the finished set in place; false after the failure has been reported.
bool conv_output_commit(MapSetBuild& build, const std::string& output_path);
// What a closing message adds when the labels of `cut` objects (named by
// `objects`) were longer than 32 characters and cut; "" for none.
std::string labels_cut_notice(std::int32_t cut, const char* objects);
// The closing message of a conversion; `objects` names what carried the
// labels that were cut ("lines", "polygons").
void conv_success_message(const std::string& input_path, const std::string& output_path, const char* objects);

} // namespace qv

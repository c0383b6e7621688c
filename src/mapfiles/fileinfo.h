// The texts of View File: what a file is, read from its first records or
// lines (info_header), and the full statistics that the More button adds
// (info_full), for every kind of file the system reads. Each builds one text
// whose lines end with CR LF; info_list_lines cuts it into the lines of the
// information window's list. The window itself is the caller's.
#pragma once

#include "platform/hook.h"

#include <functional>
#include <string>
#include <vector>

namespace qv {

// How View File shows a file.
struct FileInfo {
    enum class Show {
        list,      // the lines of `text` in the window's list
        text_file, // the whole file in the window's text box
        table,     // the table in the View Table window; `text` its label
        message,   // only the message `text` (kind "Regret"), no window
        nothing,   // no window (a refused map file set, a failure reported)
    };
    Show show = Show::list;
    std::string text;
    bool more = true; // the More button is offered
};

// The branches of info_header by the kind of file (the last three
// characters of the path, upper case), without the window. abort_flag is
// -1 after the failures and the cases that hide More.
FileInfo info_header_text(const std::string& path);

// The lines of the window's list: cut at each CR LF; a last piece without
// CR LF is a line, a final CR LF adds no empty line.
std::vector<std::string> info_list_lines(const std::string& text);

// The text that More adds for the file at `path` (empty for kinds without
// statistics); abort_flag is -1 when nothing is to be added.
std::string info_full_text(const std::string& path);

// The short and the full header of a distance or flow table's ".010"
// header file; both append to `text`. info_010h sets info_table_type.
void info_010h(const std::string& path, std::string& text);
void info_010f(const std::string& path, std::string& text);

// The label of the View Table window for a dBASE table.
std::string info_table_label(const std::string& path);

// The statistics of a BNA file come from the BNA scan, which lives with the
// BNA import; it plugs itself in here. Replaces `text`; leaves it and sets
// abort_flag when the scan fails.
using BnaInfo = std::function<void(const std::string& path, std::string& text)>;
void set_bnafile_info(BnaInfo info);

// The texts of the foreign files whose readers live with the conversions,
// which fill these slots: a MOSS file's check (the description of its fault
// when it fails, abort_flag -1) and its counts, a shapefile's counts.
using InfoText = std::string (*)(const std::string& path);
extern constinit Hook<InfoText> moss_header_info;
extern constinit Hook<InfoText> moss_full_info;
// The listing of a project file's record (the project library's own format).
extern constinit Hook<InfoText> project_header_info;
extern constinit Hook<InfoText> shape_full_info;

} // namespace qv

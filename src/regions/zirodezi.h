// Continuous Zirodezi: areas joined pair by pair into regions so that the
// interaction inside regions grows as fast as possible. The parameters and
// their reset, the data preparation with its statistics report, the
// preprocessing (scores, contiguity from shared map edges), the fusion
// procedure, the Fusion Report, the ZIRODEZI log section and the command.
// The parameter dialog QuorImxT is in quorimxt.h.
#pragma once

#include "project/logwriter.h"

#include <cstdint>
#include <string>

namespace qv {

inline constexpr const char* zirodezi_caption = "&Continuous Zirodezi Analysis";

// Resets the Zirodezi parameters (the shared model block) and sizes the
// per-area arrays for N areas.
void zirodezi_defaults();
// N: the origins when origin and destination are one file, else both.
std::int32_t zirodezi_area_count();
bool zirodezi_one_file();

// Empties the work tables and the fusion records; safe at any time.
void zirodezi_reset();
// Dialogs (interactive runs), the loading of the flow file, the checks and
// the statistics report; abort_flag -1 when the run cannot start.
void zirodezi_init();
// Totals fields, cluster labels, initial scores and the contiguity table.
void zirodezi_preproc();
// The fusion steps, appended to zirodezi.fusion_records.
void zirodezi_processor();
// Fills and appends the fusion record of one step.
void zirodezi_intragraph(std::int32_t step, std::int32_t dissolved, std::int32_t enlarged);
// Writes the Fusion Report to path_expand(name), replacing a file only when
// complete, and reports where it went.
void zirodezi_endtable(const std::string& name);
// Writes the dendrogram of the run to path_expand(name), replacing a file
// only when complete, and reports where it went.
void zirodezi_dendrogram(const std::string& name);
// The text of the Fusion Report.
std::string zirodezi_report_text();

// The ZIRODEZI section: begin line and keys; the returned scope writes the
// end line.
LogSection zirodezi_dump();
void zirodezi_load();

void AnalIntrCont_Go();
void zirodezi_set();
void zirodezi_effe();

// A number in a column picture ("#" optional digit, "0" required digit,
// "." the decimal point, other characters literal), right-aligned in the
// picture's width; a wider number is written whole.
std::string long2column(const std::string& picture, std::int64_t value);
std::string single2column(const std::string& picture, double value);

} // namespace qv

// The BNA topology scan: one pass over a BNA file that counts its objects by
// kind, finds slivers and embedded regions in polygons, counts missing,
// second and duplicate labels and measures the extent. The quick scan counts
// objects and labels only. Failures go to the central error handler and
// leave abort_flag at -1; the statistics gathered so far stay.
#pragma once

#include "bna/state.h"

#include <string>

namespace qv {

void bnafile_scan(std::string& path, BnaScanStats& stats);
void bnafile_scanquick(std::string& path, BnaScanStats& stats);

} // namespace qv

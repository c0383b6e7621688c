// The statistics of a BNA file for View File's More button, from the
// topology scan: extent, objects by kind, vertices, slivers and embedded
// regions. Plugged into the file information texts (mapfiles/fileinfo.h).
#pragma once

#include <string>

namespace qv {

// Replaces `text` with the statistics; leaves it unchanged and abort_flag
// set when the scan fails.
void bnafile_info(const std::string& path, std::string& text);

} // namespace qv

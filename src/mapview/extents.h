// File extents for the saved-view slots (mapfiles.view_file_slots): a BNA
// file scanned into slot 0, a map file set's header into slot 1, a location
// table's coordinates into slot 2 or 3. A slot that already describes the
// file is left alone; one that another slot describes is copied.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// abort_flag -1 afterwards when the file is not BNA data after its first
// object or the scan was aborted.
void bnafile_mbr(const std::string& name);
void mapfile_mbr(const std::string& name);
// abort_flag -1 afterwards when the table has no records or the scan was
// aborted.
void dbffile_mbr(const std::string& name, std::int32_t slot);

} // namespace qv

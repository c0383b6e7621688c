// The airline distance table: straight-line distances from every origin to
// every destination, with both sort indexes, offered to the project.
#pragma once

#include "project/logwriter.h"

namespace qv {

void CreaTablAirl_Go();
void airmatrix_set();
void airmatrix_effe();
// The open section with its keys; the executor keeps it open while it runs.
LogSection airmatrix_dump();
void airmatrix_load();

// The refusal of a table of rows x cols beyond the cell limit, or "" when
// it fits.
std::string table_limit_text(std::int64_t rows, std::int64_t cols);

} // namespace qv

// The label column of a conversion that labels its BNA objects from an
// attribute table: chosen in the pick list, or in a replay found again by
// the name and type letter the FILE CONVERSION section stored.
#pragma once

#include <string>
#include <vector>

namespace qv {

// `entries`: one per column of the file `table`, the name padded to 16
// characters (its 16th a blank), then the type name. Returns the chosen column's index, or -1 when
// the user cancelled or, in a replay, the stored column is not there (the
// halt 2002, or 2012 when only its type differs, is shown); abort_flag is
// then -1; the halt names `table`. Logs the chosen entry.
int label_column_choose(const std::string& caption, const std::string& title, const std::vector<std::string>& entries,
                        const std::string& table);

} // namespace qv

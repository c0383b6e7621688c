// The BNA cleaning options in the command log: the keys that stand inside
// the FILE CONVERSION section, written at the start of the cleaning and read
// back by the section's reader in a replay.
#pragma once

#include <functional>
#include <string>

namespace qv {

// Writes the logged cleaning options at the current log indent; nothing
// unless log_writing().
void cleanbna_dump();

// Reads one key of the section into bna_clean_options. `key_line` is the
// line as it stands in the log; `next_line` gives the following lines.
// Returns false for a line that is not a cleaning key.
bool cleanbna_load(const std::string& key_line, const std::function<std::string()>& next_line);
// The same during a replay: the values are the next lines of the batch file.
// The FILE CONVERSION reader hands each key of its section to it.
bool cleanbna_load(const std::string& key_line);

} // namespace qv

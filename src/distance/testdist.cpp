// The active distance table's check.
#include "distance/testdist.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "shell/messages.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"

#include <filesystem>
#include <system_error>

namespace qv {

void testdist()
{
    const MapfilesState& m = mapfiles;
    const std::string path = path_expand(trim_blanks(m.distance_table_path));
    const auto refuse = [](const std::string& text) {
        message_wait(text, kind::regret);
        shell.abort_flag = -1;
    };
    if (trim_blanks(m.distance_table_path).empty()) {
        refuse("No distance table is active in your project!");
        return;
    }
    std::error_code error;
    const auto bytes = std::filesystem::file_size(path, error);
    if (error || !std::filesystem::is_regular_file(path, error)) {
        refuse("The distance table " + path_filename(path) + " cannot be found!");
        return;
    }
    bool single = false;
    const int length = distfile::cell_size(m.origin_count, m.destination_count, single);
    const auto cells = static_cast<std::uintmax_t>(m.origin_count) * static_cast<std::uintmax_t>(m.destination_count);
    if (m.origin_count <= 0 || m.destination_count <= 0 || bytes < (cells + 2) * static_cast<std::uintmax_t>(length)) {
        refuse("The distance table " + path_filename(path) +
               " does not hold a distance for every origin and destination of your project!");
        return;
    }
    distance.disttable_base_path = extension_strip(path);
    distance.disttable_extension = path.substr(distance.disttable_base_path.size());
}

} // namespace qv

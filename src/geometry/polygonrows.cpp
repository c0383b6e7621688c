// Opening the active area map for a walk over its polygons.
#include "geometry/polygonrows.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/text.h"

namespace qv {

// Checks that a map path is set and that the map is an area map, opens it and loads its geometry,
// then works out the polygon count from the length of the areas member, not by counting rows.
bool active_area_map_open(ActiveAreaMap& map, const std::string& refusal)
{
    if (trim_blanks(mapfiles.map_file_path).empty() || mapfiles.map_kind != map_kind_code::area) {
        message_wait(refusal, kind::regret);
        shell.abort_flag = -1;
        return false;
    }
    mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
    if (shell.abort_flag != 0)
        return false;
    map.geo.load();
    map.areas = object_count_of(member_length(mapfile_number::areas), area_record_length);
    return true;
}

} // namespace qv

// A map file set built beside its target. Every writer of a set (the BNA
// conversions, dissolve, generalisation, tessellation) writes the members,
// and the attribute table, into work files beside the old ones, and only a
// complete set is put in place: a refused, failed or killed run leaves the
// old set as it was.
//
// The commit renames several files, so it is journalled (journal.h): the
// work files are made durable, then a journal naming each rename is put in
// place in one rename, which is the point of commit; the renames follow (the table first, the members .001 to .006, so .006 with
// the version is last), then the old set's members the new one lacks and
// its backups are removed, and the journal goes. A kill before the journal
// leaves the old set byte for byte and work files that the next build of
// that set removes; a kill after it leaves the journal, and the next open or
// build of the set finishes the renames, so it is then wholly the new set.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class MapSetBuild {
public:
    // Starts an empty area or line set that is to replace the set named
    // like `name` (any member, or the stem). The members are opened under
    // their fixed numbers as work files; map_file_version becomes the
    // current version, signed by kind, and map_object_count 0. Throws
    // RunError.
    MapSetBuild(std::string_view name, bool area_map);
    // Closes and removes the work files unless the set was committed.
    ~MapSetBuild();
    MapSetBuild(const MapSetBuild&) = delete;
    MapSetBuild& operator=(const MapSetBuild&) = delete;

    const std::string& stem() const { return stem_; }
    // Where the set's attribute table is written while the set is built;
    // the commit puts it in place with the members.
    std::string table_path(bool polygon_map);
    // Closes the members and puts the set in place. A target that is a
    // folder or read-only is refused before anything is renamed. Throws
    // RunError.
    void commit();

    // The set being built, or nullptr.
    static MapSetBuild* current();

private:
    struct Piece {
        std::string work, target;
    };
    std::string stem_;
    bool area_map_ = true;
    std::vector<Piece> members_; // in commit order, .001 (or .003) to .006
    std::optional<Piece> table_;
    bool committed_ = false;

    void discard() noexcept;
};

// The attribute table of the set `map_path`: while that set is being built,
// its work file; otherwise attribute_table_name.
std::string map_set_table_path(std::string_view map_path, bool polygon_map);

// Finishes the commit of the set named like `name` that a killed run left
// journalled; nothing when there is none.
void mapfile_recover(std::string_view name);

} // namespace qv

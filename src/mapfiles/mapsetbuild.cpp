// Building a map file set beside its target and the journalled commit.
#include "mapfiles/mapsetbuild.h"

#include "platform/filekey.h"
#include "mapfiles/datafiles.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/faults.h"
#include "platform/file_lookup.h"
#include "platform/files.h"
#include "platform/folderlist.h"
#include "platform/journal.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "shell/errors.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace mapsetbuild_detail {
namespace {

MapSetBuild* building = nullptr;

constexpr std::string_view work_suffix = ".set.tyd";

struct Member {
    char digit;
    int number;
};
constexpr Member area_members[] = {{'1', mapfile_number::areas}, {'2', mapfile_number::ring_refs},
                                   {'3', mapfile_number::nodes}, {'4', mapfile_number::edge_refs},
                                   {'5', mapfile_number::edges}, {'6', mapfile_number::vertices}};

// The old set's files that the new one does not replace: members of the
// other kind and the backups (any "<stem>.00?" in any letter case).
std::vector<std::string> leftovers_of(const std::string& stem, const std::vector<std::string>& kept)
{
    std::vector<std::string> found;
    const fs::path p(stem);
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string base = to_upper(p.filename().string()) + ".00";
    // Only names of the length asked for are copied: a folder of many
    // thousand others costs a look at each length.
    const auto listed = folder_list(folder.string(), [&](std::string_view name) { return name.size() == base.size() + 1; });
    for (const FolderEntry& entry : listed.value_or(std::vector<FolderEntry>{})) {
        const std::string& name = entry.name;
        if (to_upper(name).rfind(base, 0) != 0)
            continue;
        bool is_kept = false;
        for (const std::string& k : kept)
            is_kept = is_kept || fs::path(k).filename() == name;
        if (!is_kept)
            found.push_back(name);
    }
    return found;
}

// The table engine's own work file of a killed build's work table
// (".~w<pid>-<n>-.~w<pid>-<m>-<table>.set.tyd.tyd"): its process is gone and
// no journal names it.
void remove_stale_table_temporaries(const std::string& table)
{
    const fs::path p(table);
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string tail = "-" + p.filename().string() + std::string(work_suffix) + ".tyd";
    std::optional<WorkFileKeep> keep; // read only when a leftover is found
    for (const std::string& name : folder_names_starting(folder.string(), ".~w")) {
        if (!name.ends_with(tail) || work_file_process(name) == 0 || work_file_process(name) == ::getpid())
            continue;
        if (!keep)
            keep.emplace(folder.string());
        if (keep->kept(name))
            continue;
        std::error_code ignored;
        fs::remove(folder / name, ignored);
    }
}

} // namespace
} // namespace mapsetbuild_detail

MapSetBuild* MapSetBuild::current()
{
    return mapsetbuild_detail::building;
}

MapSetBuild::MapSetBuild(std::string_view name, bool area_map) : stem_(mapfile_stem(name)), area_map_(area_map)
{
    assert(mapsetbuild_detail::building == nullptr && "one map file set is built at a time");
    mapfile_recover(stem_);
    mapfile_close();
    try {
        for (const mapsetbuild_detail::Member& m : mapsetbuild_detail::area_members) {
            if (!area_map && (m.digit == '1' || m.digit == '2'))
                continue;
            const std::string target = file_lookup_nocase(mapfile_member(stem_, m.digit));
            shell.error_detail_text = target;
            const std::string work = work_file_beside(target, mapsetbuild_detail::work_suffix);
            members_.push_back({work, target});
            std::FILE* made = work_file_stream(work);
            if (made == nullptr)
                raise_io_error(errno == ENOENT ? ENOTDIR : (errno ? errno : EACCES), target);
            std::fclose(made);
            file_open(m.number, work, OpenMode::binary);
        }
    } catch (...) {
        discard();
        throw;
    }
    // A killed build's work tables, of either kind, go too, and so does a
    // commit's marker beside either.
    for (bool polygons : {true, false}) {
        const std::string table = file_lookup_nocase(attribute_table_name(stem_ + ".006", polygons));
        journal_settle(table);
        remove_stale_work_files(table, mapsetbuild_detail::work_suffix);
        mapsetbuild_detail::remove_stale_table_temporaries(table);
    }
    mapsetbuild_detail::building = this;
    mapfiles.map_file_version = area_map ? mapfile_current_version : -mapfile_current_version;
    mapfiles.map_object_count = 0;
}

MapSetBuild::~MapSetBuild()
{
    if (mapsetbuild_detail::building == this)
        mapsetbuild_detail::building = nullptr;
    if (!committed_)
        discard();
}

void MapSetBuild::discard() noexcept
{
    for (const mapsetbuild_detail::Member& m : mapsetbuild_detail::area_members) {
        if (!file_is_open(m.number))
            continue;
        bool ours = false;
        for (const Piece& piece : members_)
            ours = ours || file_path(m.number) == piece.work;
        if (!ours)
            continue;
        try {
            file_close(m.number);
        } catch (const RunError&) {
            // the work file goes below whatever its last write did
        }
    }
    std::error_code ignored;
    for (const Piece& piece : members_)
        fs::remove(piece.work, ignored);
    if (table_)
        fs::remove(table_->work, ignored);
}

std::string MapSetBuild::table_path(bool polygon_map)
{
    if (table_)
        return table_->work;
    const std::string target = file_lookup_nocase(attribute_table_name(stem_ + ".006", polygon_map));
    table_ = Piece{work_file_beside(target, mapsetbuild_detail::work_suffix), target};
    return table_->work;
}

void MapSetBuild::commit()
{
    assert(!committed_);
    mapfile_close();
    std::vector<Piece> pieces;
    if (table_ && fs::exists(table_->work))
        pieces.push_back(*table_);
    pieces.insert(pieces.end(), members_.begin(), members_.end());
    // The commit's refusals speak for themselves: a context the build left
    // (its topology steps) would put its own title over them.
    shell.error_context = context::none;
    std::vector<std::string> kept;
    for (const Piece& piece : pieces) {
        shell.error_detail_text = piece.target;
        output_pass(piece.target);
        std::error_code ec;
        // One look: a file removed between two would be called no file.
        if (const fs::file_status st = fs::status(piece.target, ec); fs::exists(st) && !fs::is_regular_file(st))
            raise_error(err::path_file_access, "Path/File access error: " + piece.target + " is not a file");
        kept.push_back(piece.target);
    }
    Journal journal;
    for (const Piece& piece : pieces)
        journal.renames.push_back({piece.work, piece.target});
    const fs::path folder = fs::path(stem_).parent_path();
    for (const std::string& name : mapsetbuild_detail::leftovers_of(stem_, kept))
        journal.removals.push_back((folder / name).string());
    journal_commit(journal, [this] { committed_ = true; });
}

std::string map_set_table_path(std::string_view map_path, bool polygon_map)
{
    MapSetBuild* build = MapSetBuild::current();
    if (build != nullptr && same_file(mapfile_member(mapfile_stem(map_path), '6'), mapfile_member(build->stem(), '6')))
        return build->table_path(polygon_map);
    return attribute_table_name(map_path, polygon_map);
}

void mapfile_recover(std::string_view name)
{
    if (trim_blanks(name).empty())
        return;
    // Every file a commit of the set renames or removes (its members, the
    // backups ".00?", the table) has a marker that leads to the journal.
    const std::string stem = mapfile_stem(name);
    const fs::path p(stem);
    const fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string marker = ".~" + to_upper(p.filename().string()) + ".00";
    constexpr std::string_view mark_end = ".commit";
    // Each member's marker by its name (".00?", any last character), never
    // from a listing: one another process left is found as soon as it stands.
    std::vector<std::string> marked;
    for (int last = 1; last < 256; ++last) {
        // A marker's name is in capitals.
        if (last == '/' || (last >= 'a' && last <= 'z'))
            continue;
        const std::string found = marker + static_cast<char>(last) + std::string(mark_end);
        struct stat st {};
        if (::lstat((folder / found).c_str(), &st) == 0)
            marked.push_back((folder / found.substr(2, found.size() - 2 - mark_end.size())).string());
    }
    for (const std::string& target : marked)
        journal_settle(target);
    for (const bool polygons : {true, false})
        journal_settle(file_lookup_nocase(attribute_table_name(stem + ".006", polygons)));
}

} // namespace qv

// Version checks and upgrades of map file sets.
#include "mapfiles/versions.h"

#include "mapfiles/datatable.h"
#include "mapfiles/longop.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/records.h"
#include "mapfiles/upgrade_io.h"
#include "project/questions.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace versions_detail {
namespace {

// Tells a No to the upgrade question from the other endings, which all share abort_flag. Cleared
// at the start of each check.
bool upgrade_declined = false; // of the running version check

// The member of the set with the last character of `name` replaced.
std::string member_of(const std::string& name, char last)
{
    std::string member = name;
    // The members differ in their last character only: MAP.006 with '5' gives MAP.005. An empty
    // name has no last character to replace and comes back empty.
    if (!member.empty())
        member.back() = last;
    return member;
}

std::string upper_name(const std::string& path)
{
    return to_upper(path_filename(path));
}

// Yes goes on; No sets abort_flag.
bool map_question(const std::string& name, const std::string& before, const std::string& older_than)
{
    const std::string text = "Map file " + name + " was created with a Quorvan version preceeding " + before + "." +
                             " The map file can't be used by current " + product_name +
                             " version until it is upgraded. After upgrading the file can no longer be used by "
                             "Quorvan versions older than " +
                             older_than + "." + crlf + "Do you want automatic upgrading now?";
    if (question_ask(text, reply::style_yes_no, upgrade_question_title()) == reply::yes)
        return true;
    // Both are needed: abort_flag ends the check, and the declined mark makes its result declined
    // instead of refused.
    version_upgrade_declined();
    shell.abort_flag = -1;
    return false;
}

// Marks the set as upgraded to `version`. The steps call this last, when their members are in
// place, so that a step that stopped earlier is found again by the next check.
void version_write(const std::string& name, float version)
{
    const std::string vertices = path_expand(member_of(name, '6'));
    UpgradeFile file(vertices, UpgradeFile::update);
    // Record 3 is read and written back with only x changed; y holds the object type and has to
    // survive.
    const VertexBytes bytes = file.read<vertex_record_length>(3);
    VertexRecord marker = decode_vertex(bytes);
    marker.x = version;
    file.write(3, encode(marker));
}

VertexRecord version_read(const std::string& path)
{
    UpgradeFile file(path, UpgradeFile::read_only);
    return decode_vertex(file.read<vertex_record_length>(3));
}

// A step that a kill cut short after its rewritten member was put in place
// but before the version was marked leaves its backup beside a member of the
// new layout. The step then starts again from that backup: copying the
// rewritten member over it would lose the original.
bool cut_short_before(const std::string& member, const std::string& backup, int old_length, int new_length)
{
    // Only whole records count as a backup. For 40 to 48 bytes, a backup of 4000 bytes holds 100
    // records: a member of 4800 bytes is already rewritten, one of 4000 is still the original and
    // is copied afresh.
    const std::int64_t kept = file_length(backup);
    return kept > 0 && kept % old_length == 0 && file_length(member) == kept / old_length * new_length;
}

// Copies the member to its backup unless a step cut short left the backup.
bool backup_for_step(const std::string& member, const std::string& backup, int old_length, int new_length,
                     const std::string& message)
{
    // The order matters: when the first test holds, backup_copy is not called and the backup stays
    // untouched. False therefore means a cancelled copy.
    return cut_short_before(member, backup, old_length, new_length) || backup_copy(member, backup, message);
}

// The frame of the steps 4.3 and 5.1: one member copied to its backup and
// rewritten record by record with the new record length.
bool widen_member(const std::string& name, char digit, char backup_letter, int old_length, int new_length,
                  const std::function<void(const char* old_record, char* new_record)>& convert)
{
    const std::string member = path_expand(member_of(name, digit));
    const std::string backup = path_expand(member_of(name, backup_letter));
    if (!backup_for_step(member, backup, old_length, new_length,
                         "Copying original file " + to_upper(member_of(name, digit)) + " to " + upper_name(backup)))
        return false;
    // The wrapper reports success for each record, so apart from an error only a cancel stops the
    // rewrite.
    return member_rewrite(member, backup, old_length, new_length, "Upgrading file " + upper_name(member),
                          [&](std::int32_t, const char* old_record, char* new_record) {
                              convert(old_record, new_record);
                              return true;
                          });
}

// Area records of the 6.0 (68 bytes, two integers dropped) and 6.3 (66
// bytes, one dropped) layouts into the current one.
void restruc_areas(const std::string& name, int old_length)
{
    guarded(old_length == 66 ? "mapfile_restruc6370" : "mapfile_restruc6070", [&] {
        const std::string areas = path_expand(member_of(name, '1'));
        const std::string backup = path_expand(member_of(name, 'F'));
        if (!backup_for_step(areas, backup, old_length, area_record_length, "Updating file " + to_upper(name)))
            return;
        // Both layouts end in the same 28 bytes, which follow the dropped integers: 36 + 4 + 28 is
        // 68, and 36 + 2 + 28 is 66.
        const int dropped = old_length == 68 ? 4 : 2;
        const bool done =
            member_rewrite(areas, backup, old_length, area_record_length, "Updating file " + to_upper(name),
                           [&](std::int32_t, const char* old_record, char* record) {
                               std::copy(old_record, old_record + map_label_width, record);
                               // The two 16-bit numbers at 32 and 34 become long integers at 32
                               // and 36, which moves the 28 bytes behind them to 40.
                               put_long(record + 32, short_at(old_record + 32));
                               put_long(record + 36, short_at(old_record + 34));
                               std::copy(old_record + 36 + dropped, old_record + 36 + dropped + 28, record + 40);
                               return true;
                           });
        // Without this return a cancelled rewrite would mark the old records as the new layout,
        // and later checks would pass them.
        if (!done)
            return;
        version_write(name, -7.0f);
        loader_display::end();
        message_wait("Successfully upgraded file " + to_upper(name) + " to latest fileformat", kind::at);
    });
    // Outside the guarded block, so that the early returns above end the display too.
    loader_display::end();
}

// Rule 5: a line map whose first edge has no extent was written by a test
// version.
bool first_edge_is_point(const std::string& name)
{
    UpgradeFile edges(path_expand(member_of(name, '5')), UpgradeFile::read_only);
    const EdgeRecord edge = decode_edge(edges.read<edge_record_length>(1));
    // Exact comparison is meant: a single point has identical bounds. A set without edges does not
    // get here, as reading record 1 raises the error for input past the end.
    return edge.xmin == edge.xmax && edge.ymin == edge.ymax;
}

// Reads the version (x) and the object type (y) from vertex record 3 of the named file and picks
// one outcome: usable as it is, upgraded after a question, repaired, or refused. The outcome is
// left in shell.abort_flag, which stays 0 when the file can be used. The order of the tests
// matters, since later ones rely on what earlier ones have taken out.
void check_map(const std::string& name)
{
    const std::string NAME = to_upper(name);
    const std::string path = path_expand(name);
    trace_at(110);
    trace_at(120);
    const VertexRecord marker = version_read(path);
    const float x = marker.x;
    const float y = marker.y;
    // The upgrade steps store their version negated, such as -5.5, so most tests go by the
    // magnitude. The few that use x itself depend on the sign.
    const float ax = std::fabs(x);
    trace_at(130);
    const std::string product = product_name;
    const std::string r55 = "File too old: Map file " + NAME + " was created" + crlf +
                            "with a Quorvan version preceeding release 5.5." + "  This file can't be used by current " +
                            product + " version." + crlf + "Sorry, it needs to be reconverted from a BNA file.";
    const std::string r27 = "File too old: Map file " + NAME +
                            " was created with a Quorvan version preceeding release 2.7." +
                            "  This file can't be used by current " + product + " version." +
                            "  Sorry, but it needs to be reconverted from a BNA file.";
    const std::string rt = "File suspect: Map file " + NAME +
                           " was created with a Quorvan testversion and can't be used by current " + product +
                           " version." + "  Sorry, but it needs to be reconverted from a BNA file.";
    const bool area = y == object_type_area;
    // Runs the steps in order; the first that stops ends the chain.
    const auto chain = [&](std::initializer_list<std::function<void()>> steps) {
        for (const auto& step : steps) {
            step();
            // The steps return nothing; a stop shows only in abort_flag. Going on would convert
            // members that the stopped step had left in the older layout.
            if (shell.abort_flag)
                return;
        }
    };
    const auto s43 = [&] { mapfile_restruc43(name); };
    const auto s51 = [&] { mapfile_restruc51(name, y); };
    const auto s55 = [&] { mapfile_restruc55(name); };
    const auto s63 = [&] {
        if (area)
            mapfile_restruc6370(name);
    };

    // No release wrote a version record beyond these bounds: such a record
    // is damaged, not old.
    const auto shown = [](float v) {
        return std::isnan(v) ? std::string("nan") : std::isinf(v) ? std::string(v < 0 ? "-inf" : "inf")
                                                                  : trim_blanks(single2text(v));
    };
    // This comes before the other tests because a NaN version makes each comparison below false:
    // with a valid object type the file would pass as usable. It also keeps lround within its
    // range.
    if (!std::isfinite(x) || !std::isfinite(y) || ax > 1000 || std::fabs(y) > 1000)
        return upgrade_refuse("File unusable: Map file " + NAME + " is damaged: its version record (record 3) holds " +
                              shown(x) + " and " + shown(y) +
                              ", which is no version and object type of any release." + crlf +
                              "Sorry, it needs to be reconverted from a BNA file.");
    // The type is rounded, so values from 0.5 up to but not including 1.5 count as 1. These files
    // are refused without a question.
    if (std::lround(y) == 1 && ax < 5.5f)
        return upgrade_refuse(r55);
    if (y == object_type_area || y == object_type_line) {
        // The sign matters here: the step 4.3 leaves -4.3, which is below 4.3f but has its members
        // 3 and 5 widened already. It fails x > 0 and goes on with the step 5.1 two branches down.
        if (x > 0 && x < 4.3f) {
            if (map_question(NAME, "4.3", "5.5"))
                chain({s43, s51, s55, s63});
        } else if (ax == 5.0f) {
            // Has to stand before the next branch, which would offer version 5.0 an upgrade.
            upgrade_refuse(rt);
        } else if (ax < 5.1f) {
            if (map_question(NAME, "5.1", "5.1"))
                chain({s51, s55, s63});
        } else if (ax < 5.5f) {
            // Also takes up a chain that stopped after the step 5.1: its mark -5.2 has the
            // magnitude 5.2, so only the later steps remain.
            if (map_question(NAME, "5.5", "5.5"))
                chain({s55, s63});
        } else if (y == object_type_line && x < 5.7f && ax > 5.4f) {
            // Reached with x from 5.5 to below 5.7 and, as x is signed here, with the negative
            // marks from -5.5 down. A line map whose first edge has an extent passes unchanged.
            if (first_edge_is_point(name))
                upgrade_refuse(rt);
        } else if (area && ax < 7.0f) {
            if (map_question(NAME, "7.0", "7.0")) {
                const std::int64_t length = file_length(path_expand(member_of(name, '1')));
                // From 6.2 on the version alone settles the layout. Below it the length of member
                // 1 decides: if it is not a whole number of records of area_record_length, the
                // 66-byte layout is assumed.
                if (ax >= 6.2f || length % area_record_length != 0)
                    mapfile_restruc6370(name);
                else
                    mapfile_restruc6070(name);
            }
        }
    } else if (y == 3.0f) {
        upgrade_refuse(rt);
    } else if (y == 0.0f && x == 7.0f) {
        // The object type is lost: an area map is the one with areas.
        const std::int64_t areas = file_length(path_expand(member_of(name, '1')));
        // Only the object type is replaced; the other fields are written back as read. abort_flag
        // stays 0, so the repaired file is usable in the same check.
        VertexRecord repaired = marker;
        repaired.y = areas > 0 ? object_type_area : object_type_line;
        UpgradeFile file(path, UpgradeFile::update);
        file.write(3, encode(repaired));
    } else if (y == 0.0f) {
        upgrade_refuse(rt);
    } else if (ax >= 5.5f && ax <= mapfile_current_version) {
        // A version of a release that wrote the object type: the type is
        // damaged, the file is not old.
        upgrade_refuse("File unusable: Map file " + NAME + " is damaged: its version record gives the object type " +
                       trim_blanks(single2text(y)) + ", which is neither an area map (1) nor a line map (2)." +
                       crlf + "Sorry, it needs to be reconverted from a BNA file.");
    } else {
        // What is left has an unknown type and a version outside the range above: version 2.5 with
        // type 4 ends here, version 5.5 with type 4 in the branch before.
        upgrade_refuse(r27);
    }
    trace_at(200);
    // Whatever nonzero value a cancel or a step left, the callers see -1.
    if (shell.abort_flag)
        shell.abort_flag = -1;
}

} // namespace
} // namespace versions_detail

void version_upgrade_declined()
{
    versions_detail::upgrade_declined = true;
}

VersionCheck quorvanfile_check_version(const std::string& kind, const std::string& name)
{
    // Both are left over from earlier work and have to be cleared first, or an old cancel would
    // refuse this file.
    shell.abort_flag = 0;
    versions_detail::upgrade_declined = false;
    guarded("quorvanfile_check_version", [&] {
        // Other kinds have no check and come out as usable.
        if (kind == "006")
            versions_detail::check_map(trim_blanks(name));
        else if (kind == "010")
            check_distance_table(trim_blanks(name));
    });
    // abort_flag is asked first: the declined mark only says why a check stopped.
    if (!shell.abort_flag)
        return VersionCheck::usable;
    return versions_detail::upgrade_declined ? VersionCheck::declined : VersionCheck::refused;
}

void mapfile_restruc43(const std::string& name)
{
    guarded("mapfile_restruc43", [&] {
        statusbar_change(prompt::wait);
        // An old record of 40 bytes keeps four 16-bit numbers from byte 32 on. They become long
        // integers: the one at 34 goes to 36, the one at 38 to 44, which fills 48 bytes. The label
        // is blanked, not copied.
        const auto convert = [](const char* old_record, char* record) {
            std::fill(record, record + map_label_width, ' ');
            for (int k = 0; k < 4; ++k)
                put_long(record + 32 + 4 * k, short_at(old_record + 32 + 2 * k));
        };
        if (!versions_detail::widen_member(name, '3', 'A', 40, node_record_length, convert))
            return;
        // If this stops, member 3 is already widened while the version is still the old one. The
        // next run does member 3 again from its backup A, which backup_for_step recognizes by the
        // lengths.
        if (!versions_detail::widen_member(name, '5', 'B', 40, 48, convert))
            return;
        versions_detail::version_write(name, -4.3f);
    });
    loader_display::end();
}

void mapfile_restruc51(const std::string& name, float object_type)
{
    guarded("mapfile_restruc51", [&] {
        // Each record is a single 16-bit number, widened with its sign.
        const auto convert = [](const char* old_record, char* record) { put_long(record, short_at(old_record)); };
        if (!versions_detail::widen_member(name, '4', 'C', 2, edge_ref_length, convert))
            return;
        // Member 2 is left alone for a line map.
        if (object_type != object_type_line &&
            !versions_detail::widen_member(name, '2', 'D', 2, ring_ref_length, convert))
            return;
        // Lies between 5.1 and 5.5 in magnitude, so that a later check resumes with the step 5.5.
        versions_detail::version_write(name, -5.2f);
    });
    loader_display::end();
}

// Lengthens each edge record of member 5 from 48 bytes by the bounding box of its vertices, which
// it looks up in member 6. The 48-byte layout is the one the step 4.3 writes, so that step has to
// come first for older sets.
void mapfile_restruc55(const std::string& name)
{
    guarded("mapfile_restruc55", [&] {
        const std::string edges = path_expand(versions_detail::member_of(name, '5'));
        const std::string backup = path_expand(versions_detail::member_of(name, 'E'));
        if (!versions_detail::backup_for_step(edges, backup, 48, edge_record_length,
                                              "Copying file " + to_upper(versions_detail::member_of(name, '5')) +
                                                  " to " + versions_detail::upper_name(backup)))
            return;
        const std::string vertex_path = path_expand(versions_detail::member_of(name, '6'));
        const std::int64_t vertex_count = file_length(vertex_path) / vertex_record_length;
        UpgradeFile vertices(vertex_path, UpgradeFile::read_only);
        std::vector<char> line;
        // The new record: the old one and the bounding box of its vertices,
        // which lie together in .006 and are read at once.
        const auto with_box = [&](std::int32_t i, const char* old_record, char* record) {
            std::copy(old_record, old_record + 48, record);
            const std::int64_t start = get_long(old_record + 32);
            const std::int64_t end = get_long(old_record + 36);
            // The numbers come from the file: a damaged edge must not size
            // the buffer beyond the vertices there are.
            if (start < 1 || start > vertex_count || end > vertex_count)
                data_file_error("Map file " + versions_detail::upper_name(edges) + " is damaged: edge" +
                                number_text(i) + " refers to vertices" + number_text(start) + " to" + number_text(end) +
                                " of " + versions_detail::upper_name(vertex_path) + ", which holds" +
                                number_text(vertex_count));
            // Both ends are included: 10 to 14 is 5 vertices. An end below the start counts as the
            // start vertex alone.
            const std::int64_t count = end >= start ? end - start + 1 : 1;
            // One buffer serves all edges and is resized to fit each.
            line.resize(static_cast<std::size_t>(count) * vertex_record_length);
            vertices.read_at((start - 1) * vertex_record_length, line.data(), line.size());
            const float x0 = get_single(line.data());
            const float y0 = get_single(line.data() + 4);
            // In the order xmin, ymin, xmax, ymax. Starting from the first vertex makes an edge of
            // one vertex a box without extent.
            float box[4] = {x0, y0, x0, y0};
            for (std::int64_t k = 1; k < count; ++k) {
                const float x = get_single(line.data() + k * vertex_record_length);
                const float y = get_single(line.data() + k * vertex_record_length + 4);
                box[0] = std::min(box[0], x);
                box[1] = std::min(box[1], y);
                box[2] = std::max(box[2], x);
                box[3] = std::max(box[3], y);
            }
            // The four values go to bytes 48, 52, 56 and 60, behind the copied record.
            for (int k = 0; k < 4; ++k)
                put_single(record + 48 + 4 * k, box[k]);
            return true;
        };
        const bool done = member_rewrite(edges, backup, 48, edge_record_length,
                                         "Upgrading file " + versions_detail::upper_name(edges), with_box);
        // Closed before version_write opens the same member for update.
        vertices.close();
        if (done)
            versions_detail::version_write(name, -5.5f);
    });
    loader_display::end();
}

void mapfile_restruc6070(const std::string& name)
{
    // In this layout bytes 36 to 39 are dropped.
    versions_detail::restruc_areas(name, 68);
}

void mapfile_restruc6370(const std::string& name)
{
    // In this layout only bytes 36 and 37 are dropped.
    versions_detail::restruc_areas(name, 66);
}

} // namespace qv

// The minimum spanning tree command and its section.
#include "network/spantree.h"

#include "platform/file_lookup.h"
#include "bna/bna_format.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "distance/testdist.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/filereplace.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/plainfile.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace qv {

namespace spantree_detail {
namespace {

// Links locations at least cost from the distance table and writes the links as a flow table or a
// BNA file of two-point lines. The section supplies the option and the output path; spantree_effe
// then checks the table and its column index, lets spanning_links choose the links and draws them
// with the labels and positions in the project's location rows. In spanning_links a cursor for
// each column walks the rows in the order of the index, and in each round the cheapest link
// between two separate trees is taken.
constexpr const char* spantree_section_name = "CREATE SPANNING TREE";
constexpr const char* spantree_menu_caption = "Minimum Spanning &Tree";
constexpr const char* full_tree_option = "full tree";
constexpr const char* nearest_option = "nearest neighbors";
// Two parts and the hyphen between them make a name of 15 + 1 + 15 = 31 characters.
constexpr std::size_t spantree_bna_name_part = 15;

// A column's place in its index, read in chunks.
class ColumnCursor {
public:
    static constexpr std::int32_t chunk = 32;
    // Whoever moves the position must also clear `cached`, or the old distance would be taken for
    // that of the new row.
    std::int32_t position = 0;
    bool cached = false; // `distance` is the cell of the entry at `position`
    float distance = 0;

    std::int32_t row(const distfile::IndexFile& index, std::int32_t column, std::int32_t n)
    {
        // Position 70 lies in the chunk that starts at 70 - 6 = 64. With n = 70 that chunk is cut
        // to 6 entries, so the read does not run into the next column.
        const std::int32_t start = position - position % chunk;
        if (start != loaded_) {
            const std::int32_t count = std::min(chunk, n - start);
            // Records count from 1 and two of them precede the entries, hence the 3: for column 2
            // with n = 70 and start 64 the read begins at 70 + 3 + 64 = 137.
            index.get(static_cast<std::int64_t>(column - 1) * n + 3 + start, entries_.data(), count);
            loaded_ = start;
        }
        return entries_[static_cast<std::size_t>(position - start)];
    }

private:
    // No chunk starts at -1, so the first call always reads.
    std::int32_t loaded_ = -1;
    std::array<std::int32_t, chunk> entries_{};
};

} // namespace
} // namespace spantree_detail

// Kruskal's method without sorting all the pairs: each column offers its nearest row outside its
// own tree, and the best offer joins two trees. Rows and columns must number the same locations,
// since both are looked up in one list of trees. On return `apart` holds the number of trees left,
// 1 when all are joined.
std::vector<SpanLink> spanning_links(const distfile::MatrixFile& matrix, const distfile::IndexFile& column_index,
                                     std::int32_t n, std::int32_t m, bool full_tree, std::int32_t& apart,
                                     const std::function<bool(std::int32_t)>& step)
{
    std::vector<std::int32_t> tree(static_cast<std::size_t>(m) + 1);
    std::vector<bool> linked(static_cast<std::size_t>(m) + 1, false);
    // Each location starts as a tree of its own, named by its number; place 0 is unused.
    for (std::int32_t k = 0; k <= m; ++k)
        tree[static_cast<std::size_t>(k)] = k;
    // The cursors live through all the rounds and never go back. A row passed by because it is in
    // the column's own tree stays there, since trees only ever merge.
    std::vector<spantree_detail::ColumnCursor> cursors(static_cast<std::size_t>(m) + 1);
    std::vector<SpanLink> links;
    std::int32_t trees = m;
    // Joining needs at most one link fewer than there are locations, so the count starts at 2; it
    // ends early once a single tree is left.
    for (std::int32_t s = 2; s <= n && trees > 1; ++s) {
        bool found = false;
        SpanLink best;
        for (std::int32_t c = 1; c <= m; ++c) {
            spantree_detail::ColumnCursor& cursor = cursors[static_cast<std::size_t>(c)];
            const std::int32_t own = tree[static_cast<std::size_t>(c)];
            while (cursor.position < n) {
                const std::int32_t r = cursor.row(column_index, c, n);
                // A row the table lacks is damage; passing it by would leave
                // the column without its nearest link.
                if (r < 1 || r > n || r > m)
                    distfile::raise_entry_damaged(column_index.path(),
                                                  static_cast<std::int64_t>(c - 1) * n + 3 + cursor.position, r, n);
                // This also passes by the location itself, which is always in its own tree.
                if (tree[static_cast<std::size_t>(r)] == own) {
                    ++cursor.position;
                    cursor.cached = false;
                    continue;
                }
                // A column whose offer lost keeps its distance for the next round instead of
                // reading the cell again.
                if (!cursor.cached) {
                    cursor.distance = matrix.get(distfile::cell_record(r, c, m));
                    cursor.cached = true;
                }
                // A negative cell is not a usable link, so the column goes on to its next row.
                if (cursor.distance < 0) {
                    ++cursor.position;
                    cursor.cached = false;
                    continue;
                }
                // On equal distances the lower column number wins, because only a smaller distance
                // replaces the best. The walk then stops at this row, as the index puts no nearer
                // one after it.
                if (!found || cursor.distance < best.distance) {
                    found = true;
                    best = {c, r, cursor.distance, true};
                }
                break;
            }
        }
        // No column has a usable row outside its tree, so the remaining trees stay apart.
        if (!found)
            break;
        const auto c = static_cast<std::size_t>(best.column);
        const auto r = static_cast<std::size_t>(best.row);
        // For nearest neighbours a link is written only if it reaches a location that had none.
        // After 1-2 and 3-4, the link 2-3 is left out of the output, yet it still merges the trees
        // below so that the search can go on.
        best.written = full_tree || !linked[r] || !linked[c];
        if (best.written)
            linked[r] = linked[c] = true;
        // Copied before the loop, which overwrites the entry of r itself; comparing with tree[r]
        // directly would stop matching partway through.
        const std::int32_t joined = tree[r];
        for (std::int32_t k = 1; k <= m; ++k) {
            if (tree[static_cast<std::size_t>(k)] == joined)
                tree[static_cast<std::size_t>(k)] = tree[c];
        }
        --trees;
        links.push_back(best);
        // A false answer ends the search with the links found so far; the caller has to see for
        // itself that the run was broken off.
        if (step && !step(s))
            break;
    }
    apart = trees;
    return links;
}

// The section is returned still open, so its lifetime is up to the caller; spantree_effe holds it
// until it returns.
LogSection spantree_dump()
{
    LogSection section(spantree_detail::spantree_section_name);
    if (log_writing()) {
        log_key("OPTION:");
        log_text_value(to_lower(trim_blanks(tables.option_text)));
        output_file_dump();
    }
    return section;
}

void spantree_load()
{
    menubutton_dump(spantree_detail::spantree_menu_caption);
    std::string folder;
    std::string name;
    // Keys may come in any order: folder and name are only collected here and joined into the
    // output path after the whole section has been read.
    const bool read = section_read(spantree_detail::spantree_section_name, [&](const std::string& key) {
        if (key == "# OPTION:") {
            // Another word would run as the nearest neighbours.
            const std::string value = batch_value();
            const std::string option = to_lower(value);
            // The word is checked only if reading it did not already set the abort flag.
            if (shell.abort_flag == 0 && option != spantree_detail::full_tree_option &&
                option != spantree_detail::nearest_option)
                batch_value_invalid(key, value, "the option is full tree or nearest neighbors");
            tables.option_text = option;
        } else
            return output_file_key(key, folder, name);
        return true;
    });
    if (!read || shell.abort_flag)
        return;
    menubutton_dump(spantree_detail::spantree_menu_caption);
    table_output_path(folder, name);
}

namespace spantree_detail {
namespace {

struct Place {
    std::string label;
    double x = 0, y = 0;
};

// The rows of one kind of "RC data" by their number.
std::vector<Place> places(const char* code, std::int32_t count)
{
    // Indexed directly by the location's number, with place 0 unused. A number without a row keeps
    // an empty label and the position 0, 0.
    std::vector<Place> all(static_cast<std::size_t>(count) + 1);
    if (!rc_table.is_open())
        return all;
    rc_table.set_index(RcIndex::Iorder);
    if (!rc_table.seek(SeekCompare::at_or_after, code, 0))
        return all;
    for (; !rc_table.eof() && rc_table.row().RCcode == code; rc_table.move_next()) {
        const RcRow& row = rc_table.row();
        // The number may be absent or beyond the table, and both are passed by; writing such a row
        // would fall outside the list.
        if (row.Iorder && *row.Iorder >= 1 && *row.Iorder <= count)
            all[static_cast<std::size_t>(*row.Iorder)] = {trim_blanks(row.Label), row.xmin, row.ymin};
    }
    return all;
}

// A place's position as a BNA number pair: the Singles a location table's
// positions are, with their seven digits, not the digits of the doubles
// that hold them in "RC data".
std::string place_text(const Place& place)
{
    return bnaio::xy_text(static_cast<float>(place.x), static_cast<float>(place.y));
}

std::string name_part(const std::string& label)
{
    return fixed_width(label, spantree_bna_name_part);
}

} // namespace
} // namespace spantree_detail

// The checks run from cheap to costly, and each one ends the command before any output is begun.
// The target is replaced only after the whole tree has been found.
void spantree_effe()
{
    const MapfilesState& m = mapfiles;
    const std::int32_t rows = m.origin_count;
    const std::int32_t cols = m.destination_count;
    LogSection section = spantree_dump();
    testdist();
    if (shell.abort_flag != 0)
        return;
    // Its rows and columns must still name the locations whose labels and
    // coordinates the tree is drawn with.
    if (!distance_table_fits())
        return;
    const std::string target = path_expand(trim_blanks(shell.result_file_path));
    const std::string extension = to_upper(trim_blanks(tables.db_extension));
    // The ending of the target chooses the output: TREE.DBF with the extension DBF gives a flow
    // table, any other name a BNA file. An empty extension never matches.
    const bool flow_file =
        target.size() >= 3 && to_upper(target.substr(target.size() - 3)) == extension && !extension.empty();
    const bool full_tree = to_lower(trim_blanks(tables.option_text)) == spantree_detail::full_tree_option;
    LongOperation long_operation;
    guarded(
        "spantree_effe",
        [&] {
            trace_at(100);
            const distfile::MatrixFile matrix(path_expand(m.distance_table_path), distfile::RecordFile::read_only,
                                              matrix_cellsize(rows, cols) == 4);
            const std::string index_path = file_lookup_nocase(distance.disttable_base_path + ".014");
            if (const std::string what = not_plain_file(index_path); !what.empty())
                raise_not_plain_file(index_path, what);
            std::error_code ec;
            // The order matters: the file must stand and be long enough before its first record is
            // read. A table of 100 by 100 needs 100 * 100 * 4 + 8 = 40008 bytes, the 8 being the
            // two records ahead of the entries.
            if (!plain_file_stands(index_path) ||
                fs::file_size(index_path, ec) < static_cast<std::uintmax_t>(rows) * cols * 4 + 8 ||
                distfile::IndexFile(index_path, distfile::RecordFile::read_only).get(1) != distfile::index_mark) {
                message_wait("The column index " + path_filename(index_path) +
                                 " of the distance table is missing or incomplete!",
                             kind::regret);
                shell.abort_flag = -1;
                return;
            }
            const distfile::IndexFile index(index_path, distfile::RecordFile::read_only);
            long_operation.open("Creating minimum spanning tree...");
            std::int32_t apart = 1;
            const std::vector<SpanLink> links =
                spanning_links(matrix, index, rows, cols, full_tree, apart, [&](std::int32_t s) {
                    std::int32_t done = s;
                    progress_count(done, rows);
                    return shell.abort_flag == 0;
                });
            // The links of a broken-off search are dropped, so no partial tree is written.
            if (shell.abort_flag != 0)
                return;

            trace_at(200);
            long_operation.close();
            long_operation.open(flow_file ? "Creating minimum spanning tree Flow File"
                                          : "Creating minimum spanning tree BNA file");
            // Both lists are sized by the columns, because spanning_links accepts no row number
            // above that; every link therefore finds its places.
            const std::vector<spantree_detail::Place> first = spantree_detail::places(rc_code::origin, cols);
            const std::vector<spantree_detail::Place> second = spantree_detail::places(rc_code::destination, cols);
            // Either output is built beside the target and renamed over it.
            if (flow_file) {
                dbase::TableWriter w(target,
                                     {dbase::character_field("DISTANCE", 19), dbase::character_field("LABEL1", 32),
                                      dbase::character_field("LABEL2", 32)});
                for (const SpanLink& link : links) {
                    if (link.written)
                        w.append({print_form(link.distance), first[static_cast<std::size_t>(link.column)].label,
                                  second[static_cast<std::size_t>(link.row)].label});
                }
                w.commit();
            } else {
                std::string text;
                // Links kept out of the output were needed only to merge trees and are passed by
                // here.
                for (const SpanLink& link : links) {
                    if (!link.written)
                        continue;
                    const spantree_detail::Place& a = first[static_cast<std::size_t>(link.column)];
                    const spantree_detail::Place& b = second[static_cast<std::size_t>(link.row)];
                    // The distance travels as the second label of the line, and the count of -2
                    // must match the two positions that follow.
                    text += bnaio::header_text(spantree_detail::name_part(a.label) + "-" +
                                                   spantree_detail::name_part(b.label),
                                               print_form(link.distance), -2) +
                            "\r\n" + place_text(a) + "\r\n" + place_text(b) + "\r\n";
                }
                file_replace(target, text);
            }
            long_operation.close();
            std::string report = "Minimum spanning tree " + target + " was successfully created";
            if (apart > 1)
                report += std::string(crlf) + "The distance table joins no location of" + whole_text(apart) +
                          " groups of locations to another: they stay apart.";
            message_wait(report, apart > 1 ? kind::regret : kind::ok);
            statusbar_change(prompt::idle);
        },
        [&] { long_operation.close(); });
}

namespace spantree_detail {
namespace {
// Connects the section's name with its reader and its executor at program start.
const bool spantree_row = connect_section(spantree_section_name, &spantree_load, &spantree_effe);
} // namespace
} // namespace spantree_detail

} // namespace qv

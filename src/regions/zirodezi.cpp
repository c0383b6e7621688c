// Continuous Zirodezi: parameters, data preparation, preprocessing, fusion,
// Fusion Report, log section and command.
#include "regions/zirodezi.h"

#include "convert/foreign.h"
#include "geometry/polygonrows.h"
#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "platform/dbase.h"
#include "platform/index.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "project/questions.h"
#include "project/sections.h"
#include "regions/areaedges.h"
#include "regions/dendrogram.h"
#include "regions/quorimxt.h"
#include "regions/state.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

namespace qv {

namespace zirodezi_detail {
namespace {

constexpr const char* zirodezi_section_name = "ZIRODEZI";
// A summed flow volume above this value turns on the scaling in measure_volume.
constexpr double long_limit = 2147483648.0; // 2^31

// Non-zero means a merged cluster keeps the label of whichever part had the larger row plus column
// total. Zero leaves the labels with their area numbers, which the log calls alphabetical order.
// area_label, the label fill in zirodezi_preproc and the swap in zirodezi_processor all branch on
// this, so the three must agree within a run.
bool largest_sum_names()
{
    return model.model_flags[0] != 0;
}

// Non-zero restricts fusions to pairs held in "contig". zirodezi_preproc fills that table under
// the same condition, so switching the flag on between preprocessing and fusion would leave the
// processor with no neighbours and end it at step 0.
bool contiguity_on()
{
    return model.providers_travel_flag != 0;
}

// Selects the scoring formula in score_of: non-zero divides each direction by its row and column
// totals, zero adds the plain flows. zirodezi_load starts from "on" when the section does not
// mention it.
bool relative_interaction()
{
    return model.model_option_flag != 0;
}

// The flow value of field `field` of the current record: Null 0, a number,
// or a text read as one; a text that is no number, and a value no Single
// holds, is refused naming the record, the field and the table.
double flow_value(const dbase::Recordset& file, int field)
{
    const dbase::Value value = file.value(field);
    if (dbase::is_null(value))
        return 0;
    return field_single(file.fields()[static_cast<std::size_t>(field)], value, file.stored_record() + 1,
                        file.table().path(), true)
        .value_or(0);
}

// The label of the origin ("R") or destination ("C") at `position`; "" when
// no location has it.
std::string rc_label(const char* code, std::int32_t position)
{
    // Positions count from 1, so 0, the default of the area fields in a fusion record, yields an
    // empty label here instead of a seek.
    if (position < 1 || !rc_table.is_open())
        return {};
    // Switches the shared table to position order and moves its current row. Code that seeks by
    // another index has to select that index again afterwards, as load_record does for its label
    // lookups.
    rc_table.set_index(RcIndex::Iorder);
    if (!rc_table.seek(SeekCompare::equal, code, position))
        return {};
    return trim_right(rc_table.row().Label);
}

// Str(x): the print form with its sign blank.
std::string str_number(double value)
{
    return print_form(value);
}

// Formats a number by a picture: the span from the first to the last of "#", "0" and "." is the
// number, and whatever surrounds it is copied literally. No padding happens here and extra digits
// are not cut, so the result can be shorter or longer than the picture; right_align supplies the
// column width. A picture with none of these characters is returned unchanged.
std::string format_picture(const std::string& picture, double value)
{
    const std::size_t first = picture.find_first_of("#0.");
    if (first == std::string::npos)
        return picture;
    const std::size_t last = picture.find_last_of("#0.");
    const std::string prefix = picture.substr(0, first);
    const std::string suffix = picture.substr(last + 1);
    const std::string body = picture.substr(first, last - first + 1);
    const std::size_t point = body.find('.');
    // Decimals are the characters after the point: "####0.00" has 8 characters with the point at
    // index 5, giving 8 - 5 - 1 = 2; "#######0" has no point and gives 0.
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(body.size() - point - 1);
    const std::string whole = body.substr(0, point);
    const bool leading_digit = whole.find('0') != std::string::npos;
    // Halves away from zero at the picture's decimals.
    const double scale = std::pow(10.0, decimals);
    // Rounding happens before printing because printf usually resolves exact halves to the even
    // digit: 2.5 without decimals would print as 2, while std::round gives 3, and -2.5 gives -3.
    const double rounded = std::round(value * scale) / scale;
    char buffer[512];
    // The sign is added separately below, so the absolute value is printed. The largest double has
    // 309 digits before the point, which leaves ample room in the buffer for the few decimals of
    // the pictures used here.
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(rounded));
    std::string number = buffer;
    // A picture without "0" before its point suppresses a lone zero: " ### " prints 0 as blanks,
    // and "#.00" prints 0.25 as ".25". The check on number[1] keeps figures such as "10" intact.
    if (!leading_digit && number.rfind("0", 0) == 0 && (number.size() == 1 || number[1] == '.'))
        number.erase(0, 1);
    // Tests the rounded figure, not the input: -0.004 at two decimals rounds to zero and prints as
    // "0.00" without a minus sign.
    if (rounded < 0)
        number.insert(0, "-");
    return prefix + number + suffix;
}

// Pads on the left up to the width. Longer text passes through uncut, so an oversized figure
// widens its column and shifts the rest of the line but loses no digits.
std::string right_align(const std::string& text, std::size_t width)
{
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// Fixes the text to exactly the width: shorter text is filled with blanks on the right, longer
// text loses its end.
std::string padded(std::string text, std::size_t width)
{
    text.resize(width, ' ');
    return text;
}

// A label cell of the report: right-aligned in 13, its rightmost 13 kept.
std::string label13(const std::string& label)
{
    // Thirteen blanks in front guarantee at least 13 characters to cut from, so an empty label
    // gives a blank cell and a 15-character label loses its first two.
    const std::string cell = std::string(13, ' ') + label;
    return cell.substr(cell.size() - 13);
}

// Scores the pair from its two directed flows and the current totals, so it is stale as soon as a
// total of i or j changes. Relative example: Cell0 = 10 with row i = 50 and column j = 20 gives
// 10/1000 = 0.01; Cell1 = 5 with row j = 25 and column i = 10 gives 5/250 = 0.02; the score is
// 0.03. Without the relative option it is 15.
double score_of(std::int32_t i, std::int32_t j, const intram_cell& c)
{
    const ZirodeziState& z = zirodezi;
    const double p1 = z.imax_row_total[at(i)] * z.imax_col_total[at(j)];
    const double p2 = z.imax_row_total[at(j)] * z.imax_col_total[at(i)];
    double score = 0;
    // A direction whose product of totals is not positive adds nothing, in either mode. This also
    // prevents a division by zero when a totals field has put 0 in place of a summed total.
    if (p1 > 0)
        score += relative_interaction() ? c.Cell0 / p1 : c.Cell0;
    if (p2 > 0)
        score += relative_interaction() ? c.Cell1 / p2 : c.Cell1;
    return score;
}

// Enters a pair into the cell map, the Score index and both partner sets, which must always
// describe the same pairs. Requires i < j and a pair not yet held: overwriting one with a
// different Score would leave its old key in the index. c.Score is taken as given, so the caller
// computes it first, or leaves it 0 during loading, where zirodezi_preproc rebuilds the index
// later.
void intram_add(std::int32_t i, std::int32_t j, const intram_cell& c)
{
    ZirodeziState& z = zirodezi;
    z.intram[{i, j}] = c;
    z.imxrank.insert({c.Score, i, j});
    z.partners[at(i)].insert(j);
    z.partners[at(j)].insert(i);
}

// Recomputes the Score of a stored pair and moves its index key. c must be the element inside the
// map, not a copy, or the map would keep the old Score and a later delete would miss the key.
void intram_rescore(std::int32_t i, std::int32_t j, intram_cell& c)
{
    ZirodeziState& z = zirodezi;
    // The old key contains the old Score, so it has to be erased before the cell is changed;
    // afterwards it could no longer be found and would stay in the index as a pair to fuse.
    z.imxrank.erase({c.Score, i, j});
    c.Score = score_of(i, j, c);
    z.imxrank.insert({c.Score, i, j});
}

// Removes the pair from all the structures intram_add fills; an unknown pair is left alone. It
// changes partners of both areas, so a caller walking a partner set must walk a copy.
void intram_delete(std::int32_t i, std::int32_t j)
{
    ZirodeziState& z = zirodezi;
    const auto found = z.intram.find({i, j});
    if (found == z.intram.end())
        return;
    z.imxrank.erase({found->second.Score, i, j});
    z.intram.erase(found);
    z.partners[at(i)].erase(j);
    z.partners[at(j)].erase(i);
}

// Records r as a neighbour of l, in this one direction. Callers add the reverse as well, and the
// fusion step depends on that when it subtracts two records per neighbour. The table grows to fit
// the larger number, so either area can be indexed afterwards.
void contig_add(std::int32_t l, std::int32_t r)
{
    ZirodeziState& z = zirodezi;
    const std::size_t need = at(std::max(l, r)) + 1;
    if (z.contig.size() < need)
        z.contig.resize(need);
    // Only a new entry counts. Two areas sharing several edges are reported several times but stay
    // one ordered pair, which keeps contig_records equal to the total size of the sets.
    if (z.contig[at(l)].insert(r).second)
        ++z.contig_records;
}

// The size check answers false for areas beyond the table, for instance numbers above the largest
// area that ever got a neighbour.
bool contiguous(std::int32_t l, std::int32_t r)
{
    const ZirodeziState& z = zirodezi;
    return at(l) < z.contig.size() && z.contig[at(l)].count(r) != 0;
}

// Best and worst intrazonal shares over `count` areas (area = offset + k,
// recorded as k): the first area with a positive total starts both, ties
// go to the lower number.
void shares(std::int32_t count, std::int32_t offset, const std::vector<double>& total, const std::vector<double>& intra,
            std::int32_t& best_area, double& best_share, std::int32_t& worst_area, double& worst_share,
            std::int32_t* empty = nullptr)
{
    bool first = true;
    for (std::int32_t k = 1; k <= count; ++k) {
        const std::int32_t a = k + offset;
        // An area without a positive total has no share. That covers areas without flow and areas
        // already dissolved, whose totals the processor sets to 0.
        if (!(total[at(a)] > 0)) {
            if (empty)
                ++*empty;
            continue;
        }
        const double q = intra[at(a)] / total[at(a)];
        // The strict comparisons keep the lower number on ties: shares 0.5, 0.5 and 0.2 give best
        // area 1 and worst area 3. If no area qualifies, the outputs keep what the caller had in
        // them, which for a new record is best 0 and worst 1.
        if (first || q < worst_share) {
            worst_share = q;
            worst_area = k;
        }
        if (first || q > best_share) {
            best_share = q;
            best_area = k;
        }
        first = false;
    }
}

// Refreshes the origin side of the record from the current totals. The offset skips the
// destinations when two files are used, yet the area is stored without it, so the report can pass
// it straight to rc_label.
void row_shares(fusion_record& r)
{
    const ZirodeziState& z = zirodezi;
    shares(mapfiles.origin_count, z.imax_origin_offset, z.imax_row_total, z.imax_intra_row, r.best_row_area,
           r.best_row_share, r.worst_row_area, r.worst_row_share);
}

// The destination side needs no offset, because destinations hold the numbers from 1 in both the
// one-file and the two-file numbering.
void col_shares(fusion_record& r)
{
    const ZirodeziState& z = zirodezi;
    shares(mapfiles.destination_count, 0, z.imax_col_total, z.imax_intra_col, r.best_col_area, r.best_col_share,
           r.worst_col_area, r.worst_col_share);
}

// The label of area k as the fusion records name it.
std::string area_label(std::int32_t k, bool dissolved)
{
    const ZirodeziState& z = zirodezi;
    if (largest_sum_names())
        return to_upper(at(k) < z.loc_array_c.size() ? z.loc_array_c[at(k)] : std::string());
    // With two files the numbers above the offset are origins, so the offset is taken off again to
    // get the position in the origin file. With 30 destinations, area 34 is origin 4. Its label is
    // lower case when dissolved and upper case otherwise; destination labels are upper case in
    // both roles.
    if (z.imax_origin_offset > 0 && k > z.imax_origin_offset) {
        const std::string label = rc_label(rc_code::origin, k - z.imax_origin_offset);
        return dissolved ? to_lower(label) : to_upper(label);
    }
    return to_upper(rc_label(rc_code::destination, k));
}

// Any answer other than yes cancels the run: the abort flag is set for the callers and the work
// tables are emptied, so a false result needs no further cleaning up.
bool ask_to_continue(const std::string& text, const char* title)
{
    statusbar_change(40);
    if (question_ask(text, reply::style_yes_no, title) == reply::yes)
        return true;
    shell.abort_flag = -1;
    zirodezi_reset();
    return false;
}

// Loads a totals field of `table` into `totals`, record k to area k.
void load_totals(const std::string& table, const std::string& field, std::vector<double>& totals)
{
    dbase::Recordset rs = data_table_open(trim_blanks(table));
    const int index = rs.table().field_index(trim_blanks(field));
    if (index < 0)
        raise_condition("Field " + trim_blanks(field) + " does not exist in " + path_filename(trim_blanks(table)));
    std::int32_t k = 0;
    for (rs.move_first(); !rs.eof(); rs.move_next()) {
        ++k;
        // Records beyond the size of the vector are read past without being stored. Element 0 is
        // never written, because k is raised before its first use.
        if (at(k) < totals.size())
            totals[at(k)] = flow_value(rs, index);
    }
}

// The dialogs of an interactive run; false when the user cancelled.
bool ask_parameters()
{
    if (!QuorImxT_show())
        return false;
    tables.cluster_name_option = model.model_flags[0];
    // Reached after the parameter dialog was confirmed, since tables.cluster_name_option has to
    // carry the choice made there.
    if (quorsave_ask())
        return true;
    shell.abort_flag = -1;
    return false;
}

// The interaction state emptied for a new load.
void start_loading(bool two_files)
{
    ZirodeziState& z = zirodezi;
    trace_at(120);
    zirodezi_reset();
    const std::int32_t n = z.imax_area_count;
    // Has to follow zirodezi_reset, which empties this vector; intram_add indexes it without a
    // check. The row, column and intrazonal totals are not cleared here: loading adds to them, so
    // zirodezi_defaults must have zeroed them before each zirodezi_init.
    z.partners.assign(at(n) + 2, {});
    trace_at(400);
    // Each fusion removes one area, so n areas allow at most n - 1 steps; plan_steps lowers this
    // for areas without flow.
    z.imax_planned_steps = n - 1;
    // With two files, destinations take 1 to D and origins D + 1 to D + O. With one file an origin
    // and a destination at the same position are the same area, and the offset is 0.
    z.imax_origin_offset = two_files ? mapfiles.destination_count : 0;
    z.imax_intra_part1 = z.imax_intra_part2 = 0;
    z.flow_total = 0;
    z.loaded_records = 0;
    z.interaction_scale = 1;
    trace_at(430);
}

// The flow file with its three fields found.
struct FlowInput {
    FlowInput()
        : file(data_table_open(trim_blanks(mapfiles.flow_file_path))),
          name(path_filename(trim_blanks(mapfiles.flow_file_path))), origin_field(field(mapfiles.flow_origin_field)),
          destination_field(field(mapfiles.flow_destination_field)), size_field(field(mapfiles.flow_size_field)),
          records(file.record_count())
    {
    }
    int field(const std::string& f) const
    {
        // The index is resolved once when the file is opened, and a missing field raises an error
        // here, before a record is read.
        const int index = file.table().field_index(trim_blanks(f));
        if (index < 0)
            raise_condition("Field " + trim_blanks(f) + " does not exist in flow file " + name);
        return index;
    }

    // Members are initialised in the order of their declaration, and field() reads both file and
    // name, so these two must stay above the field indexes; records also needs the open file.
    dbase::Recordset file;
    const std::string name;
    const int origin_field, destination_field, size_field;
    const std::int32_t records;
};

// What the loading met besides the flows it took.
struct LoadCounts {
    std::int32_t unmatched_origins = 0, unmatched_destinations = 0, duplicates = 0;
};

// A total beyond the range of a long integer scales every flow down.
bool measure_volume(FlowInput& input)
{
    message_init("Zirodezi analysis: preprocessing data" + std::string(crlf) + "Checking volume of interaction data" +
                 crlf + "from " + input.name);
    double volume = 0;
    std::int32_t k = 0;
    for (input.file.move_first(); !input.file.eof(); input.file.move_next(), ++k) {
        trace_at(441);
        volume += flow_value(input.file, input.size_field);
        progress_count(k, input.records);
        if (shell.abort_flag) {
            message_remove();
            return false;
        }
    }
    // The factor is a whole number large enough to bring the sum below the limit. A volume of
    // 5,000,000,000 is about 2.33 times 2^31, which rounds to 2 and gives factor 3, so the scaled
    // sum is about 1,666,666,667. The volume includes records whose labels may later prove
    // unmatched.
    if (volume > long_limit)
        zirodezi.interaction_scale = std::nearbyint(volume / long_limit) + 1;
    return true;
}

// A label without a match: the first asks whether to go on.
bool count_unmatched(std::int32_t& count, const char* what, const std::string& label)
{
    if (count == 1 && question_ask(std::string("At least one ") + what + " label not found: " + trim_blanks(label) +
                                       crlf + crlf + "Do you wish to continue?",
                                   reply::style_yes_no, "Warning") != reply::yes) {
        shell.abort_flag = -1;
        message_remove();
        return false;
    }
    // The count reaches the user in accept_load. Returning true makes load_record skip this record
    // and lets the loading go on.
    ++count;
    return true;
}

// Record k of the flow file into the totals and the cells; false when the
// user gave up on an unmatched label.
bool load_record(const FlowInput& input, std::int32_t k, LoadCounts& counts, std::vector<bool>& intra_seen)
{
    ZirodeziState& z = zirodezi;
    const std::int32_t n = z.imax_area_count;
    const double v = flow_value(input.file, input.size_field) / z.interaction_scale;
    const std::string o = value_text(input.file.value(input.origin_field));
    const std::string d = value_text(input.file.value(input.destination_field));
    trace_at(442);
    // Selected again for each record, because the shared table may have been left on another
    // index, as rc_label does.
    rc_table.set_index(RcIndex::ldex);
    if (!rc_table.seek(SeekCompare::equal, rc_code::origin, o))
        return count_unmatched(counts.unmatched_origins, "origin", o);
    // The position must be read before the destination seek below, which moves the same table to
    // another row.
    const std::int32_t r = rc_table.row().Iorder.value_or(0) + z.imax_origin_offset;
    if (!rc_table.seek(SeekCompare::equal, rc_code::destination, d))
        return count_unmatched(counts.unmatched_destinations, "destination", d);
    const std::int32_t c = rc_table.row().Iorder.value_or(0);
    // A position outside 1 to n, including the 0 used for a missing one, is passed over before any
    // total is touched; such a record is neither counted nor reported.
    if (r < 1 || r > n || c < 1 || c > n)
        return true;
    z.flow_total += v;
    // The totals grow even for a repeated pair, while its cell is replaced. They would disagree
    // after a duplicate, but accept_load stops the run before the totals are used.
    z.imax_row_total[at(r)] += v;
    z.imax_col_total[at(c)] += v;
    ++z.loaded_records;
    const auto duplicate = [&] {
        message_wait("Record" + str_number(k) + ": Duplicate record for " + trim_blanks(o) + "-" + trim_blanks(d),
                     kind::ok);
        ++counts.duplicates;
    };
    // Two files never give r equal to c here as long as destinations stay within the offset, so
    // the intrazonal part below belongs to the one-file case. For a pair the lower number comes
    // first: a flow from 5 to 2 is stored under {2, 5} in Cell1, one from 2 to 5 in Cell0.
    if (r != c) {
        const std::int32_t i = std::min(r, c), j = std::max(r, c);
        auto found = z.intram.find({i, j});
        if (found == z.intram.end()) {
            intram_cell cell;
            (r < c ? cell.Cell0 : cell.Cell1) = v;
            // The Score is still 0 and later changes to this cell leave it so, which keeps the
            // index key valid until zirodezi_preproc replaces the whole index. Totals are
            // incomplete at this point, so a real score could not be computed yet.
            intram_add(i, j, cell);
            return true;
        }
        double& target = r < c ? found->second.Cell0 : found->second.Cell1;
        // The opposite direction may have created the cell, so its existence proves nothing; a
        // positive value in this direction does. An earlier value of 0 is replaced without a
        // message.
        if (target > 0)
            duplicate();
        target = v;
        return true;
    }
    // An intrazonal pair listed twice is a duplicate like any other.
    if (intra_seen[at(r)] && z.imax_intra_row[at(r)] > 0)
        duplicate();
    intra_seen[at(r)] = true;
    // Adding the difference keeps imax_intra_part2 equal to the sum of the intrazonal cells when a
    // value is replaced: 4 replaced by 6 adds 2.
    z.imax_intra_part2 += v - z.imax_intra_row[at(r)];
    z.imax_intra_row[at(r)] = v;
    z.imax_intra_col[at(c)] = v;
    return true;
}

// Second pass over the flow file, after measure_volume has fixed the scale that load_record
// divides by. A false result leaves partly filled tables; the callers of zirodezi_init empty them
// when the abort flag is set.
bool load_flows(FlowInput& input, LoadCounts& counts)
{
    message_init("Zirodezi analysis: preprocessing data" + std::string(crlf) + "Loading interaction data" + crlf +
                 "from " + input.name);
    trace_at(440);
    std::vector<bool> intra_seen(at(zirodezi.imax_area_count) + 2, false);
    std::int32_t k = 0;
    for (input.file.move_first(); !input.file.eof(); input.file.move_next(), ++k) {
        trace_at(441);
        if (!load_record(input, k, counts, intra_seen))
            return false;
        trace_at(445);
        progress_count(k, input.records);
        if (shell.abort_flag) {
            message_remove();
            return false;
        }
    }
    trace_at(500);
    message_remove();
    return true;
}

// Duplicates stop the analysis; labels without a match ask whether to go on.
bool accept_load(const LoadCounts& counts)
{
    trace_at(600);
    if (counts.duplicates > 0) {
        message_wait("Processing halted because of" + str_number(counts.duplicates) + "duplicate records", kind::ok);
        shell.abort_flag = -1;
        zirodezi_reset();
        return false;
    }
    trace_at(700);
    return (counts.unmatched_origins < 1 && counts.unmatched_destinations < 1) ||
           ask_to_continue("References in Flow File without match in Origin File:" +
                               long2column(" ######0", counts.unmatched_origins) + crlf +
                               "References in Flow File without match in Destination File:" +
                               long2column(" ######0", counts.unmatched_destinations) + crlf + crlf +
                               "Do you wish to continue the Zirodezi analysis?",
                           "For your convenience");
}

// The best and worst intrazonal shares, and one step fewer for each area
// without any flow.
bool plan_steps(bool two_files)
{
    ZirodeziState& z = zirodezi;
    trace_at(800);
    fusion_record& f = z.fusion_rec;
    f = fusion_record{};
    std::int32_t empty_destinations = 0, empty_origins = 0;
    shares(mapfiles.destination_count, 0, z.imax_col_total, z.imax_intra_col, f.best_col_area, f.best_col_share,
           f.worst_col_area, f.worst_col_share, &empty_destinations);
    // With two files an empty destination is an area of its own and costs a step. With one file it
    // may still have flow as an origin, so it is judged together with its row total in the loop
    // below.
    if (two_files)
        z.imax_planned_steps -= empty_destinations;
    trace_at(900);
    shares(mapfiles.origin_count, z.imax_origin_offset, z.imax_row_total, z.imax_intra_row, f.best_row_area,
           f.best_row_share, f.worst_row_area, f.worst_row_share, &empty_origins);
    for (std::int32_t o = 1; o <= mapfiles.origin_count; ++o) {
        const std::int32_t a = o + z.imax_origin_offset;
        if (z.imax_row_total[at(a)] > 0)
            continue;
        // With one file, 10 areas of which 2 have neither row nor column total give 9 - 2 = 7
        // steps. With two files, 3 destinations and 4 origins start at 6, and one empty origin
        // leaves 5.
        if (two_files || !(z.imax_col_total[at(o)] > 0))
            --z.imax_planned_steps;
    }
    trace_at(1000);
    return (empty_origins <= 0 && empty_destinations <= 0) ||
           ask_to_continue(long2column(" ######0", empty_origins) +
                               " location(s) in Origin File without reference in Flow File" + crlf +
                               long2column(" ######0", empty_destinations) +
                               " location(s) in Destination File without reference in Flow File" + crlf + crlf +
                               "Do you wish to continue the Zirodezi analysis?",
                           "For your convenience");
}

// The preprocessing summary; false when the total is too large or there
// are too few steps.
bool show_summary(bool two_files)
{
    // Builds the text shown before the analysis. It has to run after plan_steps, which supplies
    // both the step count and the best and worst shares printed here.
    ZirodeziState& z = zirodezi;
    const fusion_record& f = z.fusion_rec;
    const double s = z.interaction_scale;
    trace_at(1200);
    auto L = [](double x) { return long2column("#######0", std::llround(x)); };
    auto P = [](double x) { return single2column("####0.00", x); };
    const double cells = static_cast<double>(mapfiles.origin_count) * mapfiles.destination_count;
    std::string text = "Zirodezi analysis: preprocessing data" + std::string(crlf) + crlf + "Flowdata loaded from " +
                       trim_blanks(mapfiles.flow_file_path) + crlf + crlf + "Matrix rows: " + L(mapfiles.origin_count) +
                       crlf + "Matrix colums: " + L(mapfiles.destination_count) + crlf +
                       "Zirodezi analysis steps: " + L(z.imax_planned_steps) + crlf + crlf +
                       "Total matrix cells: " + L(cells) + crlf + "Non zero cells: " + L(z.loaded_records) + crlf +
                       "Zero cells: " + L(cells - z.loaded_records) + crlf +
                       "Non zero cell records: " + L(static_cast<double>(z.intram.size())) + crlf + crlf;
    trace_at(1290);
    if (s > 1)
        text += "Note: All interaction figures were scaled down by a factor of" + str_number(s) +
                " to meet capacity limitations" + crlf;
    if (std::llround(z.flow_total) > std::numeric_limits<std::int32_t>::max()) {
        message_wait("Amount of total interaction (" + trim_blanks(str_number(z.flow_total)) +
                         ") exceeds maximum of 2,147,483,648" + crlf +
                         "Scale down interaction with a factor of at least:" + str_number(z.flow_total / 2147483650.0),
                     kind::regret);
        shell.abort_flag = -1;
        zirodezi_reset();
        return false;
    }
    text += "Total interaction: " + L(z.flow_total) + crlf;
    trace_at(1300);
    // Intrazonal figures have a meaning only when origins and destinations are the same areas, so
    // two files leave them out.
    if (!two_files) {
        text += "Intrazonal interaction: " + L(z.imax_intra_part2) + crlf;
        if (z.imax_intra_part2 > 0) {
            text += "Percentage intrazonal interaction: " + P(z.imax_intra_part2 * 100 / z.flow_total) + crlf +
                    "Best Case Percentage intrazonal interaction:" + crlf +
                    "   Row - Label: " + rc_label(rc_code::origin, f.best_row_area) +
                    " Percentage: " + P(f.best_row_share * 100) + crlf +
                    "   Column - Label: " + rc_label(rc_code::destination, f.best_col_area) +
                    " Percentage: " + P(f.best_col_share * 100) + crlf +
                    "Worst Case Percentage intrazonal interaction:" + crlf +
                    "   Row - Label: " + rc_label(rc_code::origin, f.worst_row_area) +
                    " Percentage: " + P(f.worst_row_share * 100) + crlf +
                    "   Column - Label: " + rc_label(rc_code::destination, f.worst_col_area) +
                    " Percentage: " + P(f.worst_col_share * 100) + crlf;
        }
    }
    trace_at(1400);
    bool too_few = false;
    if (z.imax_planned_steps < 1) {
        text += std::string(crlf) + "Analysis impossible; too few steps";
        too_few = true;
    }
    trace_at(1500);
    message_wait(text, kind::ok);
    // The summary is shown first, so the user sees the counts that explain why no fusion is
    // possible.
    if (too_few) {
        zirodezi_reset();
        shell.abort_flag = -1;
        return false;
    }
    return true;
}

} // namespace
} // namespace zirodezi_detail

// This decides the area numbering for the whole run. zirodezi_area_count, the origin offset and
// the step plan all depend on it, so the file paths must not change between zirodezi_defaults and
// the fusion.
bool zirodezi_one_file()
{
    return names_one_file(mapfiles.origin_file_path, mapfiles.destination_file_path);
}

// One file counts each place once; two files number the destinations first and the origins after
// them, so both counts add up.
std::int32_t zirodezi_area_count()
{
    return zirodezi_one_file() ? mapfiles.origin_count : mapfiles.origin_count + mapfiles.destination_count;
}

// Right-aligns an integer to the length of the picture: " ######0" with 42 gives five blanks, the
// literal blank of the picture and then 42, eight characters in all. The value passes through a
// double, which is exact up to 2^53.
std::string long2column(const std::string& picture, std::int64_t value)
{
    return zirodezi_detail::right_align(zirodezi_detail::format_picture(picture, static_cast<double>(value)),
                                        picture.size());
}

// The same column form for fractional values: "####0.00" with 12.345 formats at two decimals and
// fills up to eight characters on the left.
std::string single2column(const std::string& picture, double value)
{
    return zirodezi_detail::right_align(zirodezi_detail::format_picture(picture, value), picture.size());
}

// Sizes and zeroes the per-area totals for the files now in the project. It must run before
// zirodezi_init, which adds the flows to these arrays without clearing them. Areas are numbered
// from 1, so element 0 stays unused.
void zirodezi_defaults()
{
    TraceFrame frame("zirodezi_defaults");
    models_defaults();
    ZirodeziState& z = zirodezi;
    z.imax_area_count = zirodezi_area_count();
    const std::size_t size = at(std::max<std::int32_t>(z.imax_area_count, 0)) + 2;
    for (auto* a : {&z.imax_row_total, &z.imax_col_total, &z.imax_intra_row, &z.imax_intra_col})
        a->assign(size, 0.0);
}

// Empties the work tables and fusion records, but leaves the area count, the totals, the unfused
// statistics, the scale and the dendrogram lay-out as they are. Safe to call repeatedly; partners
// must be sized again before pairs can be added.
void zirodezi_reset()
{
    ZirodeziState& z = zirodezi;
    z.intram.clear();
    z.imxrank.clear();
    z.partners.clear();
    z.contig.clear();
    z.contig_records = 0;
    z.fusion_records.clear();
}

// Loads and checks the data: dialogs when no batch file is active, then volume, flows, duplicates,
// step plan and summary. It expects the arrays of zirodezi_defaults. The abort flag is cleared
// only once the summary has been accepted, and callers read it to decide whether the analysis may
// run.
void zirodezi_init()
{
    guarded(
        "zirodezi_init",
        [] {
            if (project.batch_file_number == 0 && !zirodezi_detail::ask_parameters())
                return;
            const bool two_files = !zirodezi_one_file();
            zirodezi_detail::start_loading(two_files);
            zirodezi_detail::FlowInput input;
            zirodezi_detail::LoadCounts counts;
            // The order matters and the first false ends the chain: the scale must be known before
            // flows are loaded, duplicates must be ruled out before the totals are used, and the
            // summary prints what plan_steps found.
            if (!zirodezi_detail::measure_volume(input) || !zirodezi_detail::load_flows(input, counts) ||
                !zirodezi_detail::accept_load(counts) || !zirodezi_detail::plan_steps(two_files) ||
                !zirodezi_detail::show_summary(two_files))
                return;
            shell.abort_flag = 0;
        },
        [] {
            message_remove();
            zirodezi_reset();
        });
}

// Prepares the fusion from the loaded tables: replaces totals by table fields if named, scores the
// pairs, then builds the neighbours if the constraint is on. The totals have to be final before
// scoring, because relative scores divide by them.
void zirodezi_preproc()
{
    guarded(
        "zirodezi_preproc",
        [] {
            ZirodeziState& z = zirodezi;
            trace_at(100);
            z.loc_array_c.assign(at(mapfiles.origin_count + mapfiles.destination_count) + 2, std::string());
            // Totals fields fill the areas of their own file: origins after
            // the destinations when the files differ.
            if (!trim_blanks(tables.model_origin_field).empty()) {
                // Read into a separate vector because record o of the table belongs to area o plus
                // the offset. Destinations start at area 1, so their field is loaded straight into
                // the column totals further down.
                std::vector<double> values(at(mapfiles.origin_count) + 1, 0.0);
                zirodezi_detail::load_totals(tables.field_source_file, tables.model_origin_field, values);
                for (std::int32_t o = 1; o <= mapfiles.origin_count; ++o)
                    z.imax_row_total[at(o + z.imax_origin_offset)] = values[at(o)];
            }
            if (!trim_blanks(tables.model_destination_field).empty())
                zirodezi_detail::load_totals(model.target_table_path, tables.model_destination_field, z.imax_col_total);
            if (zirodezi_detail::largest_sum_names())
                for (std::int32_t d = 1; d <= mapfiles.destination_count; ++d)
                    z.loc_array_c[at(d)] = zirodezi_detail::rc_label(rc_code::destination, d);

            message_init("Calculating initial Zirodezi scores");
            const std::int32_t records = static_cast<std::int32_t>(z.intram.size());
            std::int32_t k = 0;
            // The keys made during loading all carry Score 0. Once the index is empty the Scores
            // can be assigned directly, without the erase and insert that intram_rescore needs.
            z.imxrank.clear();
            for (auto& [pair, cell] : z.intram) {
                cell.Score = zirodezi_detail::score_of(pair.first, pair.second, cell);
                z.imxrank.insert({cell.Score, pair.first, pair.second});
                progress_count(++k, records);
                if (shell.abort_flag) {
                    message_remove();
                    return;
                }
            }
            message_remove();
            trace_at(1300);
            if (!zirodezi_detail::contiguity_on())
                return;

            message_init("Initializing contiguity table");
            shell.error_detail_text = trim_blanks(mapfiles.map_file_path);
            trace_at(1310);
            ActiveAreaMap map;
            if (!active_area_map_open(map, "The contiguity constraint needs the areas of the active polygon map"))
                return;
            trace_at(1320);
            std::map<std::int32_t, std::int32_t> edge_work; // edge -> first area listing it
            trace_at(1330);
            for (std::int32_t a = 1; a <= map.areas; ++a) {
                area_edges(map.geo, area_get(a), [&](std::int32_t edge) {
                    const auto [it, fresh] = edge_work.emplace(edge, a);
                    // An edge already entered by a different area makes the two neighbours, and
                    // both directions are stored. An area listing one of its own edges again is
                    // not its own neighbour. Example: area 2 lists edge 7 first, area 5 lists it
                    // later, so 2-5 and 5-2 are added.
                    if (!fresh && it->second != a) {
                        zirodezi_detail::contig_add(it->second, a);
                        zirodezi_detail::contig_add(a, it->second);
                    }
                });
                progress_count(a, map.areas);
                if (shell.abort_flag) {
                    message_remove();
                    mapfile_close();
                    return;
                }
            }
            mapfile_close();
            shell.error_detail_text.clear();
            trace_at(1400);
            message_remove();
        },
        [] {
            message_remove();
            zirodezi_reset();
        });
}

// Appends the record of one fusion. It copies fusion_rec, so the processor must have refreshed the
// shares for this step, and in name inheritance the labels must already be swapped. The header
// must be in place at element 0.
void zirodezi_intragraph(std::int32_t step, std::int32_t dissolved, std::int32_t enlarged)
{
    ZirodeziState& z = zirodezi;
    fusion_record r = z.fusion_rec;
    r.step = step;
    r.intra_part1 = z.imax_intra_part1;
    r.intra_part2 = z.imax_intra_part2;
    r.enlarged_area = enlarged;
    r.enlarged_label = zirodezi_detail::padded(zirodezi_detail::area_label(enlarged, false), 32);
    r.dissolved_area = dissolved;
    r.dissolved_label = zirodezi_detail::padded(zirodezi_detail::area_label(dissolved, true), 32);
    z.fusion_records.push_back(r);
    // The header's step is the number of fusions done so far, so the report has a correct count
    // even when the analysis ends early.
    z.fusion_records.front().step = step;
}

// Repeats one fusion per pass: choose the best pair, take the dissolved area's flows out of the
// table, add them to the enlarged area, rescore that area's pairs and write a record. Scores,
// totals and neighbours are kept current step by step instead of being rebuilt.
void zirodezi_processor()
{
    guarded(
        "zirodezi_processor",
        [] {
            ZirodeziState& z = zirodezi;
            const std::int32_t n = z.imax_area_count;
            fusion_record header = z.fusion_rec;
            header.step = 0;
            // In the header these two fields mean something else than in the steps: the intrazonal
            // interaction before any fusion and the total interaction. In the step records they
            // are two parts whose sum is the intrazonal interaction reached.
            header.intra_part1 = z.imax_intra_part2;
            header.intra_part2 = z.flow_total;
            header.planned_steps = z.imax_planned_steps;
            z.fusion_records.assign(1, header);
            trace_at(200);
            message_init("Performing Zirodezi Analysis...");
            std::int32_t s = 0;
            bool no_contiguity = false;
            // Work buffers for one step, indexed by area: flow from area k to the dissolved area,
            // and the reverse. They must be all zero again at the end of a step, or flows would
            // leak into the next fusion.
            std::vector<double> moved_in(at(n) + 2, 0.0), moved_out(at(n) + 2, 0.0);
            while (s < z.imax_planned_steps && !z.intram.empty()) {
                ++s;
                shell.error_detail_text = "Zirodezi step " + std::to_string(s);
                trace_at(20000 + s);
                std::int32_t a = 0, b = 0;
                if (zirodezi_detail::contiguity_on()) {
                    if (z.contig_records == 0) {
                        no_contiguity = true;
                        --s;
                        break;
                    }
                    // Walks from the highest score down to the first pair that also touches.
                    // Skipped pairs stay in the index, since a later fusion can make them
                    // neighbours.
                    for (const RankKey& key : z.imxrank)
                        if (zirodezi_detail::contiguous(key.j, key.i)) {
                            b = key.i;
                            a = key.j;
                            break;
                        }
                    // No remaining pair has both interaction and contact. The step is taken back,
                    // so s counts completed fusions only.
                    if (a == 0) {
                        --s;
                        break;
                    }
                } else {
                    // The index and the cell map hold the same pairs, so a non-empty map
                    // guarantees a first key. The higher number a is dissolved into the lower b,
                    // which means that a destination fused with an origin survives under its
                    // destination number.
                    b = z.imxrank.begin()->i;
                    a = z.imxrank.begin()->j;
                }
                // The dissolved area's interaction, taken out of the table.
                trace_at(30000 + s);
                std::vector<std::int32_t> moved;
                // Runs over a copy of the partner set, because intram_delete erases from the
                // original during the loop.
                for (const std::int32_t k :
                     std::vector<std::int32_t>(z.partners[at(a)].begin(), z.partners[at(a)].end())) {
                    const intram_cell c = z.intram.at({std::min(a, k), std::max(a, k)});
                    // For k below a the pair is stored as k, a, so Cell0 is the flow from k to a;
                    // for k above a it is Cell1. Fusing 2 into 1 with flows 1 to 2 = 5, 2 to 1 = 3
                    // and 3 to 2 = 4 gives moved_in 5 and moved_out 3 for area 1, and moved_in 4
                    // and moved_out 0 for area 3.
                    moved_in[at(k)] = k < a ? c.Cell0 : c.Cell1;
                    moved_out[at(k)] = k < a ? c.Cell1 : c.Cell0;
                    moved.push_back(k);
                    zirodezi_detail::intram_delete(std::min(a, k), std::max(a, k));
                }
                trace_at(40000 + s);
                // The flows between the two areas become intrazonal by the fusion: 5 + 3 = 8 in
                // the example above.
                const double internal = moved_in[at(b)] + moved_out[at(b)];
                // A dissolved number up to the destination count goes to the first part, a
                // dissolved origin of a two-file run to the second. The second part starts with
                // the intrazonal flows of the data, so both together give the total reached.
                if (a <= mapfiles.destination_count)
                    z.imax_intra_part1 += internal;
                else
                    z.imax_intra_part2 += internal;
                trace_at(50000 + s);
                // Must come before the totals are added up, since it compares the two clusters as
                // they were. The swap gives the surviving number the label of the larger cluster
                // and leaves the other label on a, where the fusion record picks it up as the
                // dissolved one. On equal sums b keeps its own.
                if (zirodezi_detail::largest_sum_names() && z.imax_row_total[at(b)] + z.imax_col_total[at(b)] <
                                                                z.imax_row_total[at(a)] + z.imax_col_total[at(a)])
                    std::swap(z.loc_array_c[at(a)], z.loc_array_c[at(b)]);
                z.imax_row_total[at(b)] += z.imax_row_total[at(a)];
                z.imax_col_total[at(b)] += z.imax_col_total[at(a)];
                z.imax_intra_row[at(b)] += z.imax_intra_row[at(a)] + internal;
                z.imax_intra_col[at(b)] += z.imax_intra_col[at(a)] + internal;
                // Zero totals take the dissolved area out of the best and worst shares, which skip
                // areas without a positive total.
                z.imax_row_total[at(a)] = z.imax_col_total[at(a)] = 0;
                z.imax_intra_row[at(a)] = z.imax_intra_col[at(a)] = 0;
                // The flow between a and b is now counted as intrazonal, so it must not be carried
                // over as a pair of b with itself.
                moved_in[at(b)] = moved_out[at(b)] = 0;
                // Overwrites the shares in fusion_rec, which held the unfused statistics until the
                // first fusion; the header took its copy before the loop.
                zirodezi_detail::row_shares(z.fusion_rec);
                zirodezi_detail::col_shares(z.fusion_rec);
                // The enlarged area's records take the moved interaction and
                // new totals.
                trace_at(60000 + s);
                for (const std::int32_t k :
                     std::vector<std::int32_t>(z.partners[at(b)].begin(), z.partners[at(b)].end())) {
                    const std::int32_t i = std::min(b, k), j = std::max(b, k);
                    // Pairs that b already had are all rescored, even where no flow was moved,
                    // because the totals of b have changed. Pairs between other areas keep their
                    // scores, as neither their flows nor their totals are touched.
                    intram_cell& c = z.intram.at({i, j});
                    (k < b ? c.Cell0 : c.Cell1) += moved_in[at(k)];
                    (k < b ? c.Cell1 : c.Cell0) += moved_out[at(k)];
                    // Clearing the buffers marks this partner as done, so the next loop finds flow
                    // only for areas that a knew and b did not.
                    moved_in[at(k)] = moved_out[at(k)] = 0;
                    zirodezi_detail::intram_rescore(i, j, c);
                }
                for (const std::int32_t k : moved) {
                    if (k == b || !(moved_in[at(k)] + moved_out[at(k)] > 0)) {
                        moved_in[at(k)] = moved_out[at(k)] = 0;
                        continue;
                    }
                    intram_cell c;
                    // New pair of b with a former partner of a, with directions following the
                    // lower number. In the example, area 3 lies above 1, so Cell0 is moved_out = 0
                    // and Cell1 is moved_in = 4, the flow from 3 to 1.
                    c.Cell0 = k < b ? moved_in[at(k)] : moved_out[at(k)];
                    c.Cell1 = k < b ? moved_out[at(k)] : moved_in[at(k)];
                    const std::int32_t i = std::min(b, k), j = std::max(b, k);
                    c.Score = zirodezi_detail::score_of(i, j, c);
                    zirodezi_detail::intram_add(i, j, c);
                    moved_in[at(k)] = moved_out[at(k)] = 0;
                }
                trace_at(70000 + s);
                // Written after the shares, the totals and the label swap, all of which the record
                // copies.
                zirodezi_intragraph(s, a, b);
                trace_at(80000 + s);
                if (zirodezi_detail::contiguity_on() && at(a) < z.contig.size()) {
                    const std::set<std::int32_t> neighbours = z.contig[at(a)];
                    for (const std::int32_t k : neighbours) {
                        // Both directions of the contact between a and k disappear. The neighbours
                        // other than b then pass to b, where contig_add counts just the new ones.
                        // If a touches b, 4 and 5 and b already touches 4, the count drops by 6
                        // and rises by 2.
                        z.contig_records -= 2;
                        z.contig[at(k)].erase(a);
                        if (k == b)
                            continue;
                        zirodezi_detail::contig_add(k, b);
                        zirodezi_detail::contig_add(b, k);
                    }
                    z.contig[at(a)].clear();
                }
                progress_count(s, z.imax_planned_steps);
                if (shell.abort_flag) {
                    message_remove();
                    shell.error_detail_text.clear();
                    return;
                }
            }
            shell.error_detail_text.clear();
            trace_at(900);
            if (s < z.imax_planned_steps) {
                // Separates the two reasons for stopping early. When contacts remain but none of
                // them joins areas with interaction, the message names missing interaction.
                const bool contiguity_gone =
                    zirodezi_detail::contiguity_on() && (no_contiguity || z.contig_records == 0);
                message_wait("Zirodezi procedure is done after " + std::to_string(s) + " out of " +
                                 std::to_string(z.imax_planned_steps) + " steps," + crlf + "because " +
                                 (contiguity_gone ? "there is no contiguity between the remaining areas"
                                                  : "there is no interaction between the remaining areas"),
                             kind::ok);
            }
            trace_at(1000);
            message_remove();
        },
        [] { message_remove(); });
}

// Renders the header and one line per fusion as fixed-width text. fusion_records must not be
// empty, so this runs after zirodezi_processor and before zirodezi_reset.
std::string zirodezi_report_text()
{
    const ZirodeziState& z = zirodezi;
    const fusion_record& h = z.fusion_records.front();
    const std::int32_t steps = h.step;
    const double i0 = h.intra_part1;
    const double t = h.intra_part2;
    const std::string dash(226, '-');
    std::string out;
    auto line = [&](const std::string& text) { out += text + crlf; };
    line(dash);
    line(dash);
    line("");
    line("I N T R A M A X   A N A L Y S I S   by  Quorvan " + shell.version_text);
    line("");
    line("Origin data from:            " + trim_blanks(mapfiles.origin_file_path));
    line("Destination data from:       " + trim_blanks(mapfiles.destination_file_path));
    line("Flow data from:              " + trim_blanks(mapfiles.flow_file_path));
    line(zirodezi_detail::contiguity_on() ? "Contiguity Restriction from: " + trim_blanks(mapfiles.map_file_path)
                                          : std::string("No Contiguity Restriction"));
    line("");
    line("Total interaction:           " + single2column("#######0", t));
    line("Intrazonal interaction:      " + single2column("#######0", i0));
    // A zero total would divide by zero, so the percentage becomes 0; the step lines have the same
    // guard.
    const double p0 = t != 0 ? i0 / (t / 100) : 0;
    line("Percentage intrazonal:       " + single2column("####0.00", p0) + "%");
    line("Worst Case Percentage intrazonal interaction:");
    line("   by origin:      " + single2column("####0.00", h.worst_row_share * 100) + "%");
    line("   by destination: " + single2column("####0.00", h.worst_col_share * 100) + "%");
    line("");
    line(dash);
    line("");
    // The number is the column in which a heading ends, and its five texts are stacked over five
    // rows. The first is 86: step number 5, label 32, arrow 4, label 32 and figure 13.
    static const std::array<std::pair<int, std::array<const char*, 5>>, 11> headings = {{
        {86, {"", "", "Total", "Intrazonal", "Interaction"}},
        {100, {"Overall", "Additional", "Percentage", "Intrazonal", "Interaction"}},
        {114, {"Overall", "Cumulative", "Percentage", "Intrazonal", "Interaction"}},
        {128, {"Label", "Intrazonal", "Interaction", "Best Case", "Origin"}},
        {142, {"Percentage", "Intrazonal", "Interaction", "Best Case", "Origin"}},
        {156, {"Label", "Intrazonal", "Interaction", "Best Case", "Destination"}},
        {170, {"Percentage", "Intrazonal", "Interaction", "Best Case", "Destination"}},
        {184, {"Label", "Intrazonal", "Interaction", "Worst Case", "Origin"}},
        {198, {"Percentage", "Intrazonal", "Interaction", "Worst Case", "Origin"}},
        {212, {"Label", "Intrazonal", "Interaction", "Worst Case", "Destination"}},
        {226, {"Percentage", "Intrazonal", "Interaction", "Worst Case", "Destination"}},
    }};
    for (int row = 0; row < 5; ++row) {
        std::string text(226, ' ');
        // The lead text is 73 characters wide, 37 for the dissolved side and 36 for the enlarged
        // side, matching the 5 + 32 + 4 + 32 characters in front of the figures. A different
        // number of dots would shift the headings after it.
        if (row == 3)
            text.replace(0, 73, "     Dissolved" + std::string(23, '.') + "    Enlarged" + std::string(24, '.'));
        if (row == 4)
            text.replace(0, 73, "Step Area" + std::string(28, '.') + "    Area" + std::string(28, '.'));
        for (const auto& [last, texts] : headings) {
            const std::string h_text = texts[static_cast<std::size_t>(row)];
            text.replace(static_cast<std::size_t>(last) - h_text.size(), h_text.size(), h_text);
        }
        line(text);
    }
    line("");
    double previous = p0;
    // The step count comes from the header, and the size check keeps the loop within the records
    // that exist.
    for (std::int32_t k = 1; k <= steps && at(k) < z.fusion_records.size(); ++k) {
        const fusion_record& r = z.fusion_records[at(k)];
        const double c = r.intra_part1 + r.intra_part2;
        // The additional percentage is the growth since the previous line. With a total of 200 and
        // 20 intrazonal at the start, the first previous value is 10; a step reaching 50 gives 25
        // overall and 15 additional.
        const double p = t != 0 ? c / (t / 100) : 0;
        const std::string pct = "       ##0.00";
        line(long2column(" ### ", k) + zirodezi_detail::padded(r.dissolved_label, 32) + " -> " +
             zirodezi_detail::padded(r.enlarged_label, 32) + single2column("     #######0", c) +
             single2column(pct, p - previous) + "%" + single2column(pct, p) + "%" +
             zirodezi_detail::label13(zirodezi_detail::rc_label(rc_code::origin, r.best_row_area)) +
             single2column(pct, r.best_row_share * 100) + "%" +
             zirodezi_detail::label13(zirodezi_detail::rc_label(rc_code::destination, r.best_col_area)) +
             single2column(pct, r.best_col_share * 100) + "%" +
             zirodezi_detail::label13(zirodezi_detail::rc_label(rc_code::origin, r.worst_row_area)) +
             single2column(pct, r.worst_row_share * 100) + "%" +
             zirodezi_detail::label13(zirodezi_detail::rc_label(rc_code::destination, r.worst_col_area)) +
             single2column(pct, r.worst_col_share * 100) + "%");
        previous = p;
    }
    line("");
    line(dash);
    line(dash);
    return out;
}

// Writes the report of the current fusion records to the named path, replacing its contents. The
// abort flag is cleared on success, which zirodezi_effe checks before it goes on to the
// dendrogram.
void zirodezi_endtable(const std::string& name)
{
    guarded("zirodezi_endtable", [&] {
        const std::string path = path_expand(trim_blanks(name));
        file_replace(path, zirodezi_report_text());
        message_wait("Zirodezi report successfully written to:" + std::string(crlf) + path, kind::ok);
        shell.abort_flag = 0;
    });
}

// Lays out the fusion records as a tree and writes the text. Like the report it needs the records,
// so it has to run before zirodezi_reset.
void zirodezi_dendrogram(const std::string& name)
{
    guarded("zirodezi_dendrogram", [&] {
        const std::string path = path_expand(trim_blanks(name));
        // The later stages of the layout show their own wait texts.
        message_init("Preprocessing fusion data...");
        // Areas numbered beyond the destinations are origins only: no sub-tree.
        const std::string text = zirodezi_dendrogram_text(zirodezi.fusion_records, mapfiles.destination_count,
                                                          zirodezi.print_landscape != 0);
        message_remove();
        file_replace(path, text);
        message_wait("Zirodezi dendrogram successfully written to:" + std::string(crlf) + path, kind::ok);
        shell.abort_flag = 0;
    });
}

// Writes the settings of the run to the log under the keys that zirodezi_load reads back with "# "
// in front; a key changed here must be changed there too. The section is returned still open so
// that zirodezi_effe can close it after the run. Without an active log the section stays without
// settings.
LogSection zirodezi_dump()
{
    LogSection section(zirodezi_detail::zirodezi_section_name);
    if (!log_writing())
        return section;
    auto pair = [](const char* key, const std::string& value) {
        log_key(key);
        log_text_value(value);
    };
    if (!trim_blanks(tables.model_origin_field).empty())
        pair("OVERWRITE ROW TOTALS FIELD NAME:", trim_blanks(tables.model_origin_field));
    if (!trim_blanks(tables.model_destination_field).empty())
        pair("OVERWRITE COLUMN TOTALS FIELD NAME:", trim_blanks(tables.model_destination_field));
    pair("DENDROGRAM LAY-OUT:", zirodezi.print_landscape != 0 ? "WIDE" : "NARROW");
    pair("CLUSTER NAME INHERITANCE:",
         zirodezi_detail::largest_sum_names() ? "LARGEST SUM OF FLOWS" : "ALPHABETICAL ORDER");
    pair("CONTIGUITY CONSTRAINT:", zirodezi_detail::contiguity_on() ? "YES" : "NO");
    pair("INTERACTION HANDLED RELATIVE TO ROW/COLUMN TOTALS:", zirodezi_detail::relative_interaction() ? "YES" : "NO");
    if (tables.result_field_flags[0] != 0)
        pair("ZIRODEZI FUSION TABLE:", path_expand(trim_blanks(tables.result_field_names[0])));
    if (tables.result_field_flags[1] != 0)
        pair("ZIRODEZI DENDROGRAM:", path_expand(trim_blanks(tables.result_field_names[1])));
    return section;
}

// Reads the settings of a batch run. Defaults are set first, so a key missing from the section
// gives no output files, no overwritten totals, no constraint, alphabetical names and relative
// interaction. The dendrogram lay-out is not reset and keeps its earlier value. An unknown key
// returns false to the section reader.
void zirodezi_load()
{
    zirodezi_defaults();
    tables.result_field_flags[0] = tables.result_field_flags[1] = 0;
    tables.model_origin_field.clear();
    tables.model_destination_field.clear();
    model.model_flags[0] = 0;
    model.providers_travel_flag = 0;
    model.model_option_flag = -1;
    auto upper = [] { return to_upper(trim_blanks(batch_value())); };
    const bool read = section_read(zirodezi_detail::zirodezi_section_name, [&](const std::string& key) {
        if (key == "# OVERWRITE ROW TOTALS FIELD NAME:")
            tables.model_origin_field = trim_blanks(batch_value()).substr(0, 10);
        else if (key == "# OVERWRITE COLUMN TOTALS FIELD NAME:")
            tables.model_destination_field = trim_blanks(batch_value()).substr(0, 10);
        else if (key == "# DENDROGRAM LAY-OUT:")
            zirodezi.print_landscape = upper() == "NARROW" ? 0 : -1;
        else if (key == "# CLUSTER NAME INHERITANCE:")
            model.model_flags[0] = upper() == "ALPHABETICAL ORDER" ? 0 : 255;
        else if (key == "# ZIRODEZI FUSION TABLE:") {
            // A directory in the value is dropped and the bare file name is kept;
            // zirodezi_endtable expands it to a full path when writing.
            tables.result_field_names[0] = path_filename(trim_blanks(batch_value()));
            batch_output_name_check(key, tables.result_field_names[0]);
            tables.result_field_flags[0] = -1;
        } else if (key == "# ZIRODEZI DENDROGRAM:") {
            tables.result_field_names[1] = path_filename(trim_blanks(batch_value()));
            batch_output_name_check(key, tables.result_field_names[1]);
            tables.result_field_flags[1] = -1;
        } else if (key == "# CONTIGUITY CONSTRAINT:")
            model.providers_travel_flag = upper() == "NO" ? 0 : -1;
        else if (key == "# INTERACTION HANDLED RELATIVE TO ROW/COLUMN TOTALS:")
            model.model_option_flag = upper() == "NO" ? 0 : -1;
        else
            return false;
        return true;
    });
    if (!read)
        return;
    menubutton_dump(zirodezi_caption);
}

// Runs a loaded analysis to its outputs: scoring, fusion, then the report and the dendrogram as
// far as they were requested. Expects zirodezi_init to have succeeded. The settings are logged
// first, and the work tables are emptied at the end whatever the outcome.
void zirodezi_effe()
{
    LogSection section = zirodezi_dump();
    guarded(
        "zirodezi_effe",
        [] {
            trace_at(200);
            zirodezi_preproc();
            if (shell.abort_flag)
                return;
            zirodezi_processor();
            if (shell.abort_flag)
                return;
            trace_at(300);
            if (tables.result_field_flags[0] != 0) {
                tables.result_field_names[0] = trim_blanks(tables.result_field_names[0]);
                zirodezi_endtable(tables.result_field_names[0]);
            }
            trace_at(400);
            // The flag is tested again because writing the report may have failed since the last
            // check.
            if (tables.result_field_flags[1] != 0 && !shell.abort_flag)
                zirodezi_dendrogram(tables.result_field_names[1]);
        },
        [] { zirodezi_reset(); });
    // A report skipped after a failed run leaves abort_flag set for the batch.
    const std::int16_t failed = shell.abort_flag;
    zirodezi_reset();
    section.close();
    // Restores the outcome read before the clean-up, so that nothing done while closing the
    // section can change what the caller sees.
    shell.abort_flag = failed;
    statusbar_change(prompt::idle);
}

// Interactive sequence: clear the flag, size the arrays, load with dialogs, then analyse. Each
// stage is entered only while the abort flag is zero, and a stop before the analysis empties the
// work tables.
void zirodezi_set()
{
    shell.abort_flag = 0;
    zirodezi_defaults();
    if (shell.abort_flag) {
        zirodezi_reset();
    } else {
        zirodezi_init();
        if (shell.abort_flag)
            zirodezi_reset();
        else
            zirodezi_effe();
    }
    statusbar_change(prompt::idle);
}

void AnalIntrCont_Go()
{
    TraceFrame frame("QUORGO:AnalIntrCont_Go");
    // The command is its own: the submenu above it recorded only its title,
    // which names no result rows.
    menubutton_dump(zirodezi_caption);
    // Without a flow file there is nothing to load, so the command ends before any state is
    // changed.
    if (trim_blanks(mapfiles.flow_file_path).empty()) {
        message_wait("In order to 'Do a Continuous Zirodezi Analysis' you must activate a Flow File in your project!",
                     kind::at);
        return;
    }
    zirodezi_set();
}

namespace zirodezi_detail {
namespace {

// The batch form leaves out zirodezi_defaults, because zirodezi_load has already called it when
// reading the section; calling it again is not needed to zero the totals for a single run.
void zirodezi_batch_effe()
{
    zirodezi_init();
    if (shell.abort_flag == 0)
        zirodezi_effe();
}

// These constants exist for their initialisers, which connect the batch section and the menu
// command while the program starts. The section name is a compile-time constant, so it is ready at
// that moment.
const bool zirodezi_row = connect_section(zirodezi_section_name, &zirodezi_load, &zirodezi_batch_effe);
const bool zirodezi_menu = connect_menu_command("AnalIntrCont", [](int) { AnalIntrCont_Go(); });

} // namespace
} // namespace zirodezi_detail

} // namespace qv

#include "models/export.h"

#include "models/gravmod.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "platform/tablerows.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace qv {

namespace export_detail {
namespace {

// Header numbers as the distance table family prints them.
std::string number(float v)
{
    return print_form(v);
}
std::string whole(std::int64_t v)
{
    return v < 0 ? std::to_string(v) : " " + std::to_string(v);
}

std::string label_of(const char* code, std::int64_t position)
{
    if (!rc_table.is_open())
        return "";
    rc_table.set_index(RcIndex::Iorder);
    if (!rc_table.seek(SeekCompare::equal, code, static_cast<std::int32_t>(position)))
        return "";
    return rc_table.row().Label;
}

std::string table_folder()
{
    return path_directory(path_expand(mapfiles.distance_table_path));
}

// The name of slot 2 or 3 without folder, trimmed.
std::string slot_name(int slot)
{
    std::string name = trim_blanks(tables.result_field_names[static_cast<std::size_t>(slot)]);
    tables.result_field_names[static_cast<std::size_t>(slot)] = name;
    return name;
}

bool flagged(int slot)
{
    return tables.result_field_flags[static_cast<std::size_t>(slot)] != 0;
}

void field_results(int slot, bool origins)
{
    const auto& records = origins ? model.origin_balancing : model.destination_balancing;
    const int type = model.model_type;
    const bool summed = origins ? (type == 1 || type == 4) : (type == 1 || type == 2);
    std::vector<dbase::Value> values(records.size() + 1);
    for (std::size_t k = 0; k < records.size(); ++k) {
        const auto& r = records[k];
        double v = type == 7 ? r.accumulated_total : summed ? r.predicted_total : r.value * r.factor;
        values[k + 1] = v;
    }
    const std::string topic = (type == 7 || summed) ? "Summed Interaction" : "Attraction Estimation";
    add_dbf_field(origins ? mapfiles.origin_file_path : mapfiles.destination_file_path, topic, slot, values, 2);
}

// The labels of positions 1 to `count` of a kind, looked up once each.
std::vector<std::string> labels_of(const char* code, std::int64_t count)
{
    std::vector<std::string> labels(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
    for (std::int64_t k = 0; k < count; ++k)
        labels[static_cast<std::size_t>(k)] = label_of(code, k + 1);
    return labels;
}

// Whether a score as format_pattern writes it reads as a positive number:
// its digits tell at once; any other text is read as text2single reads it.
bool positive_score(std::string_view score)
{
    bool nonzero = false;
    for (const char c : score) {
        if (c >= '1' && c <= '9')
            nonzero = true;
        else if (c != '0' && c != '.')
            return label_single(score) > 0;
    }
    return nonzero;
}

std::string interaction_table()
{
    const int decimals = tables.result_field_decimals[2];
    const std::string pattern = decimals == 0 ? "#########0" : "#########0." + std::string(decimals, '#');
    // The table is named without extension; its file is a dBASE table.
    std::string name = slot_name(2);
    if (extension_strip(name) == name)
        name += ".DBF";
    LongOperation wait("Writing interaction data to " + name);
    dbase::TableWriter w(path_expand(table_folder() + name),
                         {dbase::character_field("SCORE", 19), dbase::character_field("LABEL1", 32),
                          dbase::character_field("LABEL2", 32)});
    const std::int64_t rows = model.matrix.rows, cols = model.matrix.cols;
    const std::vector<std::string> from = labels_of(rc_code::origin, rows);
    const std::vector<std::string> to = labels_of(rc_code::destination, cols);
    // Each record is made in place: the labels' bytes made once, the score
    // written straight into its field.
    const dbase::FieldTexts from_bytes(w.fields(), 1, from), to_bytes(w.fields(), 2, to);
    const NumberPattern score_pattern(pattern, '.');
    const auto length = static_cast<std::size_t>(w.record_length());
    constexpr std::size_t score_at = 1, score_width = 19;
    dbase::append_rows(w, rows, cols, [&](std::int64_t i, std::string& out) {
        std::vector<float> flows(static_cast<std::size_t>(cols));
        predicted_flow_row(i, flows.data());
        std::string record(length, ' ');
        from_bytes.put(static_cast<std::size_t>(i), record.data());
        for (std::int64_t j = 0; j < cols; ++j) {
            const float t = flows[static_cast<std::size_t>(j)];
            if ((tables.cutoff_min >= 0 && t < tables.cutoff_min) || (tables.cutoff_max >= 0 && t > tables.cutoff_max))
                continue;
            char* score = record.data() + score_at;
            std::size_t n = score_pattern.write(t, score, score_width);
            if (n > score_width) {
                const std::string text = format_pattern(t, pattern, '.');
                if (!positive_score(text))
                    continue;
                dbase::put_character(w.fields(), 0, score_at, text, record.data());
            } else {
                if (!positive_score(std::string_view(score, n)))
                    continue;
                std::memset(score + n, ' ', score_width - n);
            }
            to_bytes.put(static_cast<std::size_t>(j), record.data());
            out.append(record);
        }
    });
    w.commit();
    return "Writing of " + path_expand(table_folder() + name) + " completed successfully!";
}

std::string interaction_table_path()
{
    std::string name = trim_blanks(tables.result_field_names[2]);
    if (extension_strip(name) == name)
        name += ".DBF";
    return path_expand(table_folder() + name);
}

// Builds the matrix family in `build`, left for the caller to commit.
std::string interaction_matrix(std::optional<FamilyBuild>& family)
{
    const std::string name = slot_name(3);
    const std::string base = path_expand(table_folder() + extension_strip(name));
    LongOperation wait("Writing interaction data to " + path_filename(base) + ".010/3");
    FamilyBuild& build = family.emplace(base);
    const std::int64_t rows = model.matrix.rows, cols = model.matrix.cols;
    const bool single = matrix_cellsize(rows, cols) == 4;
    float zmin = 0, zmax = 0;
    double total = 0;
    {
        distfile::MatrixFile m(build.member("013"), distfile::RecordFile::create, single);
        m.put(1, static_cast<float>(rows));
        m.put(2, static_cast<float>(cols));
        // Each row's extremes and total in cell order are taken by the core
        // that made it, and the rows' totals are then added in row order, so
        // the sums are the same on any number of cores. The rows go out in
        // order from one core while the others make the next band: the
        // system copies into one file for one writer at a time, and writers
        // that wait for it spin on cores the others could use.
        struct RowFacts {
            float low = 0, high = 0;
            double total = 0;
        };
        std::vector<RowFacts> facts(static_cast<std::size_t>(std::max<std::int64_t>(rows, 0)));
        predicted_flow_rows(
            [&](std::int64_t i, const float* row) { m.put(distfile::cell_record(i + 1, 1, cols), row, cols); },
            [&](std::int64_t i, const float* row) {
                RowFacts f;
                if (cols > 0)
                    f.low = f.high = row[0];
                for (std::int64_t j = 0; j < cols; ++j) {
                    f.low = std::min(f.low, row[j]);
                    f.high = std::max(f.high, row[j]);
                    f.total += row[j];
                }
                facts[static_cast<std::size_t>(i)] = f;
            });
        for (std::size_t i = 0; i < facts.size() && cols > 0; ++i) {
            zmin = i == 0 ? facts[i].low : std::min(zmin, facts[i].low);
            zmax = i == 0 ? facts[i].high : std::max(zmax, facts[i].high);
            total += facts[i].total;
        }
        m.close();
    }
    std::vector<distfile::HeaderPair> header = {
        {"type", whole(13)},
        {"destinationfile$", mapfiles.destination_file_path},
        {"colrec", whole(cols)},
        {"dfunction", model.decay_function_text},
        {"modpar.distfunc", std::string(1, model.decay_function)},
        {"disttab", mapfiles.distance_table_path},
        {"gravmodel", whole(model.model_type)},
        {"gravmodel$", model.model_type_text},
        {"modpar.mtl", number(model.target_mtl)},
        {"originfile$", mapfiles.origin_file_path},
        {"rowrec", whole(rows)},
        {"modpar.lnmtl", number(model.target_ln_mtl)},
        {"modpar.beta", number(model.beta)},
        {"modpar.convcrit", number(model.convergence_criterion)},
        {"intra$", distance.disttable_intrazonal_source},
        {"zmin", number(zmin)},
        {"zmax", number(zmax)},
        {"zobstot", number(static_cast<float>(total))},
    };
    for (distfile::HeaderPair& p : table_records(build))
        header.push_back(std::move(p));
    distfile::header_write(build.member("010"), header);
    distance.value_min = zmin;
    distance.value_max = zmax;
    distance.observed_total = static_cast<float>(total);
    return "Writing of " + base + ".010/3 completed successfully!";
}

} // namespace
} // namespace export_detail

void load_model_matrix()
{
    const std::int64_t rows = mapfiles.origin_count, cols = mapfiles.destination_count;
    distfile::MatrixFile m(path_expand(mapfiles.distance_table_path), distfile::RecordFile::read_only,
                           distance.matrix_is_single != 0);
    m.refuse_negative_cells();
    model.matrix = matrix_load(m, rows, cols);
    model.disttable_minimum = distance.disttable_minimum;
    model.disttable_diameter = distance.disttable_diameter;
}

std::string export_refusal()
{
    if (export_detail::flagged(3)) {
        const std::string name = extension_strip(trim_blanks(tables.result_field_names[3]));
        const std::string active = extension_strip(path_expand(mapfiles.distance_table_path));
        if (!name.empty() && same_file(path_expand(export_detail::table_folder() + name) + ".010", active + ".010"))
            return "The interaction matrix cannot replace the active distance table; choose another name";
    }
    // A result table replaces no file the project holds, the model's own
    // location tables among them; refused before anything is written.
    if (export_detail::flagged(2)) {
        const std::string table = export_detail::interaction_table_path();
        if (const std::string why = output_refusal(table); !why.empty())
            return "Can't write " + table + ":" + std::string(crlf) + why;
    }
    return "";
}

void export_results()
{
    const std::string refusal = export_refusal();
    if (!refusal.empty()) {
        message_wait(refusal, "At");
        shell.abort_flag = -1;
        return;
    }
    // The fields and the result tables of one run are built in memory and
    // beside their targets and put in place together, last, under one
    // journal: a failed or killed run leaves all of them as they were, and a
    // kill during the renames is finished by the next open of any of them.
    std::optional<dbase::FileHold> hold;
    std::optional<FamilyBuild> matrix;
    std::vector<std::string> done;
    guarded("export_results", [&] {
        if (!dbase::FileHold::current()) {
            hold.emplace();
            for (int slot : {0, 1}) {
                if (!export_detail::flagged(slot))
                    continue;
                const std::string table = file_lookup_nocase(
                    path_expand(slot == 0 ? mapfiles.origin_file_path : mapfiles.destination_file_path));
                hold->hold(extension_strip(table) + ".BAK");
                hold->hold(table);
            }
            // The pairs table is written whole and may be large: its old
            // bytes are not read.
            if (export_detail::flagged(2))
                hold->hold(export_detail::interaction_table_path(), false);
        }
        if (export_detail::flagged(0))
            export_detail::field_results(0, true);
        if (export_detail::flagged(1))
            export_detail::field_results(1, false);
        if (shell.abort_flag != 0)
            return;
        if (export_detail::flagged(2))
            done.push_back(export_detail::interaction_table());
        if (export_detail::flagged(3))
            done.push_back(export_detail::interaction_matrix(matrix));
        if (!hold) {
            if (matrix)
                matrix->commit(false);
            return;
        }
        Journal with;
        if (matrix)
            with = matrix->prepare(false);
        hold->commit(with, [&] {
            if (matrix)
                matrix->committed();
        });
    });
    hold.reset();
    if (export_detail::flagged(0) || export_detail::flagged(1))
        add_dbf_report(1);
    if (shell.abort_flag == 0)
        for (const std::string& text : done)
            message_wait(text, kind::ok);
}

} // namespace qv

namespace qv {

bool gravmod_run()
{
    if (!gravmod_effe())
        return false;
    export_results();
    return shell.abort_flag == 0;
}

} // namespace qv

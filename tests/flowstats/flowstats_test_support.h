// Small location and flow tables written by the tests themselves, loaded as
// the project's origins, destinations and flow file.
#pragma once

#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace qv::test {

struct Flow {
    std::string origin;
    std::string destination;
    double size;
};

// A location table: the label, the coordinates, REGION (Null for "") and
// POP (1, 2, ...).
inline void write_locations(const std::string& path, const std::vector<std::string>& labels,
                            const std::vector<std::string>& regions = {})
{
    const HeldRewrite out_as_another_program(path);
    dbase::TableWriter out(path, {dbase::character_field("LABEL", 12), dbase::numeric_field("X", 8, 2),
                                  dbase::numeric_field("Y", 8, 2), dbase::character_field("REGION", 12),
                                  dbase::numeric_field("POP", 8, 0)});
    for (std::size_t k = 0; k < labels.size(); ++k) {
        const std::string region = k < regions.size() ? regions[k] : std::string();
        out.append({labels[k], static_cast<double>(k), static_cast<double>(2 * k),
                    region.empty() ? dbase::Value{} : dbase::Value{region}, static_cast<double>(k + 1)});
    }
    out.commit();
}

// A flow table with the fields ORIG, DEST, FLOW in that order.
inline void write_flows(const std::string& path, const std::vector<Flow>& flows)
{
    const HeldRewrite out_as_another_program(path);
    dbase::TableWriter out(path, {dbase::character_field("ORIG", 12), dbase::character_field("DEST", 12),
                                  dbase::numeric_field("FLOW", 12, 2)});
    for (const Flow& f : flows)
        out.append({f.origin, f.destination, f.size});
    out.commit();
}

// Loads `origins` and `destinations` (names in the workspace) and makes
// `flows` the active flow file.
inline void load_project(const std::string& origins, const std::string& destinations, const std::string& flows)
{
    std::string o = origins;
    std::string d = destinations;
    dbf1file_load("R", o, mapfiles.origin_count);
    dbf1file_load("C", d, mapfiles.destination_count);
    ASSERT_EQ(shell.abort_flag, 0);
    mapfiles.origin_file_path = o;
    mapfiles.destination_file_path = d;
    mapfiles.flow_file_path = flows;
    mapfiles.flow_origin_field = "ORIG";
    mapfiles.flow_destination_field = "DEST";
    mapfiles.flow_size_field = "FLOW";
}

inline void select_location(const char* code, const std::string& label, bool selected)
{
    rc_table.set_index(RcIndex::ldex);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        if (rc_table.row().RCcode != code || rc_table.row().Label != label)
            continue;
        RcRow row = rc_table.row();
        row.selectcode = selected;
        rc_table.update(row);
    }
}

// A numeric field of a table, record by record (NaN for Null).
inline std::vector<double> column(const std::string& path, const std::string& field)
{
    const dbase::Table table(path);
    const int f = table.field_index(field);
    std::vector<double> out;
    if (f < 0)
        return out;
    for (std::int32_t r = 0; r < table.record_count(); ++r) {
        const dbase::Value v = table.value(r, f);
        const double* d = std::get_if<double>(&v);
        out.push_back(d ? *d : -999999);
    }
    return out;
}

// Every record of a table as texts, fields joined by "|".
inline std::vector<std::string> records(const std::string& path)
{
    const dbase::Table table(path);
    std::vector<std::string> out;
    for (std::int32_t r = 0; r < table.record_count(); ++r) {
        std::string line;
        for (int f = 0; f < table.field_count(); ++f) {
            const dbase::Value v = table.value(r, f);
            std::string text;
            if (const auto* s = std::get_if<std::string>(&v))
                text = *s;
            else if (const auto* d = std::get_if<double>(&v))
                text = std::to_string(*d).substr(0, std::to_string(*d).find('.') + 2);
            while (!text.empty() && text.back() == ' ')
                text.pop_back();
            line += (f ? "|" : "") + text;
        }
        out.push_back(line);
    }
    return out;
}

} // namespace qv::test

// What the accessibility tests share: origins and destinations on a line
// with their weights and capacities, and their airline table with both sort
// indexes as the project's active table.
#pragma once

#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace qv::test {

struct Place {
    std::string label;
    double x;
    double value; // weight or capacity
};

// LABEL, X, Y (0) and the value field `field`.
inline void place_table(const std::string& path, const std::vector<Place>& places, const std::string& field)
{
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3),
                                dbase::numeric_field("Y", 10, 3), dbase::numeric_field(field, 10, 2)});
    for (const Place& p : places)
        w.append({p.label, p.x, 0.0, p.value});
    w.commit();
}

// The airline table DIST.011 (or `name`) of origins by destinations with its
// sort indexes and header, active in the project with its shortest and
// longest distance.
inline void line_table(const TempFolder& folder, const std::vector<Place>& origins,
                       const std::vector<Place>& destinations, const std::string& name = "DIST")
{
    const auto rows = static_cast<std::int32_t>(origins.size());
    const auto cols = static_cast<std::int32_t>(destinations.size());
    std::vector<float> cells;
    float lowest = 1E30f, highest = 0;
    for (const Place& o : origins)
        for (const Place& d : destinations) {
            cells.push_back(static_cast<float>(std::fabs(o.x - d.x)));
            lowest = std::min(lowest, cells.back());
            highest = std::max(highest, cells.back());
        }
    const HeldRewrite m_as_another_program(folder.file(name + ".011"));
    distfile::MatrixFile m(folder.file(name + ".011"), distfile::RecordFile::create, false);
    m.put(1, static_cast<float>(rows));
    m.put(2, static_cast<float>(cols));
    m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    const HeldRewrite columns_as_another_program(folder.file(name + ".014"));
    distfile::IndexFile columns(folder.file(name + ".014"), distfile::RecordFile::create);
    ASSERT_TRUE(column_index(rows, cols, m, columns));
    const HeldRewrite by_rows_as_another_program(folder.file(name + ".015"));
    distfile::IndexFile by_rows(folder.file(name + ".015"), distfile::RecordFile::create);
    ASSERT_TRUE(rowindex(rows, cols, m, by_rows));
    distfile::header_write(folder.file(name + ".010"), {{"rowrec", " " + std::to_string(rows)},
                                                        {"colrec", " " + std::to_string(cols)},
                                                        {"minimum", " " + std::to_string(lowest)},
                                                        {"diameter", " " + std::to_string(highest)},
                                                        {"originfile$", mapfiles.origin_file_path},
                                                        {"destinationfile$", mapfiles.destination_file_path}});
    mapfiles.distance_table_path = folder.file(name + ".011");
    mapfiles.origin_count = rows;
    mapfiles.destination_count = cols;
    distance.disttable_minimum = lowest;
    distance.disttable_diameter = highest;
    distance.disttable_bidirectional = 0;
}

// O1, O2, O3 at x = 0, 5, 14 weighing 10, 20, 30 (field W); D1, D2, D3 at
// x = 2, 6, 15 holding 15, 10, 25 (field CAP).
inline const std::vector<Place> origins3 = {{"O1", 0, 10}, {"O2", 5, 20}, {"O3", 14, 30}};
inline const std::vector<Place> destinations3 = {{"D1", 2, 15}, {"D2", 6, 10}, {"D3", 15, 25}};

inline void line_project(const TempFolder& folder, const std::vector<Place>& origins = origins3,
                         const std::vector<Place>& destinations = destinations3)
{
    place_table(folder.file("ORIG.DBF"), origins, "W");
    place_table(folder.file("DEST.DBF"), destinations, "CAP");
    mapfiles.origin_file_path = folder.file("ORIG.DBF");
    mapfiles.destination_file_path = folder.file("DEST.DBF");
    line_table(folder, origins, destinations);
}

// Replays `log` (written as `name`) through the real program twice:
// `prepare` writes the inputs before each run and `check` tests the outputs;
// the `compared` files come out byte for byte the same both times.
inline void replay_twice(const TempFolder& folder, const std::string& name, const std::string& log,
                         const std::function<void()>& prepare, const std::function<void()>& check,
                         const std::vector<std::string>& compared)
{
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        prepare();
        const std::string report = folder.file(name.substr(0, name.rfind('.')) + "_run.txt");
        ASSERT_EQ(replay_program(folder, name, log), 0) << read_file(folder.file("run.err")) << read_file(report);
        check();
        std::string all;
        for (const std::string& file : compared)
            all += read_file(folder.file(file));
        if (run == 1)
            first = all;
        else
            EXPECT_EQ(all, first);
    }
}

// The numbers of `field` of the table at `path`, record by record; empty
// when the field is missing.
inline std::vector<double> numbers(const std::string& path, const std::string& field)
{
    dbase::Table t(path);
    std::vector<double> out;
    const int f = t.field_index(field);
    for (int k = 0; f >= 0 && k < t.record_count(); ++k)
        out.push_back(std::get<double>(t.value(k, f)));
    return out;
}

// The values after the first, of the tables counted from 1.
template <class T> std::vector<T> from1(const std::vector<T>& v)
{
    return {v.begin() + 1, v.end()};
}

// As many values as expected, each within `tolerance`; a miss names its class.
MATCHER_P2(ValuesNear, expected, tolerance, "")
{
    if (arg.size() != expected.size()) {
        *result_listener << "holds " << arg.size() << " values";
        return false;
    }
    for (std::size_t k = 0; k < arg.size(); ++k)
        if (std::fabs(arg[k] - expected[k]) > tolerance) {
            *result_listener << "class " << k + 1 << " holds " << arg[k];
            return false;
        }
    return true;
}

} // namespace qv::test

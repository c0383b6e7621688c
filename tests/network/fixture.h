// What the network tests share: a line map made from BNA lines, its
// attribute table with chosen costs, location files, and readers of a
// table's members.
#pragma once

#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "distance/sortindex.h"
#include "distance/state.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cstring>
#include <optional>
#include <vector>

namespace qv::test {

struct Line {
    std::vector<std::pair<double, double>> points;
};

// BNA text of lines, labelled L1, L2, ...
inline std::string lines_bna(const std::vector<Line>& lines)
{
    std::string text;
    int k = 0;
    for (const Line& line : lines) {
        text +=
            "\"L" + std::to_string(++k) + "\",\"\"," + std::to_string(-static_cast<int>(line.points.size())) + "\r\n";
        for (const auto& [x, y] : line.points)
            text += std::to_string(x) + "," + std::to_string(y) + "\r\n";
    }
    return text;
}

// BNA text of one polygon object, and of a box from (x0, y0) to (x1, y1).
inline std::string polygon_bna(const std::string& label, const std::vector<std::pair<double, double>>& points)
{
    std::string text = "\"" + label + "\",\"\"," + std::to_string(points.size()) + "\r\n";
    for (const auto& [x, y] : points)
        text += std::to_string(x) + "," + std::to_string(y) + "\r\n";
    return text;
}

inline std::string box_bna(const std::string& label, double x0, double y0, double x1, double y1)
{
    return polygon_bna(label, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}});
}

// A cost of an edge: nullopt is a Null value.
struct EdgeCost {
    std::optional<double> out;
    std::optional<double> home;
};

inline void place_locations(const std::string& path, const std::vector<std::pair<double, double>>& points)
{
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(
        path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3), dbase::numeric_field("Y", 10, 3)});
    char label = 'A';
    for (const auto& [x, y] : points)
        w.append({std::string(1, label++), x, y});
    w.commit();
}

// Locations A, B, ... at (k, 0) as origins and destinations (up to 26
// loaded), and their square table TREE.012 with both sort indexes as the
// active table; `d` lists the cells row by row.
inline void square_table(const TempFolder& workspace, std::int32_t n, const std::vector<float>& d)
{
    if (n <= 26) {
        std::vector<std::pair<double, double>> points;
        for (std::int32_t k = 0; k < n; ++k)
            points.push_back({k, 0});
        place_locations(workspace.file("LOCS0001.DBF"), points);
        TB_init();
        mapfiles.origin_file_path = workspace.file("LOCS0001.DBF");
        mapfiles.destination_file_path = mapfiles.origin_file_path;
        std::int32_t count = 0;
        dbf1file_load("R", mapfiles.origin_file_path, count);
        dbf1file_load("C", mapfiles.origin_file_path, count);
    }
    mapfiles.origin_count = mapfiles.destination_count = n;
    distfile::MatrixFile m(workspace.file("TREE.012"), distfile::RecordFile::create, false);
    m.put(1, static_cast<float>(n));
    m.put(2, static_cast<float>(n));
    m.put(3, d.data(), static_cast<std::int64_t>(d.size()));
    distfile::IndexFile index(workspace.file("TREE.014"), distfile::RecordFile::create);
    ASSERT_TRUE(column_index(n, n, m, index));
    distfile::IndexFile rows(workspace.file("TREE.015"), distfile::RecordFile::create);
    ASSERT_TRUE(rowindex(n, n, m, rows));
    mapfiles.distance_table_path = workspace.file("TREE.012");
}

class NetworkTest : public ProgramTest {
protected:
    // NET.006 of the workspace from `lines`; the map becomes the active map.
    void line_map(const std::vector<Line>& lines)
    {
        std::string input = workspace.file("net.bna");
        std::string output = workspace.file("NET.006");
        write_file(input, lines_bna(lines));
        // The conversion's command closes the map it rebuilds.
        mapfiles.map_file_path.clear();
        BNA2QV_line_effe(input, output);
        ASSERT_EQ(shell.abort_flag, 0);
        mapfiles.map_file_path = output;
        mapfiles.map_kind = map_kind_code::line;
    }
    // AREAS.006 of the workspace from BNA polygons, loaded as the active map.
    void polygon_map(const std::string& bna)
    {
        std::string input = workspace.file("areas.bna");
        std::string output = workspace.file("AREAS.006");
        write_file(input, bna);
        mapfiles.map_file_path.clear();
        BNA2QV_polygon_effe(input, output);
        ASSERT_EQ(shell.abort_flag, 0);
        mapfiles.map_file_path = output;
        mapfiles.map_kind = map_kind_code::area;
        TB_init();
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
    }
    // The attribute table NET00003.DBF with OUT and HOME per edge in order.
    void costs(const std::vector<EdgeCost>& edges)
    {
        const HeldRewrite w_as_another_program(workspace.file("NET00003.DBF"));
        dbase::TableWriter w(workspace.file("NET00003.DBF"),
                             {dbase::numeric_field("LINE_ID", 8, 0), dbase::numeric_field("OUT", 10, 3),
                              dbase::numeric_field("HOME", 10, 3)});
        int k = 0;
        for (const EdgeCost& e : edges) {
            ++k;
            const auto value = [](const std::optional<double>& v) { return v ? dbase::Value(*v) : dbase::Value{}; };
            w.append({static_cast<double>(k), value(e.out), value(e.home)});
        }
        w.commit();
    }
    // Network parameters as the dialog leaves them: OUT (and HOME when
    // directional), full access, the given method.
    void parameters(bool nodes, bool directional = false, float factor = 1, float shortest = .5f)
    {
        DistanceState& d = distance;
        d.network_impedance_field = "OUT";
        d.network_home_impedance_field = "HOME";
        d.network_access_field = "OUT";
        d.network_connect_nodes = nodes ? -1 : 0;
        d.network_directional = directional ? -1 : 0;
        d.network_multiplication_factor = factor;
        d.network_shortest_distance = shortest;
        d.disttable_impunit = "Meters";
        shell.input_dataset_name = workspace.file("NET00003.DBF");
    }
    template <class T> std::vector<T> values(const std::string& member)
    {
        const std::string b = read_file(workspace.file(member));
        std::vector<T> v(b.size() / sizeof(T));
        std::memcpy(v.data(), b.data(), v.size() * sizeof(T));
        return v;
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
    std::vector<std::string> messages()
    {
        std::vector<std::string> all;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            all.push_back(e.text);
        return all;
    }
};

} // namespace qv::test

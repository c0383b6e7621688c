// Helpers of the map window tests: a polygon map from BNA text, applying a
// view and reading pixels.
#pragma once

#include "bna/polygonmap.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "workspace/hooks.h"
#include "workspace/state.h"
#include "support/test_env.h"

#include <QColor>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

// Converts `bna` (the text of a BNA file of areas) into regions.006 of `folder`.
inline void convert_regions(const TempFolder& folder, const std::string& bna)
{
    std::string path = folder.file("in.bna");
    std::string map = folder.file("regions.006");
    write_file(path, bna);
    // The conversion's command closes the map it rebuilds.
    mapfiles.map_file_path.clear();
    BNA2QV_polygon_effe(path, map);
}

// A land area with the towns and the trips between them (origins and
// destinations TOWNS001.DBF, flows TRIPS002.DBF) in `folder`; the Full log
// that opens them, views the land and draws their desire lines.
inline std::string flow_project(const TempFolder& folder)
{
    convert_regions(folder, "\"Land\",\"all\",5\r\n-3,-2\r\n6,-2\r\n6,7\r\n-3,7\r\n-3,-2\r\n");
    for (const char* name : {"TOWNS001.DBF", "TRIPS002.DBF"})
        std::filesystem::copy_file(fixture_path(std::string("mapfiles/") + name), folder.file(name));
    return fixture_log("flow_replay.flg", folder);
}

// The island in a hole: 0..10, a hole 2..8 and an island 4..6 in it.
inline const std::string atoll = "\"Atoll\",\"reef\",17\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n2,2\r\n8,2\r\n"
                                 "8,8\r\n2,8\r\n2,2\r\n4,4\r\n6,4\r\n6,6\r\n4,6\r\n4,4\r\n2,2\r\n0,0\r\n";

inline ViewOutcome apply_view(float xmin, float ymin, float xmax, float ymax)
{
    workspace.view_extent = {xmin, ymin, xmax, ymax};
    return view_apply();
}

// Whether a pixel of a smoothed drawing shows the ink: at least halfway
// from the paper to the ink in every channel, as a pixel on a line is.
inline ::testing::AssertionResult inked(QColor got, QColor ink, QColor paper = Qt::white)
{
    const auto halfway = [](int g, int i, int p) { return std::abs(g - i) * 2 <= std::abs(p - i); };
    if (halfway(got.red(), ink.red(), paper.red()) && halfway(got.green(), ink.green(), paper.green()) &&
        halfway(got.blue(), ink.blue(), paper.blue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " is not the ink " << ink.name().toStdString()
                                         << " on " << paper.name().toStdString();
}

// Picture twips as whole pixels.
inline int px(double twips)
{
    return static_cast<int>(twips / twips_per_pixel + 0.5);
}

// One call of the flow drawer as a legend sample makes it, with the arrow
// head size in force; record_flow, put in the drawer's hook, collects them.
struct FlowCall {
    int width;
    double x1, y1, x2, y2;
    float head;
    std::int32_t target = 0;
};
inline std::vector<FlowCall> flow_calls;

inline void record_flow(QPainter&, std::int32_t target, int width, double x1, double y1, double x2, double y2)
{
    flow_calls.push_back({width, x1, y1, x2, y2, mapview.current_entry.cur_head_size, target});
}

} // namespace qv::test

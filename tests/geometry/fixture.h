// What the geometric tools' tests share: the map of an "L" (0..100 less
// 50..100 x 50..100, label point (25,25)) and the square "S" (50..100 x
// 50..100, label point (60,90)) converted from BNA, five origins, and the
// opening of both as the File Open command does.
#pragma once

#include "mapfiles/datatable.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/openfile.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/mapview_test_support.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

inline const std::string l_and_s = "\"L\",\"1\",7\r\n0,0\r\n100,0\r\n100,50\r\n50,50\r\n50,100\r\n0,100\r\n0,0\r\n"
                                   "\"S\",\"2\",5\r\n50,50\r\n100,50\r\n100,100\r\n50,100\r\n50,50\r\n";

// The origins of the L and S map and the polygon each lies in.
inline const std::vector<std::pair<double, double>> l_and_s_origins = {
    {25, 25}, {25, 75}, {75, 25}, {75, 75}, {150, 150}};

inline void location_table(const std::string& path, const std::vector<std::pair<double, double>>& points)
{
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                                dbase::character_field("YCOORD", 13)});
    int n = 0;
    for (const auto& [x, y] : points)
        w.append({"P" + std::to_string(++n), std::to_string(x), std::to_string(y)});
    w.commit();
}

// Converts `bna` into regions.006 of `folder` and moves the label points
// of the areas named in `labels`.
inline void polygon_map(const TempFolder& folder, const std::string& bna,
                        const std::map<std::string, std::pair<float, float>>& labels = {})
{
    convert_regions(folder, bna);
    mapfile_open(folder.file("regions.006"), mapfile_mode::read);
    const std::int32_t areas = member_record_count(mapfile_number::areas);
    for (std::int32_t k = 1; k <= areas; ++k) {
        AreaRecord area = area_get(k);
        const auto found = labels.find(trim_blanks(area.label));
        if (found == labels.end())
            continue;
        area.label_x = found->second.first;
        area.label_y = found->second.second;
        area_put(k, area);
    }
    mapfile_close();
}

inline void open_file(const std::string& command, const std::string& path)
{
    shell.abort_flag = 0;
    shell.current_command = to_lower(command);
    shell.input_dataset_name = path;
    openfile_effe();
}

// The L and S map with its label points and ORIGS001.DBF, opened.
inline void l_and_s_project(const TempFolder& folder)
{
    polygon_map(folder, l_and_s, {{"L", {25, 25}}, {"S", {60, 90}}});
    location_table(folder.file("ORIGS001.DBF"), l_and_s_origins);
    open_file(open_title::map, folder.file("regions.006"));
    open_file(open_title::origin, folder.file("ORIGS001.DBF"));
}

// The text values of `field` in stored order.
inline std::vector<std::string> column(const std::string& table, const std::string& field)
{
    std::vector<std::string> values;
    dbase::Recordset r = data_table_open(table);
    for (r.move_first(); !r.eof(); r.move_next())
        values.push_back(trim_blanks(value_text(r.value(field))));
    return values;
}

} // namespace qv::test

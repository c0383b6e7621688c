// What the regionalisation tests share: four areas A, B, C, D with their
// flows, as location and flow tables opened the way File Open does, and the
// steps of a Fusion Report read back as "D -> C 165".
#pragma once

#include "mapfiles/datatable.h"
#include "mapfiles/openfile.h"
#include "mapfiles/state.h"
#include "mapview/mapview_test_support.h"
#include "platform/dbase.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qv::test {

using Flow = std::tuple<const char*, const char*, double>;

inline const std::vector<Flow> four_area_flows = {
    {"A", "A", 50}, {"A", "B", 20}, {"A", "C", 5},  {"B", "A", 10}, {"B", "B", 40}, {"B", "C", 5},  {"B", "D", 5},
    {"C", "A", 5},  {"C", "B", 5},  {"C", "C", 30}, {"C", "D", 15}, {"D", "B", 5},  {"D", "C", 10}, {"D", "D", 20}};

inline void locations(const std::string& path, const std::vector<std::string>& labels)
{
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                                dbase::character_field("YCOORD", 13)});
    int x = 0;
    for (const std::string& label : labels)
        w.append({label, std::to_string(++x), "1"});
    w.commit();
}

inline void flows(const std::string& path, const std::vector<Flow>& rows)
{
    dbase::TableWriter w(path, {dbase::character_field("ORIGIN", 10), dbase::character_field("DESTIN", 10),
                                dbase::numeric_field("FLOW", 15, 0)});
    for (const auto& [o, d, v] : rows)
        w.append({std::string(o), std::string(d), v});
    w.commit();
}

inline void open_as(const std::string& title, const std::string& path)
{
    shell.abort_flag = 0;
    shell.current_command = to_lower(title);
    shell.input_dataset_name = path;
    openfile_effe();
}

// AREAS001.DBF as origins and destinations and FLOWS001.DBF, opened.
inline void four_areas(const TempFolder& folder, const std::vector<Flow>& rows = four_area_flows,
                       const std::vector<std::string>& labels = {"A", "B", "C", "D"})
{
    locations(folder.file("AREAS001.DBF"), labels);
    flows(folder.file("FLOWS001.DBF"), rows);
    open_as(open_title::origin, folder.file("AREAS001.DBF"));
    open_as(open_title::destination, folder.file("AREAS001.DBF"));
    open_as(open_title::flow, folder.file("FLOWS001.DBF"));
}

// "dissolved -> enlarged C_k" of every step line of a Fusion Report.
inline std::vector<std::string> report_steps(const std::string& report)
{
    std::vector<std::string> steps;
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" -> ") == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string step, dissolved, arrow, enlarged, total;
        words >> step >> dissolved >> arrow >> enlarged >> total;
        steps.push_back(dissolved + " -> " + enlarged + " " + total);
    }
    return steps;
}

} // namespace qv::test

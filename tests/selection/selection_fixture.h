// The fixture of the selection tests: a one-area map, ten towns as origins
// and destinations (TOWNS001.DBF) and the view, replayed from the flow
// replay log; the builders of SUBSET and UNDO SUBSET sections.
#pragma once

#include "mapfiles/rcdata.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "selection/walk.h"
#include "shell/text.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"

#include <string>

namespace qv {

inline constexpr const char* origins = "select objects origin file";
inline constexpr const char* destinations = "select objects destination file";

// Lays out one key as a replay log holds it: the caption after five blanks and a #, the value
// alone on the next line after eight blanks. Lines end in a bare \n here, while the logs that the
// program writes end theirs in \r\n.
inline std::string key(const std::string& k, const std::string& value)
{
    return "     # " + k + "\n        " + value + "\n";
}

// Bounds are passed as text, so a word such as MINIMUM can stand where a number would. The method
// is passed with its padding, as in "RANGE  ", the form in which the program logs it.
inline std::string range_section(const std::string& option, const std::string& method, const std::string& lo,
                                 const std::string& hi, const std::string& type = "SIMPLE", const std::string& how = "",
                                 const std::string& field = "POP")
{
    std::string text = "# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", option) + key("SUBSET METHOD:", method) +
                       key("SUBSET FIELD:", field) + key("SUBSET LOWER BOUND:", lo) + key("SUBSET UPPER BOUND:", hi) +
                       key("SELECTION TYPE:", type);
    // Without a combination word the key is left out altogether, not written with a blank value.
    if (!how.empty())
        text += key("COMBINATION METHOD:", how);
    return text + "# END SUBSET SECTION\n";
}

// A draw has neither field nor bounds. What k counts depends on the type: NEW selects k objects,
// EXPAND adds k to the current selection, SUBSET keeps k of it.
inline std::string random_section(const std::string& type, int k, const std::string& option = origins)
{
    return "# BEGIN SUBSET SECTION\n" + key("SUBSET OPTION:", option) + key("SUBSET METHOD:", "RANDOM ") +
           key("SELECTION TYPE:", type) + key("NUMBER OF OBJECTS:", std::to_string(k)) + "# END SUBSET SECTION\n";
}

inline std::string undo_section(const std::string& option)
{
    return "# BEGIN UNDO SUBSET SECTION\n" + key("UNDO SUBSET OPTION:", option) + "# END UNDO SUBSET SECTION\n";
}

class Selection : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::convert_regions(workspace, "\"Land\",\"all\",5\r\n-3,-2\r\n6,-2\r\n6,7\r\n-3,7\r\n-3,-2\r\n");
        // A, B and C lie in 10..20; BIG has its minimum in the millions.
        const HeldRewrite table_as_another_program(workspace.file("TOWNS001.DBF"));
        dbase::TableWriter table(workspace.file("TOWNS001.DBF"),
                                 {dbase::character_field("LABEL", 32), dbase::numeric_field("XCOORD", 10, 2),
                                  dbase::numeric_field("YCOORD", 10, 2), dbase::numeric_field("POP", 8, 0),
                                  dbase::numeric_field("BIG", 10, 0)});
        // The POP values differ from town to town, so a minimum or maximum picks exactly one: G
        // with 3 or J with 60.
        const std::pair<const char*, double> towns[] = {{"A", 12}, {"B", 15}, {"C", 19}, {"D", 5},  {"E", 25},
                                                        {"F", 30}, {"G", 3},  {"H", 40}, {"I", 50}, {"J", 60}};
        // The towns run from x = -2 for A in steps of 0.5, so C is at -1 and J at 2.5, all inside
        // the rectangle above. Tests of the extent of a selection depend on these positions.
        double x = -2;
        for (const auto& [label, pop] : towns) {
            table.append({std::string(label), x, x / 2, pop, 1234567.0 + pop});
            x += 0.5;
        }
        table.commit();
        const std::string full = test::fixture_log("flow_replay.flg", workspace);
        const std::string view_end = "# END VIEW SECTION\n";
        // The map, origin and destination files and the view; not the flows.
        const std::size_t files = full.find("# MENU BUTTON: file");
        // Earlier file menu entries open the map and the towns, so the search starts at the
        // destination step. The next file entry after it marks the end of the part to keep.
        const std::size_t flows = full.find("# MENU BUTTON: file", full.find("open destination file"));
        const std::size_t view = full.find("# MENU BUTTON: display");
        // The find gives the start of the closing line of the view section; adding the length of
        // that line keeps it whole in the prefix.
        prefix = full.substr(files, flows - files) + full.substr(view, full.find(view_end) + view_end.size() - view);
    }
    // The prefix goes in front of each body, so a test supplies the selection sections alone, and
    // a second call in the same test opens the files anew.
    void replay(const std::string& body) { replay_from_menu(prefix + body); }
    // The selected labels of a kind, in index order.
    static std::string selected(const std::string& code)
    {
        // Labels are joined without a separator, which stays unambiguous because each town has a
        // one-letter label.
        std::string labels;
        walk_objects(code, [&](std::int32_t, RcRow& row) {
            if (row.selectcode)
                labels += trim_blanks(row.Label);
        });
        return labels;
    }
    static bool has(const std::string& report, const std::string& text)
    {
        return report.find(text) != std::string::npos;
    }

    std::string prefix;
};

} // namespace qv

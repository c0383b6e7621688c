// The exports of the map, the locations and the flows as BNA files: rings
// rebuilt from the map's topology with their orientation and returns, line
// maps by label, the size bounds of the flow selection, and a log of exports
// after a subset replayed by the real program to the same files.
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "convert/convert.h"
#include "convert/state.h"
#include "convert_support.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/state.h"
#include "tables/state.h"
#include "workspace/state.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

using Ring = std::vector<std::pair<double, double>>;

// Twice the signed area; positive counter-clockwise.
double signed_area(const Ring& r)
{
    // The shoelace sum over neighbouring points. No term joins the last point to the first, so a
    // ring must repeat its first point at the end. For 0,0 10,0 10,10 0,10 0,0 the terms are 0,
    // 100, 100 and 0: 200, twice the area of 100, and positive because the ring runs
    // counter-clockwise.
    double a = 0;
    // Starting at 1 lets an empty ring or a single point fall through to an area of 0.
    for (std::size_t i = 1; i < r.size(); ++i)
        a += r[i - 1].first * r[i].second - r[i].first * r[i - 1].second;
    return a;
}

// The reef: an outer ring, a lake in it and an islet in the lake; East
// shares the reef's right side.
constexpr const char* areas = "\"Atoll\",\"reef\",17\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n2,2\r\n8,2\r\n"
                              "8,8\r\n2,8\r\n2,2\r\n4,4\r\n6,4\r\n6,6\r\n4,6\r\n4,4\r\n2,2\r\n0,0\r\n"
                              "\"East\",5\r\n10,0\r\n20,0\r\n20,10\r\n10,10\r\n10,0\r\n";

// One section of a log that opens a file: what is the option's wording, such as "flow file", and
// must match what the replay knows. Keys are indented by five blanks, values by eight, and the
// lines end in CR LF.
std::string open_section(const std::string& what, const std::string& file, const test::TempFolder& w)
{
    return "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open " + what +
           "\r\n     # FILE NAME:\r\n        " + file + "\r\n     # FOLDER NAME:\r\n        " + w.str() +
           "/\r\n# END FILE OPEN SECTION\r\n";
}

// One conversion section with the same folder for input and output. What a conversion needs beyond
// that comes in keys as finished lines, placed after the file mode and before the end line; left
// empty, the section simply closes.
std::string export_section(const std::string& command, const std::string& input, const std::string& output,
                           const test::TempFolder& w, const std::string& keys = {})
{
    return "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        " + command +
           "\r\n     # INPUT FOLDER:\r\n        " + w.str() + "/\r\n     # INPUT FILE:\r\n        " + input +
           "\r\n     # OUTPUT FOLDER:\r\n        " + w.str() + "/\r\n     # OUTPUT FILE:\r\n        " + output +
           "\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n" + keys + "# END FILE CONVERSION SECTION\r\n";
}

// The column names of TRIPS002.DBF, padded with blanks to ten characters; the replay has to find
// the fields FLOW, ORIG and DEST from them all the same.
constexpr const char* flow_keys = "     # NAME FLOWSIZE FIELD:\r\n        FLOW      \r\n"
                                  "     # NAME ORIGIN REFERENCE FIELD:\r\n        ORIG      \r\n"
                                  "     # NAME DESTINATION REFERENCE FIELD:\r\n        DEST      \r\n";

// A range subset of the origins by POP. The bounds go into the log as text: "15" and "40" keep B07
// with 20 and C03 with 30 and drop A01 with 10.
std::string subset_origins(const char* lower, const char* upper)
{
    const auto key = [](const std::string& k, const std::string& v) {
        return "     # " + k + "\r\n        " + v + "\r\n";
    };
    return "# BEGIN SUBSET SECTION\r\n" + key("SUBSET OPTION:", "select objects origin file") +
           key("SUBSET METHOD:", "RANGE  ") + key("SUBSET FIELD:", "POP") + key("SUBSET LOWER BOUND:", lower) +
           key("SUBSET UPPER BOUND:", upper) + key("SELECTION TYPE:", "SIMPLE") + "# END SUBSET SECTION\r\n";
}

// The fixture writes a map, a table of locations and a table of flows into the workspace but opens
// none of them. A test that needs them open replays the sections kept in opens, in this process or
// through the real program.
class Exports : public test::ConversionTest {
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        std::string in = workspace.file("areas.bna"), map = workspace.file("regions.006");
        test::write_file(in, areas);
        // Turns the BNA text just written into regions.006, the map that the first section of
        // opens names.
        BNA2QV_polygon_effe(in, map);
        // One table serves as origins and as destinations. The POP values 10, 20 and 30 lie far
        // enough apart for a range to separate them.
        dbase::TableWriter towns(workspace.file("TOWNS001.DBF"),
                                 {dbase::character_field("LABEL", 32), dbase::numeric_field("XCOORD", 10, 2),
                                  dbase::numeric_field("YCOORD", 10, 2), dbase::numeric_field("POP", 8, 0)});
        towns.append({std::string("A01"), 1.0, 1.0, 10.0});
        towns.append({std::string("B07"), 3.5, 4.25, 20.0});
        towns.append({std::string("C03"), 15.0, 2.0, 30.0});
        towns.commit();
        dbase::TableWriter trips(workspace.file("TRIPS002.DBF"),
                                 {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10),
                                  dbase::numeric_field("FLOW", 10, 2)});
        // The sizes sit on and beside the bounds tested below: 200 and 1000 are 10 and 50 % of
        // 2000, with 199.9 just under and 1001 just over. A01 to A01 is a flow within one
        // location. X99 is not in the table of locations, so its flow of 500 appears in none of
        // the expected lists.
        for (const auto& [o, d, size] : std::vector<std::tuple<const char*, const char*, double>>{{"A01", "B07", 12.5},
                                                                                                  {"A01", "A01", 300},
                                                                                                  {"B07", "C03", 200},
                                                                                                  {"C03", "A01", 1000},
                                                                                                  {"C03", "B07", 1001},
                                                                                                  {"B07", "A01", 199.9},
                                                                                                  {"X99", "A01", 500}})
            trips.append({std::string(o), std::string(d), size});
        trips.commit();
        opens = open_section("map file", "regions.006", workspace) +
                open_section("origin file", "TOWNS001.DBF", workspace) +
                open_section("destination file", "TOWNS001.DBF", workspace) +
                open_section("flow file", "TRIPS002.DBF", workspace);
    }
    // The objects of an exported file.
    std::vector<test::BnaObject> exported(const std::string& name) const
    {
        // Ten 0x1A bytes are added before parsing. The BNA files of the foreign conversions end in
        // them, while the location exports compared below as whole texts do not.
        return test::bna_objects(test::read_file(workspace.file(name)) + std::string(10, '\x1A'));
    }
    // Takes one object out of the selection by clearing selectcode in its row; code tells the
    // kind, as the same label may stand for an origin and a destination. The index is set first
    // because the seek goes by code and label. A failed ASSERT here leaves only this helper, and
    // the calling test runs on with the failure recorded.
    static void deselect(const char* code, const char* label)
    {
        rc_table.set_index(RcIndex::ldex);
        ASSERT_TRUE(rc_table.seek(SeekCompare::equal, code, label));
        RcRow row = rc_table.row();
        row.selectcode = false;
        rc_table.update(row);
    }
    // Filled by SetUp: the sections that open the map, the origins, the destinations and the
    // flows, in that order.
    std::string opens;
};

// Takes the area sizes from the original map, exports it, checks the rings, converts the export to
// a second map and compares the sizes there. Last, one area is deselected and the selection alone
// exported.
TEST_F(Exports, AreasLeaveWithTheirRingsOrientedAndConvertBack)
{
    replay_from_menu(opens);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The sizes to compare with after the round trip. The map file is closed again before the
    // export starts.
    std::vector<float> sizes;
    mapfile_open(workspace.file("regions.006"), mapfile_mode::read);
    for (std::int32_t k = 1; k <= 2; ++k)
        sizes.push_back(area_get(k).size);
    mapfile_close();

    // The output name has to be queued before the call, which takes it as the answer to its file
    // dialog.
    ui.queue_file(workspace.file("all.bna"));
    MainConvMap_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(last_message(),
              "Conversion of Map File selection to " + workspace.file("all.bna") + " completed successfully!");
    const auto all = exported("all.bna");
    // Fatal, since all[0] and all[1] are used below.
    ASSERT_EQ(all.size(), 2u);
    const test::BnaObject& atoll = all[0];
    EXPECT_EQ(atoll.label, "Atoll");
    ASSERT_EQ(atoll.count, static_cast<int>(atoll.points.size()));
    const auto rings = test::bna_rings(atoll);
    ASSERT_EQ(rings.size(), 3u);
    // Three rings of five points and two returns to the start.
    EXPECT_EQ(atoll.count, 17);
    // The reef went in counter-clockwise, its outer ring summing to +200, and has to leave
    // clockwise. The export sets the orientation itself and does not copy that of the input.
    EXPECT_LT(signed_area(rings[0]), 0); // outer: clockwise
    // The two inner rings are counted by orientation, so the test does not depend on whether the
    // lake or the islet comes first. Orientation changes with depth: the islet, inside the lake,
    // runs clockwise like the outer ring.
    int islands = 0, outers = 0;
    for (std::size_t r = 1; r < rings.size(); ++r)
        (signed_area(rings[r]) > 0 ? islands : outers) += 1;
    EXPECT_EQ(islands, 1); // the lake
    EXPECT_EQ(outers, 1);  // the islet in it
    EXPECT_EQ(all[1].label, "East");
    // East gets its closed ring of five points although one side is shared with the reef.
    EXPECT_EQ(all[1].count, 5);
    EXPECT_LT(signed_area(all[1].points), 0);

    // Back to a map: the same areas.
    std::string in = workspace.file("all.bna"), back = workspace.file("back.006");
    BNA2QV_polygon_effe(in, back);
    mapfile_open(back, mapfile_mode::read);
    ASSERT_EQ(member_record_count(mapfile_number::areas), 2);
    // Records count from 1 and sizes from 0, hence the - 1. Comparing by number also requires the
    // areas to come back in their old order.
    for (std::int32_t k = 1; k <= 2; ++k)
        EXPECT_FLOAT_EQ(area_get(k).size, sizes[static_cast<std::size_t>(k) - 1]);
    mapfile_close();

    // Only what is selected.
    deselect(rc_code::polygon, "Atoll");
    // Atoll's row was deselected just above, so the selection export may write East alone.
    ui.queue_file(workspace.file("east.bna"));
    SeleConvMap_Go();
    const auto east = exported("east.bna");
    ASSERT_EQ(east.size(), 1u);
    EXPECT_EQ(east[0].label, "East");
}

// The lines go in as C3, A1, B2 and must come out as A1, B2, C3. A negative count marks a line: -3
// is a line of three points.
TEST_F(Exports, LinesLeaveInLabelOrder)
{
    std::string in = workspace.file("roads.bna"), map = workspace.file("roads.006");
    test::write_file(in, "\"C3\",-2\r\n0,0\r\n5,0\r\n\"A1\",-3\r\n5,0\r\n5,5\r\n9,9\r\n\"B2\",-2\r\n9,9\r\n12,9\r\n");
    BNA2QV_line_effe(in, map);
    replay_from_menu(open_section("map file", "roads.006", workspace));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    ui.queue_file(workspace.file("lines.bna"));
    MainConvMap_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto lines = exported("lines.bna");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].label, "A1");
    EXPECT_EQ(lines[0].count, -3);
    // A1 started at 5,0 and ended at 9,9, so its direction has survived the map.
    EXPECT_EQ(lines[0].points.back(), std::make_pair(9.0, 9.0));
    EXPECT_EQ(lines[1].label, "B2");
    EXPECT_EQ(lines[2].label, "C3");
    // The second label is the line's number in the map.
    EXPECT_FALSE(lines[0].second.empty());
}

TEST_F(Exports, FlowsWithinTheSizeBoundsBetweenSelectedLocations)
{
    replay_from_menu(opens);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // The sections in opens name no flow fields, so they are set by hand here; the replayed log
    // further down carries them in flow_keys.
    flow_fields.flowsize_field = "FLOW";
    flow_fields.origin_ref_field = "ORIG";
    flow_fields.destination_ref_field = "DEST";
    tables.field_source_file = workspace.file("TRIPS002.DBF");
    // An absolute of 0 makes lower and upper percentages of scale, -1 makes them sizes; an upper
    // of -1 means no upper bound. 10 to 50 % of 2000 is 200 to 1000, both bounds included. In the
    // second case even 12.5 is expected, far below 10 % of 2000: without an upper bound the lower
    // percentage does not cut either.
    const struct {
        const char* name;
        float absolute, lower, upper, scale;
        std::vector<std::string> labels;
    } cases[] = {
        {"10 to 50 % of 2000", 0, 10, 50, 2000, {"300/A01/A01", "200/B07/C03", "1000/C03/A01"}},
        {"percentages without an upper bound",
         0,
         10,
         -1,
         2000,
         {"12.5/A01/B07", "300/A01/A01", "200/B07/C03", "1000/C03/A01", "1001/C03/B07", "199.9/B07/A01"}},
        {"absolute 199.9 to 300", -1, 199.9f, 300, 0, {"300/A01/A01", "200/B07/C03", "199.9/B07/A01"}},
        {"no upper bound",
         -1,
         0,
         -1,
         0,
         {"12.5/A01/B07", "300/A01/A01", "200/B07/C03", "1000/C03/A01", "1001/C03/B07", "199.9/B07/A01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& o = mapfiles.flow_selection_options;
        // The options are shared state that outlives a case, so all four slots are set each time.
        o[9] = c.absolute, o[11] = c.lower, o[12] = c.upper, o[13] = c.scale;
        // The export routine is called directly, without a dialog, and takes its output path from
        // here. Each case writes the same file, so the lists also show that it is replaced and not
        // appended to.
        shell.result_file_path = workspace.file("flows.bna");
        convFlow2BNAeffe();
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        std::vector<std::string> labels;
        for (const test::BnaObject& f : exported("flows.bna")) {
            // A label is size/origin/destination, and the comparison below also fixes the order,
            // that of the records in the flow table.
            labels.push_back(f.label);
            EXPECT_EQ(f.count, -2);
            ASSERT_EQ(f.points.size(), 2u);
        }
        EXPECT_EQ(labels, c.labels);
    }
    // The file of the last case.
    const std::string text = test::read_file(workspace.file("flows.bna"));
    // rfind with position 0 can match only at the start of the text, so this asks how the file
    // begins.
    EXPECT_EQ(text.rfind("\"12.5/A01/B07\",-2\r\n1,1\r\n3.5,4.25\r\n", 0), 0u) << text;
    // An intrazonal flow: two equal points.
    EXPECT_NE(text.find("\"300/A01/A01\",-2\r\n1,1\r\n1,1\r\n"), std::string::npos) << text;
    // A location left out of the selection takes its flows along.
    deselect(rc_code::destination, "A01");
    // Runs with the path and the open bounds of the last case; just A01 as a destination has
    // changed.
    convFlow2BNAeffe();
    // Searches the last four characters only. A01 is still selected as an origin, so
    // "12.5/A01/B07" may stay, and a search of the whole label would wrongly hit it.
    for (const test::BnaObject& f : exported("flows.bna"))
        EXPECT_EQ(f.label.find("/A01", f.label.size() - 4), std::string::npos) << f.label;
}

TEST_F(Exports, ALocationFileLeavesRecordsWithoutCoordinatesOut)
{
    dbase::TableWriter places(
        workspace.file("PLACES01.DBF"),
        {dbase::character_field("NAME", 20), dbase::numeric_field("X", 10, 2), dbase::numeric_field("Y", 10, 2)});
    places.append({std::string("Here"), 1.5, 2.0});
    // Both coordinates empty: this is the one record to be left out and counted in the message.
    places.append({std::string("Nowhere"), dbase::Value{}, dbase::Value{}});
    // An empty name is no reason to leave a record out; it is written with the label "".
    places.append({dbase::Value{}, -3.0, 4.0});
    places.commit();
    // The names are queued in the order of use, the table to read before the file to write.
    ui.queue_file(workspace.file("PLACES01.DBF"));
    ui.queue_file(workspace.file("places.bna"));
    MainConvOrig_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(test::read_file(workspace.file("places.bna")), "\"Here\",1\r\n1.5,2\r\n\"\",1\r\n-3,4\r\n");
    EXPECT_NE(last_message().find("1 record without coordinates was left out"), std::string::npos) << last_message();
}

TEST_F(Exports, ExportsAfterASubsetReplayToTheSameFiles)
{
    // The subset stands before the exports, so it governs those that work on a selection of
    // origins.
    const std::string log =
        std::string(test::full_log_header) + opens + subset_origins("15", "40") +
        export_section("Convert &Origin File selection to BNA", "TOWNS001.DBF", "orig.bna", workspace) +
        export_section("Convert &Flow File selection to BNA", "TRIPS002.DBF", "flows.bna", workspace, flow_keys) +
        export_section("Convert &Map File selection to BNA", "regions.006", "map.bna", workspace) +
        export_section("Convert &Destination File selection to BNA", "TOWNS001.DBF", "dest.bna", workspace) +
        export_section("Quorvan Origins/Destinations -> &BNA", "TOWNS001.DBF", "towns.bna", workspace);
    // The texts of the first run by file name; the second run is compared with them.
    std::map<std::string, std::string> made;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Removed before each run, so a file left by the first run cannot pass for output of the
        // second.
        for (const char* name : {"orig.bna", "flows.bna", "map.bna", "dest.bna", "towns.bna"})
            fs::remove(workspace.file(name));
        const int status = test::replay_program(workspace, "exports.flg", log);
        const std::string report = test::read_file(workspace.file("exports_run.txt"));
        ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err")) << report;
        for (const char* name : {"orig.bna", "flows.bna", "map.bna", "dest.bna", "towns.bna"}) {
            const std::string text = test::read_file(workspace.file(name));
            if (run == 1)
                made[name] = text;
            else
                EXPECT_EQ(text, made[name]) << name;
        }
    }
    EXPECT_EQ(made["orig.bna"], "\"B07\",1\r\n3.5,4.25\r\n\"C03\",1\r\n15,2\r\n");
    // Flows from the selected origins only.
    EXPECT_EQ(made["flows.bna"], "\"200/B07/C03\",-2\r\n3.5,4.25\r\n15,2\r\n"
                                 "\"1000/C03/A01\",-2\r\n15,2\r\n1,1\r\n\"1001/C03/B07\",-2\r\n15,2\r\n3.5,4.25\r\n"
                                 "\"199.9/B07/A01\",-2\r\n3.5,4.25\r\n1,1\r\n");
    // The subset of origins leaves the map's selection alone, so both areas are written.
    EXPECT_EQ(exported("map.bna").size(), 2u);
    // No subset of the destinations: every one; the file itself: every record.
    const std::string all = "\"A01\",1\r\n1,1\r\n\"B07\",1\r\n3.5,4.25\r\n\"C03\",1\r\n15,2\r\n";
    EXPECT_EQ(made["dest.bna"], all);
    EXPECT_EQ(made["towns.bna"], all);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A map export names a map or fails: with no map open it halts at its
// section and writes nothing; with the map open the same sections write it.
TEST_F(Exports, AMapExportWithNoMapOpenHaltsAndWritesNothing)
{
    for (const char* command : {"Quorvan &Mapfile -> BNA", "Convert &Map File selection to BNA"}) {
        SCOPED_TRACE(command);
        // Without the map first, then with it. The two logs differ only in the opening sections,
        // so the halt can come from nothing else in them.
        for (const bool map_open : {false, true}) {
            SCOPED_TRACE(map_open ? "the map open" : "no map open");
            // The previous command's round with the map open has written this file; left there, it
            // would break the check that nothing was written.
            fs::remove(workspace.file("map.bna"));
            const int status =
                test::replay_program(workspace, "nomap.flg",
                                     std::string(test::full_log_header) + (map_open ? opens : std::string()) +
                                         export_section(command, "regions.006", "map.bna", workspace));
            const std::string report = test::read_file(workspace.file("nomap_run.txt"));
            if (map_open) {
                EXPECT_EQ(status, 0) << report;
                EXPECT_EQ(exported("map.bna").size(), 2u);
                continue;
            }
            // The run has to end with status 1, name the missing map and report no success,
            // besides leaving no file.
            EXPECT_EQ(status, 1) << report;
            EXPECT_NE(report.find("Map File not defined in batch file project session"), std::string::npos) << report;
            EXPECT_EQ(report.find("completed successfully"), std::string::npos) << report;
            EXPECT_FALSE(fs::exists(workspace.file("map.bna")));
        }
    }
}

} // namespace
} // namespace qv

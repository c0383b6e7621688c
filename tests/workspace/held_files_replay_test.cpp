// The files a user opened stay in the project whatever order the commands
// come in, replayed through the real executable: a view after the opens, a
// flow table opened after its flow file, a flow selection before the next
// project. Each run is checked by what the next command reads and by the
// project file it leaves.
#include "../mapfiles/mapfiles_test_support.h"
#include "platform/dbase.h"
#include "workspace/projectfile.h"
#include "workspace/projectrecord.h"

#include <filesystem>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace qv {
namespace {

std::string key(const std::string& k, const std::string& v)
{
    return "     # " + k + "\r\n        " + v + "\r\n";
}

std::string open_section(const char* option, const std::string& name, const std::string& folder)
{
    return "# BEGIN FILE OPEN SECTION\r\n" + key("FILE OPEN OPTION:", option) + key("FILE NAME:", name) +
           key("FOLDER NAME:", folder + "/") + "# END FILE OPEN SECTION\r\n";
}

// A project of no files, or of the map, places and flow file that the
// tests open (the flow file with no field lines); drawings go to `exported`.
std::string project_section(const test::TempFolder& ws, const char* name, bool files = false,
                            const std::string& exported = "[None]")
{
    std::string text = "# BEGIN PROJECT SECTION\r\n" + key("PROJECT RESET:", "YES") +
                       key("PROJECT FILE:", ws.file(name)) + key("PROJECT FILE VERSION:", "7.4") +
                       key("DATABASE MANAGEMENT SYTEM:", "dBASE III;") + key("DATABASE FILE EXTENSION:", "DBF") +
                       key("PROJECT WORK SPACE:", ws.str()) + key("IMPORT FILE:", "[None]") +
                       key("MAP FILE:", files ? "square.006" : "[None]") + key("DISTANCE TABLE:", "[None]") +
                       key("ORIGIN FILE:", files ? "TOWNS001.DBF" : "[None]") +
                       key("DESTINATION FILE:", files ? "TOWNS001.DBF" : "[None]") +
                       key("FLOW FILE:", files ? "TRIPS002.DBF" : "[None]");
    for (const char* k : {"FLOW TABLE:", "SYMBOLOGY FILE:", "BACKGROUND BITMAP FILE:"})
        text += key(k, "[None]");
    text += key("EXPORT FILE:", exported) + key("MAP EXTENT REFERENCE:", "[None]");
    return text + key("MAP MEASUREMENT UNIT:", "Meters") + "# END PROJECT SECTION\r\n";
}

ProjectRecord record_on_disk(const std::string& path)
{
    const std::string bytes = test::read_file(path);
    ProjectRecordBytes raw{};
    if (bytes.size() >= raw.size())
        std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(raw.size()), raw.begin());
    return decode_project_record(raw);
}

struct Replayed {
    int status;
    std::string report;
};

Replayed replay(const test::TempFolder& ws, const std::string& body)
{
    const int status = test::replay_program(ws, "held.flg", std::string(test::full_log_header) + body);
    return {status, test::read_file(ws.file("held_run.txt")) + test::read_file(ws.file("run.err"))};
}

// A view after the opens, then a symbology save that applies the project:
// the next drawing finds the map, the airline table after it the places;
// and the project file names what was opened. The view may come before the
// places or after them.
TEST(HeldFilesReplay, AViewAndASymbologySaveKeepTheFilesOpenedInEitherOrder)
{
    const std::string view = "# BEGIN VIEW SECTION\r\n" + key("VIEW OPTION:", "zoom in and erase") +
                             key("X-MINIMUM:", "0") + key("Y-MINIMUM:", "0") + key("X-MAXIMUM:", "2") +
                             key("Y-MAXIMUM:", "2") +
                             "     # REFERENCE:\r\n        [Manual Zoom In]\r\n        \r\n# END VIEW SECTION\r\n";
    for (const bool view_last : {true, false}) {
        SCOPED_TRACE(view_last ? "the view after the places" : "the view between map and places");
        test::TempFolder ws;
        test::copy_map_set(ws, "square", "123456");
        test::copy_fixtures(ws, {"TOWNS001.DBF"});
        const std::string places = open_section("open origin file", "TOWNS001.DBF", ws.str()) +
                                   open_section("open destination file", "TOWNS001.DBF", ws.str());
        const std::string log =
            project_section(ws, "kept.fpf") + open_section("open map file", "square.006", ws.str()) +
            (view_last ? places + view : view + places) + "# BEGIN SAVE SYMBOLOGY FILE SECTION\r\n" +
            key("SAVE IN FOLDER:", ws.str() + "/") + key("SAVE AS FILE:", "saved.fsf") +
            "# END SAVE SYMBOLOGY FILE SECTION\r\n# BEGIN DRAW SECTION\r\n" + key("DRAW OPTION:", "uniform drawing") +
            key("PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):", "13 ") +
            "# END DRAW SECTION\r\n# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" +
            key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Meters") +
            key("FOLDER OUTPUT FILE:", ws.str() + "/") + key("NAME OUTPUT FILE:", "TOWNS.010") +
            "     # BEGIN QUESTION\r\n        Airline distance matrix TOWNS successfully created.\r\n        \r\n"
            "        Do you wish to add the distance matrix to the current project?\r\n     # END QUESTION\r\n"
            "     # BEGIN REPLY\r\n        No\r\n     # END REPLY\r\n# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n";
        const Replayed run = replay(ws, log);
        EXPECT_EQ(run.status, 0) << run.report;
        EXPECT_EQ(run.report.find("not defined"), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("Drawing square"), std::string::npos) << run.report;
        EXPECT_TRUE(fs::exists(ws.file("TOWNS.011"))) << run.report;
        const ProjectRecord saved = record_on_disk(ws.file("kept.fpf"));
        EXPECT_EQ(record_field(saved.map_file), "square.006");
        EXPECT_EQ(record_field(saved.origin_file), "TOWNS001.DBF");
        EXPECT_EQ(record_field(saved.destination_file), "TOWNS001.DBF");
        EXPECT_EQ(record_field(saved.map_extent_reference), "[Manual Zoom In]\r\n");
        EXPECT_EQ(saved.x_upper_right, 2.0);
    }
}

// The pairs table and matrix of a model, opened as flow file and flow table
// in either order while the places are held under another name of the same
// folder (a link): the flow table's places are the ones held, nothing is
// reloaded or dropped, and the two combine.
TEST(HeldFilesReplay, AFlowTableOfThePlacesHeldKeepsTheFlowFileInEitherOrder)
{
    test::TempFolder ws;
    dbase::TableWriter zones(ws.file("ZONES001.DBF"),
                             {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                              dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                              dbase::numeric_field("D", 8, 0)});
    const double p[4][4] = {{0, 0, 90, 89}, {3, 0, 80, 78}, {0, 4, 60, 64}, {6, 8, 44, 43}};
    const char* labels[] = {"A", "B", "C", "D"};
    for (int k = 0; k < 4; ++k)
        zones.append({std::string(labels[k]), p[k][0], p[k][1], p[k][2], p[k][3]});
    zones.commit();
    const std::string places = open_section("open origin file", "ZONES001.DBF", ws.str()) +
                               open_section("open destination file", "ZONES001.DBF", ws.str());
    const Replayed model =
        replay(ws, places + "# BEGIN CREATE AIRLINE DISTANCE TABLE SECTION\r\n" + key("SHORTEST DISTANCE:", "1") +
                       key("IMPEDANCE UNIT:", "Meters") + key("FOLDER OUTPUT FILE:", ws.str() + "/") +
                       key("NAME OUTPUT FILE:", "ZONES.010") +
                       "     # BEGIN QUESTION\r\n        Airline distance matrix ZONES successfully created.\r\n"
                       "        \r\n        Do you wish to add the distance matrix to the current project?\r\n"
                       "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n"
                       "# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n# BEGIN MODEL SECTION\r\n" +
                       key("MODEL OPTION:", "doubly constrained gravity model") +
                       key("FIELD NAME ORIGIN CONSTRAINTS:", "O") + key("FIELD NAME DESTINATION CONSTRAINTS:", "D") +
                       key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".25") +
                       key("BETA VALUE OPTION:", "FIXED") + key("CONVERGENCE CRITERION:", ".1") +
                       key("DATABASE TABLE MODEL RESULTS:", "FIXEDF") + key("DATABASE TABLE MODEL DECIMALS:", "2") +
                       key("QUORVAN TABLE MODEL RESULTS:", "FIXED") + "# END MODEL SECTION\r\n");
    ASSERT_EQ(model.status, 0) << model.report;
    std::error_code ec;
    fs::create_directory_symlink(ws.path(), ws.file("linked"), ec);
    if (ec)
        GTEST_SKIP() << "no links here";
    const std::string flow_file = open_section("open flow file", "FIXEDF.DBF", ws.str());
    const std::string flow_table = open_section("open flow table", "FIXED.013", ws.str());
    for (const bool table_last : {true, false}) {
        SCOPED_TRACE(table_last ? "the flow table after the flow file" : "the flow table first");
        fs::remove(ws.file("BOTH0001.DBF"), ec);
        const Replayed run =
            replay(ws, open_section("open origin file", "ZONES001.DBF", ws.file("linked")) +
                           open_section("open destination file", "ZONES001.DBF", ws.file("linked")) +
                           (table_last ? flow_file + flow_table : flow_table + flow_file) +
                           "# BEGIN COMBINE FLOWS SECTION\r\n" + key("FOLDER OUTPUT FILE:", ws.str() + "/") +
                           key("NAME OUTPUT FILE:", "BOTH0001.DBF") + "# END COMBINE FLOWS SECTION\r\n");
        EXPECT_EQ(run.status, 0) << run.report;
        EXPECT_EQ(run.report.find("Unloading"), std::string::npos) << run.report;
        EXPECT_NE(run.report.find("Flows successfully combined in file BOTH0001.DBF"), std::string::npos) << run.report;
        EXPECT_EQ(dbase::Table(ws.file("BOTH0001.DBF")).record_count(), 16);
    }
}

// A flow selection, then a project without a flow file: the reset that
// undoes the selection scans the flow file with its own fields, and the new
// project holds no flow file. A project naming the files held, the flow file
// with no field lines, keeps the fields in use: a selection after it scans.
TEST(HeldFilesReplay, AFlowSelectionLeavesTheNextProjectsFlowFileWhole)
{
    test::TempFolder ws;
    test::copy_map_set(ws, "square", "123456");
    test::copy_fixtures(ws, {"TOWNS001.DBF", "TRIPS002.DBF"});
    const std::string opens = open_section("open map file", "square.006", ws.str()) +
                              open_section("open origin file", "TOWNS001.DBF", ws.str()) +
                              open_section("open destination file", "TOWNS001.DBF", ws.str()) +
                              open_section("open flow file", "TRIPS002.DBF", ws.str());
    const std::string selection = "# BEGIN SUBSET SECTION\r\n" + key("SUBSET OPTION:", "select objects flow file") +
                                  key("SUBSET METHOD:", "FLOW") + key("SCALE BOUNDS TO:", "Largest flow") +
                                  key("SCALE BOUNDS IN:", "Absolute numbers") +
                                  key("FLOWS CONSIDERED:", "To or from any tripend") +
                                  key("INTRAZONAL FLOWS:", "Excluded") + key("SUBSET LOWER BOUND:", "0") +
                                  key("SUBSET UPPER BOUND:", "100000") + "# END SUBSET SECTION\r\n";
    for (const bool files : {false, true}) {
        SCOPED_TRACE(files ? "the next project names the files held" : "the next project names none");
        for (const bool selected : {true, false}) {
            SCOPED_TRACE(selected ? "after a flow selection" : "without one");
            const Replayed run = replay(ws, project_section(ws, "first.fpf") + opens + (selected ? selection : "") +
                                                project_section(ws, "next.fpf", files) + (files ? selection : ""));
            EXPECT_EQ(run.status, 0) << run.report;
            EXPECT_EQ(run.report.find("does not exist"), std::string::npos) << run.report;
            EXPECT_EQ(record_field(record_on_disk(ws.file("next.fpf")).flow_file), files ? "TRIPS002.DBF" : "");
        }
    }
}

// The desire lines drawn while the project names an export file are in it,
// each flow a BNA record of its origin and destination: the first drawing
// starts the file anew, the next adds to it.
TEST(HeldFilesReplay, TheDesireLinesDrawnAreInTheProjectsExportFile)
{
    test::TempFolder ws;
    test::copy_map_set(ws, "square", "123456");
    test::copy_fixtures(ws, {"TOWNS001.DBF", "TRIPS002.DBF"});
    const std::string opens = open_section("open map file", "square.006", ws.str()) +
                              open_section("open origin file", "TOWNS001.DBF", ws.str()) +
                              open_section("open destination file", "TOWNS001.DBF", ws.str()) +
                              open_section("open flow file", "TRIPS002.DBF", ws.str());
    const std::string view = "# BEGIN VIEW SECTION\r\n" + key("VIEW OPTION:", "zoom in and erase") +
                             key("X-MINIMUM:", "-3") + key("Y-MINIMUM:", "-2") + key("X-MAXIMUM:", "6") +
                             key("Y-MAXIMUM:", "7") +
                             "     # REFERENCE:\r\n        [Manual Zoom In]\r\n        \r\n# END VIEW SECTION\r\n";
    const std::string desire = "# BEGIN DRAW SECTION\r\n" + key("DRAW OPTION:", "draw desire lines from flow file") +
                               key("PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):", "3 ") +
                               key("NAME FLOWSIZE FIELD:", "FLOW") + key("NAME ORIGIN REFERENCE FIELD:", "ORIG") +
                               key("NAME DESTINATION REFERENCE FIELD:", "DEST") + "# END DRAW SECTION\r\n";
    const std::string before = "drawings of an earlier session\r\n";
    test::write_file(ws.file("DESIRE.bna"), before);
    const Replayed once = replay(ws, project_section(ws, "drawn.fpf", false, "DESIRE.bna") + opens + view + desire);
    ASSERT_EQ(once.status, 0) << once.report;
    EXPECT_NE(once.report.find("will be stored in file:"), std::string::npos) << once.report;
    const std::string drawn = test::read_file(ws.file("DESIRE.bna"));
    EXPECT_EQ(drawn.find(before), std::string::npos) << "the first drawing starts the file anew";
    // A record for each flow drawn, named by its two places, in table order:
    // the intrazonal flow and the one from a place not loaded are not drawn.
    std::vector<std::string> names;
    std::istringstream lines(drawn);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '"')
            names.push_back(line.substr(0, line.rfind(',')));
    EXPECT_EQ(names, (std::vector<std::string>{"\"Alpha\",\"Bravo\"", "\"Bravo\",\"Charlie\"", "\"Charlie\",\"Bravo\"",
                                               "\"Delta\",\"Alpha\"", "\"Bravo\",\"Alpha\""}))
        << drawn;

    const Replayed twice =
        replay(ws, project_section(ws, "drawn.fpf", false, "DESIRE.bna") + opens + view + desire + desire);
    ASSERT_EQ(twice.status, 0) << twice.report;
    EXPECT_EQ(test::read_file(ws.file("DESIRE.bna")), drawn + drawn) << "the second drawing adds to the first";

    // The export file is the drawing's own to write, not when it is also the
    // log being replayed: refused in those words, the log as it was.
    const std::string log = std::string(test::full_log_header) + project_section(ws, "drawn.fpf", false, "held.flg") +
                            opens + view + desire;
    const int status = test::replay_program(ws, "held.flg", log);
    const std::string report = test::read_file(ws.file("held_run.txt"));
    EXPECT_EQ(status, 1) << report;
    EXPECT_NE(report.find("it would replace " + ws.file("held.flg") + ", the log being replayed"), std::string::npos)
        << report;
    EXPECT_EQ(test::read_file(ws.file("held.flg")), log);
}

} // namespace
} // namespace qv

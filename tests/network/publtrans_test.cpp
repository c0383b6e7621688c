// The public transport files: stops with their connections and matches,
// connectors of routes, refusals, and the conversion sections' replay.
#include "network/publtrans.h"

#include "convert/state.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "network/fixture.h"
#include "support/kill_points.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Writes a BNA text to the workspace, runs one of the two conversions on it and hands back the
// result, the stop table as rows of text or the import file as one string. In the BNA text an
// object is a line of two names and a count, followed by its points; a negative count means a
// line, and 1 a single point.
class PublicTransport : public test::NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        TB_init();
    }
    void input(const std::string& bna)
    {
        test::write_file(workspace.file("routes.bna"), bna);
        shell.input_file_path = workspace.file("routes.bna");
        shell.input_dataset_name = shell.input_file_path;
    }
    std::vector<std::vector<std::string>> stops()
    {
        // The name asked for is stops.dbf, but the conversion writes STOPS001.DBF, and that is
        // what is read. Without that file the result is empty.
        shell.result_file_path = workspace.file("stops.dbf");
        shell.abort_flag = 0;
        conv_bna2stopeffe();
        std::vector<std::vector<std::string>> rows;
        if (!fs::exists(workspace.file("STOPS001.DBF")))
            return rows;
        dbase::Recordset r(std::make_shared<const dbase::Table>(workspace.file("STOPS001.DBF")));
        for (r.move_first(); !r.eof(); r.move_next()) {
            std::vector<std::string> row;
            for (int f = 0; f < r.field_count(); ++f) {
                const dbase::Value v = r.value(f);
                // Numbers are cut to whole ones, so 10.7 would read as 10. A cell that holds
                // neither a number nor text throws.
                row.push_back(std::holds_alternative<double>(v) ? std::to_string(static_cast<int>(std::get<double>(v)))
                                                                : std::get<std::string>(v));
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::string import_file()
    {
        shell.result_file_path = workspace.file("PT.BNA");
        shell.abort_flag = 0;
        conv_bna2publeffe();
        // Returns what lies at PT.BNA after the run, which after a refusal is the earlier file;
        // look at abort_flag to tell the two apart.
        return fs::exists(workspace.file("PT.BNA")) ? test::read_file(workspace.file("PT.BNA")) : "";
    }
    // The first names of the objects of a BNA text.
    static std::vector<std::string> names(const std::string& bna)
    {
        std::vector<std::string> all;
        std::istringstream in(bna);
        std::string line;
        while (std::getline(in, line)) {
            // Coordinate lines do not begin with a quote and are passed over. The name ends at the
            // first quote followed by a comma, so "Bus1","",-2 gives Bus1.
            if (!line.empty() && line[0] == '"')
                all.push_back(line.substr(1, line.find("\",") - 1));
        }
        return all;
    }
};

// One route in two pieces. (15,0) lies inside the second line and is no stop.
const std::string three_stops = "\"Bus1\",\"\",-2\r\n0,0\r\n10,0\r\n\"Bus1\",\"\",-3\r\n10,0\r\n15,0\r\n20,0\r\n";

TEST_F(PublicTransport, StopsCountTheirConnections)
{
    input(three_stops + "\"Tram\",\"\",-2\r\n10,-10\r\n10,0\r\n\"P\",\"\",1\r\n5,5\r\n");
    // A row is label, x, y, number and connections. Three line ends meet at (10,0), but two belong
    // to Bus1, so the count is 2. The stops are in the order of their coordinates as text, which
    // puts 5 after 20.
    EXPECT_EQ(stops(), (std::vector<std::vector<std::string>>{{"STOP00001", "0", "0", "1", "1"},
                                                              {"STOP00002", "10", "-10", "2", "1"},
                                                              {"STOP00003", "10", "0", "3", "2"},
                                                              {"STOP00004", "20", "0", "4", "1"},
                                                              {"STOP00005", "5", "5", "5", "1"}}));
    EXPECT_EQ(last_message(), "Creation of Station/Stop File STOPS001.DBF completed successfully!");
}

TEST_F(PublicTransport, MatchedStopsNameTheSelectedLocationThere)
{
    test::place_locations(workspace.file("ORIGS001.DBF"), {{20, 0}, {0, 1}, {10, 0}, {10, 0}});
    mapfiles.origin_file_path = workspace.file("ORIGS001.DBF");
    std::int32_t count = 0;
    dbf1file_load("R", mapfiles.origin_file_path, count);
    // C and D both lie at (10,0): the last by label wins, unless unselected.
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "A"));
    RcRow row = rc_table.row();
    row.selectcode = false;
    rc_table.update(row);
    convert.stop_criterion = "R";
    input(three_stops);
    const auto rows = stops();
    ASSERT_EQ(rows.size(), 3u);
    // B at (0,1) is 1 away from this stop, and near is not enough for a match.
    EXPECT_EQ(rows[0].back(), "No match");
    EXPECT_EQ(rows[1].back(), "D");
    EXPECT_EQ(rows[2].back(), "No match") << "A lies there but is not selected";
}

TEST_F(PublicTransport, ARouteOfThreeStops)
{
    // L is a line of one point: it adds a stop but no connector.
    input(three_stops + "\"L\",\"\",-1\r\n40,40\r\n");
    const std::string bna = import_file();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // Stops in key order: 0/0, 10/0, 20/0, 40/40; W = 81, H = 81.
    EXPECT_EQ(names(bna),
              (std::vector<std::string>{"PFRM_DPRT_Bus1_99999", "CONT_DPRT_Bus1_99999", "DPRT_ARRV_Bus1_99999_99998",
                                        "ARRV_PFRM_Bus1_99998", "ARRV_CONT_Bus1_99998", "PFRM_DPRT_Bus1_99998",
                                        "CONT_DPRT_Bus1_99998", "DPRT_ARRV_Bus1_99998_99997", "ARRV_PFRM_Bus1_99997",
                                        "ARRV_CONT_Bus1_99997", "STOP_PFRM_99999", "STOP_PFRM_99998", "STOP_PFRM_99997",
                                        "STOP_PFRM_99996"}));
    // W is 2 x 40 + 1. Departure lies W to the right, arrival W to the left, and the first route H
    // up: 10 + 81 = 91, 20 - 81 = -61, 0 + 81 = 81. The second name, 10, is the length of the
    // segment.
    EXPECT_NE(bna.find("\"DPRT_ARRV_Bus1_99998_99997\",\"10\",-2\r\n91,81\r\n-61,81\r\n"), std::string::npos) << bna;
    // Stops count down from 99999 in key order, so the fourth is 99996; its second point is at 40
    // - 81 = -41.
    EXPECT_NE(bna.find("\"STOP_PFRM_99996\",\"Station\",-2\r\n40,40\r\n-41,40\r\n"), std::string::npos) << bna;
    const auto messages = this->messages();
    ASSERT_GE(messages.size(), 2u);
    // The summary is the last message but one.
    EXPECT_EQ(messages[messages.size() - 2],
              "Public Transport Import File contains:\r\n1 different connectors\r\n2 line segments\r\n"
              "4 different stop/stations");
}

TEST_F(PublicTransport, RoutesLabelsAndLayers)
{
    // A 12-character name, a route that comes back after another.
    input("\"LongRouteXYZ\",\"\",-2\r\n0,0\r\n10,0\r\n\"B\",\"\",-2\r\n10,0\r\n0,0\r\n"
          "\"LongRouteXYZ\",\"\",-2\r\n10,0\r\n20,0\r\n");
    const std::string bna = import_file();
    const auto all = names(bna);
    // Five connectors for each of three segments and one for each of three stops: 3 x 5 + 3 = 18.
    ASSERT_EQ(all.size(), 18u);
    // The name is cut to ten characters, here its first five and its last five.
    EXPECT_EQ(all[0], "PFRM_DPRT_LongRteXYZ_99999");
    // W = 41, H = 1: routes 1, 2 and 3 on their own layers.
    EXPECT_NE(bna.find("\"PFRM_DPRT_LongRteXYZ_99999\",\"Access\",-2\r\n-41,0\r\n41,1\r\n"), std::string::npos) << bna;
    EXPECT_NE(bna.find("\"PFRM_DPRT_B_99998\",\"Access\",-2\r\n-31,0\r\n51,2\r\n"), std::string::npos) << bna;
    // The layer is the route number times H. The returning name counts as route 3, so it lies at y
    // = 3 and not at 1 again; x is 10 - 41 = -31 and 10 + 41 = 51.
    EXPECT_NE(bna.find("\"PFRM_DPRT_LongRteXYZ_99998\",\"Access\",-2\r\n-31,0\r\n51,3\r\n"), std::string::npos) << bna;
}

TEST_F(PublicTransport, InputsWithoutRoutesAreRefused)
{
    struct Case {
        const char* bna;
        const char* message_end;
    };
    // What was there before stays.
    test::write_file(workspace.file("PT.BNA"), "old");
    test::write_file(workspace.file("STOPS001.DBF"), "old table");
    // The first text is no BNA at all; the second is valid but holds a single point, which gives
    // no route.
    for (const Case& c : {Case{"not a bna\r\n", " contains Non-BNA data"},
                          Case{"\"P\",\"\",1\r\n5,5\r\n", " does not contain line data"}}) {
        SCOPED_TRACE(c.bna);
        input(c.bna);
        EXPECT_EQ(import_file(), "old");
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(last_message(),
                  "Can't make Public Transport Import File:\r\nFile " + workspace.file("routes.bna") + c.message_end);
    }
}

TEST_F(PublicTransport, AnOutputThatCannotBeWrittenLeavesNoScratch)
{
    input(three_stops);
    // A directory in the place of the output blocks the write. The conversion is called directly,
    // because import_file would go on to read the directory as a file.
    fs::create_directory(workspace.file("PT.BNA"));
    shell.result_file_path = workspace.file("PT.BNA");
    conv_bna2publeffe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(fs::is_directory(workspace.file("PT.BNA")));
    test::expect_no_work_files(workspace);
}

} // namespace
} // namespace qv

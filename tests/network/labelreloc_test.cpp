// Label relocation: the label points of areas moved to the selected origins
// or destinations of the same label, in the map's area member.
#include "network/labelreloc.h"

#include "mapfiles/loaders.h"
#include "mapfiles/mapfileset.h"
#include "network/fixture.h"
#include "shell/text.h"
#include "support/kill_points.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Label relocation is run on three unit boxes A, B and C, and the result is read back from the map
// set on disk. The helpers form a chain: locations writes and loads a point file and stores its
// path in mapfiles, a CentRepl command moves the label points, and label_points reopens the map to
// fetch them. Selection and labels live in the shared rc_table, which tests edit between loading
// and running. Where nothing may change, the area member is compared as raw bytes.
class LabelReloc : public test::NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Areas A, B, C with label points (0.5, 0.5), (1.5, 0.5), (2.5, 0.5).
        polygon_map(test::box_bna("A", 0, 0, 1, 1) + test::box_bna("B", 1, 0, 2, 1) + test::box_bna("C", 2, 0, 3, 1));
    }
    // Locations A, B, ... at `points` as origins ("R") or destinations.
    void locations(const char* kind, const std::string& name, const std::vector<std::pair<double, double>>& points)
    {
        std::string path = workspace.file(name);
        test::place_locations(path, points);
        std::int32_t count = 0;
        dbf1file_load(kind, path, count);
        // A failed ASSERT leaves just this helper, not the calling test; the path below is then
        // not stored in mapfiles.
        ASSERT_EQ(shell.abort_flag, 0);
        (std::string(kind) == "R" ? mapfiles.origin_file_path : mapfiles.destination_file_path) = path;
    }
    std::vector<std::pair<float, float>> label_points()
    {
        // The map has to be open before the record count and the areas can be read, and it is
        // closed again so that the next command finds it free. Area records count from 1.
        mapfile_open(mapfiles.map_file_path, mapfile_mode::read);
        std::vector<std::pair<float, float>> points;
        for (std::int32_t k = 1; k <= member_record_count(mapfile_number::areas); ++k) {
            const AreaRecord area = area_get(k);
            points.push_back({area.label_x, area.label_y});
        }
        mapfile_close();
        return points;
    }
    std::string report(int replaced) const
    {
        // The total of 3 is that of the fixture's map; a test that builds a larger map has to
        // spell out the message itself.
        return std::to_string(replaced) + "/3 label locations replaced in " + mapfiles.map_file_path;
    }
};

TEST_F(LabelReloc, SelectedLocationsOfTheSameLabelMoveTheLabelPoints)
{
    const auto before = label_points();
    ASSERT_EQ(before, (std::vector<std::pair<float, float>>{{.5f, .5f}, {1.5f, .5f}, {2.5f, .5f}}));
    // Origins A at (7, 8) and B at (9, 10), B not selected; destination A
    // only, at (-1, -2), outside its area.
    locations("R", "ORIGS001.DBF", {{7, 8}, {9, 10}});
    locations("C", "DESTS001.DBF", {{-1, -2}});
    // The index is chosen before seek, because the key parts "R" and "B" are looked up in it. The
    // row is then edited as a local object and reaches the table through update.
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "B"));
    RcRow b = rc_table.row();
    b.selectcode = false;
    rc_table.update(b);

    CentReplOrig_Go();
    // One of three: A moves, B has an origin but is deselected, and C has no origin at all.
    EXPECT_EQ(last_message(), report(1));
    EXPECT_EQ(label_points(), (std::vector<std::pair<float, float>>{{7, 8}, {1.5f, .5f}, {2.5f, .5f}}));
    CentReplOrig_Go();
    EXPECT_EQ(label_points(), (std::vector<std::pair<float, float>>{{7, 8}, {1.5f, .5f}, {2.5f, .5f}}))
        << "a second run changes nothing";
    // The label of A goes on from (7,8) to (-1,-2). A point outside the area is accepted as it is,
    // without being pulled back to the box.
    CentReplDest_Go();
    EXPECT_EQ(last_message(), report(1));
    EXPECT_EQ(label_points(), (std::vector<std::pair<float, float>>{{-1, -2}, {1.5f, .5f}, {2.5f, .5f}}));
    test::expect_no_work_files(workspace);
}

TEST_F(LabelReloc, NoMatchingLabelLeavesTheMapAsItWas)
{
    locations("R", "ORIGS001.DBF", {{7, 8}, {9, 10}});
    // Rename the origins away from the areas' labels.
    for (const char* label : {"A", "B"}) {
        // Index and position are set anew for both labels, so the second seek does not depend on
        // where the first update left the table.
        rc_table.set_index(RcIndex::ldex);
        ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", label));
        RcRow row = rc_table.row();
        // The origins become ZA and ZB while the areas stay A, B and C, so the count in the
        // message has to be 0.
        row.Label = std::string("Z") + label;
        rc_table.update(row);
    }
    const std::string before = test::read_file(workspace.file("AREAS.001"));
    CentReplOrig_Go();
    EXPECT_EQ(last_message(), report(0));
    EXPECT_EQ(test::read_file(workspace.file("AREAS.001")), before);
}

TEST_F(LabelReloc, AnAbortLeavesTheMapAsItWasAndNoSection)
{
    std::string bna;
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < 26; ++k) {
        bna += test::box_bna(std::string(1, static_cast<char>('A' + k)), k, 0, k + 1, 1);
        // The origin lies off the centre of its box, for A at (0.25, 0.75) against a label point
        // of (0.5, 0.5), so every one of the 26 moves alters the file.
        points.push_back({k + 0.25, 0.75});
    }
    polygon_map(bna);
    locations("R", "ORIGS001.DBF", points);
    const std::string before = test::read_file(workspace.file("AREAS.001"));
    // The yields counter runs on through the test, so the complete run is measured as a
    // difference. That number then sets how far the abort loop goes.
    const int first = ui.yields;
    CentReplOrig_Go();
    ASSERT_EQ(last_message(), "26/26 label locations replaced in " + mapfiles.map_file_path);
    const std::string after = test::read_file(workspace.file("AREAS.001"));
    // Were the complete run to leave the bytes alone, the comparisons after the aborts would hold
    // without proving anything.
    ASSERT_NE(after, before);
    const int yields = ui.yields - first;
    ASSERT_GE(yields, 3);
    // Every yield of the walk; the last two come with the end of the long
    // operation and the closing message, when the new member is in place.
    for (int stop_at = 1; stop_at < yields - 2; ++stop_at) {
        SCOPED_TRACE(stop_at);
        // The complete run has already moved the labels, so the old bytes are put back; otherwise
        // the first aborted pass would start from a finished map.
        test::write_file(workspace.file("AREAS.001"), before);
        log_open();
        // Logging is on for the aborted run alone, so the text returned by log_close covers one
        // pass. Interactive mode comes back before the next one.
        shell.io_mode = io::logging;
        ui.at_yield(stop_at, [] { shell.abort_flag = -1; });
        CentReplOrig_Go();
        EXPECT_EQ(shell.abort_flag, -1);
        const std::string log = log_close();
        shell.io_mode = io::interactive;
        // The flag is expected to be still -1 after the command, so it has to be cleared by hand
        // or the next pass would begin as aborted.
        shell.abort_flag = 0;
        EXPECT_EQ(test::read_file(workspace.file("AREAS.001")), before);
        test::expect_no_work_files(workspace);
        EXPECT_EQ(log.find("LABEL RELOCATE SECTION"), std::string::npos) << log;
    }
}

TEST_F(LabelReloc, TheFrontEndsNeedAPolygonMapAndTheirLocationFile)
{
    CentReplOrig_Go();
    EXPECT_EQ(last_message(), "In order to 'Replace Centroid Locations with Origin Locations' you must activate a Map "
                              "File containing polygons and an Origin File in your project!");
    // With the origins loaded, the destination command must still refuse: having the other kind of
    // location file is not enough.
    locations("R", "ORIGS001.DBF", {{7, 8}});
    CentReplDest_Go();
    EXPECT_EQ(last_message(), "In order to 'Replace Centroid Locations with Destination Locations' you must activate a "
                              "Map File containing polygons and a Destination File in your project!");
    mapfiles.map_kind = map_kind_code::line;
    CentReplOrig_Go();
    EXPECT_NE(last_message().find("Origin Locations' you must"), std::string::npos);
    // Origin A at (7,8) is loaded and would have matched, so an unmoved first label shows that the
    // refusal came before any change.
    EXPECT_EQ(label_points().front(), (std::pair<float, float>{.5f, .5f}));
}

} // namespace
} // namespace qv

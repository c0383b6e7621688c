// The footprint commands end to end: the real program replays a Full log
// over an origin file of groups E, Q, T, a pair, a Null and a "No
// Allocation" group; two runs write the same bytes.
#include "fixture.h"
#include "platform/outputpass.h"
#include "shell/paths.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Checks gravity points, enclosing circles and hulls against values worked out by hand. The rows
// of Origin become GROUP001.DBF through group_table, and FootprintReplay::run writes that table
// into a folder before replaying a log there with the real program, so each run starts from the
// same input. The tests then read the tables and BNA files left in the folder. One test instead
// replays log sections inside the test process to see the report, and another uses a polygon map
// prepared by one_valued_map. Row order in the origins matters, because hull rings start at a
// point chosen by it.
struct Origin {
    const char* group;
    double x, y, weight;
};

// Groups are listed out of order so the sorted walk is what forms them.
const std::vector<Origin> origins = {
    {"Q", 0.5, 0, 1},
    {"E", 5, 0, 1},
    {"Q", 0, 0, 1},
    {"T", 0, 0, 1},
    {"E", -3, 4, 1},
    {"Q", 1, 1, 1},
    {"E", -3, -4, 2},
    {"T", 4, 0, 1},
    {"Q", 0, 1, 1},
    {"T", 2, 3, 2},
    {"Q", 1, 0, 1},
    {"P", 9, 9, 1},
    {"P", 10, 10, 1},
    {"", 50, 50, 1},
    {"No Allocation", 60, 60, 1},
    {"No Allocation", 61, 61, 1},
};

void group_table(const std::string& path)
{
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                                dbase::character_field("YCOORD", 13), dbase::character_field("GRP", 20),
                                dbase::numeric_field("WGT", 8, 2)});
    int n = 0;
    for (const Origin& o : origins) {
        // An empty group is stored as a Null, not as blank text, so that the row is counted under
        // the [Null] value in the report.
        dbase::Value group = std::string(o.group);
        if (std::string(o.group).empty())
            group = std::monostate{};
        w.append({"L" + std::to_string(++n), std::to_string(o.x), std::to_string(o.y), group, o.weight});
    }
    w.commit();
}

class FootprintReplay : public test::ProgramTest {
protected:
    // Rewrites the table on every call, even in a folder used before; the outputs of an earlier
    // run stay, which the append test relies on.
    int run(const test::TempFolder& folder, const std::string& log)
    {
        group_table(folder.file("GROUP001.DBF"));
        return test::replay_program(folder, "footprints.flg", log, {"/FIX", "7"});
    }
};

TEST_F(FootprintReplay, GravityPointsCirclesAndHullsAlikeTwice)
{
    test::TempFolder first, second;
    ASSERT_EQ(run(first, test::fixture_log("footprints_replay.flg", first)), 0)
        << test::read_file(first.file("run.err"));
    ASSERT_EQ(run(second, test::fixture_log("footprints_replay.flg", second)), 0);

    const std::string grav = first.file("GRAV0001.DBF");
    // Only the group without value is left out of the gravity points.
    EXPECT_EQ(test::column(grav, "LABEL"), (std::vector<std::string>{"E", "No Allocation", "P", "Q", "T"}));
    // Weighted means: E is x = (5 - 3 - 2*3)/4 = -1 and y = (0 + 4 - 2*4)/4 = -1, where 4 is the
    // sum of its weights. An unweighted mean would give y = 0, so the row of weight 2 shows that
    // weights count.
    EXPECT_EQ(test::column(grav, "XCOORD"), (std::vector<std::string>{"-1", "60.5", "9.5", "0.5", "2"}));
    EXPECT_EQ(test::column(grav, "YCOORD"), (std::vector<std::string>{"-1", "60.5", "9.5", "0.4", "1.5"}));
    EXPECT_EQ(test::column(grav, "TOTweight"), (std::vector<std::string>{"4", "2", "2", "5", "4"}));

    const std::string mbc = first.file("MBC00001.DBF");
    // Unlike the gravity points, the circles leave out "No Allocation" too. Weights play no part
    // here: E lies on a circle of radius 5 about the origin, and T has its centre at y = 5/6 and
    // radius 3 - 5/6 = 2.166667.
    EXPECT_EQ(test::column(mbc, "LABEL"), (std::vector<std::string>{"E", "P", "Q", "T"}));
    EXPECT_EQ(test::column(mbc, "XCOORD"), (std::vector<std::string>{"0", "9.5", "0.5", "2"}));
    EXPECT_EQ(test::column(mbc, "YCOORD"), (std::vector<std::string>{"0", "9.5", "0.5", "0.8333333"}));
    EXPECT_EQ(test::column(mbc, "N_PNTS"), (std::vector<std::string>{"3", "2", "5", "3"}));
    const std::vector<std::string> radii = test::column(mbc, "MBC_RADIUS");
    ASSERT_EQ(radii.size(), 4u);
    EXPECT_NEAR(std::stod(radii[0]), 5, 1e-5);
    EXPECT_NEAR(std::stod(radii[2]), 0.7071068, 1e-5);
    EXPECT_NEAR(std::stod(radii[3]), 2.166667, 1e-5);

    // Each count includes the closing point, so the three corners of E give 4. P has only two
    // points and gets no ring, and (0.5,0) of Q is dropped because it lies on an edge. E starts at
    // (5,0), its first row, which is one end of the first farthest pair; rings run clockwise.
    EXPECT_EQ(test::read_file(first.file("Hull.BNA")), "\"E\",4\r\n5,0\r\n-3,-4\r\n-3,4\r\n5,0\r\n"
                                                       "\"Q\",5\r\n0,0\r\n0,1\r\n1,1\r\n1,0\r\n0,0\r\n"
                                                       "\"T\",4\r\n0,0\r\n2,3\r\n4,0\r\n0,0\r\n");
    for (const char* file : {"GRAV0001.DBF", "MBC00001.DBF", "Hull.BNA"})
        EXPECT_EQ(test::read_file(first.file(file)), test::read_file(second.file(file))) << file;
}

TEST_F(FootprintReplay, AppendAddsTheHullsAndAMissingFieldEndsTheCommandOnly)
{
    const std::string once = test::fixture_log("footprints_replay.flg", workspace);
    std::string twice = once;
    // Only the last "Overwrite" in the log changes, so the second run adds to the Hull.BNA that
    // the first one left. The 9 is the length of the replaced word.
    twice.replace(twice.rfind("Overwrite"), 9, "append");
    ASSERT_EQ(run(workspace, once), 0);
    ASSERT_EQ(run(workspace, twice), 0) << test::read_file(workspace.file("run.err"));
    const std::string hulls = test::read_file(workspace.file("Hull.BNA"));
    // Two empty halves would compare equal, so an empty file has to fail first.
    ASSERT_FALSE(hulls.empty());
    EXPECT_EQ(hulls.substr(0, hulls.size() / 2), hulls.substr(hulls.size() / 2));

    test::TempFolder other;
    std::string missing = test::fixture_log("footprints_replay.flg", other);
    // Ends because the new text no longer contains "GRP" before a line end. Matching the line end
    // keeps longer words that merely begin with GRP intact.
    for (auto at = missing.find("GRP\r\n"); at != std::string::npos; at = missing.find("GRP\r\n"))
        missing.replace(at, 3, "NOSUCH");
    EXPECT_NE(run(other, missing), 0) << "a failed command fails the run";
    EXPECT_FALSE(std::filesystem::exists(other.file("GRAV0001.DBF")));
    EXPECT_FALSE(std::filesystem::exists(other.file("Hull.BNA")));
}

TEST_F(FootprintReplay, GroupsNotProcessedAreReported)
{
    group_table(workspace.file("GROUP001.DBF"));
    test::open_file(open_title::origin, workspace.file("GROUP001.DBF"));
    ASSERT_EQ(shell.abort_flag, 0);
    std::string log = test::fixture_log("footprints_replay.flg", workspace);
    // Runs from the hull section to the end of the log, on the origin file opened above, so the
    // report can be read in this process.
    replay_from_menu(log.substr(log.find("# BEGIN CREATE HULL SECTION")));
    const std::string report = report_text();
    for (const char* line :
         {"Value P skipped; at least three point locations required", "Locations skipped with [Null] value: 1",
          "Locations skipped with value \"No Allocation\": 2", "Calculating Hull parameters from GROUP001.DBF"})
        EXPECT_NE(report.find(line), std::string::npos) << line << " in\n" << report;

    // The hulls convert to a polygon map; the gravity points open as origins.
    test::TempFolder converted;
    // Converted in a folder of its own, and the three areas expected are E, Q and T.
    test::convert_regions(converted, test::read_file(workspace.file("Hull.BNA")));
    mapfile_open(converted.file("regions.006"), mapfile_mode::read);
    EXPECT_EQ(member_record_count(mapfile_number::areas), 3);
    mapfile_close();
    replay_from_menu(log.substr(log.find("# BEGIN GRAVITY POINTS SECTION"),
                                log.find("# BEGIN MINIMUM BOUNDING") - log.find("# BEGIN GRAVITY POINTS SECTION")));
    test::open_file(open_title::origin, workspace.file("GRAV0001.DBF"));
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(trim_blanks(path_filename(mapfiles.origin_file_path)), "GRAV0001.DBF");
}

// The L and S map with one value for both polygons in field ONE.
void one_valued_map(const test::TempFolder& folder)
{
    test::polygon_map(folder, test::l_and_s);
    const std::string path = folder.file("REGIONS1.DBF");
    std::vector<dbase::Field> fields;
    std::vector<std::vector<dbase::Value>> rows;
    {
        // The inner block closes the table before the file at the same path is replaced below.
        const dbase::Table table(path);
        fields = table.fields();
        for (std::int32_t r = 0; r < table.record_count(); ++r) {
            std::vector<dbase::Value> row;
            for (int f = 0; f < table.field_count(); ++f)
                row.push_back(table.value(r, f));
            // The added value must come last in every row, since its field ONE is appended last to
            // the field list.
            row.emplace_back(std::string("A"));
            rows.push_back(row);
        }
    }
    fields.push_back(dbase::character_field("ONE", 10));
    const HeldRewrite w_as_another_program(path + ".new");
    dbase::TableWriter w(path + ".new", fields);
    for (const auto& row : rows)
        w.append(row);
    w.commit();
    std::filesystem::rename(path + ".new", path);
}

TEST_F(FootprintReplay, MapHullAndRectanglesAlikeTwice)
{
    test::TempFolder first, second;
    for (const test::TempFolder* folder : {&first, &second}) {
        one_valued_map(*folder);
        ASSERT_EQ(
            test::replay_program(*folder, "map.flg", test::fixture_log("footprints_map.flg", *folder), {"/FIX", "7"}),
            0)
            << test::read_file(folder->file("run.err"));
    }
    // Both polygons carry "A", so they give one hull. The corner (100,100) comes from S alone, and
    // the notch of L at (50,50) disappears.
    EXPECT_EQ(test::read_file(first.file("maphull.bna")), "\"A\",5\r\n0,0\r\n0,100\r\n100,100\r\n100,0\r\n0,0\r\n");
    // The edges the two polygons share are taken out before the hull.
    EXPECT_NE(test::read_file(first.file("map_run.txt")).find("Excluding internal edges"), std::string::npos)
        << test::read_file(first.file("map_run.txt"));
    // Labels come out at 32 characters, the letter and 31 blanks.
    const std::string pad(31, ' ');
    EXPECT_EQ(test::read_file(first.file("mbr.bna")),
              "\"L" + pad + "\",5\r\n0,0\r\n0,100\r\n100,100\r\n100,0\r\n0,0\r\n\"S" + pad +
                  "\",5\r\n50,50\r\n50,100\r\n100,100\r\n100,50\r\n50,50\r\n");
    // These are centres of the bounding rectangles, not centroids: L spans 0..100 both ways and
    // gives (50,50), while its centroid would lie near (41.7,41.7).
    EXPECT_EQ(test::read_file(first.file("centres.bna")),
              "\"L" + pad + "\",1\r\n50,50\r\n\"S" + pad + "\",1\r\n75,75\r\n");
    for (const char* file : {"maphull.bna", "mbr.bna", "centres.bna"})
        EXPECT_EQ(test::read_file(first.file(file)), test::read_file(second.file(file))) << file;
}

} // namespace
} // namespace qv

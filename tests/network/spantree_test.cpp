// The minimum spanning tree: links of a square table found shortest first,
// nearest neighbours, BNA or flow file by the output's name, and cells
// without a distance.
#include "network/spantree.h"

#include "distance/disttable.h"
#include "distance/sortindex.h"
#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "network/fixture.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Runs the minimum spanning tree on small tables whose links can be worked out by hand, and once
// on 500 random places against scipy. table() writes a square distance table into the workspace;
// run() sets the option and the output path in the shared state, calls spantree_effe and returns
// the text of the output. Tables must be written before run(), and messages and the abort flag are
// read from the same shared state afterwards. The last test, outside this class, replays a log in
// the real program to check how coordinates are written.
class SpanningTree : public test::NetworkTest {
protected:
    void table(std::int32_t n, const std::vector<float>& d) { test::square_table(workspace, n, d); }
    std::string run(const std::string& output, const char* option = "full tree")
    {
        // A refusal leaves the flag at -1, so it is cleared here and what a test reads afterwards
        // belongs to this call alone.
        shell.abort_flag = 0;
        tables.option_text = option;
        shell.result_file_path = workspace.file(output);
        spantree_effe();
        return fs::exists(workspace.file(output)) ? test::read_file(workspace.file(output)) : "<none>";
    }
};

// Gives the BNA text expected for one link. The distance is passed as text because its leading
// blank is part of the output, as in " 1". The table's places lie on the x axis at 0, 1, 2 and so
// on, so y is 0 and whole numbers do for x.
std::string link(const char* a, const char* b, const char* distance, double xa, double xb)
{
    std::string first = a, second = b;
    // Fills the name with blanks to 15 characters; a longer one would be cut to 15.
    first.resize(15, ' ');
    second.resize(15, ' ');
    const auto x = [](double v) { return std::to_string(static_cast<int>(v)); };
    return "\"" + first + "-" + second + "\",\"" + distance + "\",-2\r\n" + x(xa) + ",0\r\n" + x(xb) + ",0\r\n";
}

TEST_F(SpanningTree, TheShortestLinkBetweenTwoTreesComesFirstAndTheLowestColumnWinsATie)
{
    // C is 5 away from both A and B. The tie goes to column A, so the second link is A-C and not
    // B-C.
    table(3, {0, 1, 5, 1, 0, 5, 5, 5, 0});
    EXPECT_EQ(run("TREE.BNA"), link("A", "B", " 1", 0, 1) + link("A", "C", " 5", 0, 2));
    EXPECT_THAT(messages(),
                testing::Contains("Minimum spanning tree " + workspace.file("TREE.BNA") + " was successfully created"));
}

TEST_F(SpanningTree, NearestNeighboursWriteOnlyLinksWithANewEnd)
{
    // A-B and C-D at 1, B-C at 4, the rest at 5.
    const std::vector<float> d = {0, 1, 5, 5, 1, 0, 4, 5, 5, 4, 0, 1, 5, 5, 1, 0};
    table(4, d);
    const std::string pairs = link("A", "B", " 1", 0, 1) + link("C", "D", " 1", 2, 3);
    // B-C is left out here because both its ends already have a link. The full tree below needs it
    // to join the two pairs, which makes 4 - 1 = 3 links.
    EXPECT_EQ(run("NN.BNA", "nearest neighbors"), pairs);
    EXPECT_EQ(run("FULL.BNA"), pairs + link("B", "C", " 4", 1, 2));
}

TEST_F(SpanningTree, ADatabaseNameMakesAFlowFile)
{
    table(3, {0, 1, 5, 1, 0, 5, 5, 5, 0});
    // The ending is recognised in capitals and in small letters.
    for (const char* name : {"TREE0002.DBF", "tree0002.dbf"}) {
        SCOPED_TRACE(name);
        run(name);
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        dbase::Table t(workspace.file(name));
        ASSERT_EQ(t.record_count(), 2);
        EXPECT_EQ(t.fields()[0].name, "DISTANCE");
        // Record 1 is the second link, A-C. The distance is a character field with its leading
        // blank, so it is read as a string.
        EXPECT_EQ(std::get<std::string>(t.value(1, 0)), " 5");
        EXPECT_EQ(std::get<std::string>(t.value(1, 1)), "A");
        EXPECT_EQ(std::get<std::string>(t.value(1, 2)), "C");
    }
}

TEST_F(SpanningTree, PairsWithoutADistanceNeverLinkAndTheGroupsLeftAreReported)
{
    const float none = -11;
    // A and B are the one pair with a distance. They form one group, and C and D are left as a
    // group each, which makes the 3 in the message.
    table(4, {0, 1, none, none, 1, 0, none, none, none, none, 0, none, none, none, none, 0});
    EXPECT_EQ(run("TREE.BNA"), link("A", "B", " 1", 0, 1));
    EXPECT_THAT(last_message(), testing::HasSubstr("of 3 groups of locations"));
}

TEST_F(SpanningTree, AMissingTableOrIndexIsRefusedAndTheOldOutputStays)
{
    table(3, {0, 1, 5, 1, 0, 5, 5, 5, 0});
    test::write_file(workspace.file("TREE.BNA"), "old");
    // TREE.014 is the sorted index of the table. Getting "old" back shows that the output is not
    // emptied before the inputs have been checked.
    fs::remove(workspace.file("TREE.014"));
    EXPECT_EQ(run("TREE.BNA"), "old");
    EXPECT_EQ(shell.abort_flag, -1);
    mapfiles.distance_table_path.clear();
    EXPECT_EQ(run("TREE.BNA"), "old");
    EXPECT_EQ(shell.abort_flag, -1);
}

// The total length against an independent minimum spanning tree.
TEST_F(SpanningTree, TheTotalLengthEqualsAnotherTreesOn500Locations)
{
    if (!test::python_module_present("scipy"))
        GTEST_SKIP() << "scipy is not installed";
    const std::int32_t n = 500;
    // The fixed seed gives the same places on each run with the same library.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(0, 1000);
    std::vector<std::pair<float, float>> p(static_cast<std::size_t>(n));
    for (auto& [x, y] : p)
        x = coordinate(random), y = coordinate(random);
    std::vector<float> d;
    std::string csv;
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t c = 0; c < n; ++c) {
            const auto& a = p[static_cast<std::size_t>(r)];
            const auto& b = p[static_cast<std::size_t>(c)];
            d.push_back(static_cast<float>(std::hypot(double(a.first) - b.first, double(a.second) - b.second)));
            char text[32];
            // Nine significant digits are enough to read a float back exactly, so scipy works on
            // the same distances as the table.
            std::snprintf(text, sizeof text, "%s%.9g", c ? "," : "", static_cast<double>(d.back()));
            csv += text;
        }
        csv += "\n";
    }
    table(n, d);
    const distfile::MatrixFile matrix(workspace.file("TREE.012"), distfile::RecordFile::read_only, false);
    const distfile::IndexFile index(workspace.file("TREE.014"), distfile::RecordFile::read_only);
    std::int32_t apart = 0;
    // Called directly, not through run(), to get the distances as numbers instead of the text in
    // the file. One group left in `apart` means that everything is joined, with n - 1 = 499 links.
    const std::vector<SpanLink> links = spanning_links(matrix, index, n, n, true, apart);
    ASSERT_EQ(links.size(), static_cast<std::size_t>(n - 1));
    EXPECT_EQ(apart, 1);
    double total = 0;
    for (const SpanLink& l : links)
        total += l.distance;
    test::write_file(workspace.file("d.csv"), csv);
    const std::string script = "import numpy, scipy.sparse.csgraph as g\n"
                               "d = numpy.loadtxt('" +
                               workspace.file("d.csv") +
                               "', delimiter=',')\n"
                               "print(repr(float(g.minimum_spanning_tree(d).sum())))\n";
    test::write_file(workspace.file("mst.py"), script);
    const std::string command = "/usr/bin/python3 " + workspace.file("mst.py") + " > " + workspace.file("mst.txt");
    ASSERT_EQ(std::system(command.c_str()), 0);
    const double expected = std::stod(test::read_file(workspace.file("mst.txt")));
    // Totals are compared, not links: with equal distances there can be several minimum trees, but
    // their total is the same. The tolerance is relative and allows for rounding in the sum; at a
    // total of 10000 it is 0.00001.
    EXPECT_NEAR(total, expected, 1e-9 * expected);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Replayed from the airline table on: the places' coordinates, held as
// Singles, come out with the seven digits a BNA number has, not with the
// digits of their double-precision neighbours; the names keep their 15
// characters each.
TEST(SpanningTreeReplay, TheBnaLinksWriteSinglePrecisionCoordinates)
{
    test::TempFolder folder;
    test::place_locations(folder.file("ORIGS001.DBF"), {{1289.323, 17424.5}, {1290.5, 17425.25}});
    std::string log = test::fixture_log("alternates_replay.flg", folder);
    // Keeps the log up to and including this END line. 45 is the length of the text searched for,
    // with its CR LF, and has to change together with it.
    log = log.substr(0, log.find("# END CREATE AIRLINE DISTANCE TABLE SECTION\r\n") + 45);
    log += "# BEGIN CREATE SPANNING TREE SECTION\r\n     # OPTION:\r\n        full tree\r\n"
           "     # FOLDER OUTPUT FILE:\r\n        .\r\n     # NAME OUTPUT FILE:\r\n        TREE.BNA\r\n"
           "# END CREATE SPANNING TREE SECTION\r\n";
    ASSERT_EQ(test::replay_program(folder, "tree.flg", log), 0)
        << test::read_file(folder.file("run.err")) << test::read_file(folder.file("tree_run.txt"));
    const std::string tree = test::read_file(folder.file("TREE.BNA"));
    EXPECT_NE(test::read_file(folder.file("tree_run.txt")).find("Creating minimum spanning tree BNA file"),
              std::string::npos);
    // Two places give one link, so what follows its header is just the two coordinate lines; 6 is
    // the length of the mark searched for. As a Single, 1289.323 is really 1289.322998046875, and
    // those digits must not show up in the file.
    EXPECT_EQ(tree.substr(tree.find("\",-2\r\n") + 6), "1289.323,17424.5\r\n1290.5,17425.25\r\n") << tree;
    // rfind from position 0 can match at the very start alone, so this checks how the file begins.
    EXPECT_EQ(tree.rfind("\"A              -B              \",", 0), 0u) << tree;
}

} // namespace
} // namespace qv

// The conversions against an independent reader and writer of the foreign
// formats (ogr2ogr, ogrinfo): shapefile sets and MIF files written by it
// convert to the objects it reads from them, and the MIF/MID pairs we write
// read there as the same features. Skipped when the programs are absent.
#include "convert/convert.h"
#include "convert/quorlist.h"
#include "convert/quormif.h"
#include "convert_support.h"
#include "shell/state.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>

namespace qv {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Field values stay text as printed, so numbers such as IDs are compared as strings.
struct Feature {
    std::map<std::string, std::string> fields;
    std::vector<Points> parts; // the innermost coordinate lists of its geometry
};

std::vector<Points> wkt_parts(const std::string& wkt)
{
    std::vector<Points> parts;
    // This matches only parentheses with none inside them, so the nesting is lost: the rings of
    // all polygons in a MULTIPOLYGON end up in one flat list, and a POINT gives one part with one
    // pair.
    static const std::regex innermost(R"(\(([^()]*)\))");
    for (auto it = std::sregex_iterator(wkt.begin(), wkt.end(), innermost); it != std::sregex_iterator(); ++it) {
        Points points;
        std::stringstream list((*it)[1].str());
        for (std::string pair; std::getline(list, pair, ',');) {
            std::istringstream xy(pair);
            double x = 0, y = 0;
            xy >> x >> y;
            points.emplace_back(x, y);
        }
        parts.push_back(points);
    }
    return parts;
}

// The features as ogrinfo reads them.
std::vector<Feature> ogrinfo_features(const std::string& path)
{
    // Error output is discarded, so a file that cannot be read gives no features and shows up in
    // the caller's count check.
    const std::string out = test::run_command("ogrinfo -al -q '" + path + "' 2>/dev/null");
    std::vector<Feature> features;
    std::istringstream in(out);
    // Both patterns must match a whole line including its indent of two blanks. A geometry is
    // therefore expected on a single line.
    static const std::regex field(R"(^  (\w+) \(\w+\) = (.*)$)");
    static const std::regex geometry(R"(^  (POINT|LINESTRING|MULTILINESTRING|POLYGON|MULTIPOLYGON) .*$)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        // This line opens a new feature, and the field and geometry lines after it belong to the
        // last one opened. Lines before the first feature are ignored.
        if (line.rfind("OGRFeature(", 0) == 0)
            features.emplace_back();
        else if (!features.empty() && std::regex_match(line, m, field))
            features.back().fields[m[1]] = m[2];
        else if (!features.empty() && std::regex_match(line, geometry))
            features.back().parts = wkt_parts(line);
    }
    return features;
}

// Sorting makes the order of the rings irrelevant, while the order of points within a ring still
// counts. The list is taken by value, so the caller's stays as it was.
std::vector<Points> sorted(std::vector<Points> rings)
{
    std::sort(rings.begin(), rings.end());
    return rings;
}

class Oracle : public test::ConversionTest {
protected:
    // Skipping here keeps the test bodies from running at all. The base setup comes first so that
    // the workspace and dialogs exist in either case.
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!test::have_program("ogr2ogr") || !test::have_program("ogrinfo"))
            GTEST_SKIP() << "ogr2ogr and ogrinfo are not installed";
    }
    // The command runs inside the workspace, so the arguments can use bare file names. Its output
    // and any failure are dropped; the tests notice a missing file later.
    void ogr2ogr(const std::string& args)
    {
        test::run_command("cd '" + workspace.str() + "' && ogr2ogr " + args + " 2>&1");
    }
};

TEST_F(Oracle, ShapefileSetsConvertAsTheirReaderReadsThem)
{
    // The first letter of a name tells its kind: p for points, l for lines, a for areas. The hole
    // of a3 starts at 0,0, the same point as its outer ring, which is the case handled specially
    // below.
    test::write_file(workspace.file("shapes.csv"),
                     "name,WKT\n"
                     "p1,\"POINT (1.25 -2.5)\"\n"
                     "p2,\"POINT (123456.789 0.001)\"\n"
                     "l1,\"MULTILINESTRING ((0 0,10 0,10 10),(20 20,30 30))\"\n"
                     "a1,\"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))\"\n"
                     "a2,\"MULTIPOLYGON (((0 0,0 10,10 10,10 0,0 0)),((20 0,20 5,25 5,25 0,20 0)))\"\n"
                     "a3,\"POLYGON ((0 0,0 10,10 10,10 0,0 0),(0 0,5 1,1 5,0 0))\"\n");
    // A shapefile holds one kind of geometry, so the rows are split by name into three sets.
    ogr2ogr("-f 'ESRI Shapefile' pts.shp shapes.csv -where \"name LIKE 'p%'\" -nlt POINT");
    ogr2ogr("-f 'ESRI Shapefile' lns.shp shapes.csv -where \"name LIKE 'l%'\" -nlt MULTILINESTRING");
    ogr2ogr("-f 'ESRI Shapefile' ars.shp shapes.csv -where \"name LIKE 'a%'\" -nlt MULTIPOLYGON");
    for (const char* stem : {"pts", "lns", "ars"}) {
        SCOPED_TRACE(stem);
        const std::string shp = workspace.file(std::string(stem) + ".shp");
        ui.queue_file(shp);
        pick(0);
        ui.queue_file(workspace.file(std::string(stem) + ".bna"));
        ConvArcvBNA_Go();
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        const auto objects = test::bna_objects(test::read_file(workspace.file(std::string(stem) + ".bna")));
        const auto features = ogrinfo_features(shp);
        // The expected number is 3 areas, 3 - 2 = 1 line or 3 - 1 = 2 points. It also guards
        // against an empty list passing the loop unchecked.
        ASSERT_EQ(features.size(), 3u - (stem[0] == 'l' ? 2 : 0) - (stem[0] == 'p' ? 1 : 0));
        std::size_t o = 0;
        for (const Feature& f : features) {
            const std::string name = f.fields.at("name");
            // An area feature becomes one object holding all its rings, while each part of a line
            // becomes an object of its own. So l1 yields two objects with the same label, and o
            // runs separately from the features.
            if (stem[0] == 'a') {
                ASSERT_LT(o, objects.size());
                EXPECT_EQ(objects[o].label, name);
                auto rings = test::bna_rings(objects[o++]);
                auto expected = f.parts;
                // A hole starting at S is nudged by move_xy: within 1% of its ring.
                for (std::size_t r = 1; r < rings.size(); ++r) {
                    if (expected.size() > r && expected[r].front() == expected[0].front() &&
                        rings[r].front() != rings[0].front()) {
                        EXPECT_NEAR(rings[r].front().first, expected[r].front().first, 0.1);
                        EXPECT_NEAR(rings[r].front().second, expected[r].front().second, 0.1);
                        // Once the nudged point is known to be close enough, the exact one
                        // replaces it at both ends of the ring so the rest can be compared
                        // exactly. The hole of a3 spans 5 units, of which 1% is 0.05, below the
                        // tolerance of 0.1.
                        rings[r].front() = rings[r].back() = expected[r].front();
                    }
                }
                EXPECT_EQ(sorted(rings), sorted(expected)) << name;
            } else {
                for (const Points& part : f.parts) {
                    ASSERT_LT(o, objects.size());
                    EXPECT_EQ(objects[o].label, name);
                    EXPECT_EQ(objects[o].points, part) << name;
                    // Points count 1 and lines count the negative number of their points, so the
                    // two parts of l1 give -3 and -2.
                    EXPECT_EQ(objects[o].count, stem[0] == 'p' ? 1 : -static_cast<int>(part.size()));
                    ++o;
                }
            }
        }
        // The checks above only show that there are enough objects; this one shows that none are
        // left over.
        EXPECT_EQ(o, objects.size());
    }
}

// Each case holds one kind of object. The BNA text is parsed directly and compared with what
// ogrinfo reads from the converted file, including the order of the objects.
TEST_F(Oracle, OurMifReadsAsTheSameFeatures)
{
    const struct {
        const char* name;
        std::string bna;
    } cases[] = {
        {"areas", "\"Zone A\",\"first\",9\r\n0,0\r\n0,10\r\n10,10\r\n0,0\r\n2,2\r\n2,4\r\n3,3\r\n2,2\r\n0,0\r\n"
                  "\"Zone B\",\"second\",5\r\n-5.5,1\r\n-5.5,2\r\n-4.25,2\r\n-4.25,1\r\n-5.5,1\r\n"},
        {"roads", "\"Road\",\"r1\",-3\r\n-12.5,3.4\r\n1,1\r\n2,0.25\r\n\"Lane\",\"r2\",-2\r\n5,6\r\n7,8\r\n"},
        {"stops", "\"Oak\",\"s1\",1\r\n12.5,3.4\r\n\"Elm\",\"s2\",1\r\n-0.5,1234567\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bna = workspace.file(std::string(c.name) + ".bna");
        const std::string mif = workspace.file(std::string(c.name) + ".MIF");
        test::write_file(bna, c.bna);
        ui.queue_file(bna);
        ui.queue_file(mif);
        queue_mif_metres();
        ConvBNA2MIF_Go();
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        // The converters end a BNA file with ten 0x1A bytes. The case texts lack them, so they are
        // added before parsing.
        const auto objects = test::bna_objects(c.bna + std::string(10, '\x1A'));
        const auto features = ogrinfo_features(mif);
        ASSERT_EQ(features.size(), objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(features[i].fields.at("ID"), std::to_string(i + 1));
            EXPECT_EQ(features[i].fields.at("Label_1"), objects[i].label);
            EXPECT_EQ(features[i].fields.at("Label_2"), objects[i].second);
            std::vector<Points> expected = {objects[i].points};
            // Only areas have a count above 2 here and are split into rings: the 9 points of "Zone
            // A" become two rings of 4, without the return to the start. Points and lines are
            // compared as one part.
            if (objects[i].count > 2)
                expected = test::bna_rings(objects[i]);
            EXPECT_EQ(features[i].parts, expected) << i;
        }
    }
}

// The second label is a running number of the objects written, not the id column: "roads" splits
// into two objects numbered 2 and 3, so "twin" gets 4 although its id is 3.
TEST_F(Oracle, TheirMifReadsBackToTheExpectedBna)
{
    test::write_file(workspace.file("in.csv"),
                     "id,name,WKT\n"
                     "1,lake,\"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,4 2,4 4,2 4,2 2))\"\n"
                     "2,roads,\"MULTILINESTRING ((1 1,2 2),(3 3,4 4,5 5))\"\n"
                     "3,twin,\"MULTIPOLYGON (((0 0,0 10,10 10,10 0,0 0)),((20 0,20 5,25 5,25 0,20 0)))\"\n"
                     "4,stop,\"POINT (1.5 -2.5)\"\n");
    // FORMAT=MIF asks the driver for the MIF/MID text pair instead of its binary TAB files.
    ogr2ogr("-f 'MapInfo File' out.mif in.csv -dsco FORMAT=MIF");
    ui.queue_file(workspace.file("out.mif"));
    ui.queue_file(workspace.file("out.bna"));
    // Choice 1 is the name column, counted from 0, and becomes the first label.
    pick(1);
    ConvMAPImif_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The areas count 5 + 5 + 1 = 11 points, the last being the return to the start. A hole, as in
    // "lake", and a separate polygon, as in "twin", are joined in the same way.
    EXPECT_EQ(
        test::read_file(workspace.file("out.bna")),
        "\"lake\",\"1\",11\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n2,2\r\n4,2\r\n4,4\r\n2,4\r\n2,2\r\n0,0\r\n"
        "\"roads\",\"2\",-2\r\n1,1\r\n2,2\r\n\"roads\",\"3\",-3\r\n3,3\r\n4,4\r\n5,5\r\n"
        "\"twin\",\"4\",11\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n20,0\r\n20,5\r\n25,5\r\n25,0\r\n20,0\r\n0,0\r\n"
        "\"stop\",\"5\",1\r\n1.5,-2.5\r\n" +
            std::string(10, '\x1A'));
}

} // namespace
} // namespace qv

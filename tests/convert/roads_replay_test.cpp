// Roads from one command's output to another command's input, each replayed
// whole from one Full log by the real program: foreign files through their
// BNA files to maps and location files, a conversion's error files read on,
// maps exported to MIF and MOSS and read back, a distance table through
// dBASE and back, a model's flows summed by the flow commands, and a saved
// project reopened and run again. The results are checked against values
// worked by hand from the fixtures' coordinates, read from the dBASE tables
// and texts by the test's own readers.
#include "platform/dbase.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qv {
namespace {

// The records of a dBASE table as field name to trimmed text, read from its
// bytes: the header's record count and length, then the field descriptors.
std::vector<std::map<std::string, std::string>> dbf_rows(const std::string& path)
{
    const std::string bytes = test::read_file(path);
    std::vector<std::map<std::string, std::string>> rows;
    if (bytes.size() < 32) {
        ADD_FAILURE() << path << " is no dBASE table";
        return rows;
    }
    const auto byte = [&](std::size_t at) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes.at(at))); };
    const std::size_t count = byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24;
    const std::size_t header = byte(8) | byte(9) << 8, length = byte(10) | byte(11) << 8;
    std::vector<std::pair<std::string, std::size_t>> fields;
    for (std::size_t at = 32; bytes.at(at) != '\r'; at += 32)
        fields.emplace_back(bytes.substr(at, bytes.find('\0', at) - at), byte(at + 16));
    for (std::size_t r = 0; r < count; ++r) {
        std::map<std::string, std::string> row;
        std::size_t at = header + r * length + 1;
        for (const auto& [name, width] : fields) {
            std::string text = bytes.substr(at, width);
            text.erase(text.find_last_not_of(' ') + 1);
            text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
            row[name] = text;
            at += width;
        }
        rows.push_back(row);
    }
    return rows;
}

// The value of `field` by the label of each record.
std::map<std::string, double> by_label(const std::string& path, const std::string& field)
{
    std::map<std::string, double> values;
    for (const auto& row : dbf_rows(path))
        values[row.at("LABEL")] += std::stod(row.at(field));
    return values;
}

void expect_near_each(const std::map<std::string, double>& got, const std::map<std::string, double>& expected,
                      const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [label, value] : expected) {
        ASSERT_TRUE(got.count(label)) << label;
        EXPECT_NEAR(got.at(label), value, 1e-5 * std::max(1.0, std::fabs(value))) << label;
    }
}

void copy_inputs(const test::TempFolder& folder, const std::vector<std::string>& names)
{
    for (const std::string& name : names)
        test::write_file(folder.file(name), test::read_file(test::fixture_path("convert/" + name)));
}

// A shapefile set of areas, lines and places, a MIF/MID pair and a MOSS file,
// each through the BNA file its conversion writes (ended by its end-of-file
// marks) to a map or a location file; the error display file of the areas'
// conversion read as points; the area map exported to BNA, to MIF and back
// to a map, and the line map to BNA, to MOSS and back. One log, replayed.
TEST(Roads, ForeignFilesReachMapsAndComeBack)
{
    test::TempFolder folder;
    copy_inputs(folder, {"areas.shp", "areas.shx", "areas.dbf", "lines.shp", "lines.shx", "lines.dbf", "towns.shp",
                         "towns.shx", "towns.dbf", "foreign.MIF", "foreign.MID", "roads.ee"});
    const std::string log = test::fixture_log("foreign_roads.flg", folder);
    const int status = test::replay_program(folder, "roads.flg", log);
    const std::string report = test::read_file(folder.file("roads_run.txt"));
    ASSERT_EQ(status, 0) << report << test::read_file(folder.file("run.err"));
    EXPECT_EQ(report.find("ERROR"), std::string::npos) << report;

    // Areas: Lake is the square less a 2 x 2 hole; Twin the square and a
    // 5 x 5 square apart; Notch the square less the triangle (0,0) (5,1)
    // (1,5), whose first point the shapefile reader moves to (0.003,0.003)
    // off the outer ring's: 100 - 23.976 / 2. The null and the empty shape
    // make no area.
    const std::map<std::string, double> areas = {{"Lake", 96}, {"Twin", 125}, {"Notch", 88.012}};
    expect_near_each(by_label(folder.file("ZONES001.DBF"), "SIZE"), areas, "shapefile areas");
    expect_near_each(by_label(folder.file("ZONES_B1.DBF"), "SIZE"), areas, "areas through MIF and back");
    // The MIF region of 10 x 10 less its 2 x 2 hole, and the rectangle of
    // 10 x 20 (its label empty); the other kinds are no polygons.
    expect_near_each(by_label(folder.file("MIFZONE1.DBF"), "SIZE"), {{"lake, big", 96}, {"", 200}}, "MIF regions");

    // Lines by their lengths: A1's two parts 10 + 10 and the diagonal of
    // 10 x 10, B2 the diagonal of 1 x 1.
    const auto lengths = [&](const std::string& table) {
        std::multimap<std::string, double> got;
        for (const auto& row : dbf_rows(folder.file(table)))
            got.emplace(row.at("LABEL"), std::stod(row.at("LENGTH")));
        return got;
    };
    for (const char* table : {"WAYS0003.DBF", "WAYS_BA3.DBF"}) {
        SCOPED_TRACE(table);
        const auto got = lengths(table);
        ASSERT_EQ(got.size(), 3u);
        auto a1 = got.equal_range("A1");
        ASSERT_EQ(std::distance(a1.first, a1.second), 2);
        std::vector<double> parts = {a1.first->second, std::next(a1.first)->second};
        std::sort(parts.begin(), parts.end());
        EXPECT_NEAR(parts[0], std::sqrt(200.0), 1e-5);
        EXPECT_NEAR(parts[1], 20, 1e-5);
        ASSERT_EQ(got.count("B2"), 1u);
        EXPECT_NEAR(got.find("B2")->second, std::sqrt(2.0), 1e-6);
    }
    // The MOSS file's one open line (1.5,2) (10,20.25) (-30,40).
    const auto moss = lengths("MOSSWAY3.DBF");
    ASSERT_EQ(moss.size(), 1u);
    EXPECT_NEAR(moss.find("High Street")->second, std::hypot(8.5, 18.25) + std::hypot(40.0, 19.75), 1e-4);

    // Places as written into the shapefile, sorted by label; the MOSS file's
    // one point; the sliver of Notch at the start of its outer ring.
    const auto places = [&](const std::string& table) {
        std::vector<std::vector<std::string>> got;
        for (const auto& row : dbf_rows(folder.file(table)))
            got.push_back({row.at("LABEL"), row.at("XCOORD"), row.at("YCOORD")});
        return got;
    };
    EXPECT_EQ(places("TOWNS001.DBF"), (std::vector<std::vector<std::string>>{
                                          {"Adams", "-12.25", "300"}, {"Jackson", "235612.8", "17424.5"},
                                          {"Polk", "0.5", "-7"}}));
    EXPECT_EQ(places("CORNER01.DBF"), (std::vector<std::vector<std::string>>{{"Corner", "7", "8"}}));
    EXPECT_EQ(places("ERRPTS01.DBF"), (std::vector<std::vector<std::string>>{{"1", "0", "0"}}));
    EXPECT_NE(test::read_file(folder.file("areas.err")).find("Sliver detected at location: 0 - 0"), std::string::npos);
}


// Pairs "distance,"origin","destination"" of a distance table's text form,
// by origin and destination.
std::map<std::pair<std::string, std::string>, double> distance_text(const std::string& text)
{
    std::map<std::pair<std::string, std::string>, double> pairs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t first = line.find(",\""), second = line.find("\",\"");
        if (first == std::string::npos || second == std::string::npos) {
            ADD_FAILURE() << "not a distance line: " << line;
            continue;
        }
        pairs[{line.substr(first + 2, second - first - 2), line.substr(second + 3, line.size() - second - 4)}] =
            std::stod(line.substr(0, first));
    }
    return pairs;
}

// A project made by the log's first section keeps four places as origins
// and destinations. Their airline table goes to dBASE, comes back as a
// network table and goes out as text; a doubly constrained model's flows,
// written as a dBASE flow file, are summed by origin and destination into
// the place table; other places are opened, the saved project is reopened
// and the airline table made again from its places. One log, replayed.
// Airline distances through text and dBASE and back, a doubly constrained
// model whose flow table is opened as the flow file and summed, and the
// project reopened and run again; `edit` changes the log before it runs.
void tables_models_and_projects(const std::function<void(std::string&)>& edit)
{
    test::TempFolder folder;
    struct Place {
        const char* label;
        double x, y, origins, destinations;
    };
    // Origins and destinations both total 274, as the model needs.
    const Place places[] = {{"A", 0, 0, 90, 89}, {"B", 3, 0, 80, 78}, {"C", 0, 4, 60, 64}, {"D", 6, 8, 44, 43}};
    const auto write_places = [&](const std::string& name, const std::vector<Place>& rows) {
        dbase::TableWriter w(folder.file(name), {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                                                 dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                                                 dbase::numeric_field("D", 8, 0)});
        for (const Place& p : rows)
            w.append({std::string(p.label), p.x, p.y, p.origins, p.destinations});
        w.commit();
    };
    write_places("ZONES001.DBF", std::vector<Place>(std::begin(places), std::end(places)));
    write_places("OTHER001.DBF", {{"P", 0, 0, 1, 1}, {"Q", 100, 0, 1, 1}});
    std::string log = test::fixture_log("table_roads.flg", folder);
    edit(log);
    const int status = test::replay_program(folder, "tables.flg", log);
    const std::string report = test::read_file(folder.file("tables_run.txt"));
    ASSERT_EQ(status, 0) << report << test::read_file(folder.file("run.err"));

    // Airline distances between the places, the shortest distance 0.5
    // standing for a place's own.
    std::map<std::pair<std::string, std::string>, double> airline;
    for (const Place& o : places)
        for (const Place& d : places)
            airline[{o.label, d.label}] = std::max(0.5, std::hypot(o.x - d.x, o.y - d.y));
    for (const char* text : {"back.txt", "again.txt"}) {
        SCOPED_TRACE(text);
        const auto got = distance_text(test::read_file(folder.file(text)));
        ASSERT_EQ(got.size(), airline.size());
        for (const auto& [pair, value] : airline) {
            ASSERT_TRUE(got.count(pair)) << pair.first << " to " << pair.second;
            EXPECT_NEAR(got.at(pair), value, 1e-5 * value) << pair.first << " to " << pair.second;
        }
    }

    // The flow file as the model wrote it, summed here by origin, by
    // destination and on the diagonal.
    std::map<std::string, double> from, to, own;
    for (const auto& flow : dbf_rows(folder.file("FIXEDF.DBF"))) {
        const double size = std::stod(flow.at("SCORE"));
        from[flow.at("LABEL1")] += size;
        to[flow.at("LABEL2")] += size;
        if (flow.at("LABEL1") == flow.at("LABEL2"))
            own[flow.at("LABEL1")] += size;
    }
    const auto zones = dbf_rows(folder.file("ZONES001.DBF"));
    ASSERT_EQ(zones.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        const Place& p = places[k];
        const auto& zone = zones[k];
        SCOPED_TRACE(p.label);
        ASSERT_EQ(zone.at("LABEL"), p.label);
        ASSERT_TRUE(zone.count("ORIGNSUM1") && zone.count("DESTNSUM1") && zone.count("ORIGINTRA1")) << report;
        // The model meets its constraints to its criterion of 0.1 percent.
        EXPECT_NEAR(std::stod(zone.at("ORIGNSUM1")), p.origins, 1e-3 * p.origins);
        EXPECT_NEAR(std::stod(zone.at("DESTNSUM1")), p.destinations, 1e-3 * p.destinations);
        // The sums are those of the flow file's records.
        EXPECT_NEAR(std::stod(zone.at("ORIGNSUM1")), from[p.label], 1e-3);
        EXPECT_NEAR(std::stod(zone.at("DESTNSUM1")), to[p.label], 1e-3);
        EXPECT_NEAR(std::stod(zone.at("ORIGINTRA1")), own[p.label], 1e-3);
        EXPECT_GT(own[p.label], 0);
    }
}

TEST(Roads, TablesModelsAndProjectsReadOn)
{
    tables_models_and_projects([](std::string&) {});
}

// Without the project's FLOW FIELD lines, and after the destinations are
// opened anew (which forgets the flow fields), the model's flow table
// (SCORE, LABEL1, LABEL2) opens as the flow file with the default fields:
// flow size, origin label, destination label.
TEST(Roads, AModelsFlowTableOpensWithTheDefaultFields)
{
    const std::string field_lines = "     # FLOW FIELD:\r\n        SCORE\r\n     # ORIGIN FIELD:\r\n        LABEL1\r\n"
                                    "     # DESTINATION FIELD:\r\n        LABEL2\r\n";
    const std::string open_flows =
        "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open flow file\r\n";
    {
        SCOPED_TRACE("a project without FLOW FIELD lines");
        tables_models_and_projects([&](std::string& log) {
            const auto at = log.find(field_lines);
            ASSERT_NE(at, std::string::npos);
            log.erase(at, field_lines.size());
        });
    }
    {
        SCOPED_TRACE("the destinations opened before the flow file");
        tables_models_and_projects([&](std::string& log) {
            const auto at = log.find(open_flows);
            ASSERT_NE(at, std::string::npos);
            const auto folder_at = log.find("     # FOLDER NAME:\r\n", at);
            const std::string folder_lines = log.substr(folder_at, log.find("# END", folder_at) - folder_at);
            log.insert(at, "# BEGIN FILE OPEN SECTION\r\n     # FILE OPEN OPTION:\r\n        open destination file\r\n"
                           "     # FILE NAME:\r\n        ZONES001.DBF\r\n" +
                               folder_lines + "# END FILE OPEN SECTION\r\n");
        });
    }
}

} // namespace
} // namespace qv

// Transport network analysis: every line takes the cost to its nearest
// centre and that centre's label from one search from all centres, and the
// lines on a client's path are marked.
#include "network/transnet.h"

#include "mapfiles/loaders.h"
#include "mapfiles/rcdata.h"
#include "network/fixture.h"
#include "shell/text.h"
#include "tables/state.h"

namespace qv {
namespace {

class TransportAnalysis : public test::NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        TB_init();
        // Three lines in a row and one apart.
        line_map({{{{0, 0}, {10, 0}}}, {{{10, 0}, {20, 0}}}, {{{20, 0}, {30, 0}}}, {{{100, 0}, {110, 0}}}});
        mapfile_load();
        ASSERT_EQ(shell.abort_flag, 0);
        distance.network_impedance_field = "LENGTH";
        distance.network_access_field = "LENGTH";
        distance.network_multiplication_factor = 1;
        distance.network_directional = 0;
        distance.network_option_flag = -1; // the destinations are the centres
        shell.input_dataset_name = workspace.file("NET00003.DBF");
        for (std::size_t slot = 0; slot < 3; ++slot) {
            tables.result_field_flags[slot] = -1;
            tables.result_field_names[slot] = std::array{"NAdistan", "NAcentre", "NAonpath"}[slot];
        }
    }
    void locations(const std::vector<std::pair<double, double>>& origins,
                   const std::vector<std::pair<double, double>>& destinations)
    {
        test::place_locations(workspace.file("ORIGS001.DBF"), origins);
        test::place_locations(workspace.file("DESTS001.DBF"), destinations);
        mapfiles.origin_file_path = workspace.file("ORIGS001.DBF");
        mapfiles.destination_file_path = workspace.file("DESTS001.DBF");
        std::int32_t count = 0;
        dbf1file_load("R", mapfiles.origin_file_path, count);
        dbf1file_load("C", mapfiles.destination_file_path, count);
    }
    struct Line {
        double distance;
        std::string centre;
        double mark;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> results()
    {
        dbase::Table t(workspace.file("NET00003.DBF"));
        const int d = t.field_index("NADISTAN"), c = t.field_index("NACENTRE"), p = t.field_index("NAONPATH");
        std::vector<Line> lines;
        for (std::int32_t r = 0; r < t.record_count(); ++r)
            lines.push_back({std::get<double>(t.value(r, d)), trim_blanks(std::get<std::string>(t.value(r, c))),
                             std::get<double>(t.value(r, p))});
        return lines;
    }
};

TEST_F(TransportAnalysis, LinesGoToTheirNearestCentreAndTheClientsPathIsMarked)
{
    // Centres A at the west end and B at the east end; client A near the
    // second line's start.
    locations({{12, 1}}, {{0, 1}, {30, 1}});
    distance.network_connect_nodes = -1;
    transnet_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::vector<Line> lines = results();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0] == (Line{1, "A", 2})) << lines[0].distance << lines[0].centre << lines[0].mark;
    // Both nodes at 11: the end node's centre.
    EXPECT_TRUE(lines[1] == (Line{11, "B", 0})) << lines[1].distance << lines[1].centre << lines[1].mark;
    EXPECT_TRUE(lines[2] == (Line{1, "B", 0})) << lines[2].distance << lines[2].centre << lines[2].mark;
    EXPECT_TRUE(lines[3] == (Line{-1, "No Allocation", 0})) << lines[3].distance << lines[3].centre << lines[3].mark;
}

TEST_F(TransportAnalysis, LineClientsMarkTheirOwnAndTheirCentresLines)
{
    // Centre A on the first line, clients on the third line and the second.
    locations({{25, 1}, {15, -1}}, {{5, 1}});
    distance.network_connect_nodes = 0;
    transnet_effe();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const std::vector<Line> lines = results();
    ASSERT_EQ(lines.size(), 4u);
    std::vector<double> marks;
    for (const Line& l : lines)
        marks.push_back(l.mark);
    // The second line is on the first client's path: it keeps 2.
    EXPECT_EQ(marks, (std::vector<double>{1, 2, 1, 0}));
}

TEST_F(TransportAnalysis, CostsRunInTheDirectionOfTravelFromClientsToCentres)
{
    // Every line costs 1 along its direction and 100 against it; the centre
    // sits at the east end (node x = 30), as destination or as origin.
    costs({{1, 100}, {1, 100}, {1, 100}, {1, 100}});
    distance.network_impedance_field = "OUT";
    distance.network_home_impedance_field = "HOME";
    distance.network_access_field = "OUT";
    distance.network_directional = -1;
    distance.network_connect_nodes = -1;
    locations({{30, 1}}, {{30, 1}});
    struct Case {
        std::int16_t centres_are_destinations;
        std::vector<double> distances;
    };
    // Destinations: the network is reversed, costs are those towards the
    // centre, eastwards. Origins: costs away from the centre, westwards.
    // Each includes the centre's leg of 1.
    for (const Case& c : {Case{-1, {3, 2, 1, -1}}, Case{0, {201, 101, 1, -1}}}) {
        SCOPED_TRACE(c.centres_are_destinations);
        distance.network_option_flag = c.centres_are_destinations;
        transnet_effe();
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        std::vector<double> got;
        for (const Line& l : results())
            got.push_back(l.distance);
        EXPECT_EQ(got, c.distances);
    }
}

} // namespace
} // namespace qv

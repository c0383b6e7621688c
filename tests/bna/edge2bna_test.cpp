// Map edges written back as BNA lines: whole, and cut at attachment points
// with their feed links.
#include "bna/edge2bna.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"

#include <optional>
#include "platform/files.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

// Builds a small map set for each test: edge 7 runs straight from vertex 4 at 0,0 to vertex 7 at
// 3,0, with a vertex at every whole x. Cut points are therefore easy to read off as x values.
class Edge2Bna : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the map set is built in its workspace.
        test::ProgramTest::SetUp();
        build.emplace(workspace.file("net.006"), false);
        for (std::int32_t i = 0; i < 4; ++i)
            vertex_put(4 + i, VertexRecord{static_cast<float>(i), 0});
        EdgeRecord edge;
        edge.start_vertex = 4;
        edge.end_vertex = 7;
        edge_put(7, edge);
    }
    void TearDown() override
    {
        // The map set is closed before the base class tears down; as an optional member it would
        // otherwise live on until the fixture is destroyed.
        build.reset();
        test::ProgramTest::TearDown();
    }
    std::optional<MapSetBuild> build;
    // Writes edge 7 labelled Main with the given attachments; returns the text.
    std::string write(const std::vector<std::string>& entries, std::int32_t position)
    {
        QuorExtend.ListSort = entries;
        // An entry for edge 8 behind those of edge 7: the walk through the list has to stop there,
        // without using it.
        QuorExtend.ListSort.push_back(" 000000008 000000009 00000000 9 9 0 9 9 RLater");
        const std::string path = workspace.file("out.bna");
        const int file = file_free();
        file_open(file, path, OpenMode::output);
        std::int32_t edge = 7;
        // The spaces around the label must not reach the file, where it appears as "Main".
        std::string label = " Main ";
        list_position = position;
        edge2bna(file, edge, label, list_position);
        // Closed before reading, so that everything written is in the file.
        file_close(file);
        return test::read_file(path);
    }
    std::int32_t list_position = 0;
};

TEST_F(Edge2Bna, WholeEdge)
{
    // Position -1 means no attachments, so the edge comes out in one piece with its 4 points.
    EXPECT_EQ(write({}, -1), test::crlf_lines({"\"Main\",\"7\",-4", "0,0", "1,0", "2,0", "3,0"}));
}

struct CutCase {
    const char* name;
    std::vector<std::string> entries;
    std::string expected;
};

TEST_F(Edge2Bna, CutAtAttachments)
{
    // An entry names the edge, the vertex before the cut, the fraction beyond it, the cut point,
    // the link's length and its far end. With fraction .5 after vertex 5 the cut is at 1.5,0,
    // which both pieces share, so 4 points become 3 + 3. Links of origins run towards the edge,
    // those of destinations away from it. A length of 0 gives no link, and a cut at the end vertex
    // leaves the edge whole.
    const CutCase cases[] = {
        {"origin between V2 and V3",
         {" 000000007 000000005 00000000.5 1.5 0 1 1.5 1 RO1"},
         test::crlf_lines({"\"O1\",\"uplink\",-2", "1.5,1", "1.5,0", "\"Main\",\"7\",-3", "0,0", "1,0", "1.5,0",
                           "\"Main\",\"7\",-3", "1.5,0", "2,0", "3,0"})},
        {"destination between V2 and V3",
         {" 000000007 000000005 00000000.5 1.5 0 1 1.5 1 CD1"},
         test::crlf_lines({"\"D1\",\"downlink\",-2", "1.5,0", "1.5,1", "\"Main\",\"7\",-3", "0,0", "1,0", "1.5,0",
                           "\"Main\",\"7\",-3", "1.5,0", "2,0", "3,0"})},
        {"location on vertex 3",
         {" 000000007 000000006 00000000 2 0 0 2 0 RO1"},
         test::crlf_lines({"\"Main\",\"7\",-3", "0,0", "1,0", "2,0", "\"Main\",\"7\",-2", "2,0", "3,0"})},
        {"two on one segment",
         {" 000000007 000000005 00000000.25 1.25 0 1 1.25 1 RO1",
          " 000000007 000000005 00000000.75 1.75 0 1 1.75 -1 CD 2"},
         test::crlf_lines({"\"O1\",\"uplink\",-2", "1.25,1", "1.25,0", "\"Main\",\"7\",-3", "0,0", "1,0", "1.25,0",
                           "\"D 2\",\"downlink\",-2", "1.75,0", "1.75,-1", "\"Main\",\"7\",-2", "1.25,0", "1.75,0",
                           "\"Main\",\"7\",-3", "1.75,0", "2,0", "3,0"})},
        {"at the end vertex",
         {" 000000007 000000007 00000000 3 0 2 3 2 RO1"},
         test::crlf_lines({"\"O1\",\"uplink\",-2", "3,2", "3,0", "\"Main\",\"7\",-4", "0,0", "1,0", "2,0", "3,0"})},
        {"on vertex 3, then beyond it",
         {" 000000007 000000006 00000000 2 0 0 2 0 RO1", " 000000007 000000006 00000000.5 2.5 0 1 2.5 1 RO2"},
         test::crlf_lines({"\"Main\",\"7\",-3", "0,0", "1,0", "2,0", "\"O2\",\"uplink\",-2", "2.5,1", "2.5,0",
                           "\"Main\",\"7\",-2", "2,0", "2.5,0", "\"Main\",\"7\",-2", "2.5,0", "3,0"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(write(c.entries, 0), c.expected);
        // The position is moved past each entry used, so it ends at the index of the extra entry
        // that write() added.
        EXPECT_EQ(list_position, static_cast<std::int32_t>(c.entries.size())) << "on the first entry of edge 8";
    }
}

} // namespace
} // namespace qv

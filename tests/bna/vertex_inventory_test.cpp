// Cycle 1 of the conversions: cleaning of point sequences, position keys,
// node numbers of ring starts and closings, ring counts and label order.
#include "bna/vertex_inventory.h"

#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/mapsetbuild.h"

#include <optional>
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>
#include <sys/resource.h>
#include <vector>

namespace qv {
namespace {

using Points = std::vector<std::pair<float, float>>;

// Checks the first pass of a BNA conversion, from its building blocks up to the records it leaves.
// The free-standing tests compare point cleaning, position keys, the sorted row index and the edge
// index with results worked out by simpler means, such as a stable sort or an ordered map. The
// fixture's tests mostly write a small BNA text, run the pass through convert() and read node
// numbers, label order, areas and messages from the shared program state. The map set build is a
// member of the fixture, so it outlives the call and the checks can follow it.
Points cleaned(const Points& points)
{
    std::vector<float> x, y;
    for (const auto& [px, py] : points)
        x.push_back(px), y.push_back(py);
    bnaio::clean_points(x, y);
    Points out;
    for (std::size_t i = 0; i < x.size(); ++i)
        out.push_back({x[i], y[i]});
    return out;
}

TEST(PointCleaning, RepeatsAndSpikes)
{
    const Points A{{0, 0}}, B{{1, 0}}, C{{2, 0}};
    const auto seq = [](std::initializer_list<Points> parts) {
        Points out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    EXPECT_EQ(cleaned(seq({A, B, B, B, C})), seq({A, B, C}));
    // At the second A the stretch A, B, A folds to A, and C then follows it, so B leaves no trace.
    EXPECT_EQ(cleaned(seq({A, B, A, C})), seq({A, C}));
    EXPECT_EQ(cleaned(seq({A, B, A})), seq({A}));
    // C, A, C folds to C, which puts B, C, B next to each other; that folds to B, and the last A
    // is added: B, A.
    EXPECT_EQ(cleaned(seq({B, C, A, C, B, A})), seq({B, A})) << "nested spikes fold back one by one";
    EXPECT_EQ(cleaned(seq({A, B, C, A, C})), seq({A, B, C, A, C})) << "a spike whose tip is the first point stays";
}

TEST(PositionKey, SevenDigitsFixTheKey)
{
    const bnaio::PositionKey key = bnaio::position_key(12.5f, -3.0f);
    // Each coordinate fills 13 characters, padded with blanks on the right, so a key is 26
    // characters long and y starts at offset 13 whatever the length of x.
    EXPECT_EQ(key.str(), "12.5         -3           ");
    EXPECT_EQ(key.x_text(), "12.5");
    EXPECT_EQ(key.y_text(), "-3");
    EXPECT_EQ(bnaio::position_key(12345678.0f, 0.000012f).str(), "1.234568E+07 1.2E-05      ");
    EXPECT_EQ(bnaio::position_key(bnaio::normalise7(1000.0001f), 1.0f),
              bnaio::position_key(bnaio::normalise7(1000.0f), 1.0f));
    EXPECT_EQ(bnaio::normalise7(1000.0001f), 1000.0f);
}

TEST(PositionKey, XydexOrdersByTheKeyTextsAndSeekFindsEqualTexts)
{
    // Text order is not number order ("-1" < "-2" < "0" < "10" < "9"); keys
    // of equal texts (zeros of both signs, a value and its 7-digit rounding)
    // are one position.
    const float values[] = {10, 9, -1, -2, 0, -0.0f, 0.5f, 1e-5f, 12345678, 12345679, 1000.0001f, 1000, -0.25f};
    bnaio::TopoData topo;
    topo.open();
    std::vector<bnaio::PositionKey> keys;
    for (const float x : values)
        for (const float y : {3.0f, -0.0f, 10.0f, 2.5f}) {
            bnaio::TopoRow row;
            row.xy = bnaio::position_key(x, y);
            keys.push_back(row.xy);
            topo.append(row);
        }
    std::vector<std::uint32_t> expected(keys.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    // A stable sort keeps rows of equal text in the order they were appended, so the index is held
    // to ascending row numbers within one position.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return keys[a].str() < keys[b].str(); });
    EXPECT_EQ(std::vector<std::uint32_t>(topo.xydex().begin(), topo.xydex().end()), expected);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The two numbers are places in xydex, first included and last excluded, not row numbers;
        // the rows themselves are read from the index between them.
        const auto [first, last] = topo.seek(keys[i]);
        std::vector<std::uint32_t> same;
        // Equality of keys is checked against equality of texts in both directions: 12345678 and
        // 12345679 with the same y must match, 10 and 9 must not.
        for (std::uint32_t k = 0; k < keys.size(); ++k)
            if (keys[k].str() == keys[i].str()) {
                same.push_back(k);
                EXPECT_EQ(keys[k], keys[i]) << keys[k].str();
            } else {
                EXPECT_FALSE(keys[k] == keys[i]) << keys[k].str() << " / " << keys[i].str();
            }
        EXPECT_EQ(std::vector<std::uint32_t>(topo.xydex().begin() + static_cast<std::ptrdiff_t>(first),
                                             topo.xydex().begin() + static_cast<std::ptrdiff_t>(last)),
                  same)
            << keys[i].str();
    }
    EXPECT_EQ(topo.seek(bnaio::position_key(7, 7)).first, topo.seek(bnaio::position_key(7, 7)).second);
}

// Thousands of distinct coordinates, then more rows after the order was
// taken once: the ranks still follow the texts.
TEST(PositionKey, XydexOfManyDistinctValuesAndRowsAddedLater)
{
    bnaio::TopoData topo;
    topo.open();
    std::vector<bnaio::PositionKey> keys;
    std::uint32_t state = 2463534242u;
    const auto next = [&state] {
        // A xorshift step: the state must not start at zero, since zero would only ever yield
        // zero. The fixed start gives the same draws on each run.
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        return state;
    };
    const auto check = [&] {
        std::vector<std::uint32_t> expected(keys.size());
        for (std::uint32_t i = 0; i < expected.size(); ++i)
            expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a].str() < keys[b].str(); });
        return std::vector<std::uint32_t>(topo.xydex().begin(), topo.xydex().end()) == expected;
    };
    // The first check makes the index order 6000 rows; the 1500 added afterwards must be sorted in
    // as well, or the second check would see an order that lacks them.
    for (const int rows : {6000, 1500}) {
        for (int i = 0; i < rows; ++i) {
            bnaio::TopoRow row;
            row.xy = bnaio::position_key(static_cast<float>(next() % 3000) * 0.37f - 500.0f,
                                         static_cast<float>(next() % 2000) * -1.9f + 10.0f);
            keys.push_back(row.xy);
            topo.append(row);
        }
        EXPECT_TRUE(check()) << keys.size() << " rows";
    }
}

TEST(EdgeIndex, EdgesOfOneKeyComeInTheOrderAddedAndOtherKeysStayApart)
{
    // Keys that differ in one part only, and enough of them to grow the
    // table several times; every third key gets a second and third edge
    // later on, between other keys' edges.
    bnaio::EdgeIndex index;
    using Key = std::array<std::int32_t, 3>;
    std::map<Key, std::vector<std::int32_t>> expected;
    std::int32_t edge = 0;
    // Two values of k with the same k / 7 lie less than 7 apart, while equal remainders by 3 and 5
    // need a distance of 15, so the 5000 keys all differ. For k = 9 the key is 1, 1, 5.
    const auto key_of = [](std::int32_t k) { return Key{k / 7, k / 7 + k % 3, 1 + k % 5}; };
    for (int round = 0; round < 3; ++round)
        for (std::int32_t k = 0; k < 5000; ++k) {
            if (round > 0 && k % 3 != 0)
                continue;
            const Key key = key_of(k);
            // Edge numbers start at 1 because 0 marks the end of a chain. For k = 3 the three
            // rounds add edges 4, 5002 and 6669, and the chain must return them in that order.
            index.add(key[0], key[1], key[2], ++edge);
            expected[key].push_back(edge);
        }
    ASSERT_GT(expected.size(), 1024u);
    for (const auto& [key, edges] : expected) {
        std::vector<std::int32_t> found;
        for (std::int32_t e = index.first(key[0], key[1], key[2]); e != 0; e = index.next(e))
            found.push_back(e);
        ASSERT_EQ(found, edges) << key[0] << "/" << key[1] << "/" << key[2];
    }
    // Keys beginning 1, 1 are present, so a match in two of the three parts must not count as
    // found.
    EXPECT_EQ(index.first(1, 1, 99), 0);
    EXPECT_EQ(index.first(-1, 0, 1), 0);

    // Room made beforehand changes nothing of what is found.
    bnaio::EdgeIndex reserved;
    reserved.reserve(3);
    for (std::int32_t e = 1; e <= 40; ++e)
        reserved.add(e % 2, 2, 3, e);
    std::int32_t count = 0, last = 0;
    for (std::int32_t e = reserved.first(0, 2, 3); e != 0; e = reserved.next(e), ++count) {
        EXPECT_GT(e, last);
        last = e;
    }
    EXPECT_EQ(count, 20);
    reserved.clear();
    EXPECT_EQ(reserved.first(0, 2, 3), 0);
}

class VertexInventory : public test::ProgramTest {
protected:
    void convert(const std::string& text, int kind)
    {
        input = workspace.file("in.bna");
        test::write_file(input, text);
        bna.bna_stats.object_kind = static_cast<std::int16_t>(kind);
        std::string output = workspace.file("out.001");
        // Constructing anew destroys the build of an earlier call first, which matters where a
        // test converts several texts in a row. The second argument is true for polygons, kind 1,
        // and false for lines, kind 2.
        build.emplace(output, kind == 1);
        bnafile_convert2(input, output);
    }
    // The node numbers of the rows of object p, in row order.
    std::vector<int> nodes_of(int p)
    {
        std::vector<int> out;
        for (std::size_t i = 0; i < bna.topo_data.size(); ++i) {
            // The label field of a row holds the number of the object, counted from 1 among those
            // kept, and not a text.
            if (bna.topo_data.row(i).label == p)
                out.push_back(bna.topo_data.row(i).node);
        }
        return out;
    }
    std::string input;
    std::optional<MapSetBuild> build;
};

TEST_F(VertexInventory, IslandRingsShareTheirNodes)
{
    convert("\"Isl\",10\r\n0,0\r\n10,0\r\n10,10\r\n0,10\r\n0,0\r\n2,2\r\n3,2\r\n3,3\r\n2,2\r\n0,0\r\n", 1);
    ASSERT_EQ(shell.abort_flag, 0);
    // Only ring starts and closings get a node, other points 0. The last point returns to 0,0 and
    // so reuses node 1, while the island's start and closing at 2,2 share node 2.
    EXPECT_EQ(nodes_of(1), (std::vector<int>{1, 0, 0, 0, 1, 2, 0, 0, 2, 1}));
    EXPECT_EQ(bna.conv_node_count, 2);
    // The label is padded to 32 characters and followed by a 4-byte number, low byte first; the
    // length 4 is given because the text would otherwise end at the first zero byte.
    EXPECT_EQ(test::read_file(workspace.file("quorvan1.tyd")), std::string("Isl") + std::string(29, ' ') +
                                                                   std::string("\x02\0\0\0", 4) + std::string(32, ' ') +
                                                                   std::string(4, '\0'))
        << "one record per polygon and the closing record";
    EXPECT_FALSE(bna.topo_data.row(5).code_list_blank) << "the point after a closing";
    EXPECT_EQ(mapfiles.work_extent.xmax, 10.0f);
    const AreaRecord area = area_get(1);
    EXPECT_EQ((std::vector<int>{area.first_ring, area.last_ring}), (std::vector<int>{1, 2}));
}

TEST_F(VertexInventory, OpenPolygonAndReducedPolygon)
{
    convert("\"Open\",4\r\n0,0\r\n1,0\r\n1,1\r\n0,1\r\n\"Spike\",3\r\n5,5\r\n6,6\r\n5,5\r\n", 1);
    ASSERT_EQ(shell.abort_flag, 0);
    // The ring is not closed, so its first and last points lie apart and get a node each; the next
    // object carries on with 3.
    EXPECT_EQ(nodes_of(1), (std::vector<int>{1, 0, 0, 2}));
    EXPECT_EQ(nodes_of(2), (std::vector<int>{3})) << "A, B, A is reduced to A and still written";
}

TEST_F(VertexInventory, AreasAreOrderedByLabelAndLongLabelsCut)
{
    const std::string long_a = std::string(32, 'A') + "x";
    const std::string long_b = std::string(32, 'A') + "y";
    convert(
        "\"B\",\"b2\",3\r\n0,0\r\n1,0\r\n0,1\r\n\"A\",3\r\n0,0\r\n1,0\r\n0,1\r\n\"C\",3\r\n0,0\r\n1,0\r\n0,1\r\n\"" +
            long_a + "\",3\r\n0,0\r\n1,0\r\n0,1\r\n\"" + long_b + "\",3\r\n0,0\r\n1,0\r\n0,1\r\n",
        1);
    ASSERT_EQ(shell.abort_flag, 0);
    // Entries count from 1 and hold object numbers; 4 and 5 are equal after the cut and keep their
    // file order between A and B.
    EXPECT_EQ(std::vector<int>(bna.label_order.begin() + 1, bna.label_order.begin() + 6),
              (std::vector<int>{2, 4, 5, 1, 3}));
    EXPECT_EQ(bna.loc_array_c[1], "b2");
    EXPECT_EQ(bna.loc_array_c[2], "[None]");

    ASSERT_EQ(member_record_count(mapfile_number::areas), 4) << "labels equal in 32 characters form one area";
    const std::vector<std::pair<std::string, std::vector<int>>> areas = {
        {"A", {1, 1}}, {std::string(32, 'A'), {2, 3}}, {"B", {4, 4}}, {"C", {5, 5}}};
    for (std::size_t k = 0; k < areas.size(); ++k) {
        // An area's first and last ring are places in the ring_refs member, not object numbers:
        // the joined area has 2 to 3, where objects 4 and 5 stand.
        const AreaRecord area = area_get(static_cast<std::int32_t>(k + 1));
        EXPECT_EQ(trim_right(area.label), areas[k].first);
        EXPECT_EQ((std::vector<int>{area.first_ring, area.last_ring}), areas[k].second) << area.label;
    }
    std::vector<int> rings;
    for (std::int32_t i = 1; i <= member_record_count(mapfile_number::ring_refs); ++i)
        rings.push_back(ring_ref_get(i));
    EXPECT_EQ(rings, (std::vector<int>{2, 4, 5, 1, 3}));
    // While loc_array_c is numbered by object, loc_array_i goes by area: the second label b2 came
    // with object 1, whose label B makes it area 3.
    EXPECT_EQ(bna.loc_array_i[1], "[None]");
    EXPECT_EQ(bna.loc_array_i[3], "b2");
}

TEST_F(VertexInventory, LineConversionTakesLinesOnly)
{
    convert("\"P\",1\r\n9,9\r\n\"L\",-3\r\n0,0\r\n1,1\r\n2,0\r\n\"S\",-1\r\n4,4\r\n\"D\",-3\r\n1,1\r\n1,1\r\n1,1\r\n"
            "\"Q\",4\r\n0,0\r\n1,0\r\n1,1\r\n0,0\r\n",
            2);
    ASSERT_EQ(shell.abort_flag, 0);
    // Only L is left: P and Q have positive counts, S has a single point, and the three equal
    // points of D clean down to one.
    EXPECT_EQ(bna.conv_object_count, 1);
    EXPECT_EQ(nodes_of(1), (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(mapfiles.work_extent.xmin, 0.0f);
    EXPECT_EQ(mapfiles.work_extent.xmax, 9.0f) << "the extent starts at the file's first point, even a refused one";
}

TEST_F(VertexInventory, FaultsStopTheConversionAndReleaseTheTables)
{
    const std::pair<const char*, const char*> cases[] = {
        {"\"A\",-2\r\n0,0\r\n1,1\r\n\"B\",0\r\n", "Line 4: an object of 0 points"},
        {"\"A\",-2\r\n0,0\r\n1,1\r\n\"B\",\r\n0,0\r\n", "Line 4: the header has no count"},
        {"\"A\",-3\r\n0,0\r\n1,1\r\n\"B\",-2\r\n0,0\r\n1,1\r\n", "Line 4: a coordinate is missing"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        ui.clear_transcript();
        convert(text, 2);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_FALSE(bna.topo_data.is_open());
        const auto boxes = ui.events(UiEvent::Kind::message);
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes.back().text.find(message), std::string::npos) << boxes.back().text;
    }
}

// Holds the process to its present address space plus `headroom` bytes, so
// that an allocation of gigabytes fails at once instead of taking the
// machine's memory. The sanitizers reserve their shadow memory up front and
// run without the limit.
class AddressSpaceLimit {
public:
    // The limit is set only if the present size can be read and no tighter limit is in force;
    // otherwise active_ stays false and the process is left as it was. Only the current limit is
    // lowered, not the maximum, so the destructor may raise it again.
    explicit AddressSpaceLimit(std::uint64_t headroom)
    {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        std::uint64_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 || getrlimit(RLIMIT_AS, &saved_) != 0)
            return;
        rlimit limit = saved_;
        // The first number in statm is the size in pages, counted here as 4096 bytes each: 50000
        // pages and 1 GiB of headroom give 204800000 + 1073741824 bytes.
        limit.rlim_cur = pages * 4096 + headroom;
        if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur < limit.rlim_cur)
            return;
        active_ = setrlimit(RLIMIT_AS, &limit) == 0;
#else
        (void)headroom;
#endif
    }
    ~AddressSpaceLimit()
    {
        if (active_)
            setrlimit(RLIMIT_AS, &saved_);
    }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit saved_{};
    bool active_ = false;
};

TEST_F(VertexInventory, HugeCountsAreFaultsOfTheFileNotAllocations)
{
    for (const bool lines : {true, false}) {
        for (const char* count : {"2000000000", "-2000000000"}) {
            SCOPED_TRACE(std::string(lines ? "line" : "polygon") + " conversion, count " + count);
            ui.clear_transcript();
            input = workspace.file("in.bna");
            std::string output = workspace.file("huge.006");
            test::write_file(input, std::string("\"Big\",") + count + "\r\n0,0\r\n1,0\r\n1,1\r\n");
            {
                // Two billion points need 16 GB at two floats each, far beyond the 1 GiB allowed,
                // so reserving room by the count would fail here. The block ends the limit before
                // the checks run.
                const AddressSpaceLimit limit(std::uint64_t{1} << 30);
                if (lines)
                    BNA2QV_line_effe(input, output);
                else
                    BNA2QV_polygon_effe(input, output);
            }
            EXPECT_EQ(shell.abort_flag, -1);
            const auto boxes = ui.events(UiEvent::Kind::message);
            ASSERT_FALSE(boxes.empty());
            EXPECT_NE(boxes.back().text.find("end before its count is reached"), std::string::npos)
                << boxes.back().text;
            EXPECT_FALSE(std::filesystem::exists(output));
            EXPECT_FALSE(bna.topo_data.is_open());
        }
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Positions are compared by the value of their 7-digit text; the shortcut
// for the usual range must give that value for every single, halves and
// the ends of the range included.
TEST(PositionKey, SevenDigitValueIsThatOfTheText)
{
    const auto text_value = [](float value) {
        // One digit before the point and six after it make seven; strtod then yields the double
        // nearest that text, which decimal7 must hit exactly.
        char text[32];
        std::snprintf(text, sizeof text, "%.6e", static_cast<double>(value));
        return std::strtod(text, nullptr);
    };
    std::vector<float> values = {1e-6f,       0.999999e-6f, 1.0000001e-6f, 9999999.0f, 9999999.5f, 9999998.5f,
                                 1234567.5f,  1234566.5f,   999999.94f,    1e6f,       0.1f,       0.3f,
                                 -155000.25f, 463821.9f,    1e7f,          0.0f,       -0.0f,      3.4e38f};
    std::uint32_t state = 2024;
    for (int i = 0; i < 100000; ++i) {
        state = state * 1664525u + 1013904223u;
        std::uint32_t bits = state;
        if ((bits & 0x7F800000u) == 0x7F800000u)
            continue;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // Values of the usual range with few binary digits, among them
        // exact halves at the seventh digit.
        values.push_back(static_cast<float>(static_cast<int>(state % 40000000u) - 20000000) / 4.0f);
        values.push_back(static_cast<float>(static_cast<int>(state % 2000000u)) / 1024.0f);
    }
    for (float value : values) {
        const double want = text_value(value);
        const double got = bnaio::decimal7(value);
        // Zero and minus zero compare equal, so the sign is checked separately.
        ASSERT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << value << ": " << got << " " << want;
    }
}

// The key's number form is our own fast copy of the general number format:
// it must write every single exactly as the shell's general_text does.
TEST(PositionKey, KeyTextIsTheGeneralNumberFormat)
{
    std::uint32_t state = 12345;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::vector<float> values = {0.0f,        -0.0f,      1.0f,       -1.0f,     0.5f,     1234567.0f,
                                 12345678.0f, 9999999.0f, 9999999.5f, 0.0001f,   0.00001f, 1e-10f,
                                 3.4e38f,     155000.25f, 155000.75f, 463821.9f, 0.1f};
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = next();
        if ((bits & 0x7F800000u) == 0x7F800000u)
            continue;
        float value = 0;
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // A second draw gives multiples of 1/8 below 250000, numbers whose exact text may need
        // more than seven digits, as 155000.125 does.
        values.push_back(static_cast<float>(static_cast<int>(next() % 2000000u)) / 8.0f);
    }
    for (char separator : {'.', ','}) {
        for (float value : values)
            ASSERT_EQ(bnaio::key_text(value, separator), general_text(value, 7, separator)) << value;
    }
}

} // namespace
} // namespace qv

// Regular catchment areas: the allocation worked by hand on the line
// fixture, the command from its menu item through both dialogs to the
// written fields and its log section, and the front ends' refusals.
#include "access/catchregu.h"
#include "access/frame.h"
#include "access/measures.h"
#include "access/quoraccanalysis.h"
#include "distance/sortindex.h"
#include "fixture.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "models/models.h"
#include "project/logwriter.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "support/test_env.h"
#include "tables/quorsave.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace qv {
namespace {

class Catchment : public test::ProgramTest {
protected:
    // The run's parameters as the dialog leaves them for the fixture.
    void run_on(const std::vector<double>& weights, const std::vector<double>& capacities, float maximum)
    {
        shell.current_command = caption2command(std::string_view("&Regular Catchment Areas"));
        models_defaults();
        distance.disttable_base_path = workspace.file("DIST");
        distance.disttable_extension = ".011";
        model.run_row_count = static_cast<std::int32_t>(weights.size());
        model.run_col_count = static_cast<std::int32_t>(capacities.size());
        model.loc_array_a = location_column(with0(weights));
        model.loc_array_c = location_column(with0(capacities));
        model.maximum_distance = maximum;
    }
    // The line project's table, as a model run opens it.
    void line_table()
    {
        test::line_project(workspace);
        models_defaults();
        distance.disttable_base_path = workspace.file("DIST");
        distance.disttable_extension = ".011";
    }
    static std::vector<double> with0(const std::vector<double>& v)
    {
        std::vector<double> out{0};
        out.insert(out.end(), v.begin(), v.end());
        return out;
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
    static std::vector<dbase::Value> column(const std::string& path, const std::string& field)
    {
        dbase::Table t(path);
        std::vector<dbase::Value> out;
        const int f = t.field_index(field);
        for (int k = 0; k < t.record_count(); ++k)
            out.push_back(f < 0 ? dbase::Value(std::string("<none>")) : t.value(k, f));
        return out;
    }
    static dbase::Value text(const char* t) { return std::string(t); }
};

using testing::DoubleNear;
using testing::ElementsAre;

TEST_F(Catchment, DemandGoesToTheNearestCentreWithRoomPairByPair)
{
    test::line_project(workspace);
    run_on({10, 20, 30}, {15, 10, 25}, 8);
    CatchmentResult r;
    ASSERT_TRUE(catchment_allocate(r));
    EXPECT_THAT(test::from1(r.allocated), ElementsAre(15, 10, 25));
    EXPECT_THAT(test::from1(r.coefficient), ElementsAre(DoubleNear(70.8333, 1E-3), 87.5, 87.5));
    EXPECT_THAT(test::from1(r.threshold), ElementsAre(3, 1, 1));
    EXPECT_THAT(test::from1(r.centre), ElementsAre(1, 2, 3));
    EXPECT_THAT(test::from1(r.distance), ElementsAre(2, 1, 1));
    EXPECT_THAT(test::from1(r.remaining), ElementsAre(0, 5, 5));
}

TEST_F(Catchment, WithoutCapacitiesEveryClientGoesWholeToItsNearestCentre)
{
    test::line_project(workspace);
    const double none = static_cast<double>(3.402823e38f);
    run_on({10, 20, 30}, {none, none, none}, 16.5f);
    CatchmentResult r;
    ASSERT_TRUE(catchment_allocate(r));
    EXPECT_THAT(test::from1(r.allocated), ElementsAre(10, 20, 30));
    EXPECT_THAT(test::from1(r.centre), ElementsAre(1, 2, 3));
    EXPECT_THAT(test::from1(r.remaining), ElementsAre(0, 0, 0));
    EXPECT_THAT(test::from1(r.threshold), ElementsAre(-1, -1, -1));
    for (double c : test::from1(r.coefficient)) {
        EXPECT_LT(c, 0);
        EXPECT_GT(c, -1E-30);
    }
}

TEST_F(Catchment, SmallCasesWorkedByHand)
{
    struct Case {
        const char* name;
        std::vector<test::Place> clients, centres;
        float maximum;
        std::vector<double> allocated, coefficient, threshold, distance, remaining;
        std::vector<std::int32_t> centre;
    } cases[] = {
        // Three clients of 10 at 1, 2, 3 from one centre of 15.
        {"one centre of 15",
         {{"A", 1, 10}, {"B", 2, 10}, {"C", 3, 10}},
         {{"Z", 0, 15}},
         3,
         {15},
         {1000.0 / 45 + 1500.0 / 45},
         {2},
         {1, 2, 1E30},
         {0, 5, 10},
         {1, 1, 0}},
        // A negative capacity counts whole, 0 excludes; a client of 0 is never allocated.
        {"capacities -20 and 0",
         {{"A", 1, 10}, {"B", 2, 0}, {"C", 3, 30}},
         {{"Y", 0, -20}, {"Z", 2, 0}},
         3,
         {20, 0},
         {(10 * 2 * 100.0 + 20 * 0) / (20 * 3), 0},
         {3, 0},
         {1, 1E30, 3},
         {0, 0, 20},
         {1, 0, 1}},
        // Equally near: the lower centre number first; beyond the maximum nothing.
        {"ties and reach",
         {{"A", 5, 10}, {"B", 20, 10}},
         {{"Y", 4, 5}, {"Z", 6, 30}},
         2,
         {5, 5},
         {5 * (2 - 1) * 100.0 / (5 * 2), -(5 * (2 - 1) * 100.0 / (30 * 2))},
         {1, -1},
         {1, 1E30},
         {0, 10},
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::line_project(workspace, c.clients, c.centres);
        std::vector<double> weights, capacities;
        for (const auto& p : c.clients)
            weights.push_back(p.value);
        for (const auto& p : c.centres)
            capacities.push_back(p.value);
        run_on(weights, capacities, c.maximum);
        CatchmentResult r;
        ASSERT_TRUE(catchment_allocate(r));
        EXPECT_EQ(test::from1(r.allocated), c.allocated);
        ASSERT_EQ(r.coefficient.size(), c.coefficient.size() + 1);
        for (std::size_t k = 0; k < c.coefficient.size(); ++k)
            EXPECT_NEAR(r.coefficient[k + 1], c.coefficient[k], 1E-4) << k;
        EXPECT_EQ(test::from1(r.threshold), c.threshold);
        EXPECT_EQ(test::from1(r.distance), c.distance);
        EXPECT_EQ(test::from1(r.remaining), c.remaining);
        EXPECT_EQ(test::from1(r.centre), c.centre);
    }
}

TEST_F(Catchment, ListsFollowTheTablesOrientation)
{
    line_table();
    // Centres are the destinations: D2's nearest origin is O2 at 1.
    EXPECT_TRUE(centres_are_columns());
    {
        CentreLists lists;
        EXPECT_EQ(lists.client(2, 1), 2);
        EXPECT_EQ(lists.distance(2, 3), 8);
    }
    // Centres are the origins: O3's nearest destination is D3 at 1.
    model.target_table_path = mapfiles.origin_file_path;
    model.providers_travel_flag = 0;
    EXPECT_FALSE(centres_are_columns());
    CentreLists lists;
    EXPECT_EQ(lists.client(3, 1), 3);
    EXPECT_EQ(lists.distance(1, 3), 15);
}

// The two forms a held table's lists take: in 16 bits with their singles,
// and coded, as a large table holds them.
const char* const held_forms[] = {"0", "1"};

// The distances held in list order, centre by centre, in either form (the
// coded decoded); empty where none are held.
std::vector<float> held_in_order(const CentreLists& lists)
{
    const std::size_t n = static_cast<std::size_t>(lists.centres()) * static_cast<std::size_t>(lists.length());
    if (const float* d = lists.held_distances())
        return {d, d + n};
    std::vector<float> out;
    if (const CodedLists* coded = lists.held_coded()) {
        out.resize(n);
        std::vector<std::uint16_t> clients(static_cast<std::size_t>(lists.length()));
        for (std::int32_t c = 1; c <= lists.centres(); ++c)
            coded->decode(c, clients.data(), out.data() + static_cast<std::size_t>(c - 1) * lists.length());
    }
    return out;
}

// What holds the lists in either form: the same for lists served as held.
const void* held_identity(const CentreLists& lists)
{
    return lists.held_distances() ? static_cast<const void*>(lists.held_distances())
                                  : static_cast<const void*>(lists.held_coded());
}

TEST_F(Catchment, HeldListsOutliveTheirIndexCutShortByAnotherProgram)
{
    for (const char* coded : held_forms) {
        SCOPED_TRACE(*coded == '1' ? "coded" : "in 16 bits");
        const test::EnvironmentValue held_as("QUORVAN_CODED_LISTS", coded);
        line_table();
        ASSERT_TRUE(centres_are_columns());
        CentreLists lists;
        ASSERT_EQ(lists.held_short_lists() == nullptr, *coded == '1');
        ASSERT_EQ(lists.held_coded() == nullptr, *coded == '0');
        const std::int32_t nearest = lists.client(2, 1);
        // Cut short in place while the lists are held, as another program may.
        std::filesystem::resize_file(workspace.file("DIST.014"), 0);
        EXPECT_EQ(lists.client(2, 1), nearest);
        EXPECT_EQ(lists.entry(2, 1).client, nearest);
    }
}

// A matrix edited in place by another program, its length and time of
// change as they were (two writes within one tick of the clock), is read
// again: what a run holds is known by more than its length and time.
// A table of 40 clients by 30 centres in whole distances from 0 to 12 with
// pairs without one (-11): many ties, and a tenth of the pairs within 1.5.
// The first `near_first` clients may lie at 0.5 from the first column.
std::vector<float> scattered_table(const test::TempFolder& folder, std::int32_t rows, std::int32_t cols,
                                   std::int32_t near_first = 0)
{
    std::vector<float> cells;
    std::uint32_t seed = 7;
    for (std::int32_t k = 0; k < rows * cols; ++k) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t v = (seed >> 16) % 14;
        cells.push_back(k % cols == 0 && k / cols < near_first ? 0.5f
                        : v == 13                              ? distfile::no_path_cell
                                                               : static_cast<float>(v));
    }
    const HeldRewrite m_as_another_program(folder.file("DIST.011"));
    distfile::MatrixFile m(folder.file("DIST.011"), distfile::RecordFile::create, false);
    m.put(1, static_cast<float>(rows));
    m.put(2, static_cast<float>(cols));
    m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    const HeldRewrite columns_as_another_program(folder.file("DIST.014"));
    distfile::IndexFile columns(folder.file("DIST.014"), distfile::RecordFile::create);
    EXPECT_TRUE(column_index(rows, cols, m, columns));
    const HeldRewrite by_rows_as_another_program(folder.file("DIST.015"));
    distfile::IndexFile by_rows(folder.file("DIST.015"), distfile::RecordFile::create);
    EXPECT_TRUE(rowindex(rows, cols, m, by_rows));
    mapfiles.origin_file_path = folder.file("ORIG.DBF");
    mapfiles.destination_file_path = folder.file("DEST.DBF");
    mapfiles.distance_table_path = folder.file("DIST.011");
    mapfiles.origin_count = rows;
    mapfiles.destination_count = cols;
    distance.disttable_diameter = 12;
    return cells;
}

// The run's centres as the columns or the rows of a table of rows x cols.
void centres_in(bool columns, std::int32_t rows, std::int32_t cols)
{
    model.target_table_path = columns ? mapfiles.destination_file_path : mapfiles.origin_file_path;
    model.run_col_count = columns ? cols : rows;
    model.run_row_count = columns ? rows : cols;
}

TEST_F(Catchment, ListsUpToADistanceReadAsTheWholeLists)
{
    // The second table's first column has 45 clients within 1.5: more than
    // a list's first stretch read for every centre.
    for (const auto& [rows, cols, near_first] : {std::array{40, 30, 0}, std::array{80, 30, 45}}) {
        for (const bool columns : {true, false}) {
            SCOPED_TRACE(std::to_string(rows) + (columns ? " rows, centres in columns" : " rows, centres in rows"));
            scattered_table(workspace, rows, cols, near_first);
            run_on(std::vector<double>(static_cast<std::size_t>(rows), 1),
                   std::vector<double>(static_cast<std::size_t>(cols), 1), 0);
            centres_in(columns, rows, cols);
            CentreLists whole;
            // Up to 1.5 a tenth of the pairs, up to 6 half of them: then the
            // whole lists serve.
            for (const float within : {0.0f, 1.5f, 6.0f}) {
                SCOPED_TRACE(within);
                CentreLists near(within);
                bool cut = false;
                for (std::int32_t c = 1; c <= whole.centres(); ++c) {
                    cut = cut || near.walk_length(c, within) < near.length();
                    // Held to the first entry beyond reach, and read on beyond it.
                    EXPECT_EQ(near.walk_length(c, within + 1), near.length());
                    for (std::int32_t p = 1; p <= whole.length(); ++p) {
                        const std::int32_t k = whole.client(c, p);
                        const CentreLists::Entry e = near.entry(c, p);
                        ASSERT_EQ(e.client, k) << c << " " << p;
                        ASSERT_EQ(e.distance, whole.distance(c, k)) << c << " " << p;
                        ASSERT_EQ(near.client(c, p), k) << c << " " << p;
                        // Of the held part every entry lies in reach but the last.
                        if (within < 6 && p <= near.walk_length(c, within)) {
                            EXPECT_EQ(e.distance <= within, p < near.walk_length(c, within) || p == near.length());
                        }
                    }
                }
                EXPECT_EQ(cut, within < 6) << "the lists are held up to the distance only when few pairs lie within it";
                if (near_first > 0 && columns && within == 1.5f) {
                    EXPECT_GT(near.walk_length(1, within), 32)
                        << "the first column's list is held past its first stretch";
                }
            }
        }
    }
}

TEST_F(Catchment, CountsAndAllocationsInReachAreThoseOfTheWholeLists)
{
    const std::int32_t rows = 40, cols = 30;
    scattered_table(workspace, rows, cols);
    std::vector<double> weights, capacities;
    for (std::int32_t k = 0; k < rows; ++k)
        weights.push_back(1 + k % 4);
    for (std::int32_t c = 0; c < cols; ++c)
        capacities.push_back(c % 3 == 0 ? 0 : 3 + c % 5);
    struct Results {
        std::vector<double> counts, allocated, coefficient, threshold, remaining, distance;
        std::vector<std::int32_t> centre;
    };
    const auto run = [&](float reach) {
        Results out;
        run_on(weights, capacities, reach);
        model.target_table_path = mapfiles.destination_file_path;
        EXPECT_TRUE(proximity_measures(ProximityKind::regular, out.counts));
        run_on(weights, capacities, reach);
        model.target_table_path = mapfiles.destination_file_path;
        CatchmentResult r;
        EXPECT_TRUE(catchment_allocate(r));
        out.allocated = r.allocated;
        out.coefficient = r.coefficient;
        out.threshold = r.threshold;
        out.remaining = r.remaining;
        out.distance = r.distance;
        out.centre = r.centre;
        return out;
    };
    for (const float reach : {0.5f, 1.0f, 1.5f}) {
        SCOPED_TRACE(reach);
        const Results near = run(reach);
        // A diameter within the reach leaves the lists whole.
        distance.disttable_diameter = reach;
        const Results whole = run(reach);
        distance.disttable_diameter = 12;
        EXPECT_EQ(near.counts, whole.counts);
        EXPECT_EQ(near.allocated, whole.allocated);
        EXPECT_EQ(near.coefficient, whole.coefficient);
        EXPECT_EQ(near.threshold, whole.threshold);
        EXPECT_EQ(near.remaining, whole.remaining);
        EXPECT_EQ(near.distance, whole.distance);
        EXPECT_EQ(near.centre, whole.centre);
        double counted = 0;
        for (const double c : near.counts)
            counted += c;
        EXPECT_GT(counted, 0);
    }
}

// Centre 1's two nearest clients of the column index swapped, their
// distances differing (both within `within`), written as a new file in the
// index's place.
void swap_nearest_unequal(const test::TempFolder& workspace, const std::vector<float>& cells, std::int32_t rows,
                          std::int32_t cols, float within)
{
    std::vector<std::int32_t> entries(static_cast<std::size_t>(rows * cols));
    {
        const distfile::IndexFile index(workspace.file("DIST.014"), distfile::RecordFile::read_only);
        index.get(3, entries.data(), rows * cols);
    }
    const auto d = [&](std::int32_t k) { return cells[static_cast<std::size_t>((k - 1) * cols)]; };
    std::int32_t p = 0;
    while (p + 1 < rows && !(d(entries[static_cast<std::size_t>(p)]) < d(entries[static_cast<std::size_t>(p + 1)])))
        ++p;
    ASSERT_LE(d(entries[static_cast<std::size_t>(p + 1)]), within)
        << "the fixture's first list has two distances in reach";
    std::swap(entries[static_cast<std::size_t>(p)], entries[static_cast<std::size_t>(p + 1)]);
    {
        const distfile::IndexFile original(workspace.file("DIST.014"), distfile::RecordFile::read_only);
        const std::int32_t head[2] = {original.get(1), original.get(2)};
        const HeldRewrite damaged_as_another_program(workspace.file("NEW.014"));
        distfile::IndexFile damaged(workspace.file("NEW.014"), distfile::RecordFile::create);
        damaged.put(1, head, 2);
        damaged.put(3, entries.data(), rows * cols);
    }
    std::filesystem::rename(workspace.file("NEW.014"), workspace.file("DIST.014"));
}

TEST_F(Catchment, AnIndexThatDoesNotOrderThePairsInReachIsRefusedAsBefore)
{
    const std::int32_t rows = 40, cols = 30;
    const std::vector<float> cells = scattered_table(workspace, rows, cols);
    run_on(std::vector<double>(rows, 1), std::vector<double>(cols, 1), 1.5f);
    model.target_table_path = mapfiles.destination_file_path;
    swap_nearest_unequal(workspace, cells, rows, cols, 1.5f);
    // Refused by the lists up to a distance, by the whole lists, and again:
    // a refused table is not kept for the next run.
    EXPECT_THROW(CentreLists near(1.5f), RunError);
    EXPECT_THROW(CentreLists whole, RunError);
    EXPECT_THROW(CentreLists again, RunError);
}

// A matrix edited in place by another program, its length and time of
// change as they were (two writes within one tick of the clock), is read
// again: what a run holds is known by more than its length and time. A table
// last changed more than a tick before it is read is held (the next lists
// are served the very cells read before), and its edit, settled in its turn,
// is read again all the same, by the change time the system stamps on it.
TEST_F(Catchment, AMatrixEditedInPlaceWithItsLengthAndTimeKeptIsReadAgain)
{
    const std::int32_t rows = 40, cols = 30;
    // The system's clock stamps a change up to a tick late.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); };
    for (const char* coded : held_forms)
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(testing::Message() << (settled ? "read when settled" : "read at once")
                                        << (*coded == '1' ? ", coded" : ", in 16 bits"));
        const test::EnvironmentValue held_as("QUORVAN_CODED_LISTS", coded);
        scattered_table(workspace, rows, cols);
        run_on(std::vector<double>(rows, 1), std::vector<double>(cols, 1), 0);
        centres_in(true, rows, cols);
        const std::string matrix = workspace.file("DIST.011");
        if (settled)
            settle();
        const CentreLists first;
        const std::vector<float> before = held_in_order(first);
        ASSERT_EQ(before.size(), std::size_t{cols} * rows);
        if (settled) {
            const CentreLists again;
            EXPECT_EQ(held_identity(again), held_identity(first)) << "a settled table was read again";
        }
        struct stat st {};
        ASSERT_EQ(::stat(matrix.c_str(), &st), 0);
        {
            distfile::MatrixFile m(matrix, distfile::RecordFile::update, false);
            for (std::int64_t record = 3; record < 3 + std::int64_t{rows} * cols; ++record)
                if (const float d = m.get(record); d >= 0)
                    m.put(record, d + 100);
        }
        const timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, matrix.c_str(), times, 0), 0);
        struct stat edited {};
        ASSERT_EQ(::stat(matrix.c_str(), &edited), 0);
        ASSERT_EQ(edited.st_ino, st.st_ino);
        ASSERT_EQ(edited.st_size, st.st_size);
        if (settled)
            settle(); // so that only what the identity tells keeps the held cells from being served
        const CentreLists lists;
        const std::vector<float> after = held_in_order(lists);
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t k = 0; k < before.size(); ++k)
            if (before[k] >= 0) {
                ASSERT_EQ(after[k], before[k] + 100) << "the held matrix was served stale, at " << k;
            }
    }
}

// Another table renamed over the matrix while it is open for a whole read
// is not the file read: the cells read are held, if at all, as those of the
// file open, and the table now at the path is read at the next use.
namespace renamed {
std::string matrix, beside;
bool done = false;
void put_beside_over_matrix(const std::string& path)
{
    if (!done && path == matrix) {
        done = true;
        std::filesystem::rename(beside, matrix);
        // A rename stamps a change on both files: settled past it, either
        // would be held by what it is told of.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    }
}
} // namespace renamed

TEST_F(Catchment, ATableRenamedOverTheMatrixWhileItIsReadIsReadAgainAtTheNextUse)
{
    for (const char* coded : held_forms) {
    SCOPED_TRACE(*coded == '1' ? "coded" : "in 16 bits");
    const test::EnvironmentValue held_as("QUORVAN_CODED_LISTS", coded);
    const std::int32_t rows = 40, cols = 30;
    scattered_table(workspace, rows, cols);
    run_on(std::vector<double>(rows, 1), std::vector<double>(cols, 1), 0);
    centres_in(true, rows, cols);
    renamed::matrix = workspace.file("DIST.011");
    renamed::beside = workspace.file("DIST.011.new");
    renamed::done = false;
    // The same cells 100 further: the lists keep their order.
    std::filesystem::copy_file(renamed::matrix, renamed::beside);
    {
        distfile::MatrixFile m(renamed::beside, distfile::RecordFile::update, false);
        for (std::int64_t record = 3; record < 3 + std::int64_t{rows} * cols; ++record)
            if (const float d = m.get(record); d >= 0)
                m.put(record, d + 100);
    }
    // The index settled, so that the cells in its order may be held.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::vector<float> before;
    {
        const HookOverride<HeldReadWatch> watch(held_read_hook, renamed::put_beside_over_matrix);
        const CentreLists first;
        ASSERT_TRUE(renamed::done);
        before = held_in_order(first);
        ASSERT_EQ(before.size(), std::size_t{cols} * rows);
    }
    const CentreLists lists;
    const std::vector<float> after = held_in_order(lists);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
        if (before[k] >= 0) {
            ASSERT_EQ(after[k], before[k] + 100) << "the renamed-over table was served held cells, at " << k;
        }
    }
}

// A held matrix holds each centre's distances in its list's order (or by
// client, when asked), and lists of fewer than 2^16 clients in 16 bits:
// every entry is the pair's cell either way, in both orientations. Cells in
// list order belong to the index they were ordered by: another index in its
// place is checked anew, not served the old order.
TEST_F(Catchment, HeldDistancesInListOrderAreThePairsCellsOfTheirOwnIndex)
{
    for (const char* coded : held_forms) {
    SCOPED_TRACE(*coded == '1' ? "coded" : "in 16 bits");
    const test::EnvironmentValue held_as("QUORVAN_CODED_LISTS", coded);
    // Lists of 2^16 clients (in columns) and of 2; of 600, past marks, and
    // of 9; then 40 by 30, whose columns are held last, so that theirs are
    // the cells held when the index changes.
    for (const auto& [rows, cols] : {std::pair{1 << 16, 2}, std::pair{600, 9}, std::pair{40, 30}}) {
        const std::vector<float> cells = scattered_table(workspace, rows, cols);
        run_on(std::vector<double>(static_cast<std::size_t>(rows), 1),
               std::vector<double>(static_cast<std::size_t>(cols), 1), 0);
        for (const bool columns : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << rows << " x " << cols << (columns ? ", centres in columns" : ", centres in rows"));
            centres_in(columns, rows, cols);
            CentreLists in_order;
            CentreLists by_client(CentreLists::Cells::by_client);
            // Lists of 2^16 clients or more are never coded.
            const bool coded_here = *coded == '1' && in_order.length() < (1 << 16);
            ASSERT_EQ(in_order.held_coded() != nullptr, coded_here);
            ASSERT_EQ(in_order.held_distances() == nullptr, coded_here);
            EXPECT_EQ(by_client.held_distances(), nullptr);
            EXPECT_EQ(by_client.held_coded(), nullptr);
            if (!coded_here) {
                EXPECT_EQ(in_order.held_short_lists() == nullptr, in_order.length() >= (1 << 16));
            }
            // Each list front to back, then (but the longest) back to front,
            // each entry from the mark before it.
            const std::int32_t length = in_order.length();
            for (std::int32_t c = 1; c <= in_order.centres(); ++c)
                for (std::int32_t i = 1; i <= (length < (1 << 16) ? 2 * length : length); ++i) {
                    const std::int32_t p = i <= length ? i : 2 * length + 1 - i;
                    const CentreLists::Entry e = in_order.entry(c, p);
                    const std::int32_t k = by_client.client(c, p);
                    const float cell =
                        cells[static_cast<std::size_t>(columns ? (k - 1) * cols + (c - 1) : (c - 1) * cols + (k - 1))];
                    ASSERT_EQ(e.client, k) << c << " " << p;
                    ASSERT_EQ(e.distance, cell) << c << " " << p;
                    ASSERT_EQ(by_client.distance(c, k), cell) << c << " " << p;
                }
        }
        if (rows == 40)
            swap_nearest_unequal(workspace, cells, rows, cols, 12);
    }
    EXPECT_THROW(CentreLists again, RunError);
    EXPECT_THROW(CentreLists again, RunError);
    EXPECT_THROW(CentreLists by_client(CentreLists::Cells::by_client), RunError);
    }
}

// The cells of the lists up to a distance are checked as they are read: a
// damaged one in reach is named, one past the first entry beyond reach is
// never read, nor refused.
TEST_F(Catchment, ADamagedCellInReachIsNamedAndOneBeyondItIsNotRead)
{
    const std::int32_t rows = 40, cols = 30;
    const std::vector<float> cells = scattered_table(workspace, rows, cols);
    std::vector<std::int32_t> list(static_cast<std::size_t>(rows));
    {
        const distfile::IndexFile index(workspace.file("DIST.014"), distfile::RecordFile::read_only);
        index.get(3, list.data(), rows); // centre 1's clients, nearest first
    }
    const auto d = [&](std::int32_t k) { return cells[static_cast<std::size_t>((k - 1) * cols)]; };
    std::size_t out = 0;
    while (out < list.size() && d(list[out]) <= 1.5f)
        ++out;
    ASSERT_GT(out, 0u) << "the fixture's first list has a client in reach";
    ASSERT_LT(out + 1, list.size());
    struct Case {
        const char* what;
        std::int32_t client;
        float value;
        const char* named; // empty: read without a refusal
    };
    const Case cases[] = {
        {"in reach, no number a table holds", list[0], 3e30f, "holds 3e+30, which is no distance or count"},
        {"past the first entry beyond reach", list[out + 1], 3e30f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t record = distfile::cell_record(c.client, 1, cols);
        distfile::MatrixFile(workspace.file("DIST.011"), distfile::RecordFile::update, false).put(record, c.value);
        run_on(std::vector<double>(rows, 1), std::vector<double>(cols, 1), 1.5f);
        model.target_table_path = mapfiles.destination_file_path;
        if (*c.named) {
            try {
                CentreLists near(1.5f);
                ADD_FAILURE() << "the damaged cell was taken";
            } catch (const RunError& e) {
                EXPECT_THAT(e.description(), testing::HasSubstr("record " + std::to_string(record) + " " + c.named));
            }
        } else {
            CentreLists near(1.5f);
            EXPECT_EQ(near.walk_length(1, 1.5f), static_cast<std::int32_t>(out) + 1);
        }
        const float was = cells[static_cast<std::size_t>((c.client - 1) * cols)];
        distfile::MatrixFile(workspace.file("DIST.011"), distfile::RecordFile::update, false).put(record, was);
    }
}

TEST_F(Catchment, TheMenuCommandRunsThroughBothDialogsAndLogsItsSection)
{
    test::line_project(workspace);
    ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
        auto& f = static_cast<QuorAccAnalysisForm&>(base);
        f["Combo1_0"].text = "W";
        f.Combo1_Click(0);
        f["Combo1_1"].text = "CAP";
        f.Combo1_Click(1);
        f.set_value("Check1_0", true);
        f["Text1_3"].text = "8";
        f.OK_Click();
    });
    ui.queue_form("QuorSave", [](ModalForm& base) { static_cast<QuorSaveForm&>(base).Command1_Click(); });
    log_open();
    menu_click(menu_position("AcceCatcRegu"));
    const std::string log = log_close();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    // The names offered carry the number that makes them new in their table.
    const std::string origins = workspace.file("ORIG.DBF"), destinations = workspace.file("DEST.DBF");
    using V = dbase::Value;
    EXPECT_THAT(column(destinations, "CADEMAND1"), ElementsAre(V(15.0), V(10.0), V(25.0)));
    EXPECT_THAT(column(destinations, "CAPXCOEF1"), ElementsAre(V(70.83), V(87.5), V(87.5)));
    EXPECT_THAT(column(destinations, "CATHDIST1"), ElementsAre(V(3.0), V(1.0), V(1.0)));
    EXPECT_THAT(column(origins, "CACENTRE1"), ElementsAre(text("D1"), text("D2"), text("D3")));
    EXPECT_THAT(column(origins, "CADISTAN1"), ElementsAre(V(2.0), V(1.0), V(1.0)));
    EXPECT_THAT(column(origins, "CAREMAIN1"), ElementsAre(V(0.0), V(5.0), V(5.0)));
    EXPECT_THAT(last_message(), testing::HasSubstr("completed successfully"));
    EXPECT_THAT(log, testing::HasSubstr("# MENU BUTTON: regular catchment areas"));
    EXPECT_THAT(log, testing::HasSubstr("# BEGIN MODEL SECTION"));
    EXPECT_THAT(log, testing::HasSubstr("     # MODEL OPTION:\r\n        regular catchment areas\r\n"));
    EXPECT_THAT(log, testing::HasSubstr("     # CAPACITY FIELD NAME:\r\n        CAP\r\n"));
    EXPECT_THAT(log, testing::HasSubstr("     # MAXIMUM DISTANCE:\r\n        8\r\n"));
    EXPECT_THAT(log, testing::HasSubstr("     # FIELD NAME ALLOCATED DEMAND:\r\n        CAdemand1\r\n"));
    EXPECT_THAT(log, testing::HasSubstr("# END MODEL SECTION"));
}

TEST_F(Catchment, TheStoreDialogNamesTheTableTheScoresGoInto)
{
    test::line_project(workspace);
    // An earlier command left another table as its target.
    shell.target_table_path = workspace.file("DEST.DBF");
    ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
        auto& f = static_cast<QuorAccAnalysisForm&>(base);
        f.set_value("Option2_1", true); // the origins are the targets
        f.set_value("Check1_0", true);
        f["Text1_3"].text = "8";
        f.OK_Click();
    });
    std::string topic;
    ui.queue_form("QuorSave", [&](ModalForm& base) {
        auto& f = static_cast<QuorSaveForm&>(base);
        topic = f.rows[0].Topic;
        f.Command1_Click();
    });
    menu_click(menu_position("AcceProxRegu"));
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(topic, "Proximity Count scores as new column in ORIG.DBF");
    EXPECT_FALSE(column(workspace.file("ORIG.DBF"), "PRXCOUNT1").empty()) << "the scores are where it said";
}

TEST_F(Catchment, FrontEndsRefuseWithoutTheirFilesAndABadTableOpensNoDialog)
{
    test::line_project(workspace);
    const std::string table = mapfiles.distance_table_path;
    mapfiles.distance_table_path.clear();
    log_open();
    menu_click(menu_position("AcceProxRegu"));
    const std::string log = log_close();
    EXPECT_THAT(log, testing::HasSubstr("# MENU BUTTON: regular proximity count"));
    EXPECT_EQ(last_message(),
              "In order 'Calculate Regular Proximity Counts' you must activate a Distance Table in your project!");
    mapfiles.distance_table_path = table;
    menu_click(menu_position("AcceCatcBest"));
    EXPECT_THAT(last_message(), testing::HasSubstr("based on lowest mean trip cost"));
    // A missing row index: its message, and neither dialog (none is queued).
    std::filesystem::remove(workspace.file("DIST.015"));
    menu_click(menu_position("AcceCatcRegu"));
    EXPECT_THAT(last_message(), testing::HasSubstr("DIST.015 of the distance table is missing."));
    EXPECT_TRUE(ui.events(UiEvent::Kind::form).empty());
}

} // namespace
} // namespace qv

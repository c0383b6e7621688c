// The transportation problem: the basic-cell list and its operations, the
// solver worked by hand on the line fixture, the basis of every start a
// spanning tree and the optimum priced consistently on generated instances,
// their totals against glpsol (skipped when it is absent), and the command
// from its menu item through both dialogs to its fields and log section.
#include "access/catchhitch.h"
#include "platform/outputpass.h"
#include "access/frame.h"
#include "access/quoraccanalysis.h"
#include "access/transport.h"
#include "fixture.h"
#include "models/models.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/text.h"
#include "tables/quorsave.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

namespace qv {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

// The list as (centre, demand location, flow) triples and the starts of
// demand locations 1 to R' + 1.
std::vector<std::tuple<int, int, double>> cells_of(const transport_tableau& t)
{
    std::vector<std::tuple<int, int, double>> out;
    // Position 0 of the cell arrays is not part of the list: the cells stand at 1 to cells(), so
    // the loop starts at 1 and includes the last position.
    for (std::int32_t p = 1; p <= t.cells(); ++p)
        out.emplace_back(t.cell_centre[p], t.cell_demand[p], t.cell_flow[p]);
    return out;
}
std::vector<std::int32_t> starts_of(const transport_tableau& t)
{
    // Entry 0 is dropped for the same reason. Demand location j owns the positions from its own
    // start up to the one before the next start, so two equal neighbours mean a location without
    // cells, and the last entry is one past the end of the list.
    return {t.demand_first_cell.begin() + 1, t.demand_first_cell.end()};
}

// Builds one small list step by step and compares the whole list and all its starts after the
// insertions and deletions, since an operation that shifts cells but forgets a later start would
// still look right at the cell it touched.
TEST(TransportTableau, TheListStaysSortedWithItsStartsThroughEveryOperation)
{
    transport_tableau t(3, 3);
    // A cell that is not basic answers -1, which keeps it apart from a basic cell that carries a
    // flow of 0.
    EXPECT_EQ(getflow(t, 2, 2), -1.0);
    addflow(t, 5, 2, 2);
    EXPECT_EQ(cells_of(t), (std::vector<std::tuple<int, int, double>>{{2, 2, 5}}));
    // The only cell belongs to location 2: location 1 is empty, so it starts at 1 as well, while
    // location 3 and the end mark both stand at 2.
    EXPECT_THAT(starts_of(t), ElementsAre(1, 1, 2, 2));
    // A demand location without cells yet, before and after the others; a
    // lower centre within one demand location; a zero-flow cell.
    addflow(t, 7, 1, 3);
    addflow(t, 0, 3, 1);
    addflow(t, 4, 1, 2);
    using Cells = std::vector<std::tuple<int, int, double>>;
    // The order is by demand location first and by centre within it, whatever the order of
    // insertion: (1, 2) went in last and stands second, ahead of (2, 2).
    EXPECT_EQ(cells_of(t), (Cells{{3, 1, 0}, {1, 2, 4}, {2, 2, 5}, {1, 3, 7}}));
    // Location 1 holds position 1, location 2 holds 2 and 3, location 3 holds 4, and the end mark
    // is 5.
    EXPECT_THAT(starts_of(t), ElementsAre(1, 2, 4, 5));
    EXPECT_EQ(t.cell_centre[5], 0) << "the free position ends the list";
    // The zero-flow cell is still basic and answers 0, not -1. Degenerate bases depend on this
    // difference, because such cells keep the tree connected.
    EXPECT_EQ(getflow(t, 3, 1), 0.0);
    EXPECT_EQ(getflow(t, 2, 1), -1.0);
    // The amount is added to the flow and does not replace it: 4 + 2.5 gives the 6.5 expected
    // below.
    changeflow(t, 2.5, 1, 2);
    changeflow(t, 9, 2, 1); // not basic: nothing
    EXPECT_EQ(getflow(t, 1, 2), 6.5);
    EXPECT_THROW(addflow(t, 1, 1, 2), RunError) << "a cell is never basic twice";
    delflow(t, 2, 3); // not basic: nothing
    delflow(t, 1, 3); // the only cell of the last demand location
    EXPECT_EQ(cells_of(t), (Cells{{3, 1, 0}, {1, 2, 6.5}, {2, 2, 5}}));
    // With its only cell gone, location 3 starts where the list ends, so its start and the end
    // mark are both 4.
    EXPECT_THAT(starts_of(t), ElementsAre(1, 2, 4, 4));
    EXPECT_EQ(t.cell_centre[4], 0);
    delflow(t, 3, 1);
    // Removing the first cell moves every later start down by one: 1, 2, 4, 4 becomes 1, 1, 3, 3.
    EXPECT_THAT(starts_of(t), ElementsAre(1, 1, 3, 3));
    // The tableau was made for three centres, so centre 4 is out of range and raises an error,
    // unlike a valid cell that is merely not basic.
    EXPECT_THROW(getflow(t, 4, 1), RunError);
}

// Checks the cycle search and the pricing on a chain small enough to follow by hand, then on a
// basis that is no longer a tree, where both have to end and report what they cannot reach.
TEST(TransportTableau, TheCycleAndThePricesFollowTheTree)
{
    // Tree: (1,1) (1,2) (2,2) (2,3) (3,3); entering (1,3).
    transport_tableau t(3, 3);
    // Five cells for three centres and three locations, 3 + 3 - 1, all with flow 0: the search and
    // the prices depend on which cells are basic, not on what they carry.
    for (auto [i, j] : {std::pair{1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}})
        addflow(t, 0, i, j);
    // The path runs from the entering centre to the entering demand location and alternates
    // between the two kinds: centre 1, location 2, centre 2, location 3. The result is the number
    // of its entries, here 4.
    ASSERT_EQ(circuit(t, 1, 3), 4);
    EXPECT_THAT(std::vector<std::int32_t>(t.cycle_path.begin() + 1, t.cycle_path.begin() + 5), ElementsAre(1, 2, 2, 3));
    // From the far end the path uses the whole chain: centre 3, location 3, centre 2, location 2,
    // centre 1, location 1.
    ASSERT_EQ(circuit(t, 3, 1), 6);
    EXPECT_THAT(std::vector<std::int32_t>(t.cycle_path.begin() + 1, t.cycle_path.begin() + 7),
                ElementsAre(3, 3, 2, 2, 1, 1));
    // Each cell gets a cost of its own, such as 23 for (2, 3), so a price taken from the wrong
    // cell shows up as a wrong difference.
    const auto cost = [](std::int32_t i, std::int32_t j) { return 10.0 * i + j; };
    // The rule is demand price minus centre price equals cost on every basic cell. From 0 at
    // centre 1, location 2 gets 12, centre 2 gets 12 - 22 = -10, location 3 gets 23 - 10 = 13 and
    // centre 3 gets 13 - 33 = -20.
    prices(t, cost);
    for (std::int32_t p = 1; p <= t.cells(); ++p)
        EXPECT_EQ(t.demand_dual[t.cell_demand[p]] - t.centre_dual[t.cell_centre[p]],
                  cost(t.cell_centre[p], t.cell_demand[p]));
    // The cell equations fix only differences between prices, so one price has to be set: centre 1
    // is the zero point of all the others.
    EXPECT_EQ(t.centre_dual[1], 0);
    // Cut the tree: centre 3 and nothing else lose their link to centre 1,
    // and no cycle joins them.
    delflow(t, 2, 3);
    // Prices have to be worked out again after the basis changes. Those of centre 3 and location 3
    // were known before the cut and must now read as unknown, not keep their old values.
    prices(t, cost);
    EXPECT_FALSE(price_known(t.centre_dual[3]));
    EXPECT_FALSE(price_known(t.demand_dual[3]));
    EXPECT_TRUE(price_known(t.centre_dual[2]));
    EXPECT_EQ(circuit(t, 3, 1), 0);
    // A loop of its own in the basis leaves the search finite.
    addflow(t, 0, 2, 1);
    // The basis now has five cells again, as many as a tree needs, yet (1, 1), (1, 2), (2, 2) and
    // (2, 1) form a loop and centre 3 with location 3 stands apart. The number of cells alone
    // therefore proves no tree.
    EXPECT_EQ(circuit(t, 1, 3), 0);
}

// Writes the table DIST (origins by destinations, `cells` row by row) with
// both sort indexes, active in the project; the destinations are the
// centres and clients travel.
void cells_table(const test::TempFolder& folder, std::int32_t rows, std::int32_t cols, const std::vector<float>& cells)
{
    // The matrix comes first, since both indexes are worked out from it. A cell below 0 stands for
    // a pair without a distance.
    const HeldRewrite m_as_another_program(folder.file("DIST.011"));
    distfile::MatrixFile m(folder.file("DIST.011"), distfile::RecordFile::create, false);
    // Records 1 and 2 hold the two dimensions, so the cells begin at record 3.
    m.put(1, static_cast<float>(rows));
    m.put(2, static_cast<float>(cols));
    m.put(3, cells.data(), static_cast<std::int64_t>(cells.size()));
    const HeldRewrite columns_as_another_program(folder.file("DIST.014"));
    distfile::IndexFile columns(folder.file("DIST.014"), distfile::RecordFile::create);
    ASSERT_TRUE(column_index(rows, cols, m, columns));
    const HeldRewrite by_rows_as_another_program(folder.file("DIST.015"));
    distfile::IndexFile by_rows(folder.file("DIST.015"), distfile::RecordFile::create);
    ASSERT_TRUE(rowindex(rows, cols, m, by_rows));
    // The project is pointed at the finished table and its size here, which lets a test use its
    // own distances instead of those of the line fixture.
    mapfiles.origin_file_path = folder.file("ORIG.DBF");
    mapfiles.destination_file_path = folder.file("DEST.DBF");
    mapfiles.distance_table_path = folder.file("DIST.011");
    mapfiles.origin_count = rows;
    mapfiles.destination_count = cols;
}

class Hitch : public test::ProgramTest {
protected:
    void parameters(const std::vector<double>& demand, const std::vector<double>& capacity)
    {
        // Sets up the run's globals. A project has to be in place first, because the target table
        // path is copied from it below; the command is set before the defaults are loaded, and the
        // values after them, so that the defaults do not overwrite them.
        shell.current_command = caption2command(std::string_view("Catchment Areas with Linear &Optimization"));
        models_defaults();
        distance.disttable_base_path = workspace.file("DIST");
        distance.disttable_extension = ".011";
        model.target_table_path = mapfiles.destination_file_path;
        // Both vectors carry an unused element 0 so that their indexes match the 1-based
        // locations, hence the - 1 in the counts.
        model.run_row_count = static_cast<std::int32_t>(demand.size()) - 1;
        model.run_col_count = static_cast<std::int32_t>(capacity.size()) - 1;
        model.maximum_distance = 20;
    }
    // Primal feasibility, a spanning tree basis and complementary
    // slackness of the solution in `run`.
    static void expect_optimal(const Hitchcock& run, const std::vector<double>& demand,
                               const std::vector<double>& capacity)
    {
        // The tableau is read as the solver left it, prices included, so this is to be called
        // after improve() and before anything else changes the basis.
        const transport_tableau& t = run.tableau();
        const std::int32_t C = run.centres(), R = run.demands();
        // The counts come from the run and not from the vectors, so a dummy centre or dummy demand
        // location added for balance is part of the tree too.
        EXPECT_EQ(t.cells(), C + R - 1);
        double scale = 1;
        for (std::int32_t i = 1; i <= C; ++i)
            for (std::int32_t j = 1; j <= R; ++j)
                scale = std::max(scale, run.connected(i, j) ? run.cost(i, j) : 0.0);
        // The tolerance grows with the largest cost of a connected pair. Unconnected pairs are
        // left out of that maximum, so whatever cost they are given cannot loosen the check.
        const double tol = 1E-6 * scale;
        std::vector<double> sent(static_cast<std::size_t>(C) + 1), got(static_cast<std::size_t>(R) + 1);
        for (std::int32_t p = 1; p <= t.cells(); ++p) {
            const std::int32_t i = t.cell_centre[p], j = t.cell_demand[p];
            EXPECT_GE(t.cell_flow[p], -1E-9);
            sent[i] += t.cell_flow[p];
            got[j] += t.cell_flow[p];
        }
        for (std::int32_t i = 1; i <= C; ++i) {
            // A centre beyond the given capacities is the dummy one. It has no capacity to compare
            // with, so it is compared with its own sum and passes.
            const double cap = i < static_cast<std::int32_t>(capacity.size()) ? capacity[i] : sent[i];
            EXPECT_NEAR(sent[i], cap, 1E-6) << "centre " << i;
            for (std::int32_t j = 1; j <= R; ++j) {
                ASSERT_TRUE(price_known(t.centre_dual[i]) && price_known(t.demand_dual[j]));
                // The reduced cost is what one unit through this cell would add to the total. With
                // capacities 20, 20, 20 the basic cell (2, 3) gives 8 - (10 - 2) = 0 and the
                // unused cell (1, 3) gives 12 - (10 - 0) = 2; a negative value would mean the
                // total can still fall.
                const double reduced = run.cost(i, j) - (t.demand_dual[j] - t.centre_dual[i]);
                // A flow of 0 counts as basic here, so degenerate cells also have to price to
                // exactly their cost.
                if (getflow(t, i, j) >= 0)
                    EXPECT_NEAR(reduced, 0, tol) << "basic cell " << i << ", " << j;
                else
                    EXPECT_GE(reduced, -tol) << "cell " << i << ", " << j;
            }
        }
        // Runs over the given demand only, so a dummy demand location is not compared.
        for (std::int32_t j = 1; j < static_cast<std::int32_t>(demand.size()); ++j)
            EXPECT_NEAR(got[j], demand[j], 1E-6) << "demand location " << j;
    }
    // A start that holds no loop and reaches every location.
    static void expect_tree(Hitchcock& run)
    {
        transport_tableau& t = run.tableau();
        // The right number of cells together with a known price everywhere proves the tree: prices
        // spread only along basic cells, so a loop would leave some location unreached.
        EXPECT_EQ(t.cells(), run.centres() + run.demands() - 1);
        prices(t, [&](std::int32_t i, std::int32_t j) { return run.cost(i, j); });
        for (std::int32_t i = 1; i <= run.centres(); ++i)
            EXPECT_TRUE(price_known(t.centre_dual[i])) << "centre " << i;
        for (std::int32_t j = 1; j <= run.demands(); ++j)
            EXPECT_TRUE(price_known(t.demand_dual[j])) << "demand location " << j;
    }
};

// Runs the solver on the line fixture once with balanced totals and once with too little capacity,
// checking the start as a tree first and the finished solution both by the general rules and
// against the worked numbers.
TEST_F(Hitch, TheFixtureIsSolvedAsWorkedByHand)
{
    struct Case {
        const char* name;
        std::vector<double> capacity;
        // In exchanges, and in start_total below, -1 means the value is not checked for that case.
        std::int32_t kind, exchanges;
        double start_total, total;
        std::vector<double> allocated;
        std::vector<std::int32_t> centre;
        std::vector<double> distance, centre_price, demand_price;
    } cases[] = {
        // D2 fills with O2 and D3 with O3; D1 takes O1 and the rest of O3
        // at 12: 180, then one exchange through D2 saves 20.
        {"capacities 20, 20, 20",
         {0, 20, 20, 20},
         0,
         1,
         180,
         160,
         {20, 20, 20},
         {1, 2, 3},
         {2, 1, 1},
         {0, 2, 9},
         {2, 3, 10}},
        // Demand 60 against capacity 50: a dummy centre of 10.
        {"capacities 15, 10, 25",
         {0, 15, 10, 25},
         1,
         -1,
         -1,
         70,
         {15, 10, 25},
         {1, 2, 3},
         {2, 1, 1},
         {0, 2, 2},
         {2, 3, 3}},
    };
    const std::vector<double> demand{0, 10, 20, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::line_project(workspace);
        parameters(demand, c.capacity);
        CentreLists lists;
        Hitchcock run(lists, c.capacity, demand);
        EXPECT_EQ(run.balance_kind(), c.kind);
        ASSERT_TRUE(run.start(20));
        expect_tree(run);
        if (c.start_total >= 0) {
            // 10 x 2 + 20 x 1 + 20 x 1 + 10 x 12 = 180. The exchange brings in (2, 3) at 8 and
            // moves 10 units round the cycle, each saving 12 + 1 - 8 - 3 = 2.
            EXPECT_EQ(run.result().total, c.start_total);
        }
        ASSERT_TRUE(run.improve());
        lists.close();
        expect_optimal(run, demand, c.capacity);
        // With capacities 15, 10, 25 the real flows cost 10 x 2 + 5 x 3 + 10 x 1 + 25 x 1 = 70.
        // The 10 units left over, 5 of O2 and 5 of O3, fall to the dummy centre and are in neither
        // the total nor the allocated sums.
        const HitchResult r = run.result();
        if (c.exchanges >= 0) {
            EXPECT_EQ(r.exchanges, c.exchanges);
        }
        EXPECT_DOUBLE_EQ(r.total, c.total);
        EXPECT_THAT(std::vector<double>(r.allocated.begin() + 1, r.allocated.end()),
                    Pointwise(DoubleNear(1E-9), c.allocated));
        // A location can be split but reports one centre: with capacities of 20, O3 gets 20 from
        // D3 and 10 from D2 and is listed under D3 at distance 1.
        EXPECT_EQ(std::vector<std::int32_t>(r.centre.begin() + 1, r.centre.end()), c.centre);
        EXPECT_EQ(std::vector<double>(r.distance.begin() + 1, r.distance.end()), c.distance);
        EXPECT_THAT(std::vector<double>(r.centre_price.begin() + 1, r.centre_price.end()),
                    Pointwise(DoubleNear(1E-9), c.centre_price));
        EXPECT_THAT(std::vector<double>(r.demand_price.begin() + 1, r.demand_price.end()),
                    Pointwise(DoubleNear(1E-9), c.demand_price));
        EXPECT_EQ(r.unplaced, 0);
    }
}

TEST_F(Hitch, DemandThatNoLinkReachesIsReportedAndAllocatedToNobody)
{
    // Demand location 3 has no distance to either centre; centre 1 has
    // room for its 5 units but no way to it.
    cells_table(workspace, 3, 2, {1, 4, 3, 2, -1, -1});
    // Demand and capacity are both 25, so the shortage comes from the missing links and not from
    // the totals.
    const std::vector<double> demand{0, 10, 10, 5}, capacity{0, 15, 10};
    parameters(demand, capacity);
    CentreLists lists;
    Hitchcock run(lists, capacity, demand);
    ASSERT_TRUE(run.start(4));
    // Location 3 has to hang on the tree through some basic cell although no pair of it has a
    // distance; otherwise it would have no price.
    expect_tree(run);
    ASSERT_TRUE(run.improve());
    lists.close();
    const HitchResult r = run.result();
    // 10 x 1 + 10 x 2. The 5 units without a link add nothing, whatever cost the solver used for
    // them internally.
    EXPECT_EQ(r.total, 30);
    EXPECT_THAT(r.allocated, ElementsAre(0, 10, 10));
    EXPECT_THAT(r.centre, ElementsAre(0, 1, 2, 0));
    // 1E30 marks a location without a centre, as does centre 0 in the line above; element 0 is the
    // unused one.
    EXPECT_THAT(r.distance, ElementsAre(1E30, 1, 2, 1E30));
    EXPECT_EQ(r.unplaced, 5);
    EXPECT_EQ(r.unplaced_locations, 1);
}

// The instance as a linear program in glpsol's LP format: every connected
// pair a variable, the side short of the other used whole. The optimum, or
// nothing when glpsol finds no feasible solution.
std::optional<double> glpsol_total(const test::TempFolder& folder, const std::vector<float>& cells, std::int32_t C,
                                   const std::vector<double>& demand, const std::vector<double>& capacity)
{
    const auto R = static_cast<std::int32_t>(demand.size()) - 1;
    // The two totals decide which side is used whole: with D above K every centre is emptied,
    // otherwise every demand is met in full and the centres are only upper limits.
    double K = 0, D = 0;
    for (std::int32_t i = 1; i <= C; ++i)
        K += capacity[i];
    for (std::int32_t j = 1; j <= R; ++j)
        D += demand[j];
    const auto var = [](std::int32_t i, std::int32_t j) { return "x" + std::to_string(i) + "_" + std::to_string(j); };
    const auto cell = [&](std::int32_t i, std::int32_t j) {
        // The table is stored by demand location, with the centres side by side in each row. With
        // C = 2, centre 1 and location 3 give index 4.
        return cells[static_cast<std::size_t>((j - 1) * C + i - 1)];
    };
    std::ostringstream lp;
    lp.precision(10);
    lp << "Minimize\n obj:";
    const char* plus = " ";
    for (std::int32_t i = 1; i <= C; ++i)
        for (std::int32_t j = 1; j <= R; ++j)
            if (cell(i, j) >= 0) {
                lp << plus << cell(i, j) << " " << var(i, j);
                plus = " + ";
            }
    lp << "\nSubject To\n";
    const auto row = [&](const std::string& name, const std::vector<std::string>& vars, bool whole, double rhs) {
        // A row without variables cannot be written in this format. It is dropped when its sum of
        // 0 satisfies it, and makes the instance infeasible when a positive amount has to be met.
        if (vars.empty())
            return !(whole && rhs > 0);
        lp << " " << name << ": " << vars[0];
        for (std::size_t k = 1; k < vars.size(); ++k)
            lp << " + " << vars[k];
        lp << (whole ? " = " : " <= ") << rhs << "\n";
        return true;
    };
    bool feasible = true;
    for (std::int32_t i = 1; i <= C; ++i) {
        std::vector<std::string> vars;
        for (std::int32_t j = 1; j <= R; ++j)
            if (cell(i, j) >= 0)
                vars.push_back(var(i, j));
        // The row is written as a side effect of the call, so &= is used: unlike &&, it still
        // calls row after an earlier one has failed.
        feasible &= row("c" + std::to_string(i), vars, D > K, capacity[i]);
    }
    for (std::int32_t j = 1; j <= R; ++j) {
        std::vector<std::string> vars;
        for (std::int32_t i = 1; i <= C; ++i)
            if (cell(i, j) >= 0)
                vars.push_back(var(i, j));
        feasible &= row("d" + std::to_string(j), vars, D <= K, demand[j]);
    }
    lp << "End\n";
    if (!feasible)
        return std::nullopt;
    test::write_file(folder.file("t.lp"), lp.str());
    const std::string command =
        "/usr/bin/glpsol --lp '" + folder.file("t.lp") + "' -o '" + folder.file("t.out") + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The text is kept in a named string because the match results point into it until the number
    // is read below.
    const std::string out = test::read_file(folder.file("t.out"));
    std::smatch m;
    // The status is looked at before the objective, so a problem without a feasible solution gives
    // no number instead of a misleading one.
    if (!std::regex_search(out, m, std::regex("Status: +OPTIMAL")))
        return std::nullopt;
    EXPECT_TRUE(std::regex_search(out, m, std::regex("obj = +([-0-9.e+]+)")));
    return std::stod(m[1]);
}

TEST_F(Hitch, GeneratedInstancesReachTheOptimumOfTheLinearProgram)
{
    const bool glpsol = std::filesystem::exists("/usr/bin/glpsol");
    struct Size {
        std::int32_t C, R;
        double capacity_share; // of the total demand; 1 balances exactly
        double unconnected;    // share of pairs without a distance
    } sizes[] = {{2, 3, 1, 0},    {4, 9, 1, 0},      {6, 15, 0.7, 0},   {7, 20, 1.4, 0}, {10, 40, 1, 0},
                 {5, 12, 1, 0.3}, {8, 25, 0.8, 0.2}, {9, 30, 1.3, 0.4}, {3, 30, 1, 0.5}};
    // A fixed seed repeats the same instances from run to run, so a failure can be found again by
    // the size and repetition in its trace.
    std::mt19937 random(51);
    int compared = 0, unplaced = 0;
    for (const Size& s : sizes)
        for (int rep = 0; rep < 3; ++rep) {
            SCOPED_TRACE(std::to_string(s.C) + " x " + std::to_string(s.R) + " #" + std::to_string(rep));
            std::vector<float> cells;
            for (std::int32_t k = 0; k < s.C * s.R; ++k)
                cells.push_back(std::uniform_real_distribution<>(0, 1)(random) < s.unconnected
                                    ? -1.0f
                                    : static_cast<float>(std::uniform_int_distribution<>(1, 60)(random)));
            // Small integers make ties and exchanges of amount 0; some
            // demand locations and centres hold nothing.
            std::vector<double> demand{0}, capacity{0};
            double D = 0, K = 0;
            for (std::int32_t j = 1; j <= s.R; ++j) {
                demand.push_back(std::uniform_int_distribution<>(0, 6)(random) * 5.0);
                D += demand.back();
            }
            for (std::int32_t i = 1; i <= s.C; ++i) {
                capacity.push_back(std::uniform_int_distribution<>(0, 4)(random) * 10.0);
                K += capacity.back();
            }
            // Capacities scaled to the share, the last one taking the rest.
            double given = 0;
            for (std::int32_t i = 1; i < s.C; ++i) {
                // Rounding down keeps the sum of these capacities at or below the target. With D =
                // 100, a share of 0.7 and K = 60, a drawn 20 becomes 23. When every draw was 0
                // there is nothing to scale, and the division by K is avoided.
                capacity[i] = K > 0 ? std::floor(capacity[i] * D * s.capacity_share / K) : 0;
                given += capacity[i];
            }
            // The last centre fills up to the rounded target. Total demand is a multiple of 5, so
            // a share of 1 gives totals that are equal to the unit.
            capacity[s.C] = std::max(0.0, std::round(D * s.capacity_share) - given);
            cells_table(workspace, s.R, s.C, cells);
            parameters(demand, capacity);
            CentreLists lists;
            Hitchcock run(lists, capacity, demand);
            // No drawn distance is above 60.
            ASSERT_TRUE(run.start(60));
            expect_tree(run);
            ASSERT_TRUE(run.improve());
            lists.close();
            expect_optimal(run, demand, capacity);
            const HitchResult r = run.result();
            // The tree and optimality checks above need no outside program and have already run;
            // only the comparison of totals is left out.
            if (!glpsol)
                continue;
            const std::optional<double> best = glpsol_total(workspace, cells, s.C, demand, capacity);
            if (best) {
                ++compared;
                EXPECT_EQ(r.unplaced, 0);
                EXPECT_NEAR(r.total, *best, 1E-6 * (1 + *best));
            } else {
                ++unplaced;
                // Where the linear program has no solution the solver still finishes, but has to
                // report the demand it could not place.
                EXPECT_GT(r.unplaced, 0);
            }
        }
    if (!glpsol)
        GTEST_SKIP() << "glpsol is not installed: the totals were not compared";
    // Both kinds of instance occurred.
    EXPECT_GT(compared, 10);
    EXPECT_GT(unplaced, 0);
}

std::vector<dbase::Value> column(const std::string& path, const std::string& field)
{
    dbase::Table t(path);
    std::vector<dbase::Value> out;
    // A missing field gives an empty vector, so a comparison with expected values fails with a
    // readable message instead of reading a field at a negative index.
    const int f = t.field_index(field);
    for (int k = 0; f >= 0 && k < t.record_count(); ++k)
        out.push_back(t.value(k, f));
    return out;
}

// Drives the command through its dialogs three times: to the end, aborted during the start, and
// with an index file gone. The forms and the reply are queued before the menu click because the
// click runs the whole command.
TEST_F(Hitch, TheCommandWritesItsFieldsAndSectionOnlyWhenItRunsToTheEnd)
{
    enum class Stop { none, abort, table };
    for (Stop stop : {Stop::none, Stop::abort, Stop::table}) {
        SCOPED_TRACE(static_cast<int>(stop));
        if (stop == Stop::abort) {
            // Enough pairs for the progress display to yield.
            std::vector<test::Place> clients, centres;
            for (int k = 0; k < 40; ++k)
                clients.push_back({"O" + std::to_string(k), k * 1.3, 5});
            for (int c = 0; c < 5; ++c)
                centres.push_back({"D" + std::to_string(c), 3 + c * 11.0, 30});
            test::line_project(workspace, clients, centres);
        } else {
            test::line_project(workspace);
        }
        ui.queue_form("QuorAccAnalysis", [](ModalForm& base) {
            auto& f = static_cast<QuorAccAnalysisForm&>(base);
            f["Combo1_0"].text = "W";
            f.Combo1_Click(0);
            f["Combo1_1"].text = "CAP";
            f.Combo1_Click(1);
            f.OK_Click();
        });
        // Demand 60 against capacity 50: the balancing is accepted.
        ui.queue_reply(reply::ok);
        ui.queue_form("QuorSave", [&](ModalForm& base) {
            // Abort pressed while the start is made.
            for (int n = 1; stop == Stop::abort && n <= 100; ++n)
                ui.at_yield(n, [] {
                    // The hook is set on each of the first 100 yields, since the one that falls in
                    // this phase is not known beforehand; the status text picks it out.
                    if (shell.quormain.status_simple_text == "Initializing catchment areas...")
                        shell.abort_flag = -1;
                });
            // The file is removed only when the save dialog is up, so the run gets past its first
            // dialog and then finds the row index missing.
            if (stop == Stop::table)
                std::filesystem::remove(workspace.file("DIST.015"));
            static_cast<QuorSaveForm&>(base).Command1_Click();
        });
        // A stopped pass leaves the flag set, which would otherwise carry over into the next one.
        shell.abort_flag = 0;
        log_open();
        menu_click(menu_position("AcceCatcHitc"));
        const std::string log = log_close();
        const std::string origins = workspace.file("ORIG.DBF"), centres = workspace.file("DEST.DBF");
        if (stop != Stop::none) {
            EXPECT_NE(shell.abort_flag, 0);
            // Both tables still have the four fields they began with: a stopped run adds no result
            // column, not even an empty one.
            EXPECT_EQ(dbase::Table(centres).field_count(), 4);
            EXPECT_EQ(dbase::Table(origins).field_count(), 4);
            continue;
        }
        ASSERT_EQ(shell.abort_flag, 0);
        using V = dbase::Value;
        // These are the hand-worked results for capacities 15, 10, 25, now read back from the
        // tables.
        EXPECT_THAT(column(centres, "CODEMAND1"), ElementsAre(V(15.0), V(10.0), V(25.0)));
        EXPECT_THAT(column(centres, "COCRPRIC1"), ElementsAre(V(0.0), V(2.0), V(2.0)));
        EXPECT_THAT(column(origins, "COCLPRIC1"), ElementsAre(V(2.0), V(3.0), V(3.0)));
        EXPECT_THAT(column(origins, "CODISTAN1"), ElementsAre(V(2.0), V(1.0), V(1.0)));
        EXPECT_THAT(column(origins, "COCENTRE1"),
                    ElementsAre(V(std::string("D1")), V(std::string("D2")), V(std::string("D3"))));
        EXPECT_THAT(log, testing::HasSubstr("        catchment areas with linear optimization\r\n"));
        EXPECT_THAT(log, testing::HasSubstr("# FIELD NAME SHADOW PRICES CLIENTS:\r\n        COclpric1\r\n"));
    }
}

// Start and improvement each take a callback that asks whether to stop, and each returns false
// when it says yes. The balanced fixture is used because its start is not yet optimal, so
// improve() has an exchange left to make.
TEST_F(Hitch, ThePartsOfTheRunStopWhenAsked)
{
    test::line_project(workspace);
    const std::vector<double> demand{0, 10, 20, 30}, capacity{0, 20, 20, 20};
    parameters(demand, capacity);
    const auto stop = [](std::int32_t, std::int32_t) { return true; };
    CentreLists lists;
    EXPECT_FALSE(Hitchcock(lists, capacity, demand).start(20, stop));
    // The stopped run is thrown away and a new one is started on the same lists, which have to
    // remain usable after the stop.
    Hitchcock run(lists, capacity, demand);
    ASSERT_TRUE(run.start(20));
    EXPECT_FALSE(run.improve(stop));
    lists.close();
}

// Both capacities of the hand-worked cases, one run each, from a Full log.
TEST(HitchReplay, BothRunsReplayToTheirFieldsTwice)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("hitch_replay.flg", folder);
    const std::string origins = folder.file("ORIGS001.DBF"), centres = folder.file("DESTS001.DBF");
    const auto prepare = [&] {
        test::place_table(origins, test::origins3, "W");
        const HeldRewrite w_as_another_program(centres);
        // The centre table is written by hand because the two runs need two capacity fields: the
        // fixture's own values in CAP and 20 for each centre in CAP20.
        dbase::TableWriter w(centres, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3),
                                       dbase::numeric_field("Y", 10, 3), dbase::numeric_field("CAP", 10, 2),
                                       dbase::numeric_field("CAP20", 10, 2)});
        for (const test::Place& p : test::destinations3)
            w.append({p.label, p.x, 0.0, p.value, 20.0});
        w.commit();
    };
    const auto check = [&] {
        // The fields beginning with CO hold the run with 20 for each centre and those beginning
        // with LO the run with 15, 10, 25, so neither run may overwrite the other's results.
        EXPECT_THAT(test::numbers(centres, "CODEMAND"), ElementsAre(20, 20, 20));
        EXPECT_THAT(test::numbers(centres, "COCRPRIC"), ElementsAre(0, 2, 9));
        EXPECT_THAT(test::numbers(origins, "COCLPRIC"), ElementsAre(2, 3, 10));
        EXPECT_THAT(test::numbers(origins, "CODISTAN"), ElementsAre(2, 1, 1));
        EXPECT_THAT(test::numbers(centres, "LODEMAND"), ElementsAre(15, 10, 25));
        EXPECT_THAT(test::numbers(centres, "LOCRPRIC"), ElementsAre(0, 2, 2));
        EXPECT_THAT(test::numbers(origins, "LOCLPRIC"), ElementsAre(2, 3, 3));
        const std::vector<dbase::Value> labels = column(origins, "LOCENTRE");
        ASSERT_EQ(labels.size(), 3u);
        // The label is compared without its padding, as the field may be wider than the text.
        EXPECT_EQ(trim_blanks(std::get<std::string>(labels[2])), "D3");
    };
    test::replay_twice(folder, "hitch.flg", log, prepare, check, {"ORIGS001.DBF", "DESTS001.DBF"});
}

} // namespace
} // namespace qv

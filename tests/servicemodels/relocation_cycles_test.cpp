// Relocation runs whose moves go round in a circle, replayed by the real
// program: Hotelling runs on generated instances, on their own and inside a
// combination, whose claims a brute force checks (a set called compliant
// leaves no centre a gain; a run that ends on sets already had was left only
// gains back to them and keeps the best of them), and a maximum-coverage
// relocation that comes back to its first set.
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace qv {
namespace {

using Values = std::vector<std::optional<double>>;
using test::none;
using Sites = std::vector<std::size_t>; // record indexes from 0, ascending

// The squares opened with their airline table, then `sections`.
int replay(const test::TempFolder& folder, const std::string& sections)
{
    std::string log = test::fixture_log("relocation_replay.flg", folder);
    log = log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
    return test::replay_program(folder, "cycles.flg", log + sections);
}

// Squares in distinct cells of a grid of 2 x 2 cells, shifted a little so
// that distances rarely tie, weights 1 to 50; the first p records movable,
// the next f fixed (standard capacity), every fifth of the others no-go.
struct CycleInstance {
    std::vector<std::pair<double, double>> corners;
    test::Column pop, move, fixed, nogo;
    std::vector<std::string> labels;
    std::size_t size() const { return pop.size(); }
    double distance(std::size_t a, std::size_t b) const
    {
        return std::hypot(corners[a].first - corners[b].first, corners[a].second - corners[b].second);
    }
};

CycleInstance cycle_instance(std::size_t n, std::size_t p, std::size_t f, unsigned seed)
{
    std::mt19937 random(seed);
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n) * 1.5)));
    std::vector<int> cells(static_cast<std::size_t>(side * side));
    for (std::size_t k = 0; k < cells.size(); ++k)
        cells[k] = static_cast<int>(k);
    std::shuffle(cells.begin(), cells.end(), random);
    std::uniform_real_distribution<double> shift(0, 0.8);
    std::uniform_int_distribution<int> weight(1, 50);
    CycleInstance in;
    for (std::size_t k = 0; k < n; ++k) {
        in.corners.emplace_back(2.0 * (cells[k] % side) + shift(random), 2.0 * (cells[k] / side) + shift(random));
        in.pop.push_back(weight(random));
        in.move.push_back(k < p ? 1 : 0);
        in.fixed.push_back(k >= p && k < p + f ? -1 : 0);
        in.nogo.push_back(k >= p + f && k % 5 == 0 ? 1 : 0);
        const std::string number = std::to_string(k + 1);
        in.labels.push_back(n <= 26 ? std::string(1, static_cast<char>('A' + k))
                                    : "L" + std::string(3 - number.size(), '0') + number);
    }
    return in;
}

// The market game as the Hotelling run plays it: every client goes to its
// nearest centre within the reach (the first of equals); a centre moved to
// a free site wins the clients within the reach that are strictly nearer to
// it than to every other centre.
struct Market {
    const CycleInstance& in;
    double reach;
    Sites fixed_sites() const
    {
        Sites s;
        for (std::size_t k = 0; k < in.size(); ++k)
            if (in.fixed[k] != 0)
                s.push_back(k);
        return s;
    }
    Sites with_fixed(Sites movable) const
    {
        const Sites f = fixed_sites();
        movable.insert(movable.end(), f.begin(), f.end());
        std::sort(movable.begin(), movable.end());
        return movable;
    }
    double share(const Sites& all, std::size_t c) const
    {
        double sum = 0;
        for (std::size_t k = 0; k < in.size(); ++k) {
            std::size_t to = in.size();
            for (std::size_t o : all)
                if (in.distance(o, k) <= reach && (to == in.size() || in.distance(o, k) < in.distance(to, k)))
                    to = o;
            sum += to == c ? in.pop[k] : 0;
        }
        return sum;
    }
    double offer(const Sites& all, std::size_t c, std::size_t site) const
    {
        double sum = 0;
        for (std::size_t k = 0; k < in.size(); ++k) {
            double rival = 1E30;
            for (std::size_t o : all)
                if (o != c)
                    rival = std::min(rival, in.distance(o, k));
            sum += in.distance(site, k) <= reach && in.distance(site, k) < rival ? in.pop[k] : 0;
        }
        return sum;
    }
    // Every move of a movable centre to a free site that gains market
    // share, as the movable set it leads to.
    std::vector<Sites> gains(const Sites& movable) const
    {
        const Sites all = with_fixed(movable);
        std::vector<Sites> out;
        for (std::size_t c : movable) {
            const double now = share(all, c);
            for (std::size_t site = 0; site < in.size(); ++site) {
                if (in.nogo[site] != 0 || std::find(all.begin(), all.end(), site) != all.end())
                    continue;
                if (offer(all, c, site) > now + 1E-6) {
                    Sites moved = movable;
                    std::replace(moved.begin(), moved.end(), c, site);
                    std::sort(moved.begin(), moved.end());
                    out.push_back(moved);
                }
            }
        }
        return out;
    }
    double weakest(const Sites& movable) const
    {
        const Sites all = with_fixed(movable);
        double low = 1E30;
        for (std::size_t c : movable)
            low = std::min(low, share(all, c));
        return low;
    }
};

// The sets of the "Current Sites: " lines of the report, in round order.
std::vector<Sites> current_sites(const std::string& report, const CycleInstance& in)
{
    std::vector<Sites> out;
    const std::string mark = "Current Sites: ";
    for (std::size_t at = report.find(mark); at != std::string::npos; at = report.find(mark, at + 1)) {
        const std::size_t begin = at + mark.size();
        std::string text = report.substr(begin, report.find('\r', begin) - begin) + "/";
        Sites set;
        for (std::size_t from = 0, to; (to = text.find('/', from)) != std::string::npos; from = to + 1) {
            const auto label = std::find(in.labels.begin(), in.labels.end(), text.substr(from, to - from));
            EXPECT_NE(label, in.labels.end()) << text;
            set.push_back(static_cast<std::size_t>(label - in.labels.begin()));
        }
        std::sort(set.begin(), set.end());
        out.push_back(set);
    }
    return out;
}

// The first set had whose weakest centre is strongest.
Sites best_of(const Market& market, const std::vector<Sites>& visited)
{
    Sites best = visited.front();
    for (const Sites& set : visited)
        if (market.weakest(set) > market.weakest(best))
            best = set;
    return best;
}

// A run that ends on sets already had was left gains in its last round,
// and each leads to a set an earlier round had.
void expect_only_gains_back(const Market& market, const std::vector<Sites>& visited)
{
    const std::vector<Sites> gains = market.gains(visited.back());
    EXPECT_FALSE(gains.empty());
    for (const Sites& next : gains)
        EXPECT_NE(std::find(visited.begin(), visited.end() - 1, next), visited.end() - 1);
}

// The program test's scripted driver lets the squares' map be built
// without the pauses of its wait texts; the runs replay in the program.
class RelocationCycles : public test::ProgramTest {};

TEST_F(RelocationCycles, HotellingClaimsHoldAgainstABruteForceOnGeneratedInstances)
{
    struct Case {
        std::size_t n, p, f;
        unsigned seed;
        const char* reach;
    };
    const std::vector<Case> cases = {{14, 2, 0, 1, "[NONE]"}, {14, 2, 0, 2, "[NONE]"}, {16, 2, 1, 3, "[NONE]"},
                                     {16, 2, 1, 4, "[NONE]"}, {12, 3, 0, 5, "[NONE]"}, {12, 3, 0, 6, "[NONE]"},
                                     {18, 2, 1, 7, "5"},      {18, 2, 0, 8, "5"},      {24, 3, 0, 5, "[NONE]"},
                                     {30, 4, 0, 8, "[NONE]"}};
    int compliant = 0, looping = 0, capped = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " p " + std::to_string(c.p) + " seed " + std::to_string(c.seed));
        test::TempFolder folder;
        const CycleInstance in = cycle_instance(c.n, c.p, c.f, c.seed);
        test::squares(folder, {{"POP", in.pop}, {"MOVE", in.move}, {"FIX", in.fixed}, {"NOGO", in.nogo}}, in.corners);
        ASSERT_EQ(replay(folder, test::model_section({{"MODEL CATEGORY:", "RELOCATION"},
                                                      {"MODEL TYPE:", "HOTELLING"},
                                                      {"FIXED LOCATIONS:", "FIX"},
                                                      {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
                                                      {"MOVABLE LOCATIONS:", "MOVE"},
                                                      {"WEIGHT:", "POP"},
                                                      {"DISTANCE RANGE:", c.reach},
                                                      {"RESULT FIELD:", "HOT5"},
                                                      {"RUN MODE:", "NOT VISUAL"}})),
                  0)
            << test::read_file(folder.file("run.err"));
        const std::string report = test::read_file(folder.file("cycles_run.txt"));
        // The diameter of the squares' centroids, as the table has it.
        double diameter = 0;
        for (std::size_t a = 0; a < in.size(); ++a)
            for (std::size_t b = 0; b < in.size(); ++b)
                diameter = std::max(diameter, in.distance(a, b));
        const Market market{in, std::string(c.reach) == "[NONE]" ? diameter + 1 : std::stod(c.reach)};
        const std::vector<Sites> visited = current_sites(report, in);
        ASSERT_FALSE(visited.empty());
        Sites stored;
        const Values hot5 = test::field_values(folder, "HOT5");
        for (std::size_t k = 0; k < hot5.size(); ++k)
            if (hot5[k] && *hot5[k] > 0 && in.fixed[k] == 0)
                stored.push_back(k);
        EXPECT_EQ(stored.size(), c.p);
        const Sites best = best_of(market, visited);
        if (report.find("!!!No stable solution after 1000 rounds!!!") != std::string::npos) {
            ++capped;
            EXPECT_EQ(visited.size(), 1000U);
            EXPECT_THAT(report, testing::HasSubstr("Solution procedure has run into an endless loop\r\n"
                                                   "Best set of locations found sofar is stored in:"));
            EXPECT_EQ(stored, best);
        } else if (report.find("Note: Proposed solution is fully complient with the Hotelling principle\r\n"
                               "Hotelling supply location set is stored in") != std::string::npos) {
            ++compliant;
            EXPECT_EQ(report.find("already processed"), std::string::npos);
            EXPECT_TRUE(market.gains(visited.back()).empty()) << "a centre gains by a move to another site";
            EXPECT_EQ(stored, visited.back());
        } else {
            ASSERT_THAT(report, testing::HasSubstr(
                                    "Warning: Proposed solution is not fully complient with the Hotelling principle\r\n"
                                    "Warning: Application of the true Hotelling principle runs in an endless loop\r\n"
                                    "Hotelling supply location set is stored in"));
            ++looping;
            expect_only_gains_back(market, visited);
            EXPECT_EQ(stored, best);
        }
    }
    // The cases show every end.
    EXPECT_GT(compliant, 0);
    EXPECT_GT(looping, 0);
    EXPECT_GT(capped, 0);
}

TEST_F(RelocationCycles, ACoverageRelocationBackAtItsFirstSetEnds)
{
    // The fixed C (capacity 31) serves C and then the first of A and B it
    // reaches, so a move's gain over the demand the others leave is not
    // what the coverage gains: B to E (4), A to B (6, while the coverage
    // falls from 67 to 57) and E to A (6) come back to A, B and C.
    test::squares(workspace, {{"POP", {20, 19, 15, 9, 7}}, {"MOVE", {1, 1, 0, 0, 0}}, {"FIX", {0, 0, 31, 0, 0}}},
                  {{0, 2}, {2, 0}, {1, 1}, {0, 3}, {3, 2}});
    ASSERT_EQ(replay(workspace, test::model_section({{"MODEL CATEGORY:", "RELOCATION"},
                                                     {"MODEL TYPE:", "MAXIMIZE COVERAGE"},
                                                     {"FIXED LOCATIONS:", "FIX"},
                                                     {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                                     {"MOVABLE LOCATIONS:", "MOVE"},
                                                     {"WEIGHT:", "POP"},
                                                     {"DISTANCE RANGE:", "2"},
                                                     {"RESULT FIELD:", "COV2"},
                                                     {"RUN MODE:", "NOT VISUAL"}})),
              0)
        << test::read_file(workspace.file("run.err"));
    const std::string report = test::read_file(workspace.file("cycles_run.txt"));
    EXPECT_THAT(report, testing::HasSubstr("Original sites cover 90.00% of total demand"));
    // A round's lines up to the next line of dashes.
    const auto move = [](const char* round, const char* from, const char* to) {
        return std::string("Relocation model: round ") + round + "\r\nExpected improvement from relocating" +
               "[^-]*Location to be relocated: " + from + "\r\nNew site: " + to + "[^-]*";
    };
    EXPECT_THAT(report, testing::ContainsRegex(move("1", "B", "E") + "Current sites cover 95.71%"));
    EXPECT_THAT(report, testing::ContainsRegex(move("2", "A", "B") + "Current sites cover 81.43%"));
    EXPECT_THAT(report, testing::ContainsRegex(move("3", "E", "A") + "Current sites cover 90.00%"));
    EXPECT_THAT(report, testing::Not(testing::HasSubstr("Relocation model: round 4")));
    EXPECT_THAT(report, testing::HasSubstr("Solution Procedure has run into endless loop\r\n"
                                           "Last point location set is stored in\r\nFile: ROWMAP01.DBF\r\n"
                                           "Field: COV2 (>0)"));
    EXPECT_THAT(report, testing::HasSubstr("Ready running Maximize Coverage model"));
    // The last set, and 0 where a centre left.
    EXPECT_EQ(test::field_values(workspace, "COV2"), (Values{70.0, 70.0, 31.0, none, 0.0}));
}

TEST_F(RelocationCycles, AHotellingRelocationInsideACombinationWarnsWhenItGoesRound)
{
    // The relocation after the second site of the expansion is left only
    // gains back to sets it had: it warns, and the combination goes on
    // with the best set.
    const CycleInstance in = cycle_instance(14, 0, 0, 1);
    test::squares(workspace, {{"POP", in.pop}, {"NOGO", in.nogo}}, in.corners);
    ASSERT_EQ(replay(workspace, test::model_section({{"MODEL CATEGORY:", "COMBINATION"},
                                                     {"MODEL TYPE:", "COMBINATION - BEST MARKET POSITION"},
                                                     {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
                                                     {"PARTIAL SOLUTION:", "[NONE]"},
                                                     {"WEIGHT:", "POP"},
                                                     {"DISTANCE RANGE:", "[NONE]"},
                                                     {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):",
                                                      "FIRST (ALPHABETICALLY) FROM LIST"},
                                                     {"STOP CRITERION:", "Number of identified sites reaches 3"},
                                                     {"RESULT FIELD:", "COMB23"},
                                                     {"RUN MODE:", "NOT VISUAL"}})),
              0)
        << test::read_file(workspace.file("run.err"));
    const std::string report = test::read_file(workspace.file("cycles_run.txt"));
    const std::size_t begin = report.find("Start Relocation Model");
    ASSERT_NE(begin, std::string::npos);
    const std::string relocation = report.substr(begin, report.find("End Relocation Model", begin) - begin);
    const Market market{in, 1E30};
    const std::vector<Sites> visited = current_sites(relocation, in);
    ASSERT_GT(visited.size(), 1U);
    expect_only_gains_back(market, visited);
    std::string best;
    for (std::size_t k : best_of(market, visited))
        best += (best.empty() ? "" : "/") + in.labels[k];
    EXPECT_THAT(relocation, testing::HasSubstr("Warning:\r\n"
                                               "Proposed solution is not fully complient with the Hotelling "
                                               "principle\r\n"
                                               "Application of the true Hotelling principle runs into an endless "
                                               "loop\r\n"
                                               "Labels of current supply locations: " +
                                               best + "\r\n"));
    EXPECT_THAT(report, testing::HasSubstr("Ready running Combination - Best Market Position model"));
}

} // namespace
} // namespace qv

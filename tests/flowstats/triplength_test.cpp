// Trip-length distributions, the fit statistics and the flow-size histogram
// on the hand-worked fixture of triplength_support.h (locations stored out
// of label order), the 40-class edges, and the charts as drawn.
#include "flowstats/triplength.h"

#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "flowstats/state.h"
#include "shell/numtext.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "triplength_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

namespace qv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The fixture leaves the lengths .5 within a location, C-A 1, A-B 2 and C-B 3, and a recorded
// total of 23, which is the flows without X>A 3. The tests then change the global distance and
// flowstats state directly, so an assignment has to come before the compute call that should see
// it.
class TripLength : public test::TripFixture {
protected:
    // Classes 1 to 40 that hold flow, as "class: flow".
    static std::vector<std::string> filled(std::size_t column = 2)
    {
        // Column 2, the default, reads tld_classes of the trip-length runs. Columns 0 and 1 read
        // the observed and the expected side of trip_difference_classes, which compute_stat fills.
        // Classes count from 1, so index 0 is not read.
        std::vector<std::string> out;
        for (int k = 1; k <= tld_class_count; ++k) {
            const float v = column == 2 ? flowstats.tld_classes[static_cast<std::size_t>(k)]
                                        : flowstats.trip_difference_classes[static_cast<std::size_t>(k)][column];
            // Empty classes are dropped, so the ElementsAre lists also fail when flow lands in a
            // class they do not name.
            if (v != 0)
                out.push_back(std::to_string(k) + ": " + general_text(v, 7, '.'));
        }
        return out;
    }
};

// Numbered by label, A, B, C would be 1, 2, 3 and A>B would read the cell of C>A, length 1 instead
// of 2. C>C would still find .5, so it is the flows between different locations that tell the two
// numberings apart.
TEST_F(TripLength, ObservedFlowsAreNumberedByTheirPlaceInTheFile)
{
    const TripLengthStats s = compute_mtl_actu();
    ASSERT_TRUE(s.done) << last_message();
    ASSERT_EQ(s.lines.size(), 17u);
    EXPECT_EQ(s.lines[1], "Distance Table:      AIR.011 --> NONE");
    EXPECT_EQ(s.lines[2], "Intrazonal Distance: -------- --> --------");
    EXPECT_EQ(s.lines[7], "Minimum:             0.5            0.5");
    // The first column is the range of the distance table, the second that of the lengths flows
    // really have. No flow joins C and B, which lie 3 apart, so the second stops at the 2 of A>B
    // and B>A.
    EXPECT_EQ(s.lines[8], "Maximum:             3              2");
    // (6 * 2 + 4 * 2 + 8 * .5 + 5 * 1) / 23 = 29 / 23 = 1.26087. In the mean logarithm A>C adds ln
    // 1 = 0, and (10 ln 2 + 8 ln .5) / 23 = 2 ln 2 / 23 = 0.06027367.
    EXPECT_EQ(s.lines[11], "Mean                 1.26087        0.06027367");
    EXPECT_EQ(s.lines[13], "Total Flows:         23             100.00%");
    EXPECT_EQ(s.lines[14], "Intrazonal Flows:    8              34.78%");
    EXPECT_EQ(s.lines[15], "Shortest Flows:      8              34.78%");
    EXPECT_EQ(s.lines[16], "Non-zero Cells:      4/9");
    // The class is the whole part of (d - .5) * 39 / (3 - .5), plus 1: length 1 gives 7.8 and
    // class 8, length 2 gives 23.4 and class 24, where A>B 6 and B>A 4 meet.
    EXPECT_THAT(filled(), ElementsAre("1: 8", "8: 5", "24: 10"));
}

TEST_F(TripLength, AZeroShortestDistanceShowsAsZero)
{
    // A table whose shortest distance is 0 holds it as 2^-100.
    distance.disttable_minimum = zero_distance;
    const TripLengthStats s = compute_mtl_actu();
    ASSERT_TRUE(s.done) << last_message();
    // The second column stays at .5 because the recorded minimum was changed and not a cell of the
    // table.
    EXPECT_EQ(s.lines[7], "Minimum:             0              0.5");
}

// C's intrazonal length 0: the mean Log(Length) is that of the flows of
// length above 0, and the line says how much of the flow that is. The mean
// length still counts every flow.
TEST_F(TripLength, TheMeanLogLengthLeavesOutFlowsOfLengthZero)
{
    // The recorded minimum and the cell are kept apart: put_distance changes the file and not this
    // value, so both are set. The state holds 2^-100 where the cell holds a plain 0.
    distance.disttable_minimum = zero_distance;
    put_distance(1, 1, 0);
    // Observed: A>B 6 and B>A 4 at 2, A>C 5 at 1, C>C 8 at 0.
    const TripLengthStats observed = compute_mtl_actu();
    ASSERT_TRUE(observed.done) << last_message();
    // The mean length is (12 + 8 + 5) / 23. The logarithm has no value at 0, so C>C 8 leaves its
    // divisor too: 15 of 23 units remain, 65.22 %. A>C adds ln 1 = 0 to the sum, yet its 5 units
    // still count in the 15.
    EXPECT_EQ(observed.lines[11], "Mean                 " + general_text(25.0f / 23, 7, '.') + "       " +
                                      general_text(static_cast<float>(10 * std::log(2.0) / 15), 7, '.') +
                                      "      (Length > 0: 65.22% of flows)");
    EXPECT_EQ(observed.lines[14], "Intrazonal Flows:    8              34.78%");
    // Predicted: C>C 7 at 0, C>A 1 and A>C 6 at 1, A>B 5 and B>A 4 at 2.
    const TripLengthStats predicted = compute_mtl_pred();
    ASSERT_TRUE(predicted.done) << last_message();
    EXPECT_EQ(predicted.lines[11], "Mean                 " + general_text(25.0f / 23, 7, '.') + "       " +
                                       general_text(static_cast<float>(9 * std::log(2.0) / 16), 7, '.') +
                                       "      (Length > 0: 69.57% of flows)");
    // Only flows of length 0: no mean of Log(Length) to show.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"C", "C", 8}});
    // The recorded total follows the new file, whose one flow is 8.
    distance.observed_total = 8;
    const TripLengthStats intrazonal = compute_mtl_actu();
    ASSERT_TRUE(intrazonal.done) << last_message();
    EXPECT_EQ(intrazonal.lines[11], "Mean                 0              none: every Length is 0");
}

TEST_F(TripLength, PredictedCellsCountOnlyWhenNotZero)
{
    const TripLengthStats s = compute_mtl_pred();
    ASSERT_TRUE(s.done) << last_message();
    EXPECT_EQ(s.lines[13], "Total Flows:         23             100.00%");
    EXPECT_EQ(s.lines[14], "Intrazonal Flows:    7              30.43%");
    // The cells are C>C 7, C>A 1, A>C 6, A>B 5 and B>A 4, which add up to the total of 23.
    EXPECT_EQ(s.lines[16], "Non-zero Cells:      5/9");
    // Every cell takes part in the actual range, zero cells too.
    EXPECT_EQ(s.lines[8], "Maximum:             3              3");
    // Class 40 is missing: C>B at length 3 holds 0, so it raises the maximum but brings no flow.
    EXPECT_THAT(filled(), ElementsAre("1: 7", "8: 7", "24: 9"));
}

// The predicted flows and the distances are read by the places of the
// location table: once two of its records change places, the tables answer
// for other pairs and are refused, the distance table first.
TEST_F(TripLength, TablesTheLocationTableNoLongerFitsAreRefused)
{
    const std::string zones = workspace.file("ZONES001.DBF");
    // The fixture writes PRED.013 without a header, so this one gives it the location records to
    // be checked against. They must be taken while ZONES001.DBF still lists C, A, B; taken after
    // the swap they would agree with the new order and nothing would be refused.
    std::vector<distfile::HeaderPair> header = {
        {"type", " 13"}, {"originfile$", zones}, {"destinationfile$", zones}, {"rowrec", " 3"}, {"colrec", " 3"}};
    for (distfile::HeaderPair& p : location_records(zones, zones))
        header.push_back(p);
    distfile::header_write(workspace.file("PRED.010"), header);
    ASSERT_TRUE(compute_mtl_pred().done) << last_message();
    {
        // The same three records with C and A in each other's place. The block ends the writer
        // before the next run reads the table.
        const HeldRewrite out_as_another_program(zones);
        dbase::TableWriter out(zones, {dbase::character_field("LABEL", 12), dbase::numeric_field("X", 8, 2),
                                       dbase::numeric_field("Y", 8, 2), dbase::numeric_field("CAP", 8, 0)});
        out.append({std::string("A"), 1.0, 0.0, 1.0});
        out.append({std::string("C"), 0.0, 0.0, 0.0});
        out.append({std::string("B"), 3.0, 0.0, 2.0});
        out.commit();
    }
    EXPECT_FALSE(compute_mtl_pred().done);
    EXPECT_THAT(last_message(), HasSubstr("The distance table does not fit the location table\r\nAIR.011 was not "
                                          "built from the origins ZONES001.DBF holds now: record 1 (A)"));
    // The distance table as an older build wrote it: the flow table is
    // checked on its own.
    test::write_file(workspace.file("AIR.010"),
                     test::header_without_records(test::read_file(workspace.file("AIR.010"))));
    // Without its records AIR.010 gives nothing to compare, so the distance table passes. The
    // records in PRED.010 are untouched and now cause the refusal.
    EXPECT_FALSE(compute_mtl_pred().done);
    EXPECT_THAT(last_message(), HasSubstr("The flow table does not fit the location table\r\nPRED.013 was not "
                                          "built from the origins ZONES001.DBF holds now: record 1 (A)"));
}

TEST_F(TripLength, TheLogarithmicScaleChangesClassesAndRangeNotMeans)
{
    const TripLengthStats linear = compute_mtl_actu();
    flowstats.tld_scale = 2;
    const TripLengthStats log = compute_mtl_actu();
    ASSERT_TRUE(log.done);
    // These lines hold the means, the totals and the cell count, which come from lengths and flows
    // and not from classes.
    for (std::size_t line : {11u, 13u, 14u, 15u, 16u})
        EXPECT_EQ(log.lines[line], linear.lines[line]);
    // Both columns show ln .5, as C>C has the table's shortest distance. One unit of logarithm
    // spans 39 / ln 6 = 21.77 classes: ln 1 lies .693 above the start, giving 15.09 and class 16,
    // and ln 2 lies 1.386 above it, giving 30.17 and class 31.
    EXPECT_EQ(log.lines[7], "Minimum:             -0.6931472     -0.6931472");
    // ln .5 to ln 3 in 39 steps: ln 1 falls in class 16, ln 2 in 31.
    EXPECT_THAT(filled(), ElementsAre("1: 8", "16: 5", "31: 10"));
}

TEST_F(TripLength, FlowsWithoutAPathAreLeftOutAndCounted)
{
    // One direction loses its path. B>A has its own cell (3, 2) and keeps length 2, so the total
    // falls from 23 to 17 and class 24 from 10 to 4.
    put_distance(2, 3, no_path_distance); // A to B
    const TripLengthStats s = compute_mtl_actu();
    ASSERT_TRUE(s.done);
    EXPECT_EQ(s.no_path, 1);
    EXPECT_EQ(s.lines[13], "Total Flows:         17             100.00%");
    EXPECT_EQ(s.lines.back(), "Without a Path:      1 flows left out");
    EXPECT_THAT(filled(), ElementsAre("1: 8", "8: 5", "24: 4"));

    // The fit leaves the pair out on both sides: 17 observed, 18 expected.
    distance.observed_total = 17;
    // The recorded total had to drop to 17 as well, because compute_stat refuses observed flows
    // more than 1 % away from it. The expected side, 23 - 5 = 18, is further off than that and is
    // still accepted.
    const TripFitStats fit = compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path);
    ASSERT_TRUE(fit.done) << last_message();
    EXPECT_EQ(fit.lines[7], "Total:          17             100.0000");
    EXPECT_EQ(fit.lines.back(), "Without a Path: 1 flows and 1 expected cells left out");
    EXPECT_THAT(filled(1), ElementsAre("1: 7", "8: 7", "24: 4"));
}

TEST_F(TripLength, ATableWithOneDistanceOrNoMatchingFlowGivesAMessage)
{
    // With both bounds equal there is no range to divide: the class step 39 / (longest - shortest)
    // would have a zero divisor.
    distance.disttable_diameter = distance.disttable_minimum;
    EXPECT_FALSE(compute_mtl_actu().done);
    EXPECT_THAT(last_message(), HasSubstr("is not above its shortest"));

    distance.disttable_diameter = 3;
    // Neither label is a location, so no flow can be placed, and the chart asked for after that
    // run has nothing to draw either.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"X", "Y", 4}});
    const TripLengthStats s = compute_mtl_actu();
    EXPECT_TRUE(s.lines.empty());
    EXPECT_FALSE(freq_distribution());
    EXPECT_EQ(last_message(), "FLOWS002.DBF does not match distance table");
}

TEST_F(TripLength, ClassEdgesFollowSingleOperandsAndADoubleProduct)
{
    // The first case tells the precisions apart. The product 38.9999995 has the whole part 38 and
    // gives class 39; rounded to a float it would become 39 and give class 40. Changing the type
    // of the product therefore moves flows at the longest distance into another class.
    const struct {
        float minimum, diameter, d;
        int k;
    } cases[] = {
        {1, 12, 12, 39}, // (12 - 1) * 3.5454545f comes to 38.9999995
        {1, 8, 8, 40},   // (8 - 1) * 5.5714288f comes to 39.0000014
        {1, 8, 1, 1},    {.5f, 3, 1, 8}, {.5f, 3, 2, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.diameter);
        distance.disttable_minimum = c.minimum;
        distance.disttable_diameter = c.diameter;
        // The setup derives the class step from the two bounds, so it has to run again after
        // either of them changes.
        ASSERT_TRUE(tld_scheme_setup());
        EXPECT_EQ(tld_class_of(c.d), c.k);
    }
    // This uses the scheme the last case left, .5 to 3: (9 - .5) * 15.6 = 132.6 lies far beyond
    // class 40, and the call throws instead of using the last class.
    EXPECT_THROW(tld_class_of(9), RunError);
}

TEST_F(TripLength, LargeClassesAreDrawnInTenthsAbove32000)
{
    // Above 32000 the values are divided by ten, so 32001 is drawn as 3200.1. The maximum is the
    // drawn peak rounded up to a whole number, here 3201, and 13 for 12.4.
    const struct {
        float peak;
        double maximum, drawn;
    } cases[] = {{32000, 32000, 32000}, {32001, 3201, 3200.1}, {12.4f, 13, 12.4}};
    for (const auto& c : cases) {
        // The other classes are emptied so that class 5 alone sets the peak. The chart's values
        // count from 0, hence index 4 below.
        flowstats.tld_classes.fill(0);
        flowstats.tld_classes[5] = c.peak;
        const std::optional<ChartModel> chart = freq_distribution();
        ASSERT_TRUE(chart);
        EXPECT_EQ(chart->maximum, c.maximum) << "the tallest bar stands inside the frame";
        EXPECT_NEAR(chart->series[0].values[4], c.drawn, 1e-3);
    }
}

TEST_F(TripLength, FitStatisticsOfTheObservedAgainstTheExpectedFlows)
{
    const std::string before = test::read_file(mapfiles.flow_table_path);
    const TripFitStats fit = compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path);
    ASSERT_TRUE(fit.done) << last_message();
    ASSERT_EQ(fit.lines.size(), 17u);
    EXPECT_EQ(fit.lines[7], "Total:          23             100.0000");
    // C>C, C>A, A>C and A>B each differ by 1. A misplaced unit is missing in one cell and extra in
    // another, so the 4 units count as 2, and 2 / 23 is 8.6957 %.
    EXPECT_EQ(fit.lines[8], "Different:      2              8.6957");
    // Sigma is sqrt(4 / 9), taken over all nine cells. The percentage equals sqrt(4 / 268), where
    // 268 is the sum of the squared observed flows, 141, and the squared expected ones, 127.
    EXPECT_EQ(fit.lines[11], "Sigma:          0.6666667      12.2169");
    // Each squared difference is divided by the observed flow: 1/8 + 1/5 + 1/6 = 0.4916667. C>A
    // has no observed flow to divide by and adds nothing.
    EXPECT_EQ(fit.lines[12], "Chi^2:          0.4916667      1.2681");
    EXPECT_EQ(fit.lines[15], "Observed:       0.5            2");
    EXPECT_EQ(fit.lines[16], "Expected:       0.5            2");
    EXPECT_THAT(filled(0), ElementsAre("1: 8", "8: 5", "24: 10"));
    EXPECT_THAT(filled(1), ElementsAre("1: 7", "8: 7", "24: 9"));
    EXPECT_EQ(test::read_file(mapfiles.flow_table_path), before);
}

TEST_F(TripLength, DuplicatePairsAndWrongTotalsAreRefusedWithoutTouchingTheTable)
{
    const std::string before = test::read_file(mapfiles.flow_table_path);
    // The totals match the enlarged files, 23 + 1 and 23 + 3, so that the duplicate is what gets
    // refused. In the third case 23.3 is 1.3 % away from 23. A total of 0 also tells the loop to
    // leave the default flows out, so that X>A stands alone.
    const struct {
        std::vector<test::Flow> extra;
        float observed_total;
        const char* message;
    } cases[] = {
        {{{"A", "B", 1}},
         24,
         "FLOWS002.DBF contains duplicate Origin/Destination combination(s)\r\nlike: A - B\r\n\r\n"},
        // An expected cell of 0 does not hide the duplicate.
        {{{"B", "C", 1}, {"B", "C", 2}}, 26, "like: B - C"},
        {{}, 23.3f, "Total scores differ too much (>1%):\r\nRequested graph can't be created"},
        {{{"X", "A", 9}}, 0, "does not contain valid information"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<test::Flow> flows = c.extra;
        if (c.observed_total != 0)
            for (const auto& f : default_flows())
                flows.push_back(f);
        test::write_flows(workspace.file("FLOWS002.DBF"), flows);
        distance.observed_total = c.observed_total;
        EXPECT_FALSE(compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path).done);
        EXPECT_THAT(last_message(), HasSubstr(c.message));
        EXPECT_EQ(test::read_file(mapfiles.flow_table_path), before);
    }
    // Within 1 % of the recorded total passes.
    test::write_flows(workspace.file("FLOWS002.DBF"), default_flows());
    // 23.2 is 0.9 % away from the 23 units counted.
    distance.observed_total = 23.2f;
    EXPECT_TRUE(compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path).done);
}

TEST_F(TripLength, TheDifferenceChartPutsObservedFlowsInTheChosenStyle)
{
    ASSERT_TRUE(compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path).done);
    // The first series is drawn as bars and the second as the line, so the style decides which
    // side comes first. The maximum is 10 either way, from the observed flow of class 24 against 9
    // expected.
    for (std::uint8_t style : {0, 1}) {
        flowstats.difftrip_chart_style = style;
        const std::optional<ChartModel> chart = freq_differences();
        ASSERT_TRUE(chart);
        const bool bars = style == 1;
        EXPECT_EQ(chart->series[0].label, bars ? "Observed" : "Expected");
        EXPECT_EQ(chart->series[1].label, bars ? "Expected" : "Observed");
        EXPECT_EQ(chart->series[0].values[0], bars ? 8 : 7);
        EXPECT_EQ(chart->maximum, 10);
        EXPECT_EQ(chart->category_title, "Distance");
    }
    for (auto& k : flowstats.trip_difference_classes)
        k = {0, 0};
    EXPECT_FALSE(freq_differences());
    EXPECT_EQ(last_message(), "Perfect fit: no differences");
}

TEST_F(TripLength, TheHistogramClassesSizesUpToTheLargest)
{
    // One zero, two positive sizes and one negative. The zero counts as a flow and goes to class
    // 1, while the negative one is left out and reported.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 0}, {"A", "C", 5}, {"B", "A", 10}, {"C", "C", -2}});
    const std::optional<FlowHistogram> h = flow_histogram_classes();
    ASSERT_TRUE(h) << last_message();
    // The upper bound lies .01 above the largest size, so that 10 * 40 / 10.01 = 39.96 stays in
    // class 40; with a bound of 10 it would reach 40 and need a class 41.
    EXPECT_FLOAT_EQ(h->largest, 10.01f);
    EXPECT_EQ(h->classes[1], 1);
    EXPECT_EQ(h->classes[20], 1); // 5 * 40 / 10.01 = 19.98
    EXPECT_EQ(h->classes[40], 1);
    EXPECT_EQ(h->records, 3);
    EXPECT_EQ(h->negative, 1);
    EXPECT_EQ(h->chart.maximum, 3) << "the number of flows, whatever the class counts";
    EXPECT_THAT(h->chart.category_title, testing::EndsWith(std::string(30, ' ') + "10.01"));
    // The 26 is the recorded flow_total of the fixture, not the sum of the sizes in this file.
    EXPECT_EQ(h->label, "FLOWS002.DBF : 26 interactions selected in 3 different flows. 1 flows with a negative "
                        "size left out.");

    // With no size above 0 there is no range to divide into classes.
    test::write_flows(workspace.file("FLOWS002.DBF"), {{"A", "B", 0}, {"A", "C", -1}});
    EXPECT_FALSE(flow_histogram_classes());
    EXPECT_EQ(last_message(),
              "Sorry: can't create histogram as origin/destination labels don't match with flow labels");
}

TEST_F(TripLength, ThePeakBarCoversItsMiddleAndTheLineIsDrawn)
{
    test::application();
    ASSERT_TRUE(compute_mtl_actu().done);
    const std::optional<ChartModel> chart = freq_distribution();
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->secondary_title, "OBSERVED");
    // The axis titled with distances is marked with the classes' bounds:
    // from the shortest distance, the 39th ending at the longest.
    EXPECT_FLOAT_EQ(static_cast<float>(chart->category_start), distance.disttable_minimum);
    // The width is 2.5 / 39 = 0.0641, so class 24 runs from 1.974 to 2.038 and holds length 2.
    EXPECT_NEAR(chart->category_start + 39 * chart->category_width, distance.disttable_diameter, 1e-3);
    EXPECT_FALSE(chart->category_exponential);
    const QSize size(640, 360);
    const QImage image = chart_image(*chart, size);
    // Class 24 is 10 high, so value 5 is the middle of its bar. The neighbouring class 23 is empty
    // and must show the background at value 4.
    const QPoint peak = chart_position(*chart, size, 24, 5).toPoint();
    EXPECT_EQ(image.pixel(peak), chart_bar_colour());
    EXPECT_EQ(image.pixel(chart_position(*chart, size, 23, 4).toPoint()), qRgb(255, 255, 255));
    // The line runs through its points.
    ChartModel two = *chart;
    // Class 10 holds no flow, so the pixel tested there can take the line's colour from the new
    // series alone.
    two.series.push_back({"Line", std::vector<double>(40, 4.0)});
    const QImage lined = chart_image(two, size);
    EXPECT_EQ(lined.pixel(chart_position(two, size, 10, 4).toPoint()), chart_line_colour());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Chi^2, Sigma and the mean trip length against scipy on eight locations
// stored out of label order, 20 flows on distinct pairs and an expected table
// with the same total on the same cells.
class TripLengthOracle : public test::ProgramTest {};

TEST_F(TripLengthOracle, FitAndMeanAgreeWithScipy)
{
    if (!test::python_module_present("scipy"))
        GTEST_SKIP() << "scipy is not installed";
    const std::vector<std::string> labels = {"F", "B", "H", "D", "A", "G", "E", "C"};
    // The seed is fixed, but the standard leaves the distributions' algorithm to each library, so
    // the numbers may differ between platforms. The test therefore compares with computed answers
    // and not with constants.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(0, 50);
    std::vector<std::pair<double, double>> at;
    {
        const HeldRewrite out_as_another_program(workspace.file("ZONES001.DBF"));
        dbase::TableWriter out(
            workspace.file("ZONES001.DBF"),
            {dbase::character_field("LABEL", 12), dbase::numeric_field("X", 8, 2), dbase::numeric_field("Y", 8, 2)});
        for (const std::string& label : labels) {
            at.emplace_back(coordinate(random), coordinate(random));
            out.append({label, at.back().first, at.back().second});
        }
        out.commit();
    }
    // Distinct pairs by place in the file; sizes 1 to 20; the expected
    // flows move units between the same cells.
    std::vector<test::Flow> flows;
    std::vector<float> expected(64, 0.0f);
    std::string data;
    std::uniform_int_distribution<int> size(1, 20);
    for (int k = 0; k < 20; ++k) {
        // 13 and 64 share no factor, so the 20 cells are distinct; k = 5 gives 65 % 64 = 1, row 0
        // and column 1, the pair F>B. A repeated pair would make compute_stat refuse the file.
        const int cell = (k * 13) % 64;
        const int o = size(random);
        // Even k adds a unit, odd k takes one away and multiples of 5 change nothing. That leaves
        // eight of each sign, so both totals are equal, as chisquare needs them.
        const int e = o + (k % 2 == 0 ? 1 : -1) * (k % 5 == 0 ? 0 : 1);
        flows.push_back({labels[static_cast<std::size_t>(cell / 8)], labels[static_cast<std::size_t>(cell % 8)],
                         static_cast<double>(o)});
        expected[static_cast<std::size_t>(cell)] = static_cast<float>(e);
        const auto& a = at[static_cast<std::size_t>(cell / 8)];
        const auto& b = at[static_cast<std::size_t>(cell % 8)];
        data += std::to_string(o) + " " + std::to_string(e) + " " + std::to_string(a.first - b.first) + " " +
                std::to_string(a.second - b.second) + "\n";
    }
    test::write_flows(workspace.file("FLOWS002.DBF"), flows);
    test::load_project("ZONES001.DBF", "ZONES001.DBF", "FLOWS002.DBF");
    distance.network_shortest_distance = .5f;
    shell.result_file_path = workspace.file("AIR.010");
    // The answer has to be waiting before the run asks for it.
    ui.queue_reply(reply::yes);
    airmatrix_effe();
    ASSERT_EQ(shell.abort_flag, 0);
    mapfiles.flow_table_path = workspace.file("PRED.013");
    {
        // Records 1 and 2 hold the table's dimensions and the 64 cells follow from record 3, row
        // by row. The block ends the file before compute_stat opens it.
        const HeldRewrite m_as_another_program(mapfiles.flow_table_path);
        distfile::MatrixFile m(mapfiles.flow_table_path, distfile::RecordFile::create, false);
        m.put(1, 8);
        m.put(2, 8);
        m.put(3, expected.data(), 64);
    }
    // This test does not use TripFixture, so it records the total itself; compute_stat checks the
    // flows against it.
    double total = 0;
    for (const auto& f : flows)
        total += f.size;
    distance.observed_total = static_cast<float>(total);

    const TripFitStats fit = compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path);
    ASSERT_TRUE(fit.done);
    const TripLengthStats s = compute_mtl_actu();
    ASSERT_TRUE(s.done);

    test::write_file(workspace.file("flows.txt"), data);
    // The script repeats the program's rules: lengths below .5 are raised to .5, which also covers
    // pairs within one location, chi^2 divides by the observed flow, and sigma is taken over all
    // 64 cells, empty ones included. Converting to float before repr prints plain numbers that the
    // stream below can read.
    const std::string script = "import numpy, scipy.stats\n"
                               "a = numpy.loadtxt('" +
                               workspace.file("flows.txt") +
                               "')\n"
                               "o, e = a[:, 0], a[:, 1]\n"
                               "d = numpy.maximum(numpy.hypot(a[:, 2], a[:, 3]), 0.5)\n"
                               "chi = scipy.stats.chisquare(e, o).statistic\n"
                               "sigma = numpy.sqrt(((e - o) ** 2).sum() / 64)\n"
                               "print(repr(float(chi)), repr(float(sigma)), repr(float((o * d).sum() / o.sum())))\n";
    test::write_file(workspace.file("oracle.py"), script);
    const std::string out = workspace.file("oracle.out");
    ASSERT_EQ(std::system(("/usr/bin/python3 " + workspace.file("oracle.py") + " > " + out).c_str()), 0);
    std::istringstream answer(test::read_file(out));
    // If the answer cannot be read these stay 0 and so do the tolerances, which makes the
    // comparisons fail instead of passing unnoticed.
    double chi = 0, sigma = 0, mean = 0;
    answer >> chi >> sigma >> mean;
    EXPECT_NEAR(fit.chi2, chi, 1e-5 * chi);
    EXPECT_NEAR(fit.sigma, sigma, 1e-5 * sigma);
    EXPECT_NEAR(s.distance_sum / s.total, mean, 1e-5 * mean);
}

} // namespace
} // namespace qv

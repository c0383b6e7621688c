// Best and worst location identification worked by hand on locations on a
// line: the tie rules, a fixed centre and an excluded location as one table,
// the report, and the refusal when no location lies in its centre's area.
#include "access/alternates.h"
#include "fixture.h"
#include "platform/run_error.h"
#include "shell/numtext.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <cmath>

namespace qv {
namespace {

using testing::ElementsAre;

class Alternates : public test::ProgramTest {};

AlternateInput on_line(std::vector<double> x, std::vector<std::int32_t> centre, std::vector<double> capacity,
                       std::vector<double> excluded, bool worst)
{
    AlternateInput in;
    const std::size_t n = x.size();
    in.weight.assign(n + 1, 1.0);
    in.weight[0] = 0;
    x.insert(x.begin(), 0.0);
    centre.insert(centre.begin(), 0);
    capacity.insert(capacity.begin(), 0.0);
    excluded.insert(excluded.begin(), 0.0);
    in.centre = centre;
    in.capacity = capacity;
    in.excluded = excluded;
    in.trip = [x](std::int32_t e, std::int32_t b) {
        return static_cast<float>(std::fabs(x[static_cast<std::size_t>(e)] - x[static_cast<std::size_t>(b)]));
    };
    in.worst_variant = worst;
    return in;
}

TEST_F(Alternates, AlternateLocationsWorkedByHand)
{
    struct Case {
        const char* name;
        AlternateInput in;
        std::vector<double> total, all, best, worst;
    } cases[] = {
        // Three clients at 0, 1, 3: the middle one costs 3 against 4 and 5.
        {"line, mean",
         on_line({0, 1, 3}, {1, 1, 1}, {5, 0, 0}, {0, 0, 0}, false),
         {4, 3, 5},
         {4 / 3.0, 1, 5 / 3.0},
         {0, 5, 0},
         {0, 0, 5}},
        // Highest trips 3, 2, 3: the higher-numbered of the two largest is worst.
        {"line, worst case",
         on_line({0, 1, 3}, {1, 1, 1}, {5, 0, 0}, {0, 0, 0}, true),
         {4, 3, 5},
         {3, 2, 3},
         {0, 5, 0},
         {0, 0, 5}},
        // Equal measures: the lower-numbered is best, the higher worst.
        {"tie", on_line({0, 2}, {1, 1}, {7, 0}, {0, 0}, false), {2, 2}, {1, 1}, {7, 0}, {0, 7}},
        // A fixed centre is best and worst of its one-location area.
        {"fixed",
         on_line({0, 1, 3}, {1, 1, 1}, {-3, 0, 0}, {0, 0, 0}, false),
         {4, 0, 0},
         {4 / 3.0, 0, 0},
         {-3, 0, 0},
         {-3, 0, 0}},
        // The best location excluded: the next best takes its place.
        {"excluded",
         on_line({0, 1, 3}, {1, 1, 1}, {5, 0, 0}, {0, 1, 0}, false),
         {4, 3, 5},
         {4 / 3.0, 1, 5 / 3.0},
         {5, 0, 0},
         {0, 0, 5}},
        // Capacity 0: only the present site is weighed.
        {"present site only",
         on_line({0, 1, 3}, {1, 1, 1}, {0, 0, 0}, {0, 0, 0}, false),
         {4, 0, 0},
         {4 / 3.0, 0, 0},
         {0, 0, 0},
         {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AlternateResult r = alternate_locations(c.in);
        ASSERT_FALSE(r.stopped);
        EXPECT_EQ(test::from1(r.total), c.total);
        EXPECT_THAT(test::from1(r.all), testing::Pointwise(testing::DoubleNear(1E-6), c.all));
        EXPECT_EQ(test::from1(r.best), c.best);
        EXPECT_EQ(test::from1(r.worst), c.worst);
    }
}

TEST_F(Alternates, AlternateReportsAndRefusals)
{
    const AlternateResult r = alternate_locations(on_line({0, 1, 3}, {1, 1, 1}, {5, 0, 0}, {0, 0, 0}, true));
    const std::string report =
        alternate_report(r, true, [](std::int32_t k) { return std::string(1, char('A' + k - 1)); });
    EXPECT_THAT(report, testing::StartsWith("'Worst location' analysis completed successfully\r\n"
                                            "   Total Demand:                      3"));
    EXPECT_THAT(report, testing::HasSubstr("   Number of service points:           1\r\n"));
    EXPECT_THAT(report, testing::HasSubstr("   Worst Case Location:                C\r\n"));
    EXPECT_THAT(report, testing::HasSubstr("   Service Point proposed to relocate: 1\r\n"));
    EXPECT_THAT(report, testing::EndsWith("   Average Worst Case Cost proposed:  2"));
    const AlternateResult mean = alternate_locations(on_line({0, 1, 3}, {1, 1, 1}, {5, 0, 0}, {0, 0, 0}, false));
    EXPECT_THAT(alternate_report(mean, false, {}),
                testing::EndsWith("Mean Trip Cost:                    " + single2text(4.0f / 3)));
    // Nobody in the area of its own centre; an allocation beyond the locations.
    EXPECT_TRUE(alternate_locations(on_line({0, 1}, {2, 0}, {0, 0}, {0, 0}, false)).stopped);
    EXPECT_THROW(alternate_locations(on_line({0, 1}, {3, 1}, {1, 0}, {0, 0}, false)), RunError);
}

} // namespace
} // namespace qv

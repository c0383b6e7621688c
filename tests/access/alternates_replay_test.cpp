// Both alternate location commands from a Full log over one table of
// clients that are also the possible sites, replayed twice to the same
// fields.
#include "fixture.h"
#include "platform/outputpass.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

TEST(AlternatesReplay, BothVariantsReplayToTheirFieldsTwice)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("alternates_replay.flg", folder);
    const std::string locations = folder.file("ORIGS001.DBF");
    // Three clients at 0, 1, 3 in the area of A, whose capacity 5 may move.
    // The allocation is a label, numbered through the loaded objects of the
    // table that the project names relative to the workspace.
    std::string centre = "A";
    const auto prepare = [&] {
        const HeldRewrite w_as_another_program(locations);
        dbase::TableWriter w(locations, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3),
                                         dbase::numeric_field("Y", 10, 3), dbase::numeric_field("W", 10, 2),
                                         dbase::character_field("CENTRE", 8), dbase::numeric_field("CAP", 10, 2),
                                         dbase::numeric_field("NOGO", 10, 2)});
        const double x[] = {0, 1, 3}, capacity[] = {5, 0, 0};
        const char* labels[] = {"A", "B", "C"};
        for (int k = 0; k < 3; ++k)
            w.append({std::string(labels[k]), x[k], 0.0, 1.0, centre, capacity[k], 0.0});
        w.commit();
    };
    using testing::DoubleNear;
    using testing::ElementsAre;
    const auto check = [&] {
        // The airline table's shortest distance, 1, is each location's own
        // trip: the middle location costs 4 against 5 and 6; the highest
        // trips are 3, 2, 3 and the higher-numbered of the two largest is
        // worst.
        EXPECT_THAT(test::numbers(locations, "MTTOT"), ElementsAre(5, 4, 6));
        EXPECT_THAT(test::numbers(locations, "MTALL"),
                    ElementsAre(DoubleNear(5 / 3.0, 1E-6), DoubleNear(4 / 3.0, 1E-6), 2));
        EXPECT_THAT(test::numbers(locations, "MTBST"), ElementsAre(0, 5, 0));
        EXPECT_THAT(test::numbers(locations, "MTWST"), ElementsAre(0, 0, 5));
        EXPECT_THAT(test::numbers(locations, "WCTOT"), ElementsAre(5, 4, 6));
        EXPECT_THAT(test::numbers(locations, "WCALL"), ElementsAre(3, 2, 3));
        EXPECT_THAT(test::numbers(locations, "WCBST"), ElementsAre(0, 5, 0));
        EXPECT_THAT(test::numbers(locations, "WCWST"), ElementsAre(0, 0, 5));
    };
    test::replay_twice(folder, "alternates.flg", log, prepare, check, {"ORIGS001.DBF"});
    // A label that names no location: nobody is in the area of its own
    // centre, and the run stops, writes nothing and fails.
    centre = "X";
    prepare();
    EXPECT_NE(test::replay_program(folder, "alternates.flg", log), 0);
    EXPECT_TRUE(test::numbers(locations, "MTTOT").empty());
}

} // namespace
} // namespace qv

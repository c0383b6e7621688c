// The Pareto dominancy check over pairs of fields.
#include "access/quordomi.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using ::testing::ElementsAre;

DomiField field(const char* name, std::vector<std::optional<double>> values)
{
    return {name, std::move(values)};
}

TEST(ParetoDominancy, PairsInListOrder)
{
    const std::vector<DomiField> fields = {field("P1", {1, 1, 0, 0, 1}), field("P2", {1, 1, 0, 0, 0}),
                                           field("P3", {0, 1, 1, 0, 0})};
    EXPECT_THAT(domi_check(fields, 1), ElementsAre("P1>P2; overlap 2, unique 1", "P1<>P3; overlap 1, unique 2 / 1",
                                                   "P2<>P3; overlap 1, unique 1 / 1"));
    // Equal sets, containment the other way, and an empty value never equal.
    EXPECT_THAT(domi_check({field("A", {0, std::nullopt, 0}), field("B", {0, 5, 0})}, 0),
                ElementsAre("A=B; coverage 2"));
    EXPECT_THAT(domi_check({field("A", {0, 1}), field("B", {0, 0})}, 0), ElementsAre("A<B; overlap 1, unique 1"));
    EXPECT_TRUE(domi_check({field("A", {1})}, 1).empty());
}

TEST(ParetoDominancy, CheckValueText)
{
    EXPECT_FLOAT_EQ(domi_check_value("2x"), 2);
    EXPECT_FLOAT_EQ(domi_check_value("abc"), 0);
    EXPECT_FLOAT_EQ(domi_check_value(" 1.5"), 1.5);
}

} // namespace
} // namespace qv

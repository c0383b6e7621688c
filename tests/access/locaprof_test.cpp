// Location profiles: class shares from one location and the cumulative
// form with its proximity coefficient.
#include "access/locaprof.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(LocationProfile, ClassesOfD1)
{
    // D1 at x = 2 from O1, O2, O3 at 0, 5, 14 weighing 10, 20, 30; diameter 15.
    DistanceClasses c = location_classes({2, 3, 12}, {10, 20, 30}, 60, 15);
    EXPECT_NEAR(c[6], 16.67, 0.01);
    EXPECT_NEAR(c[8], 33.33, 0.01);
    EXPECT_NEAR(c[32], 50, 0.01);
    ASSERT_TRUE(freq_distrib(c, 60, 60));
    EXPECT_NEAR(c[5], 0, 1e-6);
    EXPECT_NEAR(c[6], 16.67, 0.01);
    EXPECT_NEAR(c[8], 50, 0.01);
    EXPECT_NEAR(c[31], 50, 0.01);
    EXPECT_NEAR(c[32], 100, 0.01);
}

TEST(LocationProfile, EdgesAndUnconnected)
{
    // Distance 0 to class 1, the diameter to class 40, no connection nowhere.
    const DistanceClasses c = location_classes({0, 15, -4}, {1, 1, 1}, 3, 15);
    EXPECT_NEAR(c[1], 100.0 / 3, 1e-4);
    EXPECT_NEAR(c[40], 100.0 / 3, 1e-4);
    float sum = 0;
    for (float v : c)
        sum += v;
    EXPECT_NEAR(sum, 200.0 / 3, 1e-4);
    EXPECT_FLOAT_EQ(location_classes({5}, {1}, 1, 0)[1], 100); // diameter 0
}

TEST(LocationProfile, ProximityCoefficient)
{
    struct Case {
        const char* name;
        std::size_t class_of_all; // every percent in this class
        double total;
        float capacity;
        float coefficient;
    };
    const Case cases[] = {
        {"all near, capacity below the total", 1, 100, 50, 100},
        {"all near, capacity equal to the total", 1, 100, 100, 100},
        {"all in the last class, capacity equal", 40, 100, 100, 2.5},
        {"capacity above the total", 1, 100, 200, -50},
    };
    for (const Case& c : cases) {
        DistanceClasses classes{};
        classes[c.class_of_all] = 100;
        const std::optional<float> k = freq_distrib(classes, c.total, c.capacity);
        ASSERT_TRUE(k) << c.name;
        EXPECT_NEAR(*k, c.coefficient, 1e-4) << c.name;
    }
    DistanceClasses classes{};
    EXPECT_FALSE(freq_distrib(classes, 0, 10)) << "a total of 0 is refused";
    EXPECT_FALSE(freq_distrib(classes, 10, 0)) << "a capacity of 0 is refused";
}

} // namespace
} // namespace qv

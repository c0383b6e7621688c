// The one random generator.
#include "shell/random.h"

#include "platform/numberread.h"
#include "platform/state_registry.h"
#include "shell/cmdline.h"

#include <cmath>
#include <optional>
#include <random>
#include <string>

namespace qv {

namespace random_detail {
namespace {
std::mt19937 generator;
const bool generator_reset = register_state_reset([] { generator.seed(std::mt19937::default_seed); });
} // namespace
} // namespace random_detail

void random_reset(std::uint32_t seed)
{
    random_detail::generator.seed(seed);
}

std::int32_t random_fixed_seed()
{
    // By the one rule: "0x10", "nan" or "12abc" is no number, and no number
    // counts as 0, the clock's seed.
    const std::optional<double> number = number_read(cmdline_switch_value("FIX"));
    if (!number)
        return 0;
    const double value = std::nearbyint(*number);
    if (!(std::fabs(value) <= 2147483647.0))
        return 0;
    return static_cast<std::int32_t>(value);
}

void random_start(std::uint32_t clock_seed)
{
    const std::int32_t fixed = random_fixed_seed();
    random_reset(fixed != 0 ? static_cast<std::uint32_t>(fixed) : clock_seed);
}

float random_unit()
{
    return static_cast<float>(random_detail::generator() >> 8) * (1.0f / 16777216.0f);
}

} // namespace qv

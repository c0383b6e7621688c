// The one random generator.
#include "shell/random.h"

#include "platform/state_registry.h"
#include "shell/cmdline.h"

#include <cmath>
#include <cstdlib>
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
    const std::string text = cmdline_switch_value("FIX");
    char* end = nullptr;
    const double value = std::nearbyint(std::strtod(text.c_str(), &end));
    if (end == text.c_str() || !(std::fabs(value) <= 2147483647.0))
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

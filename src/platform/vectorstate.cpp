#include "platform/vectorstate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace qv {

#if defined(__x86_64__) || defined(__i386__)
namespace vectorstate_detail {
namespace {

// vzeroupper is an AVX instruction: it faults where the processor or the
// system has no AVX state. Before this is set (a static constructor that runs
// first) nothing is cleared, which is only slower.
const bool with_avx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

__attribute__((target("avx"))) void zero_upper()
{
    _mm256_zeroupper();
}

} // namespace
} // namespace vectorstate_detail

void clear_upper_vector_state()
{
    if (vectorstate_detail::with_avx)
        vectorstate_detail::zero_upper();
}
#else
void clear_upper_vector_state() {}
#endif

} // namespace qv

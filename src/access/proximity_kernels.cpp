#include "access/proximity_kernels.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace qv::proximity_kernels {

namespace {

// Each lane's average from its sum and gathered weight.
void averages(int width, const float* sums, const double* gathered, double* out)
{
    for (int g = 0; g < width; ++g)
        out[g] = gathered[g] > 0 ? sums[g] / gathered[g] : 0.0;
}

// Where the walks of `width` lists side by side may read the kept terms
// alone: past every list's last distance at most won_most (the lists run
// nearest first).
std::int32_t kept_from(int width, std::int32_t length, float won_most, const float* const* distances)
{
    std::int32_t from = 0;
    for (int g = 0; g < width; ++g)
        from = std::max(from, static_cast<std::int32_t>(
                                  std::upper_bound(distances[g], distances[g] + length, won_most) - distances[g]));
    return from;
}

// QUORVAN_LANES=4 keeps the walks to four lanes, as on a processor without
// wider vectors; read at every call, as QUORVAN_CORES is.
[[maybe_unused]] bool four_lanes_forced()
{
    const char* set = std::getenv("QUORVAN_LANES");
    return set && std::string_view(set) == "4";
}

} // namespace

template <typename Client>
void average_one(std::int32_t length, float won_most, const AverageTerm* terms, const Client* list,
                 const float* distances, double* out)
{
    const std::int32_t kept = kept_from(1, length, won_most, &distances);
    double gathered = 0;
    float sum = 0;
    std::int32_t n = 0;
    for (; n < kept; ++n) {
        const AverageTerm& t = terms[list[n]];
        const float d = distances[n];
        const bool won = d > -0.5f && d <= t.won_within;
        gathered += won ? t.weight : t.kept_weight;
        sum += won ? static_cast<float>(static_cast<double>(d) * static_cast<double>(t.weight)) : t.kept_sum;
    }
    for (; n < length; ++n) {
        const AverageTerm& t = terms[list[n]];
        gathered += t.kept_weight;
        sum += t.kept_sum;
    }
    averages(1, &sum, &gathered, out);
}

#if defined(__x86_64__)

template <typename Client>
void average_four(std::int32_t length, float won_most, const AverageTerm* terms, const Client* const* lists,
                  const float* const* distances, double* out)
{
    const Client *l0 = lists[0], *l1 = lists[1], *l2 = lists[2], *l3 = lists[3];
    const float *d0 = distances[0], *d1 = distances[1], *d2 = distances[2], *d3 = distances[3];
    const std::int32_t kept = kept_from(4, length, won_most, distances);
    const __m128 absent = _mm_set1_ps(-0.5f);
    __m128 sum = _mm_setzero_ps();
    __m128d gathered_low = _mm_setzero_pd(), gathered_high = _mm_setzero_pd();
    std::int32_t n = 0;
    for (; n < kept; ++n) {
        const __m128 d = _mm_setr_ps(d0[n], d1[n], d2[n], d3[n]);
        __m128 within = _mm_load_ps(&terms[l0[n]].won_within), kept_sum = _mm_load_ps(&terms[l1[n]].won_within),
               weight = _mm_load_ps(&terms[l2[n]].won_within), kept_weight = _mm_load_ps(&terms[l3[n]].won_within);
        _MM_TRANSPOSE4_PS(within, kept_sum, weight, kept_weight);
        const __m128 won = _mm_and_ps(_mm_cmpgt_ps(d, absent), _mm_cmple_ps(d, within));
        const __m128 w = _mm_or_ps(_mm_and_ps(won, weight), _mm_andnot_ps(won, kept_weight));
        gathered_low = _mm_add_pd(gathered_low, _mm_cvtps_pd(w));
        gathered_high = _mm_add_pd(gathered_high, _mm_cvtps_pd(_mm_movehl_ps(w, w)));
        const __m128 product_low = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(d), _mm_cvtps_pd(weight)));
        const __m128 product_high =
            _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(d, d)), _mm_cvtps_pd(_mm_movehl_ps(weight, weight))));
        const __m128 product = _mm_movelh_ps(product_low, product_high);
        sum = _mm_add_ps(sum, _mm_or_ps(_mm_and_ps(won, product), _mm_andnot_ps(won, kept_sum)));
    }
    for (; n < length; ++n) {
        __m128 within = _mm_load_ps(&terms[l0[n]].won_within), kept_sum = _mm_load_ps(&terms[l1[n]].won_within),
               weight = _mm_load_ps(&terms[l2[n]].won_within), kept_weight = _mm_load_ps(&terms[l3[n]].won_within);
        _MM_TRANSPOSE4_PS(within, kept_sum, weight, kept_weight);
        gathered_low = _mm_add_pd(gathered_low, _mm_cvtps_pd(kept_weight));
        gathered_high = _mm_add_pd(gathered_high, _mm_cvtps_pd(_mm_movehl_ps(kept_weight, kept_weight)));
        sum = _mm_add_ps(sum, kept_sum);
    }
    alignas(16) float sums[4];
    alignas(16) double gathered[4];
    _mm_store_ps(sums, sum);
    _mm_store_pd(gathered, gathered_low);
    _mm_store_pd(gathered + 2, gathered_high);
    averages(4, sums, gathered, out);
}

// The terms of eight targets' clients at list place n, each kind in a
// vector: target g's terms in row g % 4 of half g / 4, turned round in each half.
struct EightTerms {
    __m256 within, kept_sum, weight, kept_weight;
};

__attribute__((target("avx2"), always_inline)) inline __m256 terms_of_pair(const AverageTerm* terms, std::uint32_t high,
                                                                          std::uint32_t low)
{
    return _mm256_set_m128(_mm_load_ps(&terms[high].won_within), _mm_load_ps(&terms[low].won_within));
}

// The terms of the eight clients index(0) to index(7).
template <typename Index>
__attribute__((target("avx2"), always_inline)) inline EightTerms eight_terms_by(const AverageTerm* terms, Index index)
{
    const __m256 r0 = terms_of_pair(terms, index(4), index(0)), r1 = terms_of_pair(terms, index(5), index(1)),
                 r2 = terms_of_pair(terms, index(6), index(2)), r3 = terms_of_pair(terms, index(7), index(3));
    const __m256 a = _mm256_unpacklo_ps(r0, r1), b = _mm256_unpackhi_ps(r0, r1);
    const __m256 c = _mm256_unpacklo_ps(r2, r3), e = _mm256_unpackhi_ps(r2, r3);
    return {_mm256_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(a, c, _MM_SHUFFLE(3, 2, 3, 2)),
            _mm256_shuffle_ps(b, e, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(b, e, _MM_SHUFFLE(3, 2, 3, 2))};
}

template <typename Client>
__attribute__((target("avx2"), always_inline)) inline EightTerms eight_terms(const AverageTerm* terms,
                                                                            const Client* const* lists, std::int32_t n)
{
    return eight_terms_by(terms, [&](int g) { return lists[g][n]; });
}

// The sums of eight walks side by side: one place at distances d, where a
// client may be won, and one past where any is.
struct EightSums {
    __m256 sum;
    __m256d gathered_low, gathered_high;
};

__attribute__((target("avx2"), always_inline)) inline EightSums no_sums()
{
    return {_mm256_setzero_ps(), _mm256_setzero_pd(), _mm256_setzero_pd()};
}

__attribute__((target("avx2"), always_inline)) inline void add_place(EightSums& s, __m256 d, const EightTerms& t)
{
    const __m256 absent = _mm256_set1_ps(-0.5f);
    const __m256 won = _mm256_and_ps(_mm256_cmp_ps(d, absent, _CMP_GT_OQ), _mm256_cmp_ps(d, t.within, _CMP_LE_OQ));
    const __m256 w = _mm256_blendv_ps(t.kept_weight, t.weight, won);
    s.gathered_low = _mm256_add_pd(s.gathered_low, _mm256_cvtps_pd(_mm256_castps256_ps128(w)));
    s.gathered_high = _mm256_add_pd(s.gathered_high, _mm256_cvtps_pd(_mm256_extractf128_ps(w, 1)));
    const __m128 product_low = _mm256_cvtpd_ps(
        _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(d)), _mm256_cvtps_pd(_mm256_castps256_ps128(t.weight))));
    const __m128 product_high = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(d, 1)),
                                                              _mm256_cvtps_pd(_mm256_extractf128_ps(t.weight, 1))));
    s.sum = _mm256_add_ps(s.sum, _mm256_blendv_ps(t.kept_sum, _mm256_set_m128(product_high, product_low), won));
}

__attribute__((target("avx2"), always_inline)) inline void add_kept_place(EightSums& s, const EightTerms& t)
{
    s.gathered_low = _mm256_add_pd(s.gathered_low, _mm256_cvtps_pd(_mm256_castps256_ps128(t.kept_weight)));
    s.gathered_high = _mm256_add_pd(s.gathered_high, _mm256_cvtps_pd(_mm256_extractf128_ps(t.kept_weight, 1)));
    s.sum = _mm256_add_ps(s.sum, t.kept_sum);
}

__attribute__((target("avx2"))) inline void eight_averages(const EightSums& s, double* out)
{
    alignas(32) float sums[8];
    alignas(32) double gathered[8];
    _mm256_store_ps(sums, s.sum);
    _mm256_store_pd(gathered, s.gathered_low);
    _mm256_store_pd(gathered + 4, s.gathered_high);
    averages(8, sums, gathered, out);
}

// Eight targets: the four-lane walk twice over in the halves of each vector.
template <typename Client>
__attribute__((target("avx2"))) void average_eight(std::int32_t length, float won_most, const AverageTerm* terms,
                                                   const Client* const* lists, const float* const* distances,
                                                   double* out)
{
    const float *d0 = distances[0], *d1 = distances[1], *d2 = distances[2], *d3 = distances[3], *d4 = distances[4],
                *d5 = distances[5], *d6 = distances[6], *d7 = distances[7];
    const std::int32_t kept = kept_from(8, length, won_most, distances);
    EightSums s = no_sums();
    std::int32_t n = 0;
    for (; n < kept; ++n)
        add_place(s, _mm256_setr_ps(d0[n], d1[n], d2[n], d3[n], d4[n], d5[n], d6[n], d7[n]),
                  eight_terms(terms, lists, n));
    for (; n < length; ++n)
        add_kept_place(s, eight_terms(terms, lists, n));
    eight_averages(s, out);
}

// The eight fields of place n of one kind, each in its lane.
__attribute__((target("avx2"), always_inline)) inline __m256i fields_at(const std::uint8_t* start, std::int32_t n,
                                                                        const CodedFields& f, __m256i pick,
                                                                        __m256i shifts, __m256i mask)
{
    const std::uint8_t* p = start + static_cast<std::size_t>(n) * static_cast<std::size_t>(f.bytes);
    const __m256i raw =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + f.high)), 1);
    return _mm256_and_si256(_mm256_srlv_epi32(_mm256_shuffle_epi8(raw, pick), shifts), mask);
}

// Eight coded lists of clients in C bits: each place's eight differences
// are one load of their bytes, and the lanes' patterns run on side by side;
// an escape is taken from each escaped lane's own run. The clients are read
// alone, from their own bytes, so that the walk past where any client is won
// reads no more than it would over the lists in 16 bits; each with a scalar
// load at a place known here, which costs less than taking it out of a
// vector. That walk begins at the first place where every lane lies beyond
// won_most, where the walk over the lists decoded begins it (kept_from).
template <int C>
__attribute__((target("avx2"))) void average_eight_coded(std::int32_t length, float won_most,
                                                         const AverageTerm* terms, const CodedEight& lists,
                                                         double* out)
{
    const CodedFields& df = lists.delta;
    const __m256i delta_pick = _mm256_load_si256(reinterpret_cast<const __m256i*>(df.pick));
    const __m256i delta_shifts = _mm256_load_si256(reinterpret_cast<const __m256i*>(df.shifts));
    const __m256i delta_mask = _mm256_set1_epi32(static_cast<int>(df.mask));
    const __m256i code = _mm256_set1_epi32(static_cast<int>(lists.escape_code));
    const __m256 most = _mm256_set1_ps(won_most);
    const int* run = reinterpret_cast<const int*>(lists.escapes);
    __m256i escape = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lists.first));
    const std::uint8_t* place = lists.clients;
    const auto client = [&place](int g) {
        std::uint32_t w;
        std::memcpy(&w, place + g * C / 8, 4);
        return (w >> (g * C % 8)) & ((std::uint32_t{1} << C) - 1);
    };
    __m256i bits = _mm256_setzero_si256();
    EightSums s = no_sums();
    std::int32_t n = 0;
    for (; n < length; ++n, place += C) {
        const __m256i delta = fields_at(lists.deltas, n, df, delta_pick, delta_shifts, delta_mask);
        bits = _mm256_add_epi32(bits, delta);
        const __m256i escaped = _mm256_cmpeq_epi32(delta, code);
        if (!_mm256_testz_si256(escaped, escaped)) {
            bits = _mm256_mask_i32gather_epi32(bits, run, escape, escaped, 4);
            escape = _mm256_sub_epi32(escape, escaped);
        }
        const __m256 d = _mm256_castsi256_ps(bits);
        if (_mm256_movemask_ps(_mm256_cmp_ps(d, most, _CMP_GT_OQ)) == 0xFF)
            break;
        add_place(s, d, eight_terms_by(terms, client));
    }
    for (; n < length; ++n, place += C)
        add_kept_place(s, eight_terms_by(terms, client));
    eight_averages(s, out);
}

// The walk for lists of clients in `bits` bits, 1 to 16.
template <int... C>
void average_eight_coded(std::integer_sequence<int, C...>, int bits, std::int32_t length, float won_most,
                         const AverageTerm* terms, const CodedEight& lists, double* out)
{
    (void)((bits == C + 1 && (average_eight_coded<C + 1>(length, won_most, terms, lists, out), true)) || ...);
}

int wide_width()
{
    static const int width = __builtin_cpu_supports("avx2") ? 8 : 0;
    return width > 0 && !four_lanes_forced() ? width : 0;
}

template <typename Client>
void average_wide(std::int32_t length, float won_most, const AverageTerm* terms, const Client* const* lists,
                  const float* const* distances, double* out)
{
    average_eight(length, won_most, terms, lists, distances, out);
}

void average_wide_coded(std::int32_t length, float won_most, const AverageTerm* terms, const CodedEight& lists,
                        double* out)
{
    average_eight_coded(std::make_integer_sequence<int, 16>(), lists.client_bits, length, won_most, terms, lists, out);
}

#else

template <typename Client>
void average_four(std::int32_t length, float won_most, const AverageTerm* terms, const Client* const* lists,
                  const float* const* distances, double* out)
{
    for (int g = 0; g < 4; ++g)
        average_one(length, won_most, terms, lists[g], distances[g], out + g);
}

int wide_width()
{
    return 0;
}

template <typename Client>
void average_wide(std::int32_t, float, const AverageTerm*, const Client* const*, const float* const*, double*)
{
}

void average_wide_coded(std::int32_t, float, const AverageTerm*, const CodedEight&, double*) {}

#endif

// Lists of 16-bit client numbers and of 32-bit ones.
template void average_one(std::int32_t, float, const AverageTerm*, const std::uint16_t*, const float*, double*);
template void average_one(std::int32_t, float, const AverageTerm*, const std::int32_t*, const float*, double*);
template void average_four(std::int32_t, float, const AverageTerm*, const std::uint16_t* const*, const float* const*,
                           double*);
template void average_four(std::int32_t, float, const AverageTerm*, const std::int32_t* const*, const float* const*,
                           double*);
template void average_wide(std::int32_t, float, const AverageTerm*, const std::uint16_t* const*, const float* const*,
                           double*);
template void average_wide(std::int32_t, float, const AverageTerm*, const std::int32_t* const*, const float* const*,
                           double*);

} // namespace qv::proximity_kernels

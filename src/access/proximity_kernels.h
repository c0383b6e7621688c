// The inner walk of the average distance in competition over held lists:
// several targets side by side in the lanes of a vector, each lane adding up
// its own target's list in list order, as one target alone would. Every
// width gives the same bits; the widest the processor has is used.
#pragma once

#include <cstdint>

namespace qv::proximity_kernels {

// A client's terms as four singles, one load apiece: won at a present
// distance d when d <= won_within, adding d * weight to the sum and weight
// to the gathered weight, else kept_sum and kept_weight.
struct alignas(16) AverageTerm {
    float won_within, kept_sum, weight, kept_weight;
};

// Targets walked side by side by average_wide (where the processor has
// them; 0 where it does not, or where QUORVAN_LANES=4 forces four lanes).
int wide_width();

// The average of each of `width` targets: lists[g] its clients (numbers from
// 1 into terms, as 16 or 32 bits), distances[g] theirs, nearest first,
// `length` of each; out[g] its sum over its gathered weight, or 0 when it
// gathered none. `won_most` is at least every client's won_within: down a
// list beyond it no client is won, and the walk reads the kept terms alone.
template <typename Client>
void average_one(std::int32_t length, float won_most, const AverageTerm* terms, const Client* list,
                 const float* distances, double* out);
template <typename Client>
void average_four(std::int32_t length, float won_most, const AverageTerm* terms, const Client* const* lists,
                  const float* const* distances, double* out);
// wide_width() targets; only where wide_width() > 0.
template <typename Client>
void average_wide(std::int32_t length, float won_most, const AverageTerm* terms, const Client* const* lists,
                  const float* const* distances, double* out);

// Eight coded lists side by side (see CodedLists in access/frame.h): the
// clients of place n from clients + client_bits n, their differences from
// deltas + delta.bytes n, each lane's escapes from escapes + first[lane];
// the differences read as `pick` and `shifts` tell (16 bytes for lanes 0-3
// from the place, 16 for lanes 4-7 from `high` bytes into it).
struct CodedFields {
    const std::uint8_t* pick;
    const std::uint32_t* shifts;
    int bytes, high;
    std::uint32_t mask;
};
struct CodedEight {
    const std::uint8_t* clients;
    const std::uint8_t* deltas;
    const std::uint32_t* escapes;
    const std::uint32_t* first;
    int client_bits;
    CodedFields delta;
    std::uint32_t escape_code;
};
// average_wide over eight coded lists, decoded as the walk goes: the same
// bits as over the lists decoded. Only where wide_width() is 8.
void average_wide_coded(std::int32_t length, float won_most, const AverageTerm* terms, const CodedEight& lists,
                        double* out);

} // namespace qv::proximity_kernels

#include "access/measures.h"

#include "access/frame.h"
#include "access/proximity_kernels.h"
#include "access/state.h"
#include "distance/state.h"
#include "models/kernel.h"
#include "models/models.h"
#include "shell/iomode.h"
#include "shell/longops.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "platform/workers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

namespace qv {

namespace measures_detail {
namespace {

bool present(float d)
{
    return d > -0.5f;
}

// A thread's lists decoded from coded lists: a group of targets side by
// side decodes each of its lists into a slot of its own.
struct DecodedLists {
    static constexpr int slots = 8;
    std::vector<std::uint16_t> clients;
    std::vector<float> distances;
};

// The lists as CentreLists gives them, read from the held index and the
// distances in list order, or decoded from the lists held coded, by one part
// of a pass: it reads nothing shared that changes and counts its own reads.
class HeldLists {
public:
    explicit HeldLists(const CentreLists& lists)
        : entries_(lists.held_lists()), short_entries_(lists.held_short_lists()), distances_(lists.held_distances()),
          coded_(lists.held_coded()), length_(lists.length())
    {
        if (coded_) {
            thread_local DecodedLists decoded;
            const std::size_t room = static_cast<std::size_t>(DecodedLists::slots) * static_cast<std::size_t>(length_);
            if (decoded.clients.size() < room) {
                decoded.clients.resize(room);
                decoded.distances.resize(room);
            }
            decoded_ = &decoded;
        }
    }
    CentreLists::Entry entry(std::int32_t c, std::int32_t p)
    {
        ++reads;
        if (coded_) {
            if (c != cursor_centre_) {
                cursor_centre_ = c;
                cursor_ = {};
            }
            return coded_->at<CentreLists::Entry>(c, p, cursor_);
        }
        const std::size_t at = start(c) + static_cast<std::size_t>(p - 1);
        return {short_entries_ ? short_entries_[at] : entries_[at], distances_[at]};
    }
    // Whether the lists are held in 16 bits (list<std::uint16_t>) or in 32;
    // coded lists decode to 16.
    bool short_lists() const { return short_entries_ != nullptr || coded_ != nullptr; }
    // Centre c's list and its distances, in list order.
    template <typename Client> const Client* list(std::int32_t c)
    {
        if constexpr (std::is_same_v<Client, std::uint16_t>) {
            if (coded_)
                return decoded_->clients.data() + slot(c);
            return short_entries_ + start(c);
        } else {
            return entries_ + start(c);
        }
    }
    const float* distances(std::int32_t c)
    {
        if (coded_)
            return decoded_->distances.data() + slot(c);
        return distances_ + start(c);
    }
    bool coded() const { return coded_ != nullptr; }
    // The eight coded lists of the targets from t, where t begins eight of
    // them side by side; null otherwise.
    const CodedLists* coded_eight(std::int32_t t) const
    {
        return coded_ && (t - 1) % CodedLists::side == 0 ? coded_ : nullptr;
    }
    std::int64_t reads = 0;

private:
    std::size_t start(std::int32_t c) const
    {
        return static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(length_);
    }
    // Where centre c's list stands decoded: consecutive targets take
    // distinct slots, so a group of up to `slots` of them stays decoded
    // together.
    std::size_t place(std::int32_t c) const
    {
        return static_cast<std::size_t>((c - 1) % DecodedLists::slots) * static_cast<std::size_t>(length_);
    }
    std::size_t slot(std::int32_t c)
    {
        const int s = (c - 1) % DecodedLists::slots;
        if (slot_centre_[s] != c) {
            coded_->decode(c, decoded_->clients.data() + place(c), decoded_->distances.data() + place(c));
            slot_centre_[s] = c;
        }
        return place(c);
    }
    const std::int32_t* entries_;
    const std::uint16_t* short_entries_;
    const float* distances_;
    const CodedLists* coded_;
    std::int32_t length_;
    DecodedLists* decoded_ = nullptr;
    std::int32_t slot_centre_[DecodedLists::slots] = {};
    std::int32_t cursor_centre_ = 0;
    CodedLists::Cursor cursor_;
};

// The lists up to a distance as CentreLists holds them, for one part of a
// pass: it reads nothing shared that changes and counts its own reads. An
// entry past what is held is never read: it ends the walk and marks the part,
// whose targets are then worked out again from the lists themselves.
class ReachView {
public:
    explicit ReachView(const CentreLists& lists)
        : first_(lists.reach_first()), clients_(lists.reach_clients()), distances_(lists.reach_distances())
    {
    }
    CentreLists::Entry entry(std::int32_t c, std::int32_t p)
    {
        ++reads;
        const std::int64_t at = first_[c - 1] + p - 1;
        if (at >= first_[c]) {
            overrun = true;
            return {1, std::numeric_limits<float>::infinity()};
        }
        return {clients_[at], distances_[at]};
    }
    std::int64_t reads = 0;
    bool overrun = false;

private:
    const std::int64_t* first_;
    const std::int32_t* clients_;
    const float* distances_;
};

// About as many cells as one part of a pass walks.
constexpr std::int64_t part_cells = std::int64_t{1} << 16;
// The fewest entries worth a part of their own: waking a thread costs about
// as much as walking them.
constexpr std::int64_t least_part_entries = std::int64_t{1} << 12;
// At least about as many cells a round of parts, between two looks at the
// progress and the stop: some tens of milliseconds of walking. Every round
// waits for its slowest part, and on a loaded machine that is a thread the
// system has set aside for a while, so rounds of a few parts a thread would
// spend more time waiting than walking.
constexpr std::int64_t round_cells = std::int64_t{1} << 27;

// Runs `per_target(lists, t)` for every target with the frame's progress
// and stop; the result is in `result` from element 1. When `independent`
// (a target's value depends on its own list alone) and the lists are held,
// the targets are shared out over the kept threads, a round of parts at a
// time with the progress and stop between rounds; each target's value is
// worked out as on one thread, so the results are the same on any number
// of cores. A `within` of 0 or more says that no target's walk reads its
// list beyond that distance (see CentreLists).
// The default for each_target's `per_range`: none, every target alone.
struct TargetByTarget {};

template <class PerTarget, class PerRange = TargetByTarget>
bool each_target(const char* running_text, std::vector<double>& result, bool independent, PerTarget per_target,
                 float within = -1, PerRange per_range = {})
{
    const std::int32_t targets = model.run_col_count;
    result.assign(static_cast<std::size_t>(targets) + 1, 0.0);
    message_init(running_text);
    CentreLists lists = within >= 0 ? CentreLists(within) : CentreLists();
    if (independent && targets > 1 &&
        (((lists.held_lists() || lists.held_short_lists()) && lists.held_distances()) || lists.held_coded())) {
        // A pass that walks targets side by side takes whole groups of them,
        // and parts large enough that waking the threads costs little.
        constexpr bool side_by_side = !std::is_same_v<PerRange, TargetByTarget>;
        const std::int64_t cells = side_by_side ? 8 * part_cells : part_cells;
        std::int64_t per_part = std::max<std::int64_t>(1, cells / std::max(1, lists.length()));
        if (side_by_side)
            per_part = (per_part + 7) / 8 * 8;
        const std::int64_t least_parts = round_cells / std::max<std::int64_t>(1, per_part * lists.length());
        const std::int64_t per_round = per_part * std::max<std::int64_t>(4 * core_count(), least_parts);
        std::vector<std::int64_t> reads;
        for (std::int64_t first = 1; first <= targets; first += per_round) {
            const std::int64_t last = std::min<std::int64_t>(targets, first + per_round - 1);
            const long parts = static_cast<long>((last - first + per_part) / per_part);
            reads.assign(static_cast<std::size_t>(parts), 0);
            run_parts(parts, [&, first, last](long part) {
                HeldLists held(lists);
                const std::int64_t from = first + part * per_part;
                const std::int64_t to = std::min(last, from + per_part - 1);
                if constexpr (std::is_same_v<PerRange, TargetByTarget>) {
                    for (std::int64_t t = from; t <= to; ++t)
                        result[static_cast<std::size_t>(t)] = per_target(held, static_cast<std::int32_t>(t));
                } else {
                    per_range(held, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to), result.data());
                }
                reads[static_cast<std::size_t>(part)] = held.reads;
            });
            for (const std::int64_t r : reads)
                accessibility.list_reads += r;
            if (stopped(static_cast<std::int32_t>(last), targets)) {
                lists.close();
                return false;
            }
        }
        lists.close();
        message_remove();
        return true;
    }
    if (independent && targets > 1 && within >= 0 && lists.reach_held(within)) {
        // Only the lists up to the reach are held, all a walk reads: the
        // targets are shared out as above, in parts of at most as many
        // entries, a few parts a core where there are enough entries.
        const std::int64_t entries = std::max<std::int64_t>(1, lists.reach_first()[targets] / targets);
        const std::int64_t fewest = (least_part_entries + entries - 1) / entries;
        const std::int64_t per_part = std::max<std::int64_t>(
            1, std::min(part_cells / entries, std::max(fewest, (targets + 4 * core_count() - 1) / (4 * core_count()))));
        const std::int64_t least_parts = round_cells / (per_part * entries);
        const std::int64_t per_round = per_part * std::max<std::int64_t>(4 * core_count(), least_parts);
        std::vector<std::int64_t> reads;
        std::vector<char> overrun;
        std::int64_t counted = 0;
        bool whole = true;
        for (std::int64_t first = 1; whole && first <= targets; first += per_round) {
            const std::int64_t last = std::min<std::int64_t>(targets, first + per_round - 1);
            const long parts = static_cast<long>((last - first + per_part) / per_part);
            reads.assign(static_cast<std::size_t>(parts), 0);
            overrun.assign(static_cast<std::size_t>(parts), 0);
            run_parts(parts, [&, first, last](long part) {
                ReachView held(lists);
                const std::int64_t from = first + part * per_part;
                const std::int64_t to = std::min(last, from + per_part - 1);
                for (std::int64_t t = from; t <= to; ++t)
                    result[static_cast<std::size_t>(t)] = per_target(held, static_cast<std::int32_t>(t));
                reads[static_cast<std::size_t>(part)] = held.reads;
                overrun[static_cast<std::size_t>(part)] = held.overrun;
            });
            for (std::size_t part = 0; part < reads.size(); ++part) {
                accessibility.list_reads += reads[part];
                counted += reads[part];
                whole = whole && !overrun[part];
            }
            if (whole && stopped(static_cast<std::int32_t>(last), targets)) {
                lists.close();
                return false;
            }
        }
        if (whole) {
            lists.close();
            message_remove();
            return true;
        }
        accessibility.list_reads -= counted;
    }
    for (std::int32_t t = 1; t <= targets; ++t) {
        result[static_cast<std::size_t>(t)] = per_target(lists, t);
        if (stopped(t, targets)) {
            lists.close();
            return false;
        }
    }
    lists.close();
    message_remove();
    return true;
}

// The frame of one executor: the computation, then its field in the target
// table from slot 0. The result also stays in loc_array_b.
template <class Compute> void target_result(const char* name, const char* title, Compute compute)
{
    guarded(name, [&] {
        std::vector<double> result;
        if (!computed(std::string(name) + ":walk", [&] { return compute(result); }))
            return;
        refill_location_column(model.loc_array_b.edit(), result);
        add_dbf_field(path_expand(trim_blanks(model.target_table_path)), title, 0, result, 2);
        add_dbf_report(0);
    });
}

// The weights and the competition distances of the clients.
struct Clients {
    std::vector<double> weight = location_numbers(model.loc_array_a, model.run_row_count);
    std::vector<double> present_distance = location_numbers(model.loc_array_c, model.run_row_count);
    double w(std::int32_t k) const { return weight[static_cast<std::size_t>(k)]; }
    double c(std::int32_t k) const { return present_distance[static_cast<std::size_t>(k)]; }
};

// What one client brings to any target's proximity measure, worked out
// once per pass so that a target's walk reads one entry per client. A
// client is won at a present distance d within reach when d <= `limit`;
// otherwise, for the average and worst case kinds, it may stay with its
// present centre within reach and add the `kept_` terms (zero and minus
// infinity when it does not, which leave the sums and the worst as they
// were: neither is ever -0).
struct ClientTerms {
    double weight = 0;
    double limit = 0;
    double kept_weight = 0;
    float kept_sum = 0;
    float kept_worst = 0;
    // The reach and the limit as one single: a present d is won exactly
    // when d <= won_within (never when either is not a number).
    float won_within = 0;
};

// The largest single at most `limit`, or minus infinity for no number.
float single_at_most(double limit)
{
    if (std::isnan(limit))
        return -std::numeric_limits<float>::infinity();
    float f = static_cast<float>(limit);
    if (static_cast<double>(f) > limit)
        f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

std::vector<ClientTerms> client_terms(ProximityKind kind, float reach, const std::vector<double>& weight,
                                      const std::vector<double>& present_distance)
{
    std::vector<ClientTerms> terms(weight.size());
    const double infinity = std::numeric_limits<double>::infinity();
    for (std::size_t k = 1; k < terms.size(); ++k) {
        ClientTerms& t = terms[k];
        const double w = weight[k];
        const double c = present_distance[k];
        t.weight = w;
        t.kept_worst = -std::numeric_limits<float>::infinity();
        if (kind == ProximityKind::regular) {
            t.limit = infinity;
            continue;
        }
        // Won when nearer than the present centre by at least one part in a
        // thousand; never from a centre at distance 0; always without one.
        // (A comparison with NaN fails either way.)
        t.limit = c == 0 ? -infinity : c < 0 ? infinity : 0.999 * c;
        t.won_within =
            std::isnan(reach) ? -std::numeric_limits<float>::infinity() : std::min(reach, single_at_most(t.limit));
        const bool kept = kind != ProximityKind::count && c > -0.5 && c <= reach;
        if (kept) {
            t.kept_weight = w;
            t.kept_sum = static_cast<float>(c * w);
            t.kept_worst = static_cast<float>(c);
        }
    }
    return terms;
}

// One target's proximity measure over its list (`client(n)`, n from 1)
// and its distances (`distance(k)`), nearest first. The counts walk up to
// the first client beyond `reach`, where none counts any more. The average
// and worst case kinds walk the whole list: a client beyond the target's
// reach still travels to its present centre when that one is within reach,
// wherever the list stops. The sums run in list order, as the measure is
// defined; `walked` counts the entries read. (Branches, not masks: a client
// is won or not in long runs down a list, which the processor predicts.)
template <class Client, class Distance>
double proximity_of(ProximityKind kind, std::int32_t length, float reach, const ClientTerms* terms, Client client,
                    Distance distance, std::int64_t& walked)
{
    double gathered = 0;
    std::int32_t n = 1;
    if (kind == ProximityKind::regular || kind == ProximityKind::count) {
        for (; n <= length; ++n) {
            const std::int32_t k = client(n);
            const float d = distance(n, k);
            if (!(d <= reach))
                break;
            const ClientTerms& t = terms[k];
            gathered += present(d) & (static_cast<double>(d) <= t.limit) ? t.weight : 0.0;
        }
        walked += std::min(n, length);
        return gathered;
    }
    float sum = 0, worst = 0;
    for (; n <= length; ++n) {
        const std::int32_t k = client(n);
        const float d = distance(n, k);
        const ClientTerms& t = terms[k];
        const bool won = present(d) & (d <= reach) & (static_cast<double>(d) <= t.limit);
        gathered += won ? t.weight : t.kept_weight;
        sum += won ? static_cast<float>(static_cast<double>(d) * t.weight) : t.kept_sum;
        worst = std::max(worst, won ? d : t.kept_worst);
    }
    walked += length;
    if (kind == ProximityKind::average)
        return gathered > 0 ? sum / gathered : 0.0;
    return worst;
}

// `a` when `first`, else `b`, bit for bit and without a branch.
template <typename T> T pick(bool first, T a, T b)
{
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    const Bits mask = Bits{0} - static_cast<Bits>(first);
    return std::bit_cast<T>((std::bit_cast<Bits>(a) & mask) | (std::bit_cast<Bits>(b) & ~mask));
}

// The average and worst case kinds over held lists, `width` targets side by
// side: each target's sums still run down its own list in order, but the
// targets' chains of additions no longer wait on each other, and the rows
// and terms they read stay in the cache together. The same values as
// proximity_of.
template <ProximityKind kind, int width, typename Client>
void competition_side_by_side(std::int32_t length, const ClientTerms* terms, const Client* const* lists,
                              const float* const* distances, double* out)
{
    double gathered[width] = {};
    float sum[width] = {}, worst[width] = {};
    for (std::int32_t n = 0; n < length; ++n) {
#pragma GCC unroll 8
        for (int g = 0; g < width; ++g) {
            const std::int32_t k = lists[g][n];
            const float d = distances[g][n];
            const ClientTerms& t = terms[k];
            const bool won = present(d) & (d <= t.won_within);
            // Chosen by masks: whether a client is won changes often down a
            // list, and a mispredicted branch costs more than both terms.
            if constexpr (kind == ProximityKind::average) {
                gathered[g] += pick(won, t.weight, t.kept_weight);
                sum[g] += pick(won, static_cast<float>(static_cast<double>(d) * t.weight), t.kept_sum);
            } else {
                worst[g] = std::max(worst[g], pick(won, d, t.kept_worst));
            }
        }
    }
    for (int g = 0; g < width; ++g) {
        if constexpr (kind == ProximityKind::average)
            out[g] = gathered[g] > 0 ? sum[g] / gathered[g] : 0.0;
        else
            out[g] = worst[g];
    }
}

// A client's terms of the average kind as four singles: when every weight
// is a single, each term is too, and the sums and products of the kernels
// are those of proximity_of, lane by lane.
using proximity_kernels::AverageTerm;

std::vector<AverageTerm> average_terms(const std::vector<ClientTerms>& terms)
{
    std::vector<AverageTerm> packed(terms.size());
    for (std::size_t k = 0; k < terms.size(); ++k) {
        const ClientTerms& t = terms[k];
        const auto w = static_cast<float>(t.weight), kw = static_cast<float>(t.kept_weight);
        if (!(static_cast<double>(w) == t.weight && static_cast<double>(kw) == t.kept_weight))
            return {};
        packed[k] = {t.won_within, t.kept_sum, w, kw};
    }
    return packed;
}

// The largest distance at which any client of `packed` is won.
float won_most(const std::vector<AverageTerm>& packed)
{
    float most = -std::numeric_limits<float>::infinity();
    for (std::size_t k = 1; k < packed.size(); ++k)
        most = std::max(most, packed[k].won_within);
    return most;
}

// Targets from to `to` (numbers from 1) of held lists into result[from..to];
// `packed` the average terms as singles, or empty, and `won_at_most` the
// largest distance at which any of them is won. Groups of targets as wide as
// the processor's vectors, then of four, then one by one.
template <ProximityKind kind, typename Client>
void competition_range(HeldLists& held, std::int32_t length, const ClientTerms* terms,
                       const std::vector<AverageTerm>& packed, float won_at_most, std::int32_t from, std::int32_t to,
                       double* result)
{
    constexpr int most = 8;
    const Client* lists[most];
    const float* distances[most];
    const auto group = [&](std::int32_t t, int width) {
        for (int g = 0; g < width; ++g) {
            lists[g] = held.list<Client>(t + g);
            distances[g] = held.distances(t + g);
        }
    };
    std::int32_t t = from;
    if (kind == ProximityKind::average && !packed.empty()) {
        if (const int wide = proximity_kernels::wide_width(); wide > 0 && wide <= most)
            for (; t + wide - 1 <= to; t += wide) {
                // Eight coded lists side by side are decoded by the walk itself.
                if (const CodedLists* coded = held.coded_eight(t); coded && wide == CodedLists::side) {
                    const CodedLists::Fields& deltas = coded->deltas;
                    const proximity_kernels::CodedEight eight{
                        coded->clients_of(t),
                        coded->deltas_of(t),
                        coded->escapes[CodedLists::eight(t)].data(),
                        coded->escape_first[CodedLists::eight(t)].data(),
                        coded->clients.bits,
                        {deltas.pick, deltas.shifts, deltas.bits, deltas.high, deltas.mask},
                        coded->escape_code};
                    proximity_kernels::average_wide_coded(length, won_at_most, packed.data(), eight, result + t);
                    continue;
                }
                group(t, wide);
                proximity_kernels::average_wide(length, won_at_most, packed.data(), lists, distances, result + t);
            }
        for (; t + 3 <= to; t += 4) {
            group(t, 4);
            proximity_kernels::average_four(length, won_at_most, packed.data(), lists, distances, result + t);
        }
    }
    for (; t + 3 <= to; t += 4) {
        group(t, 4);
        competition_side_by_side<kind, 4>(length, terms, lists, distances, result + t);
    }
    for (; t <= to; ++t) {
        group(t, 1);
        competition_side_by_side<kind, 1>(length, terms, lists, distances, result + t);
    }
    held.reads += static_cast<std::int64_t>(to - from + 1) * length;
}

template <ProximityKind kind>
void competition_range(HeldLists& held, std::int32_t length, const ClientTerms* terms,
                       const std::vector<AverageTerm>& packed, float won_at_most, std::int32_t from, std::int32_t to,
                       double* result)
{
    if (held.short_lists())
        competition_range<kind, std::uint16_t>(held, length, terms, packed, won_at_most, from, to, result);
    else
        competition_range<kind, std::int32_t>(held, length, terms, packed, won_at_most, from, to, result);
}

// Whole numbers with halves to the even one.
double whole(double x)
{
    return std::nearbyint(x);
}

} // namespace
} // namespace measures_detail

bool threshold_distances(ThresholdKind kind, std::vector<double>& result)
{
    const measures_detail::Clients clients;
    const std::int32_t length = model.run_row_count;
    const double capacity = model.threshold_capacity;
    const float unreachable = distance.disttable_diameter + 1;
    // The service-location model runs narrow the search to the smallest
    // threshold found so far.
    const bool model_run = shell.io_mode == 3 || shell.io_mode >= 7;
    float bound = unreachable;
    const char* text = kind == ThresholdKind::regular   ? "Threshold distance calculation running..."
                       : kind == ThresholdKind::average ? "Average distance calculation running..."
                                                        : "Threshold distance in competition calculation running...";
    // Sequential: a model run's bound carries from one target to the next.
    return measures_detail::each_target(text, result, false, [&](auto& lists, std::int32_t t) -> double {
        if (length < 1)
            return kind == ThresholdKind::average ? 0.0 : unreachable;
        double gathered = 0;
        std::int32_t i = 1;
        CentreLists::Entry e = lists.entry(t, 1);
        std::int32_t k = e.client;
        float d = e.distance;
        if (kind == ThresholdKind::regular) {
            if (measures_detail::present(d))
                gathered += clients.w(k);
            while (gathered < capacity && i < length && d < bound) {
                do
                    e = lists.entry(t, ++i);
                while (clients.w(e.client) <= 0 && i < length);
                k = e.client;
                d = e.distance;
                if (measures_detail::present(d))
                    gathered += clients.w(k);
            }
            if (gathered < capacity)
                return unreachable;
            const auto at = static_cast<std::size_t>(t);
            if (d < bound && model_run && !(at < model.threshold_barred.size() && model.threshold_barred[at]))
                bound = d;
            return d;
        }
        if (kind == ThresholdKind::average) {
            double sum = 0;
            for (;;) {
                if (measures_detail::present(d)) {
                    gathered += clients.w(k);
                    double part = measures_detail::whole(clients.w(k));
                    if (gathered > capacity)
                        part = measures_detail::whole(capacity + part - gathered);
                    sum += d * part;
                }
                if (!(gathered < capacity && i < length))
                    break;
                e = lists.entry(t, ++i);
                k = e.client;
                d = e.distance;
            }
            return sum / capacity;
        }
        // In competition a client counts when the target is nearer than its
        // present centre by more than one part in a million.
        const auto counts = [&](std::int32_t client, float distance) {
            return measures_detail::present(distance) &&
                   (clients.c(client) < 0 || distance < 0.999999 * clients.c(client));
        };
        if (counts(k, d))
            gathered += clients.w(k);
        while (gathered < capacity && i < length) {
            e = lists.entry(t, ++i);
            k = e.client;
            d = e.distance;
            if (counts(k, d))
                gathered += clients.w(k);
        }
        // A target that never gathers its capacity is out of reach, as in the
        // regular variant, rather than at its last client's distance.
        return gathered < capacity ? unreachable : d;
    });
}

bool proximity_measures(ProximityKind kind, std::vector<double>& result)
{
    if (kind == ProximityKind::coefficient)
        return proximity_coefficients(true, result);
    const measures_detail::Clients clients;
    const std::int32_t length = model.run_row_count;
    const float reach = model.maximum_distance;
    const std::vector<measures_detail::ClientTerms> terms =
        measures_detail::client_terms(kind, reach, clients.weight, clients.present_distance);
    const char* text = kind == ProximityKind::regular ? "Proximity Count calculation running..."
                                                      : "Proximity Count in Competition calculation running...";
    const auto per_target = [&](auto& lists, std::int32_t t) -> double {
        if constexpr (std::is_same_v<std::decay_t<decltype(lists)>, measures_detail::HeldLists>) {
            // The held list and distances of the target, walked as arrays.
            const float* distances = lists.distances(t);
            const auto walk = [&](const auto* list) {
                return measures_detail::proximity_of(
                    kind, length, reach, terms.data(), [list](std::int32_t n) -> std::int32_t { return list[n - 1]; },
                    [distances](std::int32_t n, std::int32_t) { return distances[n - 1]; }, lists.reads);
            };
            if (lists.short_lists())
                return walk(lists.template list<std::uint16_t>(t));
            return walk(lists.template list<std::int32_t>(t));
        } else {
            std::int64_t walked = 0;
            float d = 0;
            return measures_detail::proximity_of(
                kind, length, reach, terms.data(),
                [&](std::int32_t n) {
                    const CentreLists::Entry e = lists.entry(t, n);
                    d = e.distance;
                    return e.client;
                },
                [&](std::int32_t, std::int32_t) { return d; }, walked);
        }
    };
    // The counts walk no list beyond the reach; the other kinds walk whole lists.
    const bool counts = kind == ProximityKind::regular || kind == ProximityKind::count;
    if (counts)
        return measures_detail::each_target(text, result, true, per_target, reach);
    const std::vector<measures_detail::AverageTerm> packed = kind == ProximityKind::average
                                                                 ? measures_detail::average_terms(terms)
                                                                 : std::vector<measures_detail::AverageTerm>{};
    const float won_most = measures_detail::won_most(packed);
    const auto range = [&](measures_detail::HeldLists& held, std::int32_t from, std::int32_t to, double* out) {
        if (kind == ProximityKind::average)
            measures_detail::competition_range<ProximityKind::average>(held, length, terms.data(), packed, won_most,
                                                                       from, to, out);
        else
            measures_detail::competition_range<ProximityKind::worst>(held, length, terms.data(), packed, won_most, from,
                                                                     to, out);
    };
    return measures_detail::each_target(text, result, true, per_target, -1.0f, range);
}

bool proximity_coefficients(bool competition, std::vector<double>& result)
{
    const measures_detail::Clients clients;
    const std::int32_t length = model.run_row_count;
    const float reach = model.maximum_distance;
    const float capacity = model.threshold_capacity;
    const char* text = competition ? "Proximity Count in Competition calculation running..."
                                   : "Proximity coefficient calculation running...";
    return measures_detail::each_target(text, result, true, [&](auto& lists, std::int32_t t) -> double {
        float score = 0, served = 0, previous = 0, last = 0;
        for (std::int32_t n = 0; last <= reach && n < length && served < capacity;) {
            const CentreLists::Entry e = lists.entry(t, ++n);
            const std::int32_t k = e.client;
            const auto w = static_cast<float>(clients.w(k));
            if (!competition && w <= 0)
                continue;
            const float d = e.distance;
            if (!measures_detail::present(d))
                continue;
            last = d;
            const float clipped = std::min(d, reach);
            score += served * (clipped - previous) * 100 / (capacity * reach);
            const double c = clients.c(k);
            const bool adds = d <= reach && (!competition || (c != 0 && (c < 0 || d <= 0.999 * c)));
            if (adds)
                served = std::min(served + w, capacity);
            previous = clipped;
        }
        if (served >= capacity)
            return score + (reach - previous) * 100 / reach;
        // Negated, but an empty area stays 0 rather than -0.
        return score == 0 ? 0.0 : -score;
    });
}

void thresdist_effe()
{
    measures_detail::target_result("thresdist_effe", "thresdist", [](std::vector<double>& r) {
        return threshold_distances(ThresholdKind::regular, r);
    });
}

void thresaver_effe()
{
    measures_detail::target_result("thresaver_effe", "averadist", [](std::vector<double>& r) {
        return threshold_distances(ThresholdKind::average, r);
    });
}

void threscomp_effe()
{
    measures_detail::target_result("threscomp_effe", "thresh_comp", [](std::vector<double>& r) {
        return threshold_distances(ThresholdKind::competition, r);
    });
}

void proxregu_effe()
{
    measures_detail::target_result("proxregu_effe", "proximity count", [](std::vector<double>& r) {
        return proximity_measures(ProximityKind::regular, r);
    });
}

void proxcomp_effe(int kind)
{
    static const char* const titles[] = {"", "proxcnt in comp", "overall average dist in comp",
                                         "overall worst case in comp", "proxcoef in comp"};
    if (kind < 1 || kind > 4)
        throw RunError(err::invalid_call, "proxcomp_effe");
    measures_detail::target_result("proxcomp_effe", titles[kind], [kind](std::vector<double>& r) {
        return proximity_measures(static_cast<ProximityKind>(kind), r);
    });
}

void proxcoef_effe()
{
    if (trim_blanks(tables.model_origin_field).empty())
        model.total_weight = model.run_row_count;
    measures_detail::target_result("proxcoef_effe", "proximity coefficient",
                                   [](std::vector<double>& r) { return proximity_coefficients(false, r); });
}

namespace measures_detail {
namespace {

const bool measures_registered = [] {
    model_command("&Regular Threshold Distance").executor = &thresdist_effe;
    model_command("&Average Threshold Distance").executor = &thresaver_effe;
    model_command("&Threshold Distance in Competition").executor = &threscomp_effe;
    model_command("&Regular Proximity Count").executor = &proxregu_effe;
    model_command("&Proximity Count in Competition").executor = [] { proxcomp_effe(1); };
    model_command("&Average Distance in Competition").executor = [] { proxcomp_effe(2); };
    model_command("&Worst Case Distance in Competition").executor = [] { proxcomp_effe(3); };
    model_command("Pro&ximity Coefficient in Competition").executor = [] { proxcomp_effe(4); };
    model_command("Proximity &Coefficients").executor = &proxcoef_effe;
    return true;
}();

} // namespace
} // namespace measures_detail

} // namespace qv

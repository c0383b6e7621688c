/*
 * Adds up interaction values that share the same pair of labels and writes the sums as a dBASE
 * table. The list arrives by value, so trimming and sorting work on the function's own copy. One
 * pass over the sorted copy then sums each run of equal pairs, which works only because
 * interaction_item_before() places equal pairs next to each other. The table is committed after
 * the last sum has been appended.
 */
#include "flowstats/fuselist.h"

#include "platform/dbase.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>

namespace qv {

namespace fuselist_detail {
namespace {

int compare_nocase(const std::string& a, const std::string& b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        // The cast matters: std::toupper is undefined for the negative values a plain char can
        // hold for accented letters.
        const int ca = std::toupper(static_cast<unsigned char>(a[k]));
        const int cb = std::toupper(static_cast<unsigned char>(b[k]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace
} // namespace fuselist_detail

bool interaction_item_before(const InteractionItem& a, const InteractionItem& b)
{
    if (const int c = fuselist_detail::compare_nocase(a.label1, b.label1))
        return c < 0;
    if (const int c = fuselist_detail::compare_nocase(a.label2, b.label2))
        return c < 0;
    // Reached only when both labels match apart from case. A/X and a/X thus stand together ahead
    // of A/Y, and only identical pairs compare equal.
    if (a.label1 != b.label1)
        return a.label1 < b.label1;
    return a.label2 < b.label2;
}

bool fuselist_effe(const std::string& path, std::vector<InteractionItem> items)
{
    LongOperation wait;
    return guarded("fuselist_effe", [&] {
        if (items.empty()) {
            message_wait("No interaction was counted: " + path + " is not written", kind::ok);
            shell.abort_flag = -1;
            return false;
        }
        for (InteractionItem& item : items) {
            item.label1 = trim_blanks(item.label1);
            item.label2 = trim_blanks(item.label2);
        }
        std::stable_sort(items.begin(), items.end(), interaction_item_before);
        wait.open("Writing aggregated data to " + path_filename(path));
        dbase::TableWriter out(path, {dbase::character_field("SCORE", 19), dbase::character_field("LABEL1", 32),
                                      dbase::character_field("LABEL2", 32)});
        const auto write = [&](const InteractionItem& pair, float sum) {
            out.append({format_pattern(sum, "#########0.#####", shell.decimal_separator), pair.label1, pair.label2});
        };
        const std::int32_t n = static_cast<std::int32_t>(items.size());
        std::size_t key = 0;
        float sum = items[0].value;
        // The item at key opens the current run and sum holds its total so far. With A/B 1, A/B 2,
        // A/C 4 the sum grows to 3, the change at k = 2 writes 3 and restarts at 4, and the write
        // after the loop stores that 4.
        for (std::int32_t k = 1; k < n; ++k) {
            const InteractionItem& item = items[static_cast<std::size_t>(k)];
            if (item.label1 != items[key].label1 || item.label2 != items[key].label2) {
                write(items[key], sum);
                key = static_cast<std::size_t>(k);
                sum = item.value;
            } else {
                sum += item.value;
            }
            std::int32_t shown = k + 1;
            progress_count(shown, n);
            if (shell.abort_flag != 0) {
                wait.close();
                return false;
            }
        }
        write(items[key], sum);
        out.commit();
        wait.close();
        message_wait("Writing of " + path + " completed successfully!", kind::ok);
        return true;
    });
}

} // namespace qv

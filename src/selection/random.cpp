// Random selection: k objects drawn among all of a file's objects (NEW),
// among those outside its selection (EXPAND) or inside it (SUBSET), with the
// program's one generator, so that "/FIX n" repeats the draw.
#include "mapfiles/state.h"
#include "mapview/drawing.h"
#include "mapview/state.h"
#include "project/state.h"
#include "selection/sections.h"
#include "selection/state.h"
#include "selection/walk.h"
#include "shell/iomode.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/random.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/state.h"

#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

namespace qv {

namespace random_detail {
namespace {

// Gives 0 to 86399, counted from midnight UTC: 90061 seconds since the epoch become 3661.
std::uint32_t seconds_of_day()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count() % 86400);
}

} // namespace
} // namespace random_detail

// Marks k of n numbers (1..n) with the generator as it stands; the marks
// are in marks[1..n].
std::vector<int> random_marks(std::int32_t n, float k)
{
    // Entry 0 is unused, so that a mark's index is the number itself.
    std::vector<int> marks(static_cast<std::size_t>(n) + 1, 0);
    // Rounds to the nearest whole number, with halves going to the even one in the default
    // rounding mode: 2.5 asks for 2 marks and 3.5 for 4.
    const std::int32_t wanted = static_cast<std::int32_t>(std::nearbyint(k));
    // j counts marks placed, not draws, so a draw that marks nothing is repeated. The test against
    // n ends the loop once every number is marked.
    for (std::int32_t j = 0; j < wanted && j < n;) {
        const float w = static_cast<float>(random_unit() * static_cast<float>(n - j));
        // Turns the draw into a rank from 0 among the numbers still unmarked. With n = 10, 3 marks
        // placed and a unit value of 0.5, w is 3.5 and l is 3, so the fourth unmarked number is
        // taken.
        const std::int32_t l = static_cast<std::int32_t>(std::nearbyint(w - 0.5f));
        std::int32_t seen = 0;
        for (std::int32_t m = 1; m <= n; ++m) {
            if (marks[static_cast<std::size_t>(m)])
                continue;
            // Only unmarked numbers are counted, so no number is drawn twice. If rounding gives a
            // rank past the last one, the scan ends without a mark.
            if (++seen == l + 1) {
                marks[static_cast<std::size_t>(m)] = 1;
                ++j;
                break;
            }
        }
    }
    return marks;
}

// Works out how many objects may be drawn, marks k positions among them, then walks the objects
// and turns the marks into selection flags. The pool size has to be computed first, because
// subset_flag is cleared before the draw.
void subset_random_effe()
{
    // Declared outside the guarded body so that it lives until the function returns.
    std::optional<LogSection> section;
    guarded("subset_random_effe", [&] {
        LongOperation wait;
        const bool rationalisation = to_lower(trim_blanks(shell.current_command)) == "rationalisation";
        SelectionFile file = selection_file();
        MapfilesState& m = mapfiles;
        // The rationalisation command draws among origins whatever file selection_file gave, and
        // skips the path check below.
        if (rationalisation)
            file = {slot::origin_file, "R", &m.origin_file_path, 14, selection_menu::origin, &m.origin_selection_label,
                    "origin locations"};
        if (file.slot == 0)
            return;
        if (!rationalisation && trim_blanks(*file.path).empty()) {
            shell.abort_flag = -1;
            project.batch_error_code = file.missing_code;
            return;
        }
        active_file_slot& s = m.active_file_slots[static_cast<std::size_t>(file.slot)];
        const bool fresh = mapview.subset_type_flags[0] != 0;
        const bool expand = !fresh && mapview.subset_or_expand != 0;
        // The size of the pool. With 100 objects of which 30 are selected, a new selection draws
        // from 100, an expansion from the 70 others and a subset from the 30.
        std::int32_t n = s.object_count;
        if (rationalisation)
            n = s.subset_flag ? s.subset_count : s.object_count;
        else if (expand)
            n = s.object_count - s.subset_count;
        else if (!fresh)
            n = s.subset_count;
        const float k = mapview.cutoff_max;
        // Asking for the whole pool is refused too: 30 out of 30 would choose nothing.
        if (k >= static_cast<float>(n)) {
            message_wait("Requested number (" + trim_blanks(single2text(k)) +
                             ") exceeds or equals number of available objects (" + std::to_string(n) + ")" + crlf +
                             crlf + "No action taken",
                         kind::retry);
            // A refused request is no success for a replay.
            shell.abort_flag = -1;
            project.batch_error_code = halt::reported;
            return;
        }
        s.subset_flag = 0;
        subset_randomrange_dump(section);
        wait.open("Drawing random numbers");
        // The generator is started before random_marks, which draws from whatever state it finds.
        random_start(random_detail::seconds_of_day());
        const std::vector<int> marks = random_marks(n, k);
        object_values.assign(marks.size(), dbase::Value{});
        for (std::size_t i = 1; i < marks.size(); ++i)
            object_values[i] = static_cast<double>(marks[i]);
        wait.close();

        wait.open("Applying selection");
        SelectedTally tally(file.code);
        std::int32_t eligible = 0;
        walk_objects(file.code, [&](std::int32_t, RcRow& row) {
            // Objects outside the pool are not counted and keep their flag: the selected ones when
            // expanding, the unselected ones when taking a subset.
            const bool counted = fresh || (expand ? !row.selectcode : row.selectcode);
            if (counted) {
                ++eligible;
                // Marks belong to positions in the pool, not object numbers: mark 5 stands for the
                // fifth eligible object of the walk. The test against n keeps the index inside
                // `marks` if the walk meets more eligible objects than the counts promised.
                const bool drawn = eligible <= n && marks[static_cast<std::size_t>(eligible)] == 1;
                if (drawn)
                    row.selectcode = true;
                else if (!expand)
                    row.selectcode = false;
            }
            // Tested after the flag is updated, so an expansion tallies the earlier selection
            // together with the new objects.
            if (row.selectcode)
                tally.add(row);
        });
        wait.close();

        const std::string labels = label_text_cut(selection.subset_label_list);
        *file.label = "  Random selection";
        m.selection_menu_checked[static_cast<std::size_t>(file.menu)] = true;
        const std::string count_text = std::to_string(tally.count) + " " + file.noun + " randomly selected";
        tables.range_min = 0;
        tables.range_max = 0;
        selection.selection_total = 0;
        // Skipped when every object ended up selected, as that is no subset.
        if (tally.count < s.object_count)
            slot_write(file, tally);
        m.work_extent = {tally.xmin, tally.ymin, tally.xmax, tally.ymax};
        environment_change();
        // The menu mark finally follows subset_flag, replacing the provisional mark set above.
        m.selection_menu_checked[static_cast<std::size_t>(file.menu)] = s.subset_flag != 0;
        std::string text = "No objects selected";
        if (tally.count == 1)
            text = count_text + crlf + "Label: " + labels + crlf;
        else if (tally.count >= 2)
            text = count_text + crlf + "Labels: " + labels + crlf;
        message_wait(text, kind::ok);
        tables.selected_item_count = tally.count;
    });
}

} // namespace qv

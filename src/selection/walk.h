// What the range and random executors share: the walk over the objects of
// one code of "RC data", the tally of the selected objects (count, bounding
// box, labels, summed area), and writing a file's result to its slot.
#pragma once

#include "mapfiles/rcdata.h"
#include "selection/state.h"
#include "shell/longops.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace qv {

struct SelectedTally {
    std::int32_t count = 0;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0; // started as the view turned inside out
    bool polygons = false;                        // code "P": sizes are summed

    explicit SelectedTally(const std::string& code);
    // One more selected object.
    void add(const RcRow& row);
};

// Calls `visit` with each object of `code` in the order of the index Iorder
// (k from 1); what the visitor changes of a row's selection flag, colour and
// total is stored.
void walk_objects(const std::string& code, const std::function<void(std::int32_t k, RcRow& row)>& visit);

namespace walk_detail {
// Readies a walk in the order of the index Iorder; false with no table open.
bool walk_begin();
} // namespace walk_detail

// The same walk for a visitor of the selection flag alone: `visit` may
// change `selected`, which is stored, and returns whether to pass the row,
// as it stands then, to `keep`. A selection keeps few of the many objects it
// passes, and makes only those into rows. Both are called inline: the walk
// passes every object of the kind, a selection of a model step many times.
template <class Visit, class Keep> void walk_flags(const std::string& code, Visit&& visit, Keep&& keep)
{
    if (!walk_detail::walk_begin())
        return;
    std::int32_t k = 0;
    std::optional<PercentSteps> progress;
    RcRow row;
    rc_table.each_flag_of_code(
        code,
        [&](std::int32_t rows, bool& selected) __attribute__((always_inline)) {
            if (!progress)
                progress.emplace(rows);
            return visit(++k, selected);
        },
        [&](bool kept) {
            if (kept) {
                rc_table.row_into(row);
                keep(static_cast<const RcRow&>(row));
            }
            progress->at(k);
        });
}

// Writes the slot of a selection of `tally.count` objects: a subset when
// fewer than all objects are selected, else the whole file. An empty
// selection keeps the full extent as its subset extent.
void slot_write(const SelectionFile& file, const SelectedTally& tally);

} // namespace qv

// The walk over one kind of objects and the tally of a selection.
#include "selection/walk.h"

#include "mapfiles/state.h"
#include "shell/longops.h"
#include "shell/text.h"
#include "tables/state.h"
#include "workspace/state.h"
#include "workspace/viewslots.h"

#include <algorithm>

namespace qv {

SelectedTally::SelectedTally(const std::string& code) : polygons(code == "P")
{
    const WorkExtent& view = workspace.view_extent;
    xmin = view.xmax;
    ymin = view.ymax;
    xmax = view.xmin;
    ymax = view.ymin;
    selection.subset_label_list.clear();
    mapfiles.selected_size_total = 0;
}

void SelectedTally::add(const RcRow& row)
{
    ++count;
    // The label without its blanks, in place: a selection of thousands adds
    // a label for each.
    std::string_view label = row.Label;
    label.remove_prefix(std::min(label.find_first_not_of(' '), label.size()));
    label.remove_suffix(label.size() - (label.find_last_not_of(' ') + 1));
    if (count == 1) {
        xmin = static_cast<float>(row.xmin);
        ymin = static_cast<float>(row.ymin);
        xmax = static_cast<float>(row.xmax);
        ymax = static_cast<float>(row.ymax);
        selection.subset_label_list = label;
    } else {
        xmin = std::min(xmin, static_cast<float>(row.xmin));
        ymin = std::min(ymin, static_cast<float>(row.ymin));
        xmax = std::max(xmax, static_cast<float>(row.xmax));
        ymax = std::max(ymax, static_cast<float>(row.ymax));
        if (count < 40 || selection.model_selection[1] > 0)
            selection.subset_label_list.append(1, '/').append(label);
    }
    if (polygons)
        mapfiles.selected_size_total += static_cast<float>(row.size);
}

namespace walk_detail {

bool walk_begin()
{
    if (!rc_table.is_open())
        return false;
    tables.table_record_count = rc_table.record_count();
    rc_table.set_index(RcIndex::Iorder);
    return true;
}

namespace {

// Calls step(k) with the cursor on each object of `code` in the order of
// the index Iorder, k from 1, and shows the progress.
template <class Step> void each_object(const std::string& code, Step&& step)
{
    if (!walk_begin())
        return;
    std::int32_t k = 0;
    std::optional<PercentSteps> progress;
    rc_table.each_of_code(code, [&](std::int32_t rows) {
        if (!progress)
            progress.emplace(rows);
        step(++k);
        progress->at(k);
    });
}

} // namespace
} // namespace walk_detail

void walk_objects(const std::string& code, const std::function<void(std::int32_t k, RcRow& row)>& visit)
{
    // One row for the walk, its texts keeping their room from object to
    // object.
    RcRow row;
    walk_detail::each_object(code, [&](std::int32_t k) {
        rc_table.row_into(row);
        const bool before = row.selectcode;
        const auto color = row.color;
        const auto total = row.total;
        visit(k, row);
        if (row.color != color || row.total != total)
            rc_table.update(row);
        else if (row.selectcode != before)
            rc_table.set_selected(row.selectcode);
    });
}

void slot_write(const SelectionFile& file, const SelectedTally& tally)
{
    active_file_slot& s = mapfiles.active_file_slots[static_cast<std::size_t>(file.slot)];
    // Every object selected is no subset: the whole file's count and extent.
    if (tally.count >= s.object_count)
        return activefile_unselect(file.slot);
    s.subset_count = tally.count;
    s.subset_flag = -1;
    if (tally.count == 0) {
        s.subset_xmin = s.xmin;
        s.subset_xmax = s.xmax;
        s.subset_ymin = s.ymin;
        s.subset_ymax = s.ymax;
        return;
    }
    s.subset_xmin = tally.xmin;
    s.subset_xmax = tally.xmax;
    s.subset_ymin = tally.ymin;
    s.subset_ymax = tally.ymax;
}

} // namespace qv

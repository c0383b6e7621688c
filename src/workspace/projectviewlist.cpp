// The project window's view list: the files the project's view is derived
// from, and the extent that their checked boxes make.
#include "workspace/projectwindow.h"

#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"

#include <algorithm>
#include <array>
#include <vector>
#include <cstdlib>

namespace qv {

namespace projectviewlist_detail {
namespace {

// Builds the extent of a project's view from up to four files, each taken whole or, except for the
// import file, as its subset. ViewCheck_Click keeps the boxes consistent and decides which buttons
// can be used. CBset_Click starts a new extent and a new list, while CBadd_Click widens the extent
// already shown and adds to the list. Between clicks the extent lives only in the form's corner
// labels, which CBadd_Click reads back as numbers, and view_list_full holds the names that belong
// to it.
struct Extent {
    bool started = false;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    void widen(float x0, float x1, float y0, float y1)
    {
        // The first range is taken as it is. Merged with the initial zeros, a file from 100 to 200
        // would give 0 to 200.
        if (!started) {
            *this = {true, x0, x1, y0, y1};
            return;
        }
        xmin = std::min(xmin, x0);
        xmax = std::max(xmax, x1);
        ymin = std::min(ymin, y0);
        ymax = std::max(ymax, y1);
    }
};

// The four files of the view, in their fixed order.
struct ViewFile {
    FormCheck* all;
    FormCheck* subset; // none for the import file
    int slot;
};

// The pointers lead into the form, so the array must not outlive it. The order here is also the
// order in which files are added to the list.
std::array<ViewFile, 4> view_files(QuorProjectForm& f)
{
    return {ViewFile{&f.Chkimport, nullptr, slot::import_file}, ViewFile{&f.ChkMap, &f.ChkMapSel, slot::map_file},
            ViewFile{&f.ChkOrigin, &f.ChkOriginSel, slot::origin_file},
            ViewFile{&f.ChkDestination, &f.ChkDestinationSel, slot::destination_file}};
}

const active_file_slot& view_slot_at(int n)
{
    // at() throws for a slot number outside the array instead of reading past it.
    return mapfiles.view_file_slots.at(static_cast<std::size_t>(n));
}

void widen_full(Extent& e, const active_file_slot& s)
{
    e.widen(s.xmin, s.xmax, s.ymin, s.ymax);
}

void widen_subset(Extent& e, const active_file_slot& s)
{
    e.widen(s.subset_xmin, s.subset_xmax, s.subset_ymin, s.subset_ymax);
}

// An extent that was not widened shows four zeros.
void corners_show(QuorProjectForm& f, const Extent& e)
{
    f.XMin = single2text(e.xmin);
    f.XMax = single2text(e.xmax);
    f.YMin = single2text(e.ymin);
    f.YMax = single2text(e.ymax);
}

// Only enables, it does not disable. Save and Reset need an open project being edited; Save As
// does not.
void saves_enabled(QuorProjectForm& f)
{
    f.CBsaveAs.enabled = true;
    if (f.edits_open_project()) {
        f.CBsave.enabled = true;
        f.CbReset.enabled = true;
    }
}

// The unit box's last entry: "[Unknown]" and the unit names, sorted.
std::string last_unit()
{
    std::vector<std::string> units{"[Unknown]"};
    units.insert(units.end(), map_unit_names.begin(), map_unit_names.end());
    // Comparison is by character code, where '[' comes after the capital letters and before the
    // small ones: "[Unknown]" wins against names that start with a capital and loses to one that
    // starts with a small letter.
    return *std::max_element(units.begin(), units.end());
}

} // namespace
} // namespace projectviewlist_detail

void QuorProjectForm::ViewCheck_Click(FormCheck& box)
{
    TraceFrame frame("QuorProject:ViewCheck_Click");
    const auto files = projectviewlist_detail::view_files(*this);
    bool any = false;
    for (const projectviewlist_detail::ViewFile& v : files)
        any = any || v.all->checked || (v.subset && v.subset->checked);
    if (any) {
        CBset.enabled = true;
        // Without a view in use there is nothing to add to, but only a click on the map file's box
        // switches Add off; the other boxes leave it as it was.
        if (workspace.view_is_set == -1)
            CBadd.enabled = true;
        else if (&box == &ChkMap)
            CBadd.enabled = false;
    } else {
        CBset.enabled = false;
        CBadd.enabled = false;
    }
    // Unchecking has no partner to clear. This return also ends the nested call made below.
    if (!box.checked)
        return;
    for (const projectviewlist_detail::ViewFile& v : files) {
        // A file counts whole or as its subset, not both: checking ChkMapSel while ChkMap is
        // checked clears ChkMap. The import file has no subset, so its partner is null.
        FormCheck* partner = &box == v.all ? v.subset : &box == v.subset ? v.all : nullptr;
        if (partner && partner->checked) {
            // Cleared before the nested call, which therefore updates the buttons and returns; the
            // recursion goes one level deep.
            partner->checked = false;
            ViewCheck_Click(*partner);
        }
    }
}

void QuorProjectForm::CBset_Click()
{
    guarded("QuorProject:CBset_Click", [&] {
        workspace.view_reset_pending = -1;
        MapUnit_enabled = true;
        // A unit chosen in the window stays: Set makes the view, not the unit.
        const std::string chosen = trim_blanks(MapUnit);
        if (chosen.empty() || chosen == "[Unknown]")
            MapUnit = !trim_blanks(workspace.project_view.map_unit).empty()
                          ? record_field(workspace.project_record.map_unit)
                          : projectviewlist_detail::last_unit();
        SetViewImage_visible = false;
        view_list_full.clear();
        // Starts empty, so Set replaces the extent shown before, whereas Add begins with it.
        projectviewlist_detail::Extent extent;
        for (const projectviewlist_detail::ViewFile& v : projectviewlist_detail::view_files(*this)) {
            const active_file_slot& s = projectviewlist_detail::view_slot_at(v.slot);
            // The whole file is tested first; the subset's range counts only when the whole file
            // is not checked.
            if (v.all->checked) {
                projectviewlist_detail::widen_full(extent, s);
                view_list_full.push_back(trim_blanks(s.file_name));
            } else if (v.subset && v.subset->checked) {
                projectviewlist_detail::widen_subset(extent, s);
                view_list_full.push_back(trim_blanks(s.file_name) + " [Subset]");
            }
        }
        // With no box checked the caption stays as it was, while the corners are still shown, as
        // zeros.
        if (extent.started)
            LblViewParameters = "Update view parameters derived from:";
        projectviewlist_detail::corners_show(*this, extent);
        ViewList_show();
        projectviewlist_detail::saves_enabled(*this);
        CBadd.enabled = true;
    });
}

void QuorProjectForm::CBadd_Click()
{
    guarded("QuorProject:CBadd_Click", [&] {
        workspace.view_reset_pending = -1;
        projectviewlist_detail::Extent extent;
        // The labels become the first range, so the files can only widen what is shown: with X
        // from 0 to 100 shown, a file from 50 to 180 gives 0 to 180.
        extent.widen(label_single(XMin), label_single(XMax), label_single(YMin), label_single(YMax));
        for (const projectviewlist_detail::ViewFile& v : projectviewlist_detail::view_files(*this)) {
            const active_file_slot& s = projectviewlist_detail::view_slot_at(v.slot);
            const std::string name = trim_blanks(s.file_name);
            if (v.all->checked) {
                // A whole file already in the list is skipped, as its range is part of the shown
                // extent. An entry ending in " [Subset]" does not match the bare name, so the
                // whole file can still be added after its subset.
                const bool listed = std::any_of(view_list_full.begin(), view_list_full.end(),
                                                [&](const std::string& line) { return trim_blanks(line) == name; });
                if (listed)
                    continue;
                projectviewlist_detail::widen_full(extent, s);
                view_list_full.push_back(name);
            } else if (v.subset && v.subset->checked) {
                projectviewlist_detail::widen_subset(extent, s);
                view_list_full.push_back(name + " [Subset]");
            }
        }
        LblViewParameters = "Update view parameters derived from:";
        projectviewlist_detail::corners_show(*this, extent);
        // A checked slot without a file name adds a blank line; such lines are removed before the
        // list is shown.
        std::erase_if(view_list_full, [](const std::string& line) { return trim_blanks(line).empty(); });
        ViewList_show();
        projectviewlist_detail::saves_enabled(*this);
    });
}

} // namespace qv

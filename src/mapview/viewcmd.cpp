// view_effe, the VIEW SECTION writer and its reader.
#include "mapview/viewcmd.h"

#include "mapfiles/state.h"
#include "mapview/hooks.h"
#include "workspace/hooks.h"
#include "mapview/state.h"
#include "mapview/view.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"

#include <map>
#include <optional>

namespace qv {

namespace viewcmd_detail {
namespace {

enum class Variant { zoom_in, project_view, to_selection, zoom_out, undo_zoom, none };

// The comparison is exact, so `command` must already have the form caption2command gives.
// view_effe trims and lowers the current command before it asks.
bool is(const std::string& command, const char* caption)
{
    return command == caption2command(std::string_view(caption));
}

Variant variant_of(const std::string& command)
{
    if (is(command, view_caption::zoom_erase) || is(command, view_caption::zoom_repaint))
        return Variant::zoom_in;
    // These commands bring in a project, so they show the view in its record rather than one
    // derived from the current view.
    for (const char* caption : {"&Edit Project", "&New Project", "Run Log in &Batchmode"}) {
        if (is(command, caption))
            return Variant::project_view;
    }
    // The first recent-menu caption counts as opening a project. A blank caption is passed over,
    // so that an empty menu entry cannot match a command.
    const std::string& recent = workspace.recent_menu.items[0].caption;
    if (!trim_blanks(recent).empty() && command == caption2command(std::string_view(recent)))
        return Variant::project_view;
    if (is(command, "&Open Project"))
        return Variant::project_view;
    if (is(command, view_caption::to_selection))
        return Variant::to_selection;
    if (is(command, view_caption::zoom_out))
        return Variant::zoom_out;
    if (is(command, view_caption::undo_zoom))
        return Variant::undo_zoom;
    return Variant::none;
}

WorkExtent record_view()
{
    const ProjectRecord& r = workspace.project_record;
    return {static_cast<float>(r.x_lower_left), static_cast<float>(r.y_lower_left), static_cast<float>(r.x_upper_right),
            static_cast<float>(r.y_upper_right)};
}

// The zoom box (picture pixels in work_extent, corners in any order) in map
// coordinates under the current transform.
void zoom_in()
{
    // view_menu sets this flag to -1 for its commands other than the one to the selection, and
    // view_load sets it when it reads the option. While it is 0 the extent stays as it is, and
    // view_effe applies it again.
    if (mapview.network_option_flag == 0)
        return;
    const ViewTransform& t = mapview.view_transform;
    // With no transform yet, a pixel box has no meaning in map units. The record's corners are
    // used directly; view_load fills them even when it cannot compute the box.
    if (t.view_x_scale == 0) {
        workspace.view_extent = record_view();
        return;
    }
    const WorkExtent& box = mapfiles.work_extent;
    // These undo world2screen_x and world2screen_y, without the rounding. With scale 2 and x
    // offset -100, pixel 50 is 2 x 50 + 100 = 200. With y offset 500, row 50 is 500 - 100 = 400.
    const auto map_x = [&](float px) { return t.view_x_scale * px - t.view_x_offset; };
    const auto map_y = [&](float py) { return t.view_y_offset - t.view_y_scale * py; };
    WorkExtent& v = workspace.view_extent;
    v.xmin = map_x(box.xmin);
    v.xmax = map_x(box.xmax);
    v.ymin = map_y(box.ymin);
    v.ymax = map_y(box.ymax);
    // The box may have been drawn in any direction, and rows count downwards while y grows
    // upwards. With scale 2 and y offset 500, rows 10 and 60 give 480 and 380, which must be
    // swapped: view_apply raises an error for a minimum above its maximum.
    if (v.xmin > v.xmax)
        std::swap(v.xmin, v.xmax);
    if (v.ymin > v.ymax)
        std::swap(v.ymin, v.ymax);
}

void project_view()
{
    workspace.view_extent = record_view();
    const WorkExtent& v = workspace.view_extent;
    // This copy is what undo_zoom returns to, so undoing a zoom leads back to the last project
    // view shown, not to the zoom before. The reference is kept with it because undo_zoom puts
    // that back into the record too.
    ProjectView& p = workspace.project_view;
    p.x_lower_left = v.xmin;
    p.y_lower_left = v.ymin;
    p.x_upper_right = v.xmax;
    p.y_upper_right = v.ymax;
    p.map_unit = workspace.project_record.map_unit;
    p.map_extent_reference = workspace.project_record.map_extent_reference;
}

void view_to_selection()
{
    // The first slot with a subset replaces the view and later ones widen it: x ranges 0 to 10 and
    // 5 to 20 give 0 to 20. Without a subset in these slots the view is left unchanged.
    bool first = true;
    WorkExtent& v = workspace.view_extent;
    for (int n = slot::map_file; n <= slot::destination_file; ++n) {
        const active_file_slot& s = mapfiles.active_file_slots[static_cast<std::size_t>(n)];
        if (s.subset_flag == 0)
            continue;
        if (first) {
            v = {s.subset_xmin, s.subset_ymin, s.subset_xmax, s.subset_ymax};
            first = false;
            continue;
        }
        v.xmin = std::min(v.xmin, s.subset_xmin);
        v.ymin = std::min(v.ymin, s.subset_ymin);
        v.xmax = std::max(v.xmax, s.subset_xmax);
        v.ymax = std::max(v.ymax, s.subset_ymax);
    }
}

void zoom_out()
{
    WorkExtent& v = workspace.view_extent;
    v.xmin = v.xmin - (v.xmax - v.xmin) / 2;
    v.xmax = v.xmax + (v.xmax - v.xmin) / 2;
    v.ymin = v.ymin - (v.ymax - v.ymin) / 2;
    v.ymax = v.ymax + (v.ymax - v.ymin) / 2;
}

void undo_zoom()
{
    const ProjectView& p = workspace.project_view;
    workspace.view_extent = {static_cast<float>(p.x_lower_left), static_cast<float>(p.y_lower_left),
                             static_cast<float>(p.x_upper_right), static_cast<float>(p.y_upper_right)};
    workspace.project_record.map_extent_reference = p.map_extent_reference;
}

std::string corner_text(double value)
{
    // Seven significant digits with a full stop, the same form screen2world_xtext and
    // screen2world_ytext give.
    return general_text(static_cast<float>(value), 7, '.');
}

constexpr const char* viewcmd_section_name = "VIEW";
} // namespace
} // namespace viewcmd_detail

void view_dump(bool first_half)
{
    if (!log_writing())
        return;
    // view_effe calls this twice: the option is logged before the command is carried out, the
    // corners and the reference after it. The corners come from the project record, not from
    // workspace.view_extent.
    if (first_half) {
        log_key("VIEW OPTION:");
        log_text_value(trim_blanks(shell.current_command));
        return;
    }
    const ProjectRecord& r = workspace.project_record;
    const std::pair<const char*, double> corners[] = {{"X-MINIMUM:", r.x_lower_left},
                                                      {"Y-MINIMUM:", r.y_lower_left},
                                                      {"X-MAXIMUM:", r.x_upper_right},
                                                      {"Y-MAXIMUM:", r.y_upper_right}};
    for (const auto& [key, value] : corners) {
        log_key(key);
        log_text_value(viewcmd_detail::corner_text(value));
    }
    log_key("REFERENCE:");
    std::string reference = record_field(r.map_extent_reference);
    // The stored reference ends each line with crlf, as view_load builds it. "a" crlf "b" crlf is
    // logged as two values, and the 2 skips the line end itself.
    for (auto end = reference.find(crlf); end != std::string::npos; end = reference.find(crlf)) {
        log_text_value(reference.substr(0, end));
        reference.erase(0, end + 2);
    }
    // view_load reads reference lines up to a blank one, so this empty line marks the end of the
    // reference on replay.
    log_line(project.log_indent + 3, "");
}

void view_effe()
{
    // Declared outside the guarded body, so the section object lives until guarded has returned,
    // also when an error ended the body early.
    std::optional<LogSection> section;
    guarded("view_effe", [&] {
        section.emplace(viewcmd_detail::viewcmd_section_name);
        view_dump(true);
        // The marks are cleared first, and the zoom variants below set their own again. The
        // project view, the selection and undo leave them cleared.
        mapview.zoom_checked = {};
        const std::string command = to_lower(trim_blanks(shell.current_command));
        const viewcmd_detail::Variant variant = viewcmd_detail::variant_of(command);
        if (variant == viewcmd_detail::Variant::none) {
            shell.abort_flag = -1;
            return;
        }
        trace_at(100);
        // A copy, taken before the variant runs, because the variants write straight into
        // workspace.view_extent.
        const WorkExtent last_valid = workspace.view_extent;
        switch (variant) {
        case viewcmd_detail::Variant::zoom_in:
            viewcmd_detail::zoom_in();
            // Both zoom-in captions share one variant, so the command text decides which mark is
            // set.
            mapview.zoom_checked[viewcmd_detail::is(command, view_caption::zoom_erase) ? zoom_check::erase
                                                                                       : zoom_check::repaint] = true;
            break;
        case viewcmd_detail::Variant::project_view: viewcmd_detail::project_view(); break;
        case viewcmd_detail::Variant::to_selection: viewcmd_detail::view_to_selection(); break;
        case viewcmd_detail::Variant::zoom_out:
            viewcmd_detail::zoom_out();
            mapview.zoom_checked[zoom_check::out] = true;
            break;
        default: viewcmd_detail::undo_zoom(); break;
        }

        trace_at(200);
        const ViewOutcome outcome = view_apply();
        // An emptied view is not a failure: the all-zero extent is kept and stored below like an
        // applied one.
        if (outcome == ViewOutcome::refused || outcome == ViewOutcome::failed) {
            // An extent that cannot be shown is not stored either: the last
            // view stays.
            workspace.view_extent = last_valid;
        } else if (!trim_blanks(project.project_file_name).empty()) {
            trace_at(300);
            // The view goes to the project file; the record in memory, which
            // names the files held open, is not read back from it.
            environment_save("WND");
            environment_change();
        } else {
            // Without a project file the record in memory still carries the
            // view, so that the section's corners replay to it.
            ProjectRecord& record = workspace.project_record;
            const WorkExtent& v = workspace.view_extent;
            record.x_lower_left = v.xmin;
            record.y_lower_left = v.ymin;
            record.x_upper_right = v.xmax;
            record.y_upper_right = v.ymax;
        }
        trace_at(400);
        // This follows view_apply, which replaces the picture with a new image, so anything put on
        // the picture earlier would be lost. The repaint variant leaves the background bitmap out.
        if (mapfiles.active_bitmap_file != "[None]" && !viewcmd_detail::is(command, view_caption::zoom_repaint))
            mapwindow::backbitmap_effe();
        view_dump(false);
        statusbar_change(prompt::idle);
    });
}

void view_menu(const char* caption)
{
    menubutton_dump(caption);
    // The zoom commands need the flag, as zoom_in does nothing while it is 0. The selection
    // command leaves it as it was. view_effe then works from shell.current_command and is not
    // given the caption.
    if (!viewcmd_detail::is(caption2command(std::string_view(caption)), view_caption::to_selection))
        mapview.network_option_flag = -1;
    view_effe();
}

// Reads the section into two places at once: the corners as map coordinates into the project
// record, for a project view, and as picture pixels into work_extent, for zoom_in. It changes no
// view itself; view_effe, registered beside it, does that.
void view_load()
{
    TraceFrame frame("view_load");
    ProjectRecord& record = workspace.project_record;
    const ViewTransform& t = mapview.view_transform;
    WorkExtent& box = mapfiles.work_extent;
    // The corners as the section gives them, to refuse a pair out of order
    // where it is read.
    std::map<std::string, std::pair<std::string, double>> given;
    const auto corner = [&](const std::string& key) {
        const std::string text = batch_value();
        // A word or an empty line is refused as at every number key, never a 0.
        const double value = batch_single_of(key, text);
        // The text is kept beside the number so that a refusal can quote the value as it was
        // written.
        given[key] = {text, value};
        return value;
    };
    const bool read = section_read(viewcmd_detail::viewcmd_section_name, [&](const std::string& key) {
        if (key == "# VIEW OPTION:") {
            const std::string value = batch_value();
            menubutton_dump(value);
            mapview.network_option_flag = -1;
            // Refused here, naming key and value, rather than by the view's
            // executor, which knows neither.
            if (viewcmd_detail::variant_of(shell.current_command) == viewcmd_detail::Variant::none)
                batch_value_invalid(key, value,
                                    "a view is one of " + caption2command(std::string_view(view_caption::zoom_erase)) +
                                        ", " + caption2command(std::string_view(view_caption::zoom_repaint)) + ", " +
                                        caption2command(std::string_view(view_caption::zoom_out)) + ", " +
                                        caption2command(std::string_view(view_caption::undo_zoom)) + ", " +
                                        caption2command(std::string_view(view_caption::to_selection)) +
                                        " or a project's view");
        } else if (key == "# X-MINIMUM:") {
            // The pixel is computed under the current transform, and zoom_in reverses it. With
            // scale 2 and offset -100, x 200 becomes (-100 + 200) / 2 = 50, which zoom_in turns
            // back into 200. With scale 0 the box is left alone and zoom_in takes the record's
            // corners.
            record.x_lower_left = corner(key);
            if (t.view_x_scale != 0)
                box.xmin = static_cast<float>((t.view_x_offset + record.x_lower_left) / t.view_x_scale);
        } else if (key == "# Y-MINIMUM:") {
            record.y_lower_left = corner(key);
            if (t.view_y_scale != 0)
                box.ymin = static_cast<float>((t.view_y_offset - record.y_lower_left) / t.view_y_scale);
        } else if (key == "# X-MAXIMUM:") {
            record.x_upper_right = corner(key);
            if (t.view_x_scale != 0)
                box.xmax = static_cast<float>((t.view_x_offset + record.x_upper_right) / t.view_x_scale);
        } else if (key == "# Y-MAXIMUM:") {
            record.y_upper_right = corner(key);
            if (t.view_y_scale != 0)
                box.ymax = static_cast<float>((t.view_y_offset - record.y_upper_right) / t.view_y_scale);
        } else if (key == "# REFERENCE:") {
            std::string line = batch_value();
            std::string reference;
            if (line != "[None]") {
                // Lines up to a blank one; a key line also ends the reference.
                while (!line.empty()) {
                    reference += line + crlf;
                    if (!batch_read_line())
                        break;
                    line = trim_blanks(project.batch_line);
                    if (!line.empty() && line.front() == '#') {
                        // The line just read is the next key of the section, so it is handed back
                        // for section_read to find.
                        batch_unread_line();
                        break;
                    }
                }
            }
            // Stored even when empty, so a section giving "[None]" replaces a reference left from
            // before.
            record_store(record.map_extent_reference, reference);
        } else {
            return false;
        }
        return true;
    });
    if (!read || shell.abort_flag)
        return;
    // Checked after the whole section, since the two keys of an axis may come in either order or
    // be missing, and a lone one is not compared. A minimum of 500 with a maximum of 100 is
    // refused under the minimum's key; equal values pass here and are refused by view_apply.
    for (const char axis : {'X', 'Y'}) {
        const std::string low = std::string("# ") + axis + "-MINIMUM:";
        const std::string high = std::string("# ") + axis + "-MAXIMUM:";
        if (given.count(low) && given.count(high) && given[low].second > given[high].second) {
            batch_value_refused(low, given[low].first, std::string("above ") + axis + "-MAXIMUM " + given[high].first);
            return;
        }
    }
}

namespace viewcmd_detail {
namespace {
// Initialising this constant registers the reader and the executor under the section's name, the
// same name view_effe opens its log section with.
const bool view_row = connect_section(viewcmd_section_name, &view_load, &view_effe);
// A project applied, opened or saved with a view shows it.
const bool view_effe_filled = register_view_effe([] { view_effe(); });
} // namespace
} // namespace viewcmd_detail

} // namespace qv

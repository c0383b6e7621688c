// Dragging, dropping and clicking the cosmetic objects of the map window.
#include "mapview/mapobjects.h"

#include "mapview/state.h"
#include "platform/state_registry.h"
#include "project/logwriter.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "shell/trace.h"

namespace qv {

// Place, visibility and texts of the map window's objects. A press stores the object's name in
// shell.current_command and reports whether a drag starts; a drop then moves the object and its
// log section takes the name from there. Clicks on texts lead to the text editor through a hook.
MapObjects map_objects;
constinit Hook<ObjectDump> object_mousedown_dump_hook{"object_mousedown_dump"};
constinit Hook<ObjectDump> object_move_dump_hook{"object_move_dump"};
constinit Hook<LabelClickDump> labelclick_dump_hook{"labelclick_dump"};
constinit Hook<TextEditorOpen> quortext_init_hook{"quortext_init"};

namespace mapobjects_detail {
namespace {

const bool objects_reset = register_state_reset([] { map_objects = MapObjects{}; });

// The saved mode counts as well, so a batch run without a window is recognised even while io_mode
// holds another value.
bool without_window()
{
    return shell.io_mode == io::batch_windowless || shell.io_mode_saved == io::batch_windowless;
}

// Returned by reference, so that drop moves the stored object and not a copy.
CosmeticPicture& picture_of(CosmeticObject object)
{
    return object == CosmeticObject::arrow ? map_objects.Arrow : map_objects.Scalebar;
}

// The map picture as a drop target: its place in the container and its pixels.
CosmeticPicture map_window_picture()
{
    const MapLayout& l = mapview.layout;
    CosmeticPicture map;
    map.Left = l.map_left;
    map.Top = l.map_top;
    map.Width = l.map_width;
    map.Height = l.map_height;
    map.ScaleWidth = mapview.picture.image.width();
    map.ScaleHeight = mapview.picture.image.height();
    return map;
}

// True tells the caller to start dragging, which button 1 alone does. Button 2 opens the object's
// settings through its menu item, and other buttons do nothing.
bool mouse_down(const char* traced, int button, const char* name, const char* settings_item)
{
    if (without_window())
        return false;
    bool drag = false;
    guarded(traced, [&] {
        if (button == 1) {
            // Set before the dump and left in place, because the log section of the later drop
            // names the object from it.
            shell.current_command = name;
            if (log_writing() && object_mousedown_dump_hook)
                object_mousedown_dump_hook();
            drag = true;
        } else if (button == 2) {
            menu_click(menu_position(settings_item));
        }
    });
    return drag;
}

void drop(const char* traced, const CosmeticPicture& target, CosmeticObject source, float x, float y)
{
    guarded(traced, [&] {
        // A target without pixels would cause a division by zero below.
        if (target.ScaleWidth == 0 || target.ScaleHeight == 0)
            return;
        // From the target's pixels to container units. With Width 300, ScaleWidth 600 and Left 20,
        // x 200 gives 120; an object 40 wide then gets Left 100, centred on the pointer. Both
        // coordinates are computed before the move, as an object dropped on itself is target and
        // moved at once.
        const float cx = static_cast<float>(target.Width * x / target.ScaleWidth + target.Left);
        const float cy = static_cast<float>(target.Height * y / target.ScaleHeight + target.Top);
        CosmeticPicture& moved = picture_of(source);
        moved.Left = cx - moved.Width / 2;
        moved.Top = cy - moved.Height / 2;
        // One OBJECT MOVE section naming the object from current_command.
        if (log_writing() && object_move_dump_hook)
            object_move_dump_hook();
    });
}

// The code tells the editor which text to edit: -2 the legend, -3 the map title, 0 and above a
// legend entry. The caption goes to the log dump alone.
void text_click(const char* traced, const std::string& caption, int code)
{
    if (without_window())
        return;
    guarded(traced, [&] {
        if (log_writing() && labelclick_dump_hook)
            labelclick_dump_hook(caption);
        // Without an installed editor the click is refused like a menu command.
        if (quortext_init_hook)
            quortext_init_hook(code);
        else
            menu_refuse();
    });
}

} // namespace
} // namespace mapobjects_detail

// Menu marks are cleared together with the objects, so the menu does not show them as present.
// Positions and the legend text are kept.
void map_objects_hide()
{
    map_objects.north_arrow_type = 0;
    map_objects.Arrow.Visible = false;
    map_objects.scalebar_shown = 0;
    map_objects.Scalebar.Visible = false;
    map_objects.MapTitle.clear();
    for (const char* item : {"MainOptiBord", "MainOptiScal", "OptiMapCTitl"})
        menu_item(item).checked = false;
    // Both act on a scalebar, which is now hidden.
    for (const char* item : {"MapcScalOff", "MapcScalChan"})
        menu_item(item).enabled = false;
}

bool Arrow_MouseDown(int button)
{
    return mapobjects_detail::mouse_down("QuorMain.Arrow_MouseDown", button, "North Arrow", "OptiMapCNort");
}

bool Scalebar_MouseDown(int button)
{
    return mapobjects_detail::mouse_down("QuorMain.Scalebar_MouseDown", button, "Scalebar", "MapcScalChan");
}

void Arrow_DragDrop(CosmeticObject source, float x, float y)
{
    mapobjects_detail::drop("QuorMain.Arrow_DragDrop", map_objects.Arrow, source, x, y);
}

void Scalebar_DragDrop(CosmeticObject source, float x, float y)
{
    mapobjects_detail::drop("QuorMain.Scalebar_DragDrop", map_objects.Scalebar, source, x, y);
}

void Mapview_DragDrop(CosmeticObject source, float x, float y)
{
    if (mapobjects_detail::without_window())
        return;
    // The target is built from the layout at the time of the drop, so changes of the map's place
    // or size are taken into account.
    mapobjects_detail::drop("QuorMain.Mapview_DragDrop", mapobjects_detail::map_window_picture(), source, x, y);
}

void Legend_Click()
{
    mapobjects_detail::text_click("QuorMain.Legend_Click", map_objects.Legend, -2);
}

void LegText_Click(int index)
{
    const auto& entries = mapview.legend_entries;
    // The sign is tested first, since a negative index would turn into a huge number in the cast.
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size())
        return;
    mapobjects_detail::text_click("QuorMain.LegText_Click", entries[static_cast<std::size_t>(index)].text, index);
}

void MapTitle_Click()
{
    // The title reacts to clicks while its menu item is checked; map_objects_hide clears that
    // mark.
    if (!menu_item("OptiMapCTitl").checked)
        return;
    mapobjects_detail::text_click("QuorMain.MapTitle_Click", map_objects.MapTitle, -3);
}

} // namespace qv

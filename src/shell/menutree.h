// The main menu as data: one record per item in display order (caption with
// its access key, name, array index, parent, shortcut, design state and how
// its click is handled), the live state of every item, and the dispatch that
// records a click and runs the command connected to the item's name. The
// window builds its menu bar from this table; the availability rules work on
// the live state without any window.
#pragma once

#include "platform/hook.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace menu_flag {
inline constexpr unsigned plain = 0;
inline constexpr unsigned separator = 1;
inline constexpr unsigned submenu = 2;
inline constexpr unsigned hidden = 4;
inline constexpr unsigned disabled = 8;
inline constexpr unsigned checked = 16;
} // namespace menu_flag

// What a click (or, for a title, the opening of its submenu) does before the
// connected command runs.
enum class MenuHandler : char {
    none,    // nothing of its own: a title without a handler, a separator
    records, // records the caption
    resets,  // sets the menu-trail indent to 0, then records
    command, // the connected command alone (a front end that records itself)
};

struct MenuItemRecord {
    const char* name;
    int index;  // -1 unless the item is a member of an item array
    int parent; // position of the title it sits under; -1 on the menu bar
    const char* caption;
    const char* shortcut; // "Ctrl+N", or empty
    unsigned flags;       // menu_flag bits: the state as the window is created
    MenuHandler handler;
};

// The whole tree in display order; a title comes before its items.
std::span<const MenuItemRecord> menu_tree();

struct MenuItemState {
    std::string caption;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

// The live state of every item, by position in menu_tree(); reset to the
// design state with the program state.
std::vector<MenuItemState>& menu_state();

// The captions as the menus show them, by position: within one menu no two
// visible items share a mnemonic. An item whose letter an earlier item of
// its menu has, or a later one keeps, takes the first letter of its caption
// that no other item there uses (or none). The captions themselves, which
// commands and logs compare, stay as they are.
std::vector<std::string> menu_display_captions();
// The mnemonic of a caption, lower case; 0 for none ("&&" is a plain "&").
char caption_mnemonic(std::string_view caption);

// Position of an item; an unknown name or index is a programming error.
int menu_position(std::string_view name, int index = -1);
MenuItemState& menu_item(std::string_view name, int index = -1);

// The changes that the main window's preparation makes at start-up: the
// polygon-label items shown, the plain public transport items hidden, Edit
// Project disabled until a project is open.
void menus_prepare();

// A command connected to an item name (all members of an array share it and
// get the index clicked). An unknown name or a second connection is a
// programming error that stops the program at start-up.
using MenuCommand = std::function<void(int index)>;
bool connect_menu_command(std::string_view name, MenuCommand command);
bool menu_command_connected(std::string_view name);

// Puts another command on a name for its own life (tests).
class MenuCommandOverride {
public:
    MenuCommandOverride(std::string_view name, MenuCommand command);
    ~MenuCommandOverride();
    MenuCommandOverride(const MenuCommandOverride&) = delete;
    MenuCommandOverride& operator=(const MenuCommandOverride&) = delete;

private:
    std::string name_;
    MenuCommand saved_;
};

// The click handler of the item at `position`, inside its handler frame
// ("QUORMAIN:<name>_Click"): records as the table says and runs the
// connected command. A command item with nothing connected is refused with a
// message and leaves no trace in the log.
void menu_click(int position);
// The handler of a submenu title, run each time its submenu opens.
void menu_open(int position);
std::string menu_trace_name(int position);
// The refusal of a command that this program does not have (yet): a message
// naming current_command, and abort_flag set.
void menu_refuse();

// What the map window tells the availability rules: the number of legend
// entries and whether a scale bar is shown. The map view fills it; until
// then the map window is empty.
struct MapWindowFacts {
    int legend_count = 0;
    bool scalebar_shown = false;
};
using MapWindowFactsSource = std::function<MapWindowFacts()>;
Hook<MapWindowFactsSource>& map_window_facts_hook();
MapWindowFacts map_window_facts();

} // namespace qv

// Menu availability by project state: the pass over the live menu state for
// each project state that changes it, without a window.
#include "menus/environment.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/iomode.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "platform/state_registry.h"
#include "support/test_env.h"
#include "workspace/state.h"

#include <functional>
#include <vector>

namespace qv {
namespace {

using Availability = test::ProgramTest;

// One property of one item after the pass: 'v' visible, 'e' enabled, 'c' checked.
struct Expect {
    const char* name;
    // -1 for an item that stands alone under its name, otherwise its position in the menu array.
    int index;
    char property;
    bool value;
};

// Any letter other than 'v' and 'e' is read as the check mark, so a mistyped property in the table
// would silently test that.
bool property_of(const MenuItemState& item, char property)
{
    return property == 'v' ? item.visible : property == 'e' ? item.enabled : item.checked;
}

// Starts from the defaults, so nothing but an active map file of the area kind is set.
MenuEnvironment polygon_map()
{
    MenuEnvironment e;
    e.map_file = true;
    e.map_kind = map_kind_code::area;
    return e;
}

// Each case describes the project as a set of facts, runs one pass and looks at the items listed.
// An item that is not listed is not checked, so a new rule needs its own entries here.
TEST_F(Availability, EachProjectStateSetsTheItemsItGoverns)
{
    const struct {
        // Printed with a failure to tell which case it came from.
        const char* state;
        // Changes a default set of facts; what it leaves alone counts as off, zero or absent.
        std::function<void(MenuEnvironment&)> set;
        std::vector<Expect> expect;
        // Puts live items into the opposite of the expected state, so that the result must come
        // from the pass and not from the reset. Cases that leave it out get the empty function.
        std::function<void()> before = [] {};
    } cases[] = {
        {"no project",
         [](MenuEnvironment&) {},
         {{"Maindisp", 0, 'v', true},
          {"Maindisp", 1, 'v', false},
          {"maindispmap", 0, 'v', true},
          {"maindispmap", 1, 'v', false},
          {"DispShad", 0, 'v', true},
          {"DispShad", 1, 'v', false},
          {"MainDispSele", 0, 'v', true},
          {"MainDispSele", 1, 'v', false},
          {"MainSubsView", -1, 'e', false},
          {"SeleUnseMap", -1, 'e', false},
          {"SeleUnseAll", -1, 'e', false},
          {"SeleConvFlow", -1, 'e', false},
          {"MainDispUndo", -1, 'e', false},
          {"MainDispOrig", -1, 'e', true},
          {"MainSeleMap", -1, 'e', true}},
         [] {
             // Enabled first, because all five are expected to be disabled when there is no
             // project.
             for (const char* name : {"MainSubsView", "SeleUnseMap", "SeleUnseAll", "SeleConvFlow", "MainDispUndo"})
                 menu_item(name).enabled = true;
         }},
        {"import file only",
         [](MenuEnvironment& e) { e.import_file = true; },
         {{"Maindisp", 1, 'v', true},
          {"Maindisp", 0, 'v', false},
          {"maindispmap", 1, 'v', false},
          {"MainDispSele", 1, 'v', false}}},
        {"polygon map",
         [](MenuEnvironment& e) { e = polygon_map(); },
         {{"maindispmap", 1, 'v', true},
          {"maindispmap", 0, 'v', false},
          {"DispShad", 1, 'v', true},
          {"DispShad", 0, 'v', false},
          {"MainDispSele", 1, 'v', true},
          {"Maindisp", 1, 'v', false}}},
        {"line map",
         [](MenuEnvironment& e) {
             // Compared with the polygon map above, the kind changes the shading pair: DispShad 0
             // is shown and DispShad 1 hidden, while maindispmap 1 stays visible.
             e.map_file = true;
             e.map_kind = map_kind_code::line;
         },
         {{"maindispmap", 1, 'v', true},
          {"DispShad", 1, 'v', false},
          {"DispShad", 0, 'v', true},
          {"MainDispSele", 1, 'v', true},
          {"Maindisp", 0, 'v', true}}},
        {"origin file alone",
         [](MenuEnvironment& e) { e.origin_file = true; },
         {{"Maindisp", 1, 'v', false}, {"MainDispSele", 1, 'v', true}}},
        {"destination file alone",
         [](MenuEnvironment& e) { e.destination_file = true; },
         {{"Maindisp", 1, 'v', true}, {"MainDispSele", 1, 'v', true}}},
        {"flow selection without files",
         [](MenuEnvironment& e) { e.flow_selection = true; },
         {{"MainDispSele", 1, 'v', false},
          {"SeleUnseFlow", -1, 'e', true},
          {"SeleConvFlow", -1, 'e', true},
          {"MainSubsView", -1, 'e', false},
          {"SeleUnseAll", -1, 'e', false},
          {"MainSeleFlow", -1, 'c', true}}},
        {"view set, legend entries",
         [](MenuEnvironment& e) {
             // With a view set, the legend count decides: 2 entries enable the erase and remove
             // items, 0 disables them. Without a view the pass leaves both as it found them, which
             // the third legend case shows with one item off and one on.
             e.view_is_set = true;
             e.legend_count = 2;
         },
         {{"Maindisp", 1, 'v', true},
          {"MainDispEras", -1, 'e', true},
          {"MainDispRemo", -1, 'e', true},
          {"DispZoomRepa", -1, 'e', true},
          {"DispZoomRepa", -1, 'v', false}},
         [] { menu_item("MainDispEras").enabled = false; }},
        {"view set, empty legend",
         [](MenuEnvironment& e) { e.view_is_set = true; },
         {{"MainDispEras", -1, 'e', false}, {"MainDispRemo", -1, 'e', false}, {"DispZoomRepa", -1, 'e', false}}},
        {"no view keeps the legend items",
         [](MenuEnvironment& e) { e.legend_count = 0; },
         {{"MainDispEras", -1, 'e', false}, {"MainDispRemo", -1, 'e', true}},
         [] { menu_item("MainDispEras").enabled = false; }},
        {"selection on the map file",
         [](MenuEnvironment& e) {
             // Assigns the whole structure, so it must come before the subset flag or it would
             // clear it again.
             e = polygon_map();
             // Entry 1 is the map file, 2 the origin file and 3 the destination file. One
             // selection alone does not enable SeleUnseAll.
             e.subset[1] = true;
         },
         {{"SeleUnseMap", -1, 'e', true},
          {"SeleConvMap", -1, 'e', true},
          {"MainSubsView", -1, 'e', true},
          {"MainSeleMap", -1, 'c', true},
          {"SeleUnseAll", -1, 'e', false},
          {"SeleUnseOrig", -1, 'e', false}}},
        {"selections on origin and destination files",
         [](MenuEnvironment& e) {
             e.origin_file = e.destination_file = true;
             // Two selections are enough for SeleUnseAll, here both on files.
             e.subset[2] = e.subset[3] = true;
         },
         {{"SeleUnseOrig", -1, 'e', true},
          {"SeleConvDest", -1, 'e', true},
          {"SeleUnseAll", -1, 'e', true},
          {"MainSeleOrig", -1, 'c', true},
          {"MainSeleDest", -1, 'c', true}}},
        {"one file selection and a flow selection",
         [](MenuEnvironment& e) {
             e.origin_file = true;
             e.subset[2] = true;
             // The flow selection counts as the second one for SeleUnseAll. On its own, in the
             // case without files above, it enables neither SeleUnseAll nor MainSubsView.
             e.flow_selection = true;
         },
         {{"SeleUnseAll", -1, 'e', true}, {"SeleUnseFlow", -1, 'e', true}}},
        {"subset flag of a file that is no longer active",
         [](MenuEnvironment& e) { e.subset[2] = true; },
         {{"SeleUnseOrig", -1, 'e', false},
          {"SeleConvOrig", -1, 'e', false},
          {"MainSubsView", -1, 'e', false},
          {"MainSeleOrig", -1, 'c', true}},
         [] { menu_item("MainSeleOrig").checked = true; }},
        {"map file active without selection clears its check mark",
         [](MenuEnvironment& e) { e = polygon_map(); },
         {{"MainSeleMap", -1, 'c', false}},
         [] { menu_item("MainSeleMap").checked = true; }},
        {"log open",
         [](MenuEnvironment& e) { e.log_open = true; },
         {{"MainFileInfo", -1, 'e', false}, {"MainGraph", -1, 'e', false}, {"MainModel", -1, 'e', false}},
         [] { menu_item("MainModel").enabled = false; }},
        {"no log",
         [](MenuEnvironment&) {},
         {{"MainFileInfo", -1, 'e', true}, {"MainGraph", -1, 'e', true}, {"MainModel", -1, 'e', true}},
         [] {
             // Disabled first, so the case shows that the pass also gives the items back once no
             // log is open.
             for (const char* name : {"MainFileInfo", "MainGraph", "MainModel"})
                 menu_item(name).enabled = false;
         }},
        {"incremental log checked",
         [](MenuEnvironment& e) { e.incremental_log_checked = true; },
         {{"MainOptiIOmode", 2, 'e', true}, {"MainOptiIOmode", 3, 'e', false}, {"MainOptiIOmode", 7, 'e', false}}},
        {"full log checked",
         [](MenuEnvironment& e) { e.full_log_checked = true; },
         {{"MainOptiIOmode", 2, 'e', false}, {"MainOptiIOmode", 3, 'e', true}, {"MainOptiIOmode", 7, 'e', false}}},
        {"neither log mode checked",
         [](MenuEnvironment&) {},
         {{"MainOptiIOmode", 2, 'e', true}, {"MainOptiIOmode", 3, 'e', true}, {"MainOptiIOmode", 7, 'e', true}},
         [] {
             // All three are switched off first and must come back. A checked mode keeps just its
             // own item enabled: 2 for the incremental log, 3 for the full log.
             for (int i : {2, 3, 7})
                 menu_item("MainOptiIOmode", i).enabled = false;
         }},
        {"scalebar shown",
         [](MenuEnvironment& e) { e.scalebar_shown = true; },
         {{"MapcScalChan", -1, 'e', true}},
         [] { menu_item("MapcScalChan").enabled = false; }},
        {"no scalebar", [](MenuEnvironment&) {}, {{"MapcScalChan", -1, 'e', false}}},
        {"project view equal to the record's",
         [](MenuEnvironment& e) {
             // Both x corners agree, so there is no zoom to undo.
             e.view_x_lower_left = e.record_x_lower_left = 1000.5;
             e.view_x_upper_right = e.record_x_upper_right = 2000.25;
         },
         {{"MainDispUndo", -1, 'e', false}}},
        {"project view wider than the record's",
         [](MenuEnvironment& e) {
             // One differing corner is enough: 500 against 1000.5, with the upper corners equal.
             e.view_x_lower_left = 500;
             e.record_x_lower_left = 1000.5;
             e.view_x_upper_right = e.record_x_upper_right = 2000.25;
         },
         {{"MainDispUndo", -1, 'e', true}}},
        {"difference beyond the seventh digit",
         [](MenuEnvironment& e) {
             // Both values round to 123456.7 at seven significant digits and so count as equal.
             // Narrowing to float would not do this: its step at this size is 1/128, about 0.008,
             // and the values are 0.03 apart.
             e.view_x_lower_left = 123456.71;
             e.record_x_lower_left = 123456.74;
         },
         {{"MainDispUndo", -1, 'e', false}}},
    };
    for (const auto& c : cases) {
        // The menu items are global and keep what the previous case did to them. The reset has to
        // come before the case's own preparation, which it would otherwise wipe out.
        reset_program_state();
        c.before();
        MenuEnvironment facts;
        c.set(facts);
        // Works on the facts handed in, so the cases need no files or open project.
        environment_apply(facts);
        for (const Expect& x : c.expect)
            EXPECT_EQ(property_of(menu_item(x.name, x.index), x.property), x.value)
                << c.state << ": " << x.name << "(" << x.index << ") " << x.property;
    }
}

TEST_F(Availability, SelectionsMarkTheCaptionsOfTheirCommandsOnce)
{
    // Checks that " Subset" is added to a caption when a selection goes on and taken off again
    // when it ends.
    MenuEnvironment facts = polygon_map();
    facts.subset[1] = true;
    facts.subset[2] = true; // origin file no longer active: its captions are still marked
    facts.flow_selection = true;
    environment_apply(facts);
    // The second pass meets captions that are already marked and must not add the word again.
    environment_apply(facts);
    EXPECT_EQ(menu_item("maindispmap", 1).caption, "Draw &Map File Subset");
    // The item shown when no map file is active keeps its plain caption; just its counterpart with
    // index 1 is marked.
    EXPECT_EQ(menu_item("maindispmap", 0).caption, "Draw &Map File");
    EXPECT_EQ(menu_item("DrawFlowOrig").caption, "Draw &Allocation Lines  from Origin File Subset");
    EXPECT_EQ(menu_item("TessVoroOrig").caption, "Voronoi &Origins Subset");
    EXPECT_EQ(menu_item("DrawFlowFlow").caption, "Draw Desire Lines from &Flow File Subset");
    // Entry 3 is not set, so the destination item stays as it was.
    EXPECT_EQ(menu_item("MainDispDest").caption, "Draw &Destination File");

    // Clears all four flags at once; the next pass must bring back the plain captions.
    facts.subset = {};
    facts.flow_selection = false;
    environment_apply(facts);
    EXPECT_EQ(menu_item("maindispmap", 1).caption, "Draw &Map File");
    EXPECT_EQ(menu_item("DrawFlowOrig").caption, "Draw &Allocation Lines  from Origin File");
    EXPECT_EQ(menu_item("DrawFlowFlow").caption, "Draw Desire Lines from &Flow File");
}

// The status bar names each selection on, with its counts, for as long as
// it is on; a file no longer active names none.
TEST_F(Availability, TheStatusBarSaysWhichSelectionsAreOn)
{
    MenuEnvironment facts = polygon_map();
    facts.origin_file = facts.destination_file = true;
    // Entry 0 belongs to none of the files named in the panel; 1 to 3 are the totals after the
    // slash.
    facts.object_count = {0, 100, 100, 100};
    const struct {
        // Entries left out of the braces are false: {false, true} selects on the map file alone.
        std::array<bool, 4> subset;
        // Selected objects per slot, the number before the slash. A count of 0 is still shown, as
        // in "Destination File 0/100".
        std::array<std::int32_t, 4> counts;
        // The flow file is named without counts.
        bool flows;
        // False in the case where the origin subset flag is still set with 12 objects, which must
        // leave the panel empty.
        bool origins_active;
        const char* panel;
    } cases[] = {
        {{}, {0, 100, 100, 100}, false, true, ""},
        {{false, true}, {0, 90, 100, 100}, false, true, "Subset on: Map File 90/100"},
        {{false, true, true, true}, {0, 90, 12, 0}, true, true,
         "Subset on: Map File 90/100, Origin File 12/100, Destination File 0/100, Flow File"},
        {{false, false, true}, {0, 100, 12, 100}, false, false, ""},
        {{}, {0, 100, 100, 100}, true, true, "Subset on: Flow File"},
    };
    for (const auto& c : cases) {
        // The facts are shared by all cases, so each field that a case varies is written anew
        // before the pass.
        facts.subset = c.subset;
        facts.subset_count = c.counts;
        facts.flow_selection = c.flows;
        facts.origin_file = c.origins_active;
        environment_apply(facts);
        EXPECT_EQ(shell.quormain.subset_panel, c.panel);
    }
    // Read from the program state, as every change of a selection passes.
    mapfiles.map_file_path = "region.006";
    mapfiles.map_kind = map_kind_code::area;
    auto& map = mapfiles.active_file_slots[slot::map_file];
    // Starts the slot from its defaults, so that nothing but the three values below describes the
    // selection.
    map = {};
    map.object_count = 100;
    map.subset_count = 90;
    map.subset_flag = -1;
    // Unlike environment_apply, this takes no facts and gathers them from the program state
    // itself.
    environment_change();
    EXPECT_EQ(shell.quormain.subset_panel, "Subset on: Map File 90/100");
    // The count stays at 90; the panel goes empty on the flag alone.
    map.subset_flag = 0;
    environment_change();
    EXPECT_EQ(shell.quormain.subset_panel, "");
}

// Sets program state rather than facts and checks one consequence of each, which ties the fields
// read by environment_change to the rules tested above.
TEST_F(Availability, ThePassReadsTheProgramState)
{
    mapfiles.map_file_path = "region.qmf";
    mapfiles.map_kind = map_kind_code::line;
    mapfiles.destination_file_path = "towns.dbf";
    mapfiles.active_file_slots[slot::destination_file].subset_flag = -1;
    // Any open log has a file number other than 0; the number alone is enough for the pass, and no
    // log is really opened.
    project.log_file_number = 3;
    // The third mark is the incremental log mode, which is why item 3 of MainOptiIOmode is
    // disabled below.
    shell.quormain.mode_checked = {false, false, true};
    // The project record is left at its defaults, so the view now differs from it and undo becomes
    // available.
    qv::workspace.project_view.x_upper_right = 10;
    environment_change();
    EXPECT_TRUE(menu_item("Maindisp", 1).visible);
    EXPECT_FALSE(menu_item("DispShad", 1).visible);
    EXPECT_TRUE(menu_item("SeleUnseDest").enabled);
    // The caption is marked from the flag in the destination slot, as in the caption test above.
    EXPECT_EQ(menu_item("DispBarsDest").caption, "Show S&ymbols from Destination File Subset");
    EXPECT_FALSE(menu_item("MainGraph").enabled);
    EXPECT_FALSE(menu_item("MainOptiIOmode", 3).enabled);
    EXPECT_TRUE(menu_item("MainDispUndo").enabled);
    // Set back because no log file stands behind the number.
    project.log_file_number = 0;
}

} // namespace
} // namespace qv

// The project window's view list: Set makes the union of the checked
// extents, Add widens the shown extent by files not yet listed, the check
// boxes keep All and Subset apart and the buttons in step, and Show Full
// Paths switches the list between full paths and file names.
#include "workspace/projectwindow.h"

#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"
#include "support/test_env.h"

#include <optional>

namespace qv {
namespace {

// Fixture of three loaded files with overlapping extents, so a union has edges taken from
// different files. The tests set check boxes on a bare form, call its click handlers directly and
// read back the corner texts, the list and the button states. No widget is built.
class ViewList : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        shell.current_command = caption2command(std::string_view("&Edit Project"));
        fill_slot(slot::import_file, "/data/land.bna", {0, 10, 0, 10});
        // The subset lies inside the full extent, so a result tells which of the two was used: an
        // XMin of -1 comes from the subset, -5 from the whole map.
        fill_slot(slot::map_file, "/data/roads.006", {-5, 5, 2, 8}, Box{-1, 1, 3, 4});
        fill_slot(slot::origin_file, "/other/TOWNS001.DBF", {4, 20, -3, 6});
    }
    // Both x values come before the y values. corners() and the argument lists of texts() keep the
    // same order, so the vectors can be compared as they are.
    struct Box {
        float xmin, xmax, ymin, ymax;
    };
    // Writes straight into the shared slot table, without opening a file. Without a subset the
    // flag becomes 0 and the subset fields keep what they held; at() throws on a slot number
    // outside the table.
    static void fill_slot(int n, const std::string& name, Box full, std::optional<Box> subset = {})
    {
        active_file_slot& s = mapfiles.view_file_slots.at(static_cast<std::size_t>(n));
        record_store(s.file_name, name);
        s.xmin = full.xmin, s.xmax = full.xmax, s.ymin = full.ymin, s.ymax = full.ymax;
        s.subset_flag = subset ? -1 : 0;
        if (subset)
            s.subset_xmin = subset->xmin, s.subset_xmax = subset->xmax, s.subset_ymin = subset->ymin,
            s.subset_ymax = subset->ymax;
    }
    static std::vector<std::string> corners(const QuorProjectForm& f) { return {f.XMin, f.XMax, f.YMin, f.YMax}; }
    // Passes the numbers through single2text, so the expectations don't fix a number format of
    // their own.
    static std::vector<std::string> texts(std::initializer_list<float> values)
    {
        std::vector<std::string> out;
        for (float v : values)
            out.push_back(single2text(v));
        return out;
    }
    QuorProjectForm form;
};

TEST_F(ViewList, SetMakesTheUnionOfTheCheckedExtents)
{
    const struct {
        const char* name;
        // Pointers to members, because the table is built before the form exists: the loop makes a
        // new form for each case and picks its boxes through them.
        std::vector<FormCheck QuorProjectForm::*> checked;
        std::vector<float> extent;
        std::vector<std::string> list;
    } cases[] = {
        {"import only", {&QuorProjectForm::Chkimport}, {0, 10, 0, 10}, {"/data/land.bna"}},
        {"map subset and origins",
         {&QuorProjectForm::ChkMapSel, &QuorProjectForm::ChkOrigin},
         {-1, 20, -3, 6},
         {"/data/roads.006 [Subset]", "/other/TOWNS001.DBF"}},
        {"map alone, already listed", {&QuorProjectForm::ChkMap}, {-5, 5, 2, 8}, {"/data/roads.006"}},
    };
    // Second case traced: the map subset (-1..1, 3..4) with the origins (4..20, -3..6) gives
    // -1..20 and -3..6. Had the full map been taken, XMin would be -5 and YMax 8.
    for (const auto& c : cases) {
        QuorProjectForm f;
        f.ChkFullPath = true;
        // The map is listed before Set in all three cases. The first two must replace it, and in
        // the third it must appear once and still supply the extent, unlike with Add, where a
        // listed file is passed over.
        f.view_list_full = {"/data/roads.006"};
        for (auto box : c.checked)
            (f.*box).checked = true;
        f.CBset_Click();
        EXPECT_EQ(corners(f), texts({c.extent[0], c.extent[1], c.extent[2], c.extent[3]})) << c.name;
        EXPECT_EQ(f.view_list_full, c.list) << c.name;
        EXPECT_EQ(f.view_list, c.list) << c.name;
        EXPECT_EQ(f.LblViewParameters, "Update view parameters derived from:");
        EXPECT_TRUE(f.CBsave.enabled && f.CBsaveAs.enabled && f.CbReset.enabled && f.CBadd.enabled) << c.name;
        EXPECT_EQ(qv::workspace.view_reset_pending, -1);
    }
}

// Set makes the view from the checked files and keeps the unit chosen in the
// window; a box with no unit shows the project's.
TEST_F(ViewList, SetKeepsTheUnitChosenInTheWindow)
{
    // Record and view both start at [Unknown], so Kilometers can come from nowhere but the box,
    // while the empty box has to fall back on the project's unit.
    record_store(qv::workspace.project_record.map_unit, "[Unknown]");
    qv::workspace.project_view.map_unit = "[Unknown]";
    const struct {
        const char* in_box;
        const char* after;
    } cases[] = {{"Kilometers", "Kilometers"}, {"[Unknown]", "[Unknown]"}, {"", "[Unknown]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in_box);
        QuorProjectForm f;
        f.MapUnit = c.in_box;
        f.ChkMap.checked = true;
        f.CBset_Click();
        // Compared without outer blanks, so padding around the unit plays no part in the result.
        EXPECT_EQ(trim_blanks(f.MapUnit), c.after);
        EXPECT_TRUE(f.MapUnit_enabled);
    }
}

// The shown extent -5..5, 2..8 meets the origin file's 4..20, -3..6: XMax grows to 20 and YMin
// falls to -3, while XMin and YMax are already the wider ones and stay.
TEST_F(ViewList, AddWidensByNewFilesOnlyAndDropsBlankLines)
{
    form.view_list_full = {"/data/roads.006", "  ", ""};
    form.XMin = "-5", form.XMax = "5", form.YMin = "2", form.YMax = "8";
    form.ChkMap.checked = true; // listed already: neither added nor widening
    form.ChkOrigin.checked = true;
    form.CBadd_Click();
    EXPECT_EQ(form.view_list_full, (std::vector<std::string>{"/data/roads.006", "/other/TOWNS001.DBF"}));
    EXPECT_EQ(corners(form), texts({-5, 20, -3, 8}));
    EXPECT_EQ(form.view_list, (std::vector<std::string>{"roads.006", "TOWNS001.DBF"})) << "file names while not full";

    QuorProjectForm unchanged;
    unchanged.view_list_full = {"/data/roads.006"};
    // With nothing to add, the corners must still match single2text's form of the numbers. They
    // are therefore compared by value and not by the text typed, such as "-5.0".
    unchanged.XMin = "-5.0", unchanged.XMax = "5", unchanged.YMin = "2", unchanged.YMax = "8";
    unchanged.ChkMap.checked = true;
    unchanged.CBadd_Click();
    EXPECT_EQ(corners(unchanged), texts({-5, 5, 2, 8}));
    EXPECT_EQ(unchanged.LblViewParameters, "Update view parameters derived from:");
}

TEST_F(ViewList, AllAndSubsetExcludeEachOtherAndTheButtonsFollow)
{
    qv::workspace.view_is_set = -1;
    form.ChkMap.checked = true;
    // The handler is told which box was clicked and expects its new state to be in place already.
    // That is how it knows which of the pair to clear when both are checked.
    form.ViewCheck_Click(form.ChkMap);
    EXPECT_TRUE(form.CBset.enabled && form.CBadd.enabled);
    form.ChkMapSel.checked = true;
    form.ViewCheck_Click(form.ChkMapSel);
    EXPECT_FALSE(form.ChkMap.checked) << "checking Subset clears All";
    form.ChkMap.checked = true;
    form.ViewCheck_Click(form.ChkMap);
    EXPECT_FALSE(form.ChkMapSel.checked) << "checking All clears Subset";
    form.ChkMap.checked = false;
    form.ViewCheck_Click(form.ChkMap);
    EXPECT_FALSE(form.CBset.enabled || form.CBadd.enabled) << "nothing checked: neither Set nor Add";

    // With the flag at 0 a checked file is enough for Set, but Add also needs an existing view to
    // widen.
    qv::workspace.view_is_set = 0;
    form.ChkMap.checked = true;
    form.ViewCheck_Click(form.ChkMap);
    EXPECT_TRUE(form.CBset.enabled);
    EXPECT_FALSE(form.CBadd.enabled) << "no view to add to";
}

// The two kinds of label shorten differently. A reference loses its folder when that is the
// workspace, so the origin file in /other/ keeps its path, whereas a list line drops any folder
// and keeps its [Subset] mark. Bracketed entries have no folder and pass through.
TEST_F(ViewList, ShowFullPathsSwitchesReferencesAndList)
{
    form.WorkSpace = "/data/";
    form.MapFile = "/data/roads.006";
    form.OriginFile = "/other/TOWNS001.DBF";
    form.SymbologyFile = "[Default]";
    form.view_list_full = {"/other/TOWNS001.DBF [Subset]", "[Manual Zoom In]"};
    form.ChkFullPath = false;
    form.ChkFullPath_Click();
    EXPECT_EQ(form.MapFile, "roads.006") << "a file in the workspace by its name";
    EXPECT_EQ(form.OriginFile, "/other/TOWNS001.DBF");
    EXPECT_EQ(form.SymbologyFile, "[Default]");
    EXPECT_EQ(form.view_list, (std::vector<std::string>{"TOWNS001.DBF [Subset]", "[Manual Zoom In]"}));
    // Switching back needs the workspace to rebuild the map's path, while the list is taken again
    // from view_list_full, which the shortening left whole.
    form.ChkFullPath = true;
    form.ChkFullPath_Click();
    EXPECT_EQ(form.MapFile, "/data/roads.006");
    EXPECT_EQ(form.view_list, form.view_list_full);
}

} // namespace
} // namespace qv

// The Model Wizard's logic: number rounding, each model's defaults, texts
// and pages, the run modes, and the checks that store each page.
#include "distance/state.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "servicewizard/quorwizard.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

namespace qv {
namespace {

using testing::HasSubstr;

// The family and list position of a model type.
std::pair<int, int> family_and_index(int type)
{
    // Types are numbered in consecutive runs: 1 alone, then 2-7, 8-13, 14-19 and 20-25.
    // Subtracting the last type of the run before gives a list position from 1 to 6, so type 9
    // becomes 9 - 7 = 2 in family 4.
    if (type == 1)
        return {1, 1};
    if (type <= 7)
        return {3, type - 1};
    if (type <= 13)
        return {4, type - 7};
    // The family numbers do not follow the order of the types: 14-19 belong to family 2, while 2-7
    // are family 3 and 8-13 family 4. The tests must be tried in this ascending order, because
    // each one relies on the lower types having returned already.
    if (type <= 19)
        return {2, type - 13};
    // Whatever is above 19 lands here without an upper check, so type 25 gives position 6 and a
    // larger number would give a position beyond the six used by these tests.
    return {5, type - 19};
}

// Fixture shared by the form tests. It writes a small table to the workspace, points the program's
// global state (mapfiles, distance, shell) at it, and offers open() to bring a form to a given
// model type. The forms write their results to the globals service and model, so tests look there
// as well as at the controls. Numbers expected further down, such as 80, 4, 5 or EXPPOSTS3, come
// from the records made here.
class Wizard : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, as the lines below already use the workspace and the
        // global state.
        ProgramTest::SetUp();
        const std::string table = workspace.file("T.DBF");
        // The column names matter as much as the values. EXPPOSTS1 and EXPPOSTS2 are already
        // taken, so the proposed output field for an expansion model has to be EXPPOSTS3, while
        // the absence of any REDPOSTS column makes the reduction models start at REDPOSTS1.
        dbase::TableWriter w(table, {dbase::numeric_field("POP", 10, 2), dbase::numeric_field("NOGO", 10, 2),
                                     dbase::numeric_field("START", 10, 2), dbase::numeric_field("FIXED", 10, 2),
                                     dbase::numeric_field("REM", 10, 2), dbase::numeric_field("EXPPOSTS1", 10, 2),
                                     dbase::numeric_field("EXPPOSTS2", 10, 2)});
        // These add up to 10 + 20 + 5 + 30 + 15 = 80, the weight total used as upper bound for
        // shares and thresholds. A quarter of it, 20, is the default the form proposes.
        const double pop[] = {10, 20, 5, 30, 15};
        // Record 0 is marked in NOGO, record 1 in FIXED and record 2 has -1 in START, so the three
        // marks fall on different records. REM is 1 in all five, which gives a total of 5 when
        // used as weight and a limit of 4 removals when used as the field with removable
        // locations.
        for (int k = 0; k < 5; ++k)
            w.append({pop[k], k == 0 ? 1.0 : 0.0, k == 2 ? -1.0 : 0.0, k == 1 ? 1.0 : 0.0, 1.0, 0.0, 0.0});
        w.commit();
        mapfiles.origin_file_path = table;
        // The three limits are kept apart so that a test can tell which one is used. The refusal
        // text quotes 1.500 and 250.000, from diamax and diameter, while the cases place the
        // lowest accepted range between 0.2 and 0.3, around the minimum of 0.25.
        distance.disttable_minimum = 0.25f;
        distance.disttable_diamax = 1.5f;
        distance.disttable_diameter = 250;
        shell.io_mode = io::interactive;
    }
    void open(QuorWizardForm& f, int type)
    {
        // Turns the running type number into the two choices a user would make, family and
        // alternative, so the tests go through the form's own option handling instead of setting
        // the type directly.
        const auto [family, index] = family_and_index(type);
        // The family must be stored before Form_Load, because the position picked afterwards
        // counts within that family: position 5 is type 18 in family 2 but type 12 in family 4.
        service.model_selection[1] = static_cast<std::int16_t>(family);
        f.Form_Load();
        f.set_option("optAlgor", index);
        // Confirms that family and position combined to the wanted type. A fatal assertion leaves
        // this helper only; the calling test carries on and will probably report further failures.
        ASSERT_EQ(service.model_selection[0], type);
    }
    std::string last_message()
    {
        // An empty result means that no message was recorded since the transcript was last
        // cleared. Tests that expect silence or one particular message therefore clear the
        // transcript just before the action they examine.
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string() : messages.back().text;
    }
};

TEST(Rounded2Text, TwoSignificantDigitsWithoutALeadingZero)
{
    // 1.25 and 0.125 are exact in binary, so they are true ties at two digits and must go to the
    // even digit: 1.2 and .12, not 1.3 and .13. Rounding also works left of the decimal point,
    // where 308.5 becomes 310, and the largest value keeps its exponent form.
    const std::vector<std::pair<float, const char*>> cases = {
        {308.5f, "310"}, {0.5f, ".5"}, {1.25f, "1.2"}, {0.125f, ".12"}, {-2.5f, "-2.5"},
        {33.33f, "33"},  {200, "200"}, {50, "50"},     {0, "0"},        {3E+09f, "3E+09"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(rounded2text(value, 2), text) << value;
}

TEST_F(Wizard, DefaultsFollowTheDistanceTableTheWeightAndTheTable)
{
    // These replace the fixture's limits and must be set before the form is opened, since opening
    // it computes the proposed values and the hint with the permitted range.
    distance.disttable_diameter = 1000;
    distance.disttable_diamax = 200;
    QuorWizardForm f;
    open(f, 14);
    EXPECT_EQ(f["txtCoverDist"].text, "300");
    EXPECT_EQ(f["txtDistRange"].text, "300");
    EXPECT_EQ(f["txtCoverDist"].hint, "Enter a value between 200.000 and 1000.000");
    EXPECT_EQ(f["cboFieldOut"].text, "EXPPOSTS3");
    EXPECT_EQ(f["cboFieldWeight"].text, "[!Select...]");
    EXPECT_EQ(f["optCrit_0"].text, "Find &Best:");
    EXPECT_EQ(f["optRemove_1"].text, "Add &First");
    EXPECT_FALSE(f["optRemove_2"].enabled);
    EXPECT_FALSE(f["optUse_0"].enabled) << "the coverage models need a range";
    // Assigning the text does not by itself run the combo's handler, so the click is called
    // explicitly. The handler sums the field and derives the threshold default, 80 / 4 = 20, and
    // its maximum from the total.
    f["cboFieldWeight"].text = "POP";
    f.cboFieldWeight_Click();
    EXPECT_EQ(f.weight_total, 80);
    EXPECT_EQ(f["txtThres"].text, "20");
    EXPECT_EQ(f["txtThres"].hint, "Maximum threshold value = 80");
    // Another alternative keeps the weight field and resets the values.
    f["txtTop"].text = "7";
    // The form is still in family 2, so position 5 means type 13 + 5 = 18. The weight total
    // survives along with the field, which is why the same box that held a distance of 300 now
    // proposes a share of 20.
    f.set_option("optAlgor", 5);
    EXPECT_EQ(f["cboFieldWeight"].text, "POP");
    EXPECT_EQ(f["txtTop"].text, "1");
    EXPECT_EQ(f["txtCoverDist"].text, "20") << "type 18 proposes a quarter of the weight as share";
    EXPECT_EQ(f["optUse_1"].text, "&Yes, use this share:");
    EXPECT_EQ(f["optCrit_2"].text, "Maximum &Distance:");

    QuorWizardForm r;
    open(r, 9);
    EXPECT_EQ(r["cboFieldOut"].text, "REDPOSTS1");
    EXPECT_EQ(r["optCrit_0"].text, "Remove &Worst:");
    // The number to remove is pulled into the range 0 to 4 when the field with removable locations
    // is confirmed. With the five marks in REM, 9 comes down to 4 and -3 goes up to 0. The count
    // is typed before the key event, because the event does the correcting.
    for (const auto& [typed, kept] : std::vector<std::pair<const char*, const char*>>{{"9", "4"}, {"-3", "0"}}) {
        r["txtTop"].text = typed;
        r["cboFieldIn"].text = "REM";
        r.cboFieldIn_KeyDown(13);
        EXPECT_EQ(r["txtTop"].text, kept) << typed;
    }
    EXPECT_EQ(r["txtTop"].hint, "Maximum number of cases to remove = 4");
    EXPECT_EQ(r.max_removals, 4);
}

// Item labels by page, as number and prompt key.
std::string prompt_text(int type, const std::string& key)
{
    // The two flags select the wording by block of types. Types 1 and 14-25 set neither flag and
    // take the other wording, for example a partial solution instead of fixed locations.
    const bool relocation = type >= 2 && type <= 7, reduction = type >= 8 && type <= 13;
    if (key == "fixed")
        return relocation || reduction ? "Use a set of fixed locations:" : "Use field with a partial solution:";
    if (key == "locations")
        return relocation ? "Select a field with movable locations:" : "Select a field with removable locations:";
    if (key == "range") {
        // These three types carry a share item as well as a range item, so the range is worded as
        // a maximum that must be set. Type 7 also has both items but keeps the ordinary "Use
        // distance range:" wording.
        if (type == 13 || type == 19 || type == 25)
            return "Set maximum distance range:";
        // For the fourth-from-last pattern 6, 12, 18 and 24 the item under the key "range" asks
        // for a market share instead: the same place on the page holds a different quantity.
        return type == 6 || type == 12 || type == 18 || type == 24 ? "Use target market share:" : "Use distance range:";
    }
    if (key == "ties")
        return std::string(reduction ? "Set removal" : "Set addition") +
               " option in case of equal scores for\r\n     multiple locations:";
    const std::map<std::string, std::string> fixed = {{"nogo", "Use No-Go restraint:"},
                                                      {"weight", "Select a field to use as weight:"},
                                                      {"condition", "Set solution condition:"},
                                                      {"method", "Select solution method:"},
                                                      {"output", "Select or enter a field to write the results to:"},
                                                      {"runmode", "Select run mode:"},
                                                      {"share", "Use target market share:"}};
    // Uses at() so that a misspelt key in the page table throws and fails the test, instead of
    // comparing against an empty prompt.
    return fixed.at(key);
}

TEST_F(Wizard, EveryPageOfEveryTypeNumbersItsItemsInOrder)
{
    // Each row describes pages 2 onwards: "|" separates pages, "," separates items, and an item is
    // its number followed by a key for prompt_text. Numbering starts at 2 and runs on across
    // pages, so the first item of a page depends on how many items came before it. Only one row is
    // kept for types with the same layout.
    const std::map<int, std::string> pages = {
        {1, "2 fixed,3 range,4 method|5 output,6 runmode"},
        {2, "2 fixed,3 nogo,4 locations|5 weight,6 range,7 output|8 runmode"},
        {3, "2 fixed,3 nogo,4 locations|5 weight,6 output,7 runmode"},
        {6, "2 fixed,3 nogo,4 weight|5 locations,6 range,7 output|8 runmode"},
        {7, "2 fixed,3 nogo,4 weight|5 locations,6 share,7 range|8 output,9 runmode"},
        {8, "2 fixed,3 locations,4 weight|5 condition,6 ties|7 range,8 output,9 runmode"},
        {12, "2 fixed,3 locations,4 weight|5 range,6 condition,7 ties|8 output,9 runmode"},
        {13, "2 fixed,3 locations,4 weight|5 condition,6 ties,7 range|8 share,9 output,10 runmode"},
        {14, "2 fixed,3 weight,4 condition|5 nogo,6 range,7 ties|8 output,9 runmode"},
        {19, "2 fixed,3 weight,4 condition|5 nogo,6 share,7 range|8 ties,9 output,10 runmode"},
    };
    const auto expected_pages = [&](int type) {
        // Types 20-25 show the same pages as 14-19, so they are first shifted down by 6. The next
        // line then joins types that share a row. Type 24, for example, becomes 18 and then uses
        // row 14, while type 25 becomes 19, which has a row of its own.
        const int as = type >= 20 ? type - 6 : type;
        const int row = as == 4 ? 3 : as == 5 ? 2 : as >= 9 && as <= 11 ? 8 : as >= 15 && as <= 18 ? 14 : as;
        return pages.at(row);
    };
    for (int type = 1; type <= 25; ++type) {
        SCOPED_TRACE(type);
        QuorWizardForm f;
        open(f, type);
        std::string got;
        // Starts at page 2 because page 1 holds the choice of algorithm and has no entry in the
        // table. The upper end comes from the form, so a wrong number of pages shows up as a
        // difference in the joined text.
        for (int step = 2; step <= f.last_step(); ++step) {
            // wizard_step is set by hand and ShowItems called directly, which displays the page
            // without the checks that Next would make. The boxes need no valid content here.
            f.wizard_step = step;
            f.ShowItems(step);
            std::vector<std::pair<int, std::string>> shown;
            // The visible frames are collected in map order, not screen order, so each is paired
            // with its top position and sorted afterwards. A label shares its frame's name after
            // the first three letters: fraFieldOut goes with lblFieldOut. The Finish frame is no
            // numbered item and is left out.
            for (const auto& [name, box] : f.frames)
                if (f[name].visible && name != "fraFinish")
                    shown.push_back({box.top, f["lbl" + name.substr(3)].text});
            std::sort(shown.begin(), shown.end());
            if (step > 2)
                got += "|";
            for (std::size_t k = 0; k < shown.size(); ++k)
                got += (k ? "," : "") + shown[k].second;
            // The Finish frame may appear on the last page and must stay hidden on the others, so
            // the comparison is made on each step instead of once at the end.
            EXPECT_EQ(f["fraFinish"].visible, step == f.last_step());
        }
        // The labels from the keys.
        std::string want;
        const std::string pages_text = expected_pages(type);
        // Builds the expected text in one pass. The loop runs one position past the end so that
        // the final entry, which no separator follows, is handled too. "2 fixed" becomes "2. "
        // plus its prompt, and the separator found is copied behind it to match the form of got.
        for (std::size_t k = 0, start = 0; k <= pages_text.size(); ++k) {
            if (k == pages_text.size() || pages_text[k] == ',' || pages_text[k] == '|') {
                const std::string entry = pages_text.substr(start, k - start);
                const auto blank = entry.find(' ');
                want += entry.substr(0, blank) + ". " + prompt_text(type, entry.substr(blank + 1));
                if (k < pages_text.size())
                    want += pages_text[k];
                start = k + 1;
            }
        }
        EXPECT_EQ(got, want);
    }
}

TEST_F(Wizard, ValueItemsTakeTheirModeOptionsAndPlace)
{
    QuorWizardForm f;
    open(f, 13);
    f.wizard_step = 4;
    f.ShowItems(4);
    // Page 4 of this type has the share above the output field. The distance is measured from the
    // lower edge of one frame to the top of the next, so it tests the spacing independently of
    // where the page begins.
    EXPECT_EQ(f.frames["fraFieldOut"].top - (f.frames["fraFieldSpec"].top + f.frames["fraFieldSpec"].height), 435);
    // The share is compulsory for type 13, so "No" is disabled and "Yes" selected. The frame that
    // asks for a field on page 2 is reused here for a number, hence the text box is shown and the
    // field combo hidden.
    EXPECT_FALSE(f["optUse_0"].enabled);
    EXPECT_TRUE(f["optUse_1"].value);
    EXPECT_TRUE(f["txtCoverDist"].visible);
    EXPECT_FALSE(f["cboFieldSpec"].visible);

    QuorWizardForm e;
    // Type 15 is the opposite case: on page 3 "No" is selected, "Yes" is disabled and the value
    // box cannot be edited.
    open(e, 15);
    e.wizard_step = 2;
    e.ShowItems(2);
    EXPECT_FALSE(e["optCrit_1"].enabled) << "one solution condition only";
    e.wizard_step = 3;
    e.ShowItems(3);
    EXPECT_TRUE(e["optUse_0"].value);
    EXPECT_FALSE(e["optUse_1"].enabled);
    EXPECT_FALSE(e["txtCoverDist"].enabled);

    // A percentage condition forces the range; a "No" on page 3 is remembered in [1].
    QuorWizardForm p;
    open(p, 17);
    p.wizard_step = 3;
    p.ShowItems(3);
    // The same pair of options serves page 2 and page 3, so the form keeps the answers apart in
    // use_option_no, with index 0 for page 2 and index 1 for page 3.
    p.set_option("optUse", 0);
    EXPECT_TRUE(p.use_option_no[1]);
    p.set_option("optCrit", 1);
    // The page must be shown again after the condition changes, since the forcing is checked as a
    // result of ShowItems. The remembered "No" must then give way to the compulsory "Yes".
    p.ShowItems(3);
    EXPECT_TRUE(p["optUse_1"].value);
    EXPECT_FALSE(p["optUse_0"].enabled);
}

TEST_F(Wizard, PanelTextsAndTheirDump)
{
    QuorWizardForm f;
    open(f, 13);
    // step_descriptions is indexed by page minus one, so [3] belongs to page 4. Its numbers 8, 9
    // and 10 match the share, output and run mode items which that page shows for type 13.
    EXPECT_EQ(f.step_descriptions[3],
              "8: " + wizard_text(227) + "\r\n\r\n9: " + wizard_text(211) + "\r\n\r\n10: " + wizard_text(205));
    EXPECT_THAT(f["lblDesc"].text, testing::EndsWith("service location(s) to be removed!"));
    QuorWizardForm c;
    open(c, 1);
    EXPECT_EQ(c["lblDesc"].text, wizard_text(102) + "\r\n\r\n");
    // Type 1 ends on page 3, so the entry for a fourth page must be empty.
    EXPECT_EQ(c.step_descriptions[3], "");
    QuorWizardForm k;
    open(k, 21);
    EXPECT_THAT(k["lblDesc"].text, testing::StartsWith(wizard_text(215) + "\r\n\r\n" + wizard_text(112) + "\r\n\r\n"));
    EXPECT_THAT(k["lblDesc"].text, testing::EndsWith("new service location to be added!"));
    EXPECT_EQ(wizard_text(238).back(), ' ');
    // Hotelling moves the centre whose move gains most, not the weakest one.
    EXPECT_THAT(wizard_text(111), testing::EndsWith("the service centre that at a given step gains the most market "
                                                    "share by its move."));
    EXPECT_THAT(wizard_text(101), testing::StartsWith("The 'Greedy' algorithm solves the set covering problem by "
                                                      "gobbling up its favorite(s) first."));

    // The folder and the command line must be set before the form is opened, because opening it
    // with "/res" writes the dump. The forms above were opened earlier and are not meant to
    // produce one.
    shell.application_folder = workspace.str();
    shell.command_line = "/res";
    QuorWizardForm d;
    open(d, 14);
    const std::vector<std::string> lines = split_crlf(test::read_file(workspace.file("Resdump.txt")));
    // Fatal on purpose: the checks below index up to lines[49]. The non-empty lines are counted
    // separately because splitting may leave an empty piece after the last line break.
    ASSERT_GE(lines.size(), 50u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }), 50);
    EXPECT_EQ(lines[1], "102,\"" + wizard_text(102) + "\"");
    EXPECT_EQ(lines[49].substr(0, 4), "237,");
}

TEST_F(Wizard, RunModesFollowTheModeOfOperation)
{
    struct Case {
        int io_mode;
        int pending;
        int chosen; // the option selected
        int after;  // io_mode after Finish
    };
    // Read as a mapping, options 0 to 3 end as io_mode 3, 7, 5 and 8 outside logging. In logging
    // only options 1 and 3 can be chosen, and they end as 9 and 10. Pending modes 10, 12 and 14
    // all preselect option 3 in interactive mode.
    const std::vector<Case> cases = {
        {io::logging, 3, 1, 9},      {io::logging, 5, 3, 10},     {io::interactive, 3, 0, 3},
        {io::interactive, 5, 2, 5},  {io::interactive, 10, 3, 8}, {io::interactive, 12, 3, 8},
        {io::interactive, 14, 3, 8}, {io::continuous, 7, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.io_mode) + "/" + std::to_string(c.pending));
        // Both values are read while the form loads, so they are set before open(). Each pass sets
        // them anew, because Finish in the previous pass has changed io_mode.
        shell.io_mode = static_cast<std::int16_t>(c.io_mode);
        service.pending_run_mode = static_cast<std::int16_t>(c.pending);
        QuorWizardForm f;
        open(f, 1);
        EXPECT_EQ(f["optIOmode_0"].enabled, c.io_mode != io::logging);
        EXPECT_EQ(f["optIOmode_2"].enabled, c.io_mode != io::logging);
        EXPECT_TRUE(f[control_of("optIOmode", c.chosen)].value);
        // In a caption a single ampersand marks the access key and a doubled one shows as a plain
        // "&".
        EXPECT_EQ(f["optIOmode_3"].text, "C&ontinuous && Visual");
        // Type 1 has the fewest boxes to fill: with an output field and a range of 2, inside the
        // limits, both Next clicks pass and the last page, page 3, is reached.
        f["cboFieldOut"].text = "OUT1";
        f["txtDistRange"].text = "2";
        f.cmdNext_Click();
        f.cmdNext_Click();
        ASSERT_EQ(f.wizard_step, 3) << last_message();
        EXPECT_FALSE(f["cmdNext"].enabled);
        EXPECT_TRUE(f["cmdFinish"].enabled);
        f.cmdFinish_Click();
        EXPECT_FALSE(f.is_open()) << last_message();
        EXPECT_EQ(shell.io_mode, c.after);
        EXPECT_EQ(shell.abort_flag, 0);
    }
    // The loop leaves io_mode at 7 from its last case, so it is put back before checking that the
    // close box sets the abort flag and leaves the mode alone. Finish, in contrast, changed the
    // mode and kept the flag at 0.
    shell.io_mode = io::interactive;
    QuorWizardForm f;
    open(f, 2);
    f.close_box();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(shell.io_mode, io::interactive);
}

// A page with every box valid, then the case's changes: "name=value;..."
// where an option array takes the index to select and use0/use1 set the
// remembered choices.
void fill_valid(QuorWizardForm& f)
{
    const std::vector<std::pair<const char*, const char*>> values = {
        {"cboFieldSpec", "FIXED"}, {"cboFieldIn", "START"}, {"cboFieldWeight", "POP"}, {"cboFieldNoGo", "NOGO"},
        {"cboFieldOut", "OUT1"},   {"txtCoverDist", "2"},   {"txtDistRange", "2"},     {"txtTop", "1"},
        {"txtPerc", "90"},         {"txtThres", "10"}};
    for (const auto& [name, value] : values)
        f[name].text = value;
    // The texts above are assigned without running the handlers that compute these two totals, so
    // they are set by hand to what the fixture's table gives: the sum of POP and the limit for
    // removals. Without them the bounds for share, threshold and count would not match the
    // expected messages.
    f.weight_total = 80;
    f.max_removals = 4;
}

void apply(QuorWizardForm& f, const std::string& changes)
{
    // Changes are applied from left to right, and an empty string applies none, leaving the valid
    // page as it is. Options go through set_option so that their handlers run, while boxes just
    // receive their text.
    std::stringstream in(changes);
    std::string change;
    while (std::getline(in, change, ';')) {
        const auto eq = change.find('=');
        const std::string name = change.substr(0, eq), value = change.substr(eq + 1);
        // A 1 stands for a remembered "No", because the array stores whether the option was
        // declined. "use1=0" therefore means that the value on page 3 is in use and will be
        // checked.
        if (name == "use0" || name == "use1")
            f.use_option_no[name == "use0" ? 0 : 1] = value == "1";
        else if (name.rfind("opt", 0) == 0)
            f.set_option(name, std::stoi(value));
        else
            f[name].text = value;
    }
}

// What the page stored: "stop=TOP2;max=-1;loc=START" (fields trimmed).
std::string stored(const std::string& key)
{
    // The values are wrapped in functions so that only the requested one is read, at the time of
    // the call. Numbers are cut to whole ones, so cases compare whole values. For a location field
    // of blanks only, find_last_not_of gives npos, npos + 1 wraps to 0 and the result is empty,
    // which is what "loc=" expects.
    const std::map<std::string, std::function<std::string()>> values = {
        {"stop", [] { return trim_blanks(service.stop_criterion); }},
        {"max", [] { return std::to_string(static_cast<int>(model.maximum_distance)); }},
        {"thr", [] { return std::to_string(static_cast<int>(model.threshold_capacity)); }},
        // Leading blanks kept: some names are stored as typed.
        {"loc",
         [] { return model.model_location_field.substr(0, model.model_location_field.find_last_not_of(' ') + 1); }},
        {"fixed", [] { return trim_blanks(service.model_fixed_field); }},
        {"excl", [] { return trim_blanks(model.model_excluded_field); }},
        {"weight", [] { return trim_blanks(service.model_weight_field); }},
        {"result", [] { return trim_blanks(service.model_result_field); }},
        {"tie", [] { return std::to_string(service.model_tie_rule); }},
    };
    return values.at(key)();
}

TEST_F(Wizard, NavigationMovesThroughThePagesOfTheType)
{
    QuorWizardForm f;
    open(f, 3);
    // Filled in before leaving page 1, so that from here on a refusal can come only from the box
    // the test spoils.
    fill_valid(f);
    f.cmdNext_Click();
    EXPECT_FALSE(f["fraAlgor"].visible);
    f["cboFieldIn"].text = "[!Select...]";
    f.cmdNext_Click();
    EXPECT_EQ(f.wizard_step, 2) << "a refused page stays";
    // The step in a message is the item's number, not the page: the movable locations are item 4
    // on page 2 for this type.
    EXPECT_EQ(last_message(), "Step 4: Please select a field with movable locations.");
    f["cboFieldIn"].text = "START";
    f.cmdNext_Click();
    ASSERT_EQ(f.wizard_step, 3);
    EXPECT_FALSE(f["cmdNext"].enabled) << "types 3 and 4 end on page 3";
    EXPECT_TRUE(f["cmdFinish"].enabled);
    EXPECT_EQ(f.focus, "cmdFinish");
    // Going back must undo both button states, as the last page had Next disabled and Finish
    // enabled. The panel follows too, with index 1 holding the text for page 2.
    f.cmdBack_Click();
    EXPECT_TRUE(f["cmdNext"].enabled);
    EXPECT_FALSE(f["cmdFinish"].enabled);
    EXPECT_EQ(f["lblDesc"].text, f.step_descriptions[1]);
    f.cmdBack_Click();
    EXPECT_TRUE(f["fraAlgor"].visible);
    EXPECT_FALSE(f["fraFieldSpec"].visible);
    EXPECT_FALSE(f["cmdBack"].enabled);
    EXPECT_EQ(f["lblDesc"].text, f.step_descriptions[0]) << "page 1 without the note";
}

// A weight field typed, not picked from the list, is that field once its page
// is left (its total gives the share's default and bound); a typed name that
// is no field of the table is refused by name and the page stays.
TEST_F(Wizard, ATypedWeightFieldIsTakenOrRefusedByName)
{
    struct Case {
        const char* typed;
        int step;        // the page shown after Next
        const char* shown; // the weight combo's text then
        double total;
        const char* message;
    };
    // The first two rows show that case and surrounding blanks do not matter when a typed name is
    // matched to a field of the table. The third keeps the text as typed and the total at 0, so no
    // default or bound is derived from a name that was refused.
    const std::vector<Case> cases = {
        {"pop", 3, "POP", 80, ""},
        {" POP ", 3, "POP", 80, ""},
        {"SIZE", 2, "SIZE", 0, "Field SIZE not found in T.DBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QuorWizardForm f;
        open(f, 18);
        f.cmdNext_Click();
        // For type 18 the weight is an item of page 2. The fatal check makes sure that the first
        // Next arrived there, since the second one would otherwise test another page.
        ASSERT_TRUE(f["fraFieldWeight"].visible);
        f["cboFieldWeight"].text = c.typed;
        ui.clear_transcript();
        f.cmdNext_Click();
        EXPECT_EQ(f.wizard_step, c.step);
        EXPECT_EQ(last_message(), c.message);
        EXPECT_EQ(trim_blanks(f["cboFieldWeight"].text), c.shown);
        EXPECT_EQ(f.weight_total, c.total);
        if (c.step == 2) {
            EXPECT_EQ(f.focus, "cboFieldWeight");
            continue;
        }
        EXPECT_EQ(f["txtCoverDist"].text, "20") << "a quarter of the weight";
        EXPECT_EQ(f["txtCoverDist"].hint, "Maximum Share = 80");
        // A share the user typed before the field is kept.
        f.cmdBack_Click();
        // 33 differs from the proposed 20, so it counts as the user's own value. It also exceeds
        // the new total of 5 from REM, but the share belongs to page 3, so leaving page 2 does not
        // yet test it against that bound.
        f["txtCoverDist"].text = "33";
        f["cboFieldWeight"].text = "rem";
        f.cmdNext_Click();
        EXPECT_EQ(f.weight_total, 5);
        EXPECT_EQ(f["txtCoverDist"].text, "33");
    }
}

TEST_F(Wizard, EachRuleRefusesWithItsMessageAndFocusOrStores)
{
    struct Case {
        int type;
        int step; // ValidateStep's argument: the page after the one left
        std::string changes;
        std::string message; // "" when accepted
        std::string focus;
        std::string store = "";
    };
    // Both ends come from the fixture's diamax and diameter, printed with three decimals. The text
    // that follows starts with a blank because it is joined directly behind "Step n:".
    const std::string range = "The distance range should be a value between 1.500 and 250.000";
    const std::string temp = " Fields whose names begin with ZYXWVU are the models' working fields and are deleted "
                             "by every run; please select another field.";
    // Limits are mostly tested in pairs, such as a share of 80 stored and 81 refused. A stop
    // criterion is a three-letter code plus the number: TOP for a count, PER for a percentage, and
    // for the third condition THR, MXD or MPC depending on the type. A maximum of -1 is stored
    // when no distance range applies. The tie rule for optRemove is the option index plus one. An
    // empty focus in a refused case means that the focus must not move.
    const std::vector<Case> cases = {
        // Coverage.
        {1, 3, "optUse=1;cboFieldSpec=[!Select...]", "Step 2: Please select a field to start the model with.",
         "cboFieldSpec"},
        {1, 3, "optUse=1;cboFieldSpec=   ", "Step 2: Please select a field to start the model with.", "cboFieldSpec"},
        {1, 3, "optUse=1;cboFieldSpec=zyxwvua", "Step 2:" + temp, "cboFieldSpec"},
        {1, 3, "txtDistRange= ", "Step 3: Please enter a distance range.", "txtDistRange"},
        {1, 3, "txtDistRange=abc", "Step 3: Please enter a numeric value as distance range.", "txtDistRange"},
        {1, 3, "txtDistRange=0.2", "Step 3: " + range, "txtDistRange"},
        {1, 3, "txtDistRange=0.3", "", "", "loc="},
        {1, 3, "txtDistRange=250;optUse=1", "", "", "loc=FIXED"},
        {1, 3, "cboFieldOut=[!Select...]", "Step 5: Please select a field to write the output of the model to.", ""},
        {1, 4, "optUse=1;cboFieldSpec=out1", "The output field cannot be the same as the start field.", "cboFieldOut"},
        {1, 4, "optSol=1", "", "", "tie=1;max=2;result=OUT1"},
        // Relocation.
        {2, 3, "optUse=1;cboFieldSpec= ", "Step 2: Please select a field with fixed locations.", "cboFieldSpec"},
        {2, 3, "optUse=1;cboFieldSpec=start",
         "Step 2: The fixed locations field cannot be the same as the field with movable locations.", "cboFieldIn"},
        {2, 3, "optUse=1;optNoGo=1;cboFieldNoGo=FIXED",
         "Step 3: The No-Go field cannot be the same as the field with the fixed locations.", "cboFieldNoGo"},
        {2, 3, "optNoGo=1;cboFieldNoGo=[!Select...]", "Step 3: Please select a field for the No-Go option.",
         "cboFieldNoGo"},
        {2, 3, "optNoGo=1;cboFieldNoGo=START",
         "Step 4: The field with movable locations cannot be the same as the No-Go field.", "cboFieldIn"},
        {2, 3, "cboFieldIn= ", "Step 4: Please select a field with movable locations.", "cboFieldIn"},
        {2, 3, "optUse=1;optNoGo=1", "", "", "fixed=FIXED;excl=NOGO"},
        {2, 4, "cboFieldWeight= ", "Step 5: Please select a field to use as weight in the model.", "cboFieldWeight"},
        {2, 4, "cboFieldIn=POP;cboFieldWeight= pop",
         "Step 5: The weight field cannot be the same as the movable locations field.", "cboFieldWeight"},
        {2, 4, "optNoGo=1;cboFieldNoGo=POP", "Step 5: The weight fieldcannot be the same as the No-Go field.",
         "cboFieldWeight"},
        {2, 4, "cboFieldOut= ", "Step 7: Please select a field to write the output of the model to.", "cboFieldOut"},
        {2, 4, "optUse=0;cboFieldOut=FIXED",
         "Step 7: The output field cannot be the same as the fixed locations field.", "cboFieldOut"},
        {2, 4, "cboFieldOut=START", "Step 7: The output field cannot be the same as the movable locations field.",
         "cboFieldOut"},
        {2, 4, "cboFieldOut=POP", "Step 7: The output field cannot be the same as the weight field.", "cboFieldOut"},
        {2, 4, "use1=0;txtCoverDist= ", "Step 6: Please enter a distance range.", "txtCoverDist"},
        {2, 4, "use1=0;txtCoverDist=x", "Step 6: Please enter a numeric value as distance range.", "txtCoverDist"},
        {2, 4, "use1=0;txtCoverDist=300", "Step 6: " + range, "txtCoverDist"},
        {2, 4, "use1=0;txtCoverDist=3", "", "", "max=3;loc=START;weight=POP;result=OUT1"},
        {5, 4, "use1=1;txtCoverDist=300", "", "", "max=-1"},
        {3, 4, "optUse=1;cboFieldWeight=FIXED",
         "Step 5: The weight field cannot be the same as the fixed locations field.", "cboFieldWeight"},
        {3, 4, "cboFieldOut= ", "Step 6: Please select a field to write the output of the model to.", "cboFieldOut"},
        {3, 4, "optUse=1", "", "", "fixed=FIXED;loc=START"},
        {2, 5, "cboFieldOut= ", "Step 8: Please select a field to write the output of the model to.", ""},
        {6, 3, "optUse=1;cboFieldSpec=START",
         "Step 2: The fixed locations field cannot be the same as the field with movable locations.", ""},
        {6, 3, "optNoGo=1;cboFieldNoGo=POP", "Step 4: The weight field cannot be the same as the No-Go field.",
         "cboFieldWeight"},
        {6, 3, "cboFieldWeight= ", "Step 4: Please select a field to use as weight in the model.", "cboFieldWeight"},
        {6, 3, "optUse=1;cboFieldWeight=FIXED",
         "Step 4: The weight field cannot be the same as the fixed locations field.", "cboFieldWeight"},
        {6, 4, "cboFieldIn= ", "Step 5: Please select a field with movable locations.", "cboFieldIn"},
        {6, 4, "cboFieldIn=POP", "Step 5: The movable locations field cannot be the same as the weight field.",
         "cboFieldIn"},
        {6, 4, "txtCoverDist=x", "Step 6: Please enter a numeric value as target share.", "txtCoverDist"},
        {6, 4, "txtCoverDist=0", "Step 6: The target share should be a value between 0 and 80.000", "txtCoverDist"},
        {6, 4, "cboFieldOut=FIXED", "Step 7: The output field cannot be the same as the fixed locations field.",
         "cboFieldOut"},
        {6, 4, "txtCoverDist=80", "", "", "thr=80;loc=START"},
        {7, 3, "optNoGo=1;cboFieldNoGo=START",
         "Step 4: The field with movable locations cannot be the same as the No-Go field.", ""},
        {7, 3, "cboFieldIn=POP", "Step 4: The weight field cannot be the same as the movable locations field.",
         "cboFieldWeight"},
        {7, 4, "txtDistRange=abc", "Step 7: Please enter a numeric value as distance range.", "txtDistRange"},
        {7, 4, "txtDistRange=251", "Step 7: " + range, "txtDistRange"},
        {7, 4, "cboFieldIn= START", "", "", "loc= START;max=2;thr=2"},
        {7, 5, "cboFieldOut= ", "Step 8: Please select a field to write the output of the model to.", "cboFieldOut"},
        // Reduction.
        {9, 3, "optUse=1;cboFieldSpec= ", "Step 2: Please select a field with fixed locations.", "cboFieldSpec"},
        {9, 3, "cboFieldIn=[!Select...]", "Step 4: Please select a field with removable locations.", "cboFieldIn"},
        {9, 3, "optUse=1;cboFieldSpec=start",
         "Step 4: The field with removable locations cannot be the same as the field with the fixed locations.",
         "cboFieldIn"},
        {9, 3, "optUse=1;cboFieldSpec=POP",
         "Step 5: The weight field cannot be the same as the field with fixed locations.", "cboFieldWeight"},
        {9, 3, "cboFieldWeight=START",
         "Step 4: The weight field cannot be the same as the field with removable locations.", "cboFieldIn"},
        {9, 3, "cboFieldWeight= ", "Step 5: Please select a field to use as weight in the model.", "cboFieldWeight"},
        {9, 3, "optUse=1", "", "", "loc=START;fixed=FIXED;weight=POP"},
        {9, 4, "txtTop=0", "Step 5: Please enter a numeric value in the range of 0-4.", "txtTop"},
        {9, 4, "txtTop=5", "Step 5: Please enter a numeric value in the range of 0-4.", "txtTop"},
        {9, 4, "txtTop=2.5", "Step 5: Please enter a whole number of locations to remove.", "txtTop"},
        {9, 4, "txtTop=1", "", "", "stop=TOP1;tie=1"},
        {9, 4, "txtTop=4;optRemove=1", "", "", "stop=TOP4;tie=2"},
        {9, 4, "optCrit=1;txtPerc=0", "Step 5: The percentage coverage ranges between 0-100 percent.", "txtPerc"},
        {9, 4, "optCrit=1;txtPerc= 50 ", "", "", "stop=PER50"},
        {11, 4, "optCrit=2;txtThres=81",
         "Step 5: The threshold value is incorrect. Please note that the threshold value has a maximum of 80",
         "txtThres"},
        {11, 4, "optCrit=2;txtThres=80", "", "", "stop=THR80"},
        {12, 4, "txtCoverDist=x", "Step 5: Please enter a numeric value as target share.", "txtCoverDist"},
        {12, 4, "txtCoverDist=81", "Step 5: The target share should be a value between 0 and 80.000", "txtCoverDist"},
        {12, 4, "txtTop=9", "Step 6: Please enter a numeric value in the range of 0-4.", "txtTop"},
        {12, 4, "optCrit=2;txtThres=251", "Step 6: Maximum Distance can't exceed the value of 250", "txtThres"},
        {12, 4, "optCrit=2;txtThres=250", "", "", "stop=MXD250;thr=2"},
        {13, 4, "optCrit=2;txtThres=100.5", "Step 5: Proximity Coefficient can't exceed the value of 100", "txtThres"},
        {13, 4, "optCrit=2;txtThres=-5", "", "", "stop=MPC-5;max=2"},
        {13, 4, "txtDistRange=x", "Step 7: Please enter a numeric value as distance range.", "txtDistRange"},
        {13, 4, "txtDistRange=0.1", "Step 7: " + range, "txtDistRange"},
        {13, 5, "txtCoverDist=x", "Step 8: Please enter a numeric value as target share.", "txtCoverDist"},
        {13, 5, "txtCoverDist=-1", "Step 8: The target share should be a value between 0 and 80.000", "txtCoverDist"},
        {13, 5, "cboFieldOut= ", "Step 9: Please select a field to write the output of the model to.", "cboFieldOut"},
        {9, 5, "cboFieldOut=[!Select...]", "Step 8: Please select a field to write the output of the model to.",
         "cboFieldOut"},
        {8, 5, "txtCoverDist=3;cboFieldOut= out2", "", "", "max=3;result=out2"},
        {12, 5, "cboFieldOut= ", "Step 8: Please select a field to write the output of the model to.", "cboFieldOut"},
        // Expansion and Combination.
        {14, 3, "optUse=1;cboFieldSpec= ", "Step 2: Please select a field to start the model with.", "cboFieldSpec"},
        {14, 3, "optUse=1;cboFieldSpec=POP", "Step 3: The weight field cannot be the same as the start field.",
         "cboFieldWeight"},
        {14, 3, "cboFieldWeight= ", "Step 3: Please select a field to use as weight in the model.", "cboFieldWeight"},
        {14, 3, "cboFieldWeight=ZYXWVUPOP", "Step 3:" + temp, "cboFieldWeight"},
        {14, 3, "txtTop=0.5", "Step 4: Please enter a numeric value larger than zero.", "txtTop"},
        {14, 3, "txtTop=1.5", "Step 4: Please enter a whole number of locations to add.", "txtTop"},
        {14, 3, "txtTop=2", "", "", "stop=TOP2;loc="},
        {14, 3, "optCrit=1;txtPerc=100.5", "Step 4: Please enter a numeric value between 0 and 100.", "txtPerc"},
        {14, 3, "optCrit=1;txtPerc=100", "", "", "stop=PER100"},
        {14, 3, "optCrit=2;txtThres=0.5", "Step 4: Please enter a numeric value larger than zero.", "txtThres"},
        {14, 3, "optCrit=2;txtThres=81", "Step 4: Maximum threshold cannot exceed the sum of weightfield (=80)",
         "txtThres"},
        {20, 3, "optCrit=2;txtThres=81", "", "", "stop=THR81"},
        {18, 3, "optCrit=2;txtThres=251", "Step 4: Maximum Distance can't exceed the value of 250", "txtThres"},
        {18, 3, "optCrit=2;txtThres=250", "", "", "stop=MXD250"},
        {19, 3, "optCrit=2;txtThres=101", "Step 4: Proximity Coefficient can't exceed the value of 100", "txtThres"},
        {18, 4, "optNoGo=1;cboFieldNoGo= ", "Step 5: Please select a field for the No-Go option.", "cboFieldNoGo"},
        {18, 4, "optNoGo=1;cboFieldNoGo=FIXED",
         "Step 5: The No-Go field cannot be the same as the field with the partial solution.", "cboFieldNoGo"},
        {18, 4, "optNoGo=1;cboFieldNoGo=POP", "Step 5: The No-Go field cannot be the same as the weight field.",
         "cboFieldNoGo"},
        {18, 4, "txtCoverDist=x", "Step 6: Please enter a numeric value as target share.", "txtCoverDist"},
        {18, 4, "txtCoverDist=81", "Step 6: The target share should be a value between 0 and 80.000", "txtCoverDist"},
        {18, 4, "txtDistRange=x", "Step 7: Please enter a numeric value as distance range.", ""},
        {18, 4, "txtDistRange=300", "Step 7: " + range, ""},
        {18, 4, "txtCoverDist=80;optNoGo=1", "", "", "max=-1;thr=80;excl=NOGO;tie=1"},
        {19, 4, "txtDistRange=3", "", "", "max=3;thr=2"},
        {14, 4, "txtCoverDist=x", "Step 5: Please enter a numeric value as distance range.", "txtCoverDist"},
        {14, 4, "txtCoverDist=300", "Step 5: " + range, "txtCoverDist"},
        {15, 4, "use1=1;txtCoverDist=3", "", "", "max=-1;result=OUT1;weight=POP"},
        {14, 4, "txtCoverDist=3", "", "", "max=3"},
        {14, 5, "cboFieldOut= ", "Step 8: Please select a field to write the output of the model to.", "cboFieldOut"},
        {14, 5, "cboFieldOut=pop", "Step 8: The output field cannot be the same as the weight field.", "cboFieldOut"},
        {14, 5, "use0=0;cboFieldOut=FIXED",
         "Step 8: The output field cannot be the same as the partial solution field.", "cboFieldOut"},
        {14, 5, "use0=1;cboFieldOut=FIXED", "", "", "result=FIXED"},
        {19, 5, "cboFieldOut= ", "Step 9: Please select a field to write the output of the model to.", "cboFieldOut"},
        {25, 5, "optRemove=2", "", "", "tie=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " step " + std::to_string(c.step) + ": " + c.changes);
        // A new form for each case keeps options and texts of one case from reaching the next.
        QuorWizardForm f;
        open(f, c.type);
        fill_valid(f);
        f.wizard_step = c.step - 1;
        // The page is shown before the changes are applied, because ShowItems can itself select or
        // disable options and would otherwise overwrite what the case asks for.
        f.ShowItems(c.step - 1);
        apply(f, c.changes);
        ui.clear_transcript();
        // Cleared so that a focus found afterwards was set by this check. That is what lets a case
        // with an empty focus prove that none was given.
        f.focus.clear();
        const bool passed = f.ValidateStep(c.step);
        EXPECT_EQ(last_message(), c.message);
        EXPECT_EQ(passed, c.message.empty());
        // An accepted page may leave the focus anywhere, so it is compared for refusals only.
        if (!passed) {
            EXPECT_EQ(f.focus, c.focus);
        }
        // An empty store yields no items, so refused cases check the message and focus and nothing
        // of what was stored.
        std::stringstream in(c.store);
        std::string item;
        while (std::getline(in, item, ';')) {
            const auto eq = item.find('=');
            EXPECT_EQ(stored(item.substr(0, eq)), item.substr(eq + 1)) << item;
        }
    }
}

// Weights beyond a Single's seven digits: the total is the sum of the
// numbers the table holds, in the tool tip and in the refusal of a share
// beyond it, not the sum of Singles (127016099840).
TEST_F(Wizard, AWeightTotalIsTheSumOfTheNumbersTheTableHolds)
{
    const std::string table = workspace.file("AREAS.DBF");
    {
        // The values sit near 2.5E+10, where neighbouring Singles are 2048 apart, so steps of
        // 10000 cannot be held exactly. Sixteen digits without decimals let the table keep them in
        // full. The inner block ends the writer's life before the form reads the file.
        dbase::TableWriter w(table, {dbase::numeric_field("AREA", 16, 0), dbase::numeric_field("START", 4, 0)});
        for (double area : {25403220000.0, 25403230000.0, 25403210000.0, 25403240000.0, 25403200000.0})
            w.append({area, 0.0});
        w.commit();
    }
    mapfiles.origin_file_path = table;
    for (const int type : {18, 19}) {
        SCOPED_TRACE(type);
        QuorWizardForm f;
        open(f, type);
        f["cboFieldWeight"].text = "AREA";
        f.cboFieldWeight_Click();
        // 5 x 25403220000 = 127016100000. A Single cannot hold this total either, as its
        // neighbours there are 8192 apart, so the check fails if any part of the sum passes
        // through one.
        EXPECT_EQ(f.weight_total, 127016100000.0);
        EXPECT_EQ(f["txtCoverDist"].hint, "Maximum Share = 127016100000");
        f.wizard_step = 3;
        f.ShowItems(3);
        // Slightly above the total of about 1.27E+11, so it must be refused. The exponent form
        // also has to be read as a number, or a different message would appear.
        f["txtCoverDist"].text = "1.3E+11";
        ui.clear_transcript();
        EXPECT_FALSE(f.ValidateStep(4));
        // Compares just the part after the step number, so the test concerns the printed bound
        // with all its digits.
        EXPECT_THAT(last_message(), HasSubstr("The target share should be a value between 0 and 127016100000.000"));
    }
}

TEST_F(Wizard, ARefusalTitlesItsBoxAndSelectsOnlyWhereItShould)
{
    QuorWizardForm f;
    open(f, 9);
    fill_valid(f);
    f.wizard_step = 3;
    f.ShowItems(3);
    // 7 is above the limit of 4 set by fill_valid, which triggers the refusal examined below.
    f["txtTop"].text = "7";
    EXPECT_FALSE(f.ValidateStep(4));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().title, "Quorvan Model Wizard");
    EXPECT_EQ(messages.back().style, icon::exclamation);
    EXPECT_FALSE(f.text_selected) << "the number of locations gets the focus only";
    f["txtTop"].text = "1";
    // Switches from a count to a percentage, so the valid 90 in txtPerc is now the value that is
    // checked.
    f.set_option("optCrit", 1);
    f.wizard_step = 4;
    f.ShowItems(4);
    EXPECT_TRUE(f.ValidateStep(4));
    // The argument is the page after the one left, so 2 stands for leaving page 1, where just the
    // algorithm is chosen and nothing can be refused.
    EXPECT_EQ(f.ValidateStep(2), true) << "no page before the first is checked";
}

} // namespace
} // namespace qv

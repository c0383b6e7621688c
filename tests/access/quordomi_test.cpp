// The Pareto dominancy check over pairs of fields.
#include "access/quordomi.h"
#include "mapfiles/openfile.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using ::testing::ElementsAre;

// Tests the comparison of fields by the records that hold a chosen value, first on plain columns
// and then through the form. Each pair of fields is reported once, in list order, with the number
// of shared records and of those found on one side only. The window tests write a table and open
// the form on it; a check then takes the selection and the value in Text1 and either fills List2
// or shows a message.
DomiField field(const char* name, std::vector<std::optional<double>> values)
{
    return {name, std::move(values)};
}

TEST(ParetoDominancy, PairsInListOrder)
{
    const std::vector<DomiField> fields = {field("P1", {1, 1, 0, 0, 1}), field("P2", {1, 1, 0, 0, 0}),
                                           field("P3", {0, 1, 1, 0, 0})};
    // The value 1 stands in records 1, 2 and 5 for P1, 1 and 2 for P2, and 2 and 3 for P3. So P1
    // contains P2 with one record to spare, while P1 and P3 share only record 2 and have 2 and 1
    // of their own.
    EXPECT_THAT(domi_check(fields, 1), ElementsAre("P1>P2; overlap 2, unique 1", "P1<>P3; overlap 1, unique 2 / 1",
                                                   "P2<>P3; overlap 1, unique 1 / 1"));
    // Equal sets, containment the other way, and an empty value never equal.
    EXPECT_THAT(domi_check({field("A", {0, std::nullopt, 0}), field("B", {0, 5, 0})}, 0),
                ElementsAre("A=B; coverage 2"));
    // A matches in record 1 only and B in both, so the sign turns round.
    EXPECT_THAT(domi_check({field("A", {0, 1}), field("B", {0, 0})}, 0), ElementsAre("A<B; overlap 1, unique 1"));
    // One field makes no pair, so nothing comes back.
    EXPECT_TRUE(domi_check({field("A", {1})}, 1).empty());
}

TEST(ParetoDominancy, CheckValueText)
{
    // A number at the start is read and the rest dropped; text that starts with none gives 0, and
    // a blank in front is skipped.
    EXPECT_FLOAT_EQ(domi_check_value("2x"), 2);
    EXPECT_FLOAT_EQ(domi_check_value("abc"), 0);
    EXPECT_FLOAT_EQ(domi_check_value(" 1.5"), 1.5);
}

class ParetoWindow : public test::ProgramTest {};

// The file-open road hands the chosen table to the window; only its numeric
// fields are offered, and the check reads the selected ones.
TEST_F(ParetoWindow, ChecksTheSelectedFieldsOfTheChosenTable)
{
    const std::string path = workspace.file("SETS.DBF");
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::character_field("NAME", 8), dbase::numeric_field("P1", 4, 0),
                                dbase::numeric_field("P2", 4, 0), dbase::numeric_field("P3", 4, 0)});
    const double rows[][3] = {{1, 1, 0}, {1, 1, 1}, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}};
    for (const auto& r : rows)
        w.append({std::string("x"), r[0], r[1], r[2]});
    w.commit();
    // pareto_dialog takes no argument; the table reaches it through this shell field.
    shell.input_dataset_name = path;

    std::vector<std::string> offered, lines, unselected;
    ui.queue_form("QuorDomi", [&](ModalForm& base) {
        auto& f = static_cast<QuorDomiForm&>(base);
        offered = f.List1;
        f.Text1 = "1";
        // selected runs parallel to List1, not to the table's columns: with NAME left out, entries
        // 0 and 2 are P1 and P3.
        f.selected = {true, false, true};
        f.cmdCheck_Click();
        // List2 is copied now because the next check replaces its lines.
        unselected = f.List2;
        f.selected = {true, true, true};
        f.cmdCheck_Click();
        lines = f.List2;
        f.close();
    });
    open_file_services().pareto_dialog();
    EXPECT_THAT(offered, ElementsAre("P1", "P2", "P3"));
    EXPECT_THAT(unselected, ElementsAre("P1<>P3; overlap 1, unique 2 / 1"));
    EXPECT_THAT(lines, ElementsAre("P1>P2; overlap 2, unique 1", "P1<>P3; overlap 1, unique 2 / 1",
                                   "P2<>P3; overlap 1, unique 1 / 1"));
}

// A word in the text field SIZE, which the list offers among the numeric
// ones, is refused naming field, record and table, not taken for no value;
// the window goes on.
TEST_F(ParetoWindow, AWordInSizeIsRefusedNamingItsRecord)
{
    const std::string path = workspace.file("SETS.DBF");
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::numeric_field("P1", 4, 0), dbase::character_field("SIZE", 8)});
    w.append({1.0, std::string("1")});
    w.append({0.0, std::string("abc")});
    w.commit();
    QuorDomiForm form;
    ASSERT_TRUE(form.Form_Load(path));
    form.Text1 = "1";
    // Both entries are marked, so the check has to read SIZE: the text "1" in record 1 passes as a
    // number and record 2 stops it.
    form.selected = {true, true};
    // Clearing the transcript leaves only the boxes raised by the check to be counted below.
    ui.clear_transcript();
    form.cmdCheck_Click();
    EXPECT_TRUE(form.List2.empty());
    const auto boxes = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_THAT(boxes[0].text,
                ::testing::HasSubstr("Field SIZE of record 2 in SETS.DBF does not hold a number: \"abc\""));
}

// A check that cannot compare anything says why instead of an empty list.
TEST_F(ParetoWindow, ACheckOfFewerThanTwoFieldsSaysWhy)
{
    const std::string path = workspace.file("SETS.DBF");
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(
        path, {dbase::character_field("NAME", 8), dbase::numeric_field("P1", 4, 0), dbase::numeric_field("P2", 4, 0)});
    w.append({std::string("x"), 1.0, 0.0});
    w.commit();
    QuorDomiForm form;
    ASSERT_TRUE(form.Form_Load(path));
    // No field and a single field both fall short of a pair and get the same message.
    for (const auto& picked : {std::vector<bool>{false, false}, std::vector<bool>{false, true}}) {
        ui.clear_transcript();
        form.selected = picked;
        form.cmdCheck_Click();
        EXPECT_TRUE(form.List2.empty());
        const auto boxes = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(boxes.size(), 1U);
        EXPECT_EQ(boxes[0].text, "Select two fields or more in the list: the check compares the selected fields two "
                                 "by two.");
    }

    const std::string one = workspace.file("ONE.DBF");
    const HeldRewrite single_as_another_program(one);
    dbase::TableWriter single(one, {dbase::character_field("NAME", 8), dbase::numeric_field("Q1", 4, 0)});
    single.append({std::string("x"), 1.0});
    single.commit();
    // The same form is loaded again, now with a table of one numeric field. No selection could
    // make a pair there, so the message names the table instead of asking for two fields.
    ASSERT_TRUE(form.Form_Load(one));
    form.selected = {true};
    ui.clear_transcript();
    form.cmdCheck_Click();
    const auto boxes = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(boxes[0].text, "Table ONE.DBF has one numeric field; the check compares numeric fields two by two.");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The menu item asks for the table in the file dialog and opens the window
// on it.
TEST_F(ParetoWindow, TheMenuItemOpensTheWindowOnTheChosenTable)
{
    const std::string path = workspace.file("SETS.DBF");
    const HeldRewrite w_as_another_program(path);
    dbase::TableWriter w(path, {dbase::character_field("NAME", 8), dbase::numeric_field("Q1", 4, 0)});
    w.append({std::string("x"), 1.0});
    w.commit();
    // The file answer and the form handler are queued before the menu click, which uses both
    // before it returns.
    ui.queue_file(path);
    std::vector<std::string> offered;
    ui.queue_form("QuorDomi", [&](ModalForm& base) {
        offered = static_cast<QuorDomiForm&>(base).List1;
        base.close();
    });
    menu_click(menu_position("AcceDomiPare"));
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_THAT(offered, ElementsAre("Q1"));
    // A single open dialog shows that the table was asked for just once.
    EXPECT_EQ(ui.events(UiEvent::Kind::open_dialog).size(), 1U);
}

} // namespace
} // namespace qv

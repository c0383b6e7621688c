// The cut-off dialog: which entries narrow the caller's range, what Ok
// reports, the note by the size of the result, Reset, and the gravity
// models' caller that starts with both sides inactive.
#include "convert/quorcutoff.h"

#include "convert/convert.h"

#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "tables/quorsave.h"
#include "tables/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

// The tests hand the form references to their own floats, so what Ok decides is read back from
// those variables, while the message comes from the form's reported text. A value of -1 in either
// variable means that side is inactive.
class CutOff : public test::ProgramTest {
protected:
    // Opens the dialog over (low, high), types the two entries and presses
    // Ok; the message it showed, "" for none.
    std::string ok(float& low, float& high, const std::string& low_entry, const std::string& high_entry)
    {
        // The table test calls this once per row within one test, so messages of earlier rows must
        // go before the count below.
        ui.clear_transcript();
        QuorCutOffForm form(low, high, 6);
        form.Form_Load();
        form.CutOff[0] = low_entry;
        form.CutOff[1] = high_entry;
        form.Command1_Click();
        EXPECT_FALSE(form.is_open());
        const auto messages = ui.events(UiEvent::Kind::message);
        // Ties the field to the screen: a message event exists exactly when the reported text is
        // not empty.
        EXPECT_EQ(messages.size(), form.reported.empty() ? 0u : 1u);
        return form.reported;
    }
};

TEST_F(CutOff, EntriesCountWhereTheyNarrowTheRange)
{
    // An entry counts only if it lies inside the caller's range; otherwise its side comes back as
    // -1, even if the caller had set a number. Over .5 to 80, the pair 10 and 0 gives 10 and -1,
    // since 0 is under the lower end. With the caller at -1, -1 there is no range to narrow, so
    // 0.2 counts, but negatives still do not. "50,5" reads as 50.5 although the separator is set
    // to a point.
    const struct {
        const char* name;
        float low, high; // what the caller set
        const char* low_entry;
        const char* high_entry;
        float want_low, want_high;
        const char* message;
    } cases[] = {
        {"unchanged", .5f, 80, ".5", "80", -1, -1, ""},
        {"both", .5f, 80, "10", "50", 10, 50, "Cutoff range set at 10 - 50"},
        {"below the lower end", .5f, 80, "0.2", "80", -1, -1, ""},
        {"high end zero", .5f, 80, "10", "0", 10, -1, "Mimimum cutoff value set at 10"},
        {"high end only", .5f, 80, "[Inactive]", "50,5", -1, 50.5f, "Maximum cutoff value set at 50.5"},
        {"not a number", .5f, 80, "ten", "80", -1, -1, ""},
        // Seven digits shown of a bound with more do not cut it.
        {"unchanged long bound", 3.14159274f, 80, "3.141593", "80", -1, -1, ""},
        {"inactive caller", -1, -1, "0.2", "50", .2f, 50, "Cutoff range set at 0.2 - 50"},
        {"inactive caller, high end", -1, -1, "", "50", -1, 50, "Maximum cutoff value set at 50"},
        {"inactive caller, negatives", -1, -1, "-3", "-2", -1, -1, ""},
    };
    shell.decimal_separator = '.';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because the dialog writes its result through the references and the row is
        // const.
        float low = c.low;
        float high = c.high;
        EXPECT_EQ(ok(low, high, c.low_entry, c.high_entry), c.message);
        EXPECT_FLOAT_EQ(low, c.want_low);
        EXPECT_FLOAT_EQ(high, c.want_high);
    }
}

TEST_F(CutOff, TheBoxesShowTheCallersValuesAndResetRestoresThem)
{
    shell.decimal_separator = '.';
    float low = .5f;
    float high = -1;
    QuorCutOffForm form(low, high, 6);
    form.Form_Load();
    EXPECT_EQ(form.caption, " Set cut_off values");
    EXPECT_EQ(form.CutOff[0], "0.5");
    EXPECT_EQ(form.CutOff[1], "[Inactive]");
    form.CutOff[0] = "7";
    form.CutOff[1] = "9";
    // Reset puts the opening texts back into the boxes; as Ok was not pressed, the caller's low is
    // still .5 afterwards.
    form.Command2_Click();
    EXPECT_EQ(form.CutOff[0], "0.5");
    EXPECT_EQ(form.CutOff[1], "[Inactive]");
    EXPECT_FLOAT_EQ(low, .5f);
}

TEST_F(CutOff, TheNoteWarnsOfTheDbaseSizeOnly)
{
    const std::string plain = "Optionally you may enter low-end and/or high-end cut-off values to reduce the size of "
                              "the output file by skipping storage of all records outside the range of cut-off values.";
    // The dBASE rows bracket the lower limit: 300 * 400 = 120000 pairs gets the plain note, 400 *
    // 400 = 160000 the 10 Mb warning. The text file row has the 4000000 pairs of the first row and
    // still gets the plain note.
    const struct {
        const char* command;
        std::int64_t pairs;
        std::string note_starts;
    } cases[] = {
        {"Quorvan Distance Table -> &dBASE", 2000 * 2000, "The resulting dbase table exceeds the maximum size."},
        {"Quorvan Distance Table -> &dBASE", 400 * 400,
         "The resulting dbase table is likely to exceed a size of 10 Mb."},
        {"Quorvan Distance Table -> &dBASE", 300 * 400, plain},
        {"Quorvan Distance Table -> &text file", 2000 * 2000, plain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.pairs));
        // The form receives only the range and the pair count, so the kind of output has to reach
        // it through the shell's current command, set before the form loads.
        shell.current_command = caption2command(std::string_view(c.command));
        float low = 0;
        float high = 1;
        QuorCutOffForm form(low, high, c.pairs);
        form.Form_Load();
        EXPECT_EQ(form.Label1.substr(0, c.note_starts.size()), c.note_starts);
    }
}

TEST_F(CutOff, TheGravityModelsShowItWithBothSidesInactive)
{
    // The hook is called further down, so an unset one has to end the test here.
    ASSERT_TRUE(cutoff_dialog_hook());
    tables.cutoff_min = -1;
    tables.cutoff_max = -1;
    // 400 origins by 400 destinations are 160000 pairs, enough for the 10 Mb note checked in the
    // handler.
    mapfiles.origin_count = 400;
    mapfiles.destination_count = 400;
    // Queued before the hook runs, because the handler plays the user while the dialog is open. It
    // leaves the low box at "[Inactive]", which is why cutoff_min stays -1.
    ui.queue_form("QuorCutOff", [](ModalForm& form) {
        auto& f = static_cast<QuorCutOffForm&>(form);
        EXPECT_EQ(f.CutOff[0], "[Inactive]");
        EXPECT_NE(f.Label1.find("10 Mb"), std::string::npos);
        f.CutOff[1] = "50";
        f.Command1_Click();
    });
    cutoff_dialog_hook()();
    EXPECT_EQ(tables.cutoff_min, -1);
    EXPECT_EQ(tables.cutoff_max, 50);
}

// The dialog starts from the table header's numbers, read by the one rule:
// a word there is a damaged header, never a cut-off of 0.
TEST_F(CutOff, AHeaderNumberThatIsNoneIsRefusedAsDamaged)
{
    // The program is given only the dataset T.011; the message must nevertheless name T.010, the
    // header that goes with it.
    const std::string header = workspace.file("T.010");
    shell.current_command = caption2command(std::string_view("Quorvan Distance Table -> &dBASE"));
    shell.input_dataset_name = workspace.file("T.011");
    // "12abc" begins with a number, "0x10" and "nan" are forms the C library's strtod accepts, and
    // 1e39 is above the largest float, about 3.4e38. A lenient reader would let these through.
    for (const char* value : {"abc", "12abc", "0x10", "nan", "1e39"}) {
        SCOPED_TRACE(value);
        test::write_file(header, std::string("minimum\r\n ") + value + "\r\ndiameter\r\n 12\r\n");
        ui.clear_transcript();
        convert_set();
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].text.find("Distance table header " + header +
                                        " is damaged: its minimum is no number: \"" + value + "\""),
                  std::string::npos)
            << messages[0].text;
        // The refusal has to come before the cut-off dialog opens, so no form may appear in the
        // transcript.
        EXPECT_TRUE(ui.events(UiEvent::Kind::form).empty());
    }
}

} // namespace
} // namespace qv

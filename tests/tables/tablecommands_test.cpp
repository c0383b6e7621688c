// Delete Fields and Copy Fields Across Tables: the rebuilt tables on small
// fixtures (kept fields and values, Nulls, renamed fields, key matching in
// any order and across key types), the dialogs' decisions, and both
// sections written by the commands and replayed by the real program to the
// same tables.
#include "tables/copyfields.h"
#include "tables/removefields.h"

#include "platform/files.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "table_fixtures.h"
#include "tables/state.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

using dbase::Value;
using Rows = std::vector<std::vector<Value>>;

// Ends in a line break, so whatever a command appends to the log starts on its own line.
constexpr const char* full_header = "# ----------------QUORVAN FULL LOG FILE HEADER----------------\r\n";

// Each test gets a fresh target table, zones, and a source table, census, in its workspace. The
// commands take their input from the shared globals shell, tables and QuorExtend and return
// nothing, so tests judge them by shell.abort_flag, the recorded messages and the files on disk. A
// refusal leaves the flag at -1, and a test that goes on to a second command sets it back to 0
// first.
class TableCommandsTest : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        shell.workspace_folder = workspace.str();
        zones = workspace.file("ZONES1.DBF");
        census = workspace.file("census.dbf");
        // A location table: LABEL, XCOORD, YCOORD, SIZE fixed, then data.
        test::make_table(zones,
                         {dbase::character_field("LABEL", 8), dbase::numeric_field("XCOORD", 10, 2),
                          dbase::numeric_field("YCOORD", 10, 2), dbase::numeric_field("SIZE", 8, 0),
                          dbase::numeric_field("POP", 8, 0), dbase::numeric_field("AREA", 8, 1),
                          dbase::character_field("R&D", 6), dbase::numeric_field("CODE", 4, 0)},
                         {{"North", 1.5, 2.0, 3.0, 1200.0, 4.5, "yes", 12.0},
                          {"South", 2.5, 3.0, 1.0, Value{}, 2.0, Value{}, 7.0},
                          {"East", 3.5, 4.0, 2.0, 800.0, Value{}, "no", Value{}},
                          {"West", 4.5, 5.0, 2.0, 50.0, 1.0, "x", 99.0}});
        // The source lists the zones in another order, one missing, keys
        // as texts in one field and as numbers in another.
        test::make_table(
            census,
            {dbase::character_field("ZONE", 10), dbase::numeric_field("pop", 8, 0), dbase::numeric_field("2005", 6, 1),
             dbase::character_field("CODETXT", 5), dbase::numeric_field("EMPL", 6, 0)},
            {{"West", 60.0, 1.5, "99", 3.0}, {"North", 1300.0, 2.5, "012", 40.0}, {"East", Value{}, 3.5, "12", 10.0}});
    }
    // Has to be paired with log_close before the log is read back, since the file stays open for
    // the commands to write to.
    void log_open()
    {
        project.log_file_name = workspace.file("tables.flg");
        test::write_file(project.log_file_name, full_header);
        project.log_file_number = static_cast<std::int16_t>(file_free());
        // Append mode keeps the header just written and puts the sections after it.
        file_open(project.log_file_number, project.log_file_name, OpenMode::append);
        shell.io_mode = io::logging;
    }
    // Closing the file first makes the written sections readable; going back to interactive keeps
    // later commands in the test out of logging mode.
    void log_close()
    {
        file_close(project.log_file_number);
        project.log_file_number = 0;
        shell.io_mode = io::interactive;
    }
    // Here shell.target_table_path holds the source, census, and the table that grows is
    // tables.field_source_file. For table_remove_effe the same path names the table to be changed.
    // The abort flag is not reset here.
    void join(const std::string& target_key, const std::string& source_key, std::vector<std::string> fields)
    {
        tables.field_source_file = zones;
        tables.model_origin_field = target_key;
        shell.target_table_path = census;
        tables.model_destination_field = source_key;
        QuorExtend.List1 = std::move(fields);
        table_join_effe();
    }
    // Keeps the order of the transcript, so back() is the latest message; status events are left
    // out.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            texts.push_back(e.text);
        return texts;
    }
    std::string zones, census;
};

TEST_F(TableCommandsTest, RemoveKeepsTheOtherFieldsAndTheirValues)
{
    const std::string before = test::read_file(zones);
    shell.target_table_path = zones;
    // GONE is not in the table. It neither stops the command nor counts: the summary reports 2
    // removed, and 8 - 2 = 6 retained.
    QuorExtend.List1 = {"POP", "AREA", "GONE"};
    table_remove_effe();
    ASSERT_EQ(shell.abort_flag, 0);
    // R&D was not selected, yet it comes back as R_D: the rebuild also adjusts names of fields it
    // keeps.
    EXPECT_EQ(test::field_names(zones), (std::vector<std::string>{"LABEL", "XCOORD", "YCOORD", "SIZE", "R_D", "CODE"}));
    const Rows rows = test::table_rows(zones);
    ASSERT_EQ(rows.size(), 4u);
    // South loses its Null POP and its AREA of 2.0; the Null that remains belongs to R&D.
    EXPECT_EQ(rows[1], (std::vector<Value>{"South", 2.5, 3.0, 1.0, Value{}, 7.0}));
    EXPECT_EQ(rows[2], (std::vector<Value>{"East", 3.5, 4.0, 2.0, "no", Value{}}));
    EXPECT_EQ(test::read_file(workspace.file("ZONES1.BAK")), before);
    EXPECT_EQ(messages().back(), "Update completed successfully\r\n 6 fields retained\r\n 2 fields removed\r\n");
}

TEST_F(TableCommandsTest, RemoveRefusalsLeaveTheTable)
{
    const std::string before = test::read_file(zones);
    shell.target_table_path = zones;
    QuorExtend.List1 = test::field_names(zones); // a table needs a field
    table_remove_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(zones), before);

    // The first refusal left -1 here, so without the reset the next check would pass whatever the
    // command did.
    shell.abort_flag = 0;
    shell.target_table_path = workspace.file("missing.dbf");
    QuorExtend.List1 = {"POP"};
    table_remove_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(messages().back().find("missing"), std::string::npos) << messages().back();
}

TEST_F(TableCommandsTest, CopyMatchesKeysInAnyOrderAndRenames)
{
    join("LABEL", "ZONE", {"pop", "2005", "EMPL"});
    ASSERT_EQ(shell.abort_flag, 0);
    // Copied fields follow the target's eight in the order asked for. The clash of pop with POP
    // ignores case and gives POP_1, 2005 may not start with a digit and becomes B005, and EMPL
    // needs no change.
    EXPECT_EQ(test::field_names(zones), (std::vector<std::string>{"LABEL", "XCOORD", "YCOORD", "SIZE", "POP", "AREA",
                                                                  "R_D", "CODE", "POP_1", "B005", "EMPL"}));
    const Rows rows = test::table_rows(zones);
    ASSERT_EQ(rows.size(), 4u);
    // One entry for each target record, in target order. South is missing from the source and gets
    // three Nulls; East is matched, but its source pop is itself Null.
    const std::vector<std::vector<Value>> copied = {
        {1300.0, 2.5, 40.0}, {Value{}, Value{}, Value{}}, {Value{}, 3.5, 10.0}, {60.0, 1.5, 3.0}};
    // Column 8 is the first copied one, after the eight the target had.
    for (std::size_t r = 0; r < rows.size(); ++r)
        EXPECT_EQ(std::vector<Value>(rows[r].begin() + 8, rows[r].end()), copied[r]) << r;
    EXPECT_EQ(rows[0][6], Value{"yes"}); // the target's own values stay
    const auto m = messages();
    ASSERT_EQ(m.size(), 2u);
    // The notice lists only the copied fields; the change from R&D to R_D is not mentioned.
    EXPECT_EQ(m[0], "To comply with Microsoft Jet engine naming conventions field names have been changed:\r\n"
                    "pop -> POP_1\r\n2005 -> B005\r\n");
    // East counts as matched despite its Null pop, so the figures are 3 and 1.
    EXPECT_EQ(m[1], "Join completed successfully\r\n 3 records matched\r\n 1 records unmatched\r\n");
}

TEST_F(TableCommandsTest, ACopyWithoutWindowReportsEachStage)
{
    log_open();
    // Must follow log_open, which sets the mode to logging.
    shell.io_mode = io::batch_windowless;
    join("LABEL", "ZONE", {"EMPL"});
    EXPECT_EQ(shell.abort_flag, 0);
    log_close();
    const std::string report = test::read_file(project.log_file_name);
    const std::size_t expanding = report.find("Expanding file ZONES1.DBF...");
    EXPECT_NE(expanding, std::string::npos) << report;
    // Searching from the first text's position also proves the order: expanding is reported before
    // copying.
    EXPECT_NE(report.find("Copying data from file CENSUS.DBF...", expanding), std::string::npos) << report;
}

TEST_F(TableCommandsTest, NumberKeysMatchTextKeysInOneForm)
{
    // CODE 12 matches the text "12", not "012"; CODE 99 matches "99"; a
    // Null key matches nothing. The regional decimal comma changes nothing.
    shell.decimal_separator = ',';
    join("CODE", "CODETXT", {"ZONE"});
    ASSERT_EQ(shell.abort_flag, 0);
    const Rows rows = test::table_rows(zones);
    // The North record has CODE 12, and the source record whose text is "12" is East, so the
    // copied ZONE differs from the label.
    EXPECT_EQ(rows[0].back(), Value{"East"});
    EXPECT_EQ(rows[1].back(), Value{});
    EXPECT_EQ(rows[2].back(), Value{});
    EXPECT_EQ(rows[3].back(), Value{"West"});

    // Each case gives a value, the field it is read as and the expected key, where nullopt means
    // that it can match nothing. "  3.50 " loses its blanks and its trailing zero, 1e12 is too
    // large for a Long, and the text of 41 characters is cut to 32, so longer texts that differ
    // only after that point share a key.
    const struct {
        Value value;
        dbase::Field as;
        std::optional<std::string> key;
    } cases[] = {
        {12.0, dbase::character_field("K", 5), "12"},
        {2.5, dbase::numeric_field("K", 4, 0), "2"}, // a Long key rounds halves to even
        {"  3.50 ", dbase::numeric_field("K", 8, 2), "3.5"},
        {"abc", dbase::numeric_field("K", 8, 2), std::nullopt},
        {1e12, dbase::numeric_field("K", 8, 0), std::nullopt},
        {Value{}, dbase::character_field("K", 5), std::nullopt},
        {std::string(40, 'a') + "b", dbase::character_field("K", 50), std::string(32, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_key(c.value, c.as), c.key);
}

TEST_F(TableCommandsTest, RepeatedKeysTakeTheNextSourceRecordInTurn)
{
    test::make_table(zones, {dbase::character_field("LABEL", 4)}, {{"A"}, {"A"}, {"A"}, {"B"}});
    test::make_table(census, {dbase::character_field("ZONE", 4), dbase::numeric_field("N", 4, 0)},
                     {{"A", 1.0}, {"B", 2.0}, {"A", 3.0}});
    join("LABEL", "ZONE", {"N"});
    ASSERT_EQ(shell.abort_flag, 0);
    // The source has A twice, with 1 and 3. The three A records of the target take 1, then 3, then
    // start again at 1; B has its own turn and takes 2.
    EXPECT_EQ(test::table_rows(zones), (Rows{{"A", 1.0}, {"A", 3.0}, {"A", 1.0}, {"B", 2.0}}));
}

TEST_F(TableCommandsTest, CopiedFieldNames)
{
    // POP and POP_1 are both taken, so pop moves on to POP_2. A leading digit becomes a letter, 1
    // to A and 2 to B. POPULATION already fills the ten characters a dBASE name may have, so its
    // last two give way to the suffix.
    const std::vector<std::string> target = {"POP", "POP_1", "X", "POPULATION"};
    const struct {
        const char* name;
        const char* adjusted;
    } cases[] = {{"pop", "POP_2"}, {"1990POP", "A990POP"},       {"2005", "B005"},
                 {"X", "X_1"},     {"POPULATION", "POPULATI_1"}, {"area", "AREA"}};
    for (const auto& c : cases)
        EXPECT_EQ(join_field_name(c.name, target), c.adjusted);
}

TEST_F(TableCommandsTest, CopyFailuresLeaveTheTarget)
{
    const std::string before = test::read_file(zones);
    join("LABEL", "ZONE", {"NOSUCH"});
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(messages().back().find("62 - Source field NOSUCH does (no longer)"), std::string::npos)
        << messages().back();
    shell.abort_flag = 0;
    join("NOKEY", "ZONE", {"EMPL"});
    EXPECT_EQ(shell.abort_flag, -1);
    // One comparison covers both failures, the missing source field and the missing target key.
    EXPECT_EQ(test::read_file(zones), before);

    // An abort during the rebuild leaves it as well, with no summary.
    Rows many;
    for (int r = 0; r < 100; ++r)
        many.push_back({"Z" + std::to_string(r)});
    test::make_table(zones, {dbase::character_field("LABEL", 8)}, many);
    const std::string long_before = test::read_file(zones);
    shell.abort_flag = 0;
    // Limits messages() to the run that follows, as the loop below looks through the whole
    // transcript.
    ui.clear_transcript();
    // The flag is raised from inside the running command, at a yield, so the join has to notice it
    // midway and drop its work.
    ui.at_yield(1, [] { shell.abort_flag = -1; });
    join("LABEL", "ZONE", {"EMPL"});
    EXPECT_EQ(test::read_file(zones), long_before);
    for (const std::string& m : messages())
        EXPECT_EQ(m.find("Join completed"), std::string::npos);
}

TEST_F(TableCommandsTest, RemoveFieldsDialog)
{
    QuorremoForm seen;
    shell.cmdlg.file_name = zones;
    // The handler runs while quorremo_init shows the form, so the checks inside it act on the live
    // dialog.
    ui.queue_form("Quorremo", [&](ModalForm& f) {
        auto& form = static_cast<QuorremoForm&>(f);
        EXPECT_EQ(form.Label5, "Number of Fields: 8");
        // Label5 counts all eight fields, but the first four, LABEL to SIZE, are not offered for
        // removal.
        EXPECT_EQ(form.Ysel.items, (std::vector<std::string>{"POP", "AREA", "R&D", "CODE"}));
        form.OK_Click(); // nothing to remove yet
        EXPECT_TRUE(form.is_open());
        // The flags run parallel to the items: positions 0 and 2 are POP and R&D.
        form.Ysel.selected = {true, false, true, false};
        form.Update_Click();
        EXPECT_EQ(form.Nsel.items, (std::vector<std::string>{"POP", "R&D"}));
        EXPECT_EQ(form.Counts, " 2");
        // Each call swaps the two lists, so two calls restore their contents.
        form.Reverse_Click();
        form.Reverse_Click();
        EXPECT_EQ(form.Ysel.items, (std::vector<std::string>{"AREA", "CODE"})); // now sorted
        // Position 1 is R&D, which goes back to the kept fields; -1 stands for no item and must
        // change nothing.
        form.Nsel_DblClick(1);
        form.Ysel_DblClick(-1);
        EXPECT_EQ(form.Nsel.items, (std::vector<std::string>{"POP"}));
        form.OK_Click();
    });
    quorremo_init();
    // Proves that the form was shown; otherwise the checks in the handler would have been skipped
    // unnoticed.
    EXPECT_FALSE(ui.forms_pending());
    // In the dialog route -1 is no sign of failure: the removal of POP went through, leaving seven
    // fields.
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::field_names(zones).size(), 7u);
    EXPECT_EQ(messages().front(), "Silly to continue without any removal, please try again or cancel");

    // A flow file of three fields offers nothing to remove.
    const std::string trips = workspace.file("TRIPS2.DBF");
    test::make_table(
        trips, {dbase::numeric_field("O", 4, 0), dbase::numeric_field("D", 4, 0), dbase::numeric_field("F", 4, 0)},
        {{1.0, 2.0, 3.0}});
    shell.cmdlg.file_name = trips;
    quorremo_init();
    EXPECT_EQ(messages().back(), trips + " does not contain removable fields");
}

TEST_F(TableCommandsTest, JoinTablesDialog)
{
    shell.cmdlg.file_name = zones;
    shell.current_command = "copy fields across tables";
    ui.queue_file(census);
    ui.queue_form("QuorJoin", [&](ModalForm& f) {
        auto& form = static_cast<QuorJoinForm&>(f);
        EXPECT_EQ(form.TXTname[0], zones);
        EXPECT_EQ(form.CBXkey[0].items.front(), "LABEL");
        form.CBXkey[0].text = "LABEL";
        // The source key is still empty, so this only produces the first message and the form
        // stays open.
        form.CbOK_Click();
        // Index 1 is the source side. The browse takes the queued census file and fills the list
        // with its five fields.
        form.CBbrowse_Click(1);
        EXPECT_EQ(ui.events(UiEvent::Kind::status).back().text,
                  "Set options - click the 'Cancel' or 'Ok' button when done")
            << "back in the dialog, not in a file dialog";
        EXPECT_EQ(ui.dialogs().back().dialog_title, "Copy Fields Across Tables: Open Source File");
        EXPECT_EQ(ui.dialogs().back().filter, "dBASE IIIfile (*.DBF) |*.DBF");
        EXPECT_EQ(form.LBXfields.items.size(), 5u);
        form.CBXkey[1].text = "ZONE";
        // Both keys are set now, but no field is selected, which gives the second message.
        form.CbOK_Click();
        EXPECT_TRUE(form.is_open());
        // Position 4 is EMPL, the last source field.
        form.LBXfields.selected[4] = true;
        form.CbOK_Click();
        EXPECT_FALSE(form.is_open());
    });
    quorjoin_init();
    EXPECT_EQ(shell.abort_flag, -1);
    const auto m = messages();
    ASSERT_GE(m.size(), 3u);
    EXPECT_EQ(m[0], "Key Field Source File not yet defined, please try again");
    EXPECT_EQ(m[1], "No fields selected for copying yet, please try again");
    EXPECT_EQ(test::field_names(zones).back(), "EMPL");

    // Closing the box must not copy anything; a second copy of EMPL would have been named EMPL_1
    // and become the last field.
    ui.queue_form("QuorJoin", [](ModalForm& f) { f.close_box(); });
    quorjoin_init();
    EXPECT_EQ(test::field_names(zones).back(), "EMPL");
}

TEST_F(TableCommandsTest, SectionsReplayToTheSameTables)
{
    const std::string zones_before = test::read_file(zones);
    log_open();
    shell.target_table_path = zones;
    QuorExtend.List1 = {"AREA"};
    table_remove_effe();
    join("LABEL", "ZONE", {"pop", "EMPL"});
    log_close();
    ASSERT_EQ(shell.abort_flag, 0);
    const std::string made = test::read_file(zones);
    const std::string log = test::read_file(workspace.file("tables.flg"));
    EXPECT_NE(log.find("# BEGIN REMOVE FIELDS SECTION"), std::string::npos) << log;
    EXPECT_NE(log.find("# END COPY FIELDS SECTION"), std::string::npos) << log;

    // The replay needs the starting table again: the present one has already lost AREA and gained
    // the copied fields.
    test::write_file(zones, zones_before);
    const int status = test::wait_status(test::spawn_quorvan(
        {"/DIR", workspace.str(), "/RUN", workspace.file("tables.flg"), "/MUTE"}, workspace, "run"));
    ASSERT_EQ(status, 0) << test::read_file(workspace.file("run.err"))
                         << test::read_file(workspace.file("tables_run.txt"));
    // Compares bytes, so the replay has to reproduce the header and layout as well as the values.
    EXPECT_EQ(test::read_file(zones), made);
}

} // namespace
} // namespace qv

// The Table Manager dispatch and the COPY FIELDS and REMOVE FIELDS sections:
// the written lines, the round trip through a replayed log to the same
// parameters, the readers' handling of quotes, counts and unknown keys, and
// a replay that halts when the program lacks the command.
#include "tables/tablemanager.h"

#include "platform/files.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <optional>

namespace qv {
namespace {

// What the executors saw when the runner called them.
struct Seen {
    // Counts calls through either hook, so 0 after a replay means neither executor was reached.
    int runs = 0;
    std::string command, target, target_key, source, source_key;
    std::vector<std::string> fields;
};
// Kept at namespace scope so that record and the lambdas without captures can reach it.
Seen seen;

// Copies the shared state at the moment of the call, since the next section in a log overwrites
// the same variables. The source table is read from shell.target_table_path, and the two keys from
// the model origin and destination fields.
void record()
{
    ++seen.runs;
    seen.command = shell.current_command;
    seen.target = tables.field_source_file;
    seen.target_key = tables.model_origin_field;
    seen.source = shell.target_table_path;
    seen.source_key = tables.model_destination_field;
    seen.fields = QuorExtend.List1;
}

// Puts record in place of both table executors, so a replayed section only has to deliver its
// parameters and no real table is needed. The paths in these logs therefore name files that are
// never created here.
class TableManager : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The global outlives a test, so counts and values of the previous one must be dropped.
        seen = Seen{};
    }
    // Opens a log for the dump functions to write to, starting at the given indent; the tests
    // fetch its text with log_close.
    void log_open(int indent)
    {
        project.log_file_name = workspace.file("log.flg");
        project.log_file_number = static_cast<std::int16_t>(file_free());
        file_open(project.log_file_number, project.log_file_name, OpenMode::output);
        project.log_indent = static_cast<std::int16_t>(indent);
    }
    void write_both_sections()
    {
        tables.field_source_file = "/data/zones1.dbf";
        tables.model_origin_field = "LABEL";
        shell.target_table_path = "/data/census.dbf";
        tables.model_destination_field = "ZONE";
        QuorExtend.List1 = {"POP", "EMPL"};
        {
            // The inner block ends this section's guard before the removal is dumped. Without it
            // the guard would live until the function returns, and END COPY FIELDS could not come
            // before BEGIN REMOVE FIELDS.
            const LogSection copy = table_join_dump();
        }
        // Both sections share this path and List1: the copy's source file is replaced by the table
        // to remove fields from.
        shell.target_table_path = "/data/trips2.dbf";
        QuorExtend.List1 = {"R&D"};
        const LogSection removal = table_remove_dump();
    }
    // Held in an optional so that a test can end the override early and install another.
    std::optional<HookOverride<TableCommand>> join{std::in_place, table_commands().table_join_effe, &record};
    std::optional<HookOverride<TableCommand>> remove{std::in_place, table_commands().table_remove_effe, &record};
};

TEST_F(TableManager, SectionsAreWrittenAsLaidDown)
{
    // With a starting indent of 3, section lines begin after 3 blanks, key lines after 8 and
    // values after 11.
    log_open(3);
    write_both_sections();
    // Each section must give back the indent it added.
    EXPECT_EQ(project.log_indent, 3);
    // Counts are written with a trailing blank, and field names in quotes while paths and key
    // fields have none.
    EXPECT_EQ(log_close(), "   # BEGIN COPY FIELDS SECTION\r\n"
                           "        # TARGET FILE:\r\n           /data/zones1.dbf\r\n"
                           "        # KEY FIELD IN TARGET FILE:\r\n           LABEL\r\n"
                           "        # SOURCE FILE:\r\n           /data/census.dbf\r\n"
                           "        # KEY FIELD IN SOURCE FILE:\r\n           ZONE\r\n"
                           "        # NUMBER OF SELECTED FIELDS:\r\n           2 \r\n"
                           "        # LIST OF SELECTED FIELDS:\r\n           \"POP\"\r\n           \"EMPL\"\r\n"
                           "   # END COPY FIELDS SECTION\r\n"
                           "   # BEGIN REMOVE FIELDS SECTION\r\n"
                           "        # DATABASE FILE:\r\n           /data/trips2.dbf\r\n"
                           "        # NUMBER OF FIELDS TO BE REMOVED:\r\n           1 \r\n"
                           "        # LIST OF FIELDS TO BE REMOVED:\r\n           \"R&D\"\r\n"
                           "   # END REMOVE FIELDS SECTION\r\n");
}

TEST_F(TableManager, SectionsRoundTripToTheSameParameters)
{
    log_open(0);
    write_both_sections();
    const std::string log = log_close();
    // Wipes what the dump left behind, so the values seen after the replay can only come from the
    // log.
    tables = TablesState{};
    QuorExtend.List1.clear();
    shell.target_table_path.clear();

    std::vector<Seen> runs;
    join.reset();
    // The copy's values are checked inside the hook, because the removal that follows overwrites
    // seen.
    join.emplace(table_commands().table_join_effe, [] {
        record();
        EXPECT_EQ(seen.command, "copy fields across tables");
        EXPECT_EQ(seen.target, "/data/zones1.dbf");
        EXPECT_EQ(seen.target_key, "LABEL");
        EXPECT_EQ(seen.source, "/data/census.dbf");
        EXPECT_EQ(seen.source_key, "ZONE");
        EXPECT_EQ(seen.fields, (std::vector<std::string>{"POP", "EMPL"}));
    });
    replay_from_menu(log);
    EXPECT_TRUE(batch_succeeded()) << report_text();
    // One run for each section; from here on seen describes the removal.
    EXPECT_EQ(seen.runs, 2);
    EXPECT_EQ(seen.command, "delete fields");
    EXPECT_EQ(seen.source, "/data/trips2.dbf");
    EXPECT_EQ(seen.fields, std::vector<std::string>{"R&D"});
    EXPECT_EQ(tables.selected_item_count, 1);
}

TEST_F(TableManager, ReadersTakeListsWithOrWithoutQuotes)
{
    // Mixes bare and quoted names, and adds a message block inside the section that the reader has
    // to pass over.
    replay_from_menu("# BEGIN REMOVE FIELDS SECTION\r\n     # DATABASE FILE:\r\n        t.dbf\r\n"
                     "     # NUMBER OF FIELDS TO BE REMOVED:\r\n       3 \r\n     # LIST OF FIELDS TO BE REMOVED:\r\n"
                     "        POP\r\n        \"AREA\"\r\n        \"X\"\r\n"
                     "     # BEGIN MESSAGE\r\n        Update completed successfully\r\n     # END MESSAGE\r\n"
                     "# END REMOVE FIELDS SECTION\r\n");
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(seen.fields, (std::vector<std::string>{"POP", "AREA", "X"}));

    // A count beyond the list: the list ends at the next key line.
    replay_from_menu("# BEGIN REMOVE FIELDS SECTION\r\n     # NUMBER OF FIELDS TO BE REMOVED:\r\n       5 \r\n"
                     "     # LIST OF FIELDS TO BE REMOVED:\r\n        \"POP\"\r\n"
                     "     # DATABASE FILE:\r\n        u.dbf\r\n# END REMOVE FIELDS SECTION\r\n");
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(seen.fields, std::vector<std::string>{"POP"});
    // The key line that ended the list is still read as a key, so the file named after it arrives.
    EXPECT_EQ(seen.source, "u.dbf");
}

TEST_F(TableManager, BadSectionsHaltWithoutRunningTheCommand)
{
    const struct {
        std::string body;
        std::string reason;
    } cases[] = {
        {"# BEGIN COPY FIELDS SECTION\r\n     # NUMBER OF OBJECTS:\r\n        2\r\n# END COPY FIELDS SECTION\r\n",
         "Illegal key-phrase in batch file:\n   # NUMBER OF OBJECTS:"},
        {"# BEGIN REMOVE FIELDS SECTION\r\n     # NUMBER OF FIELDS TO BE REMOVED:\r\n        two\r\n"
         "# END REMOVE FIELDS SECTION\r\n",
         "The number of fields is no whole number: two"},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that a reason found in the report belongs to this replay.
        project.report_lines.clear();
        replay_from_menu(c.body);
        EXPECT_FALSE(batch_succeeded()) << c.body;
        // seen is not reset between the cases, so this holds for all replays so far.
        EXPECT_EQ(seen.runs, 0);
        EXPECT_NE(report_text().find(c.reason), std::string::npos) << report_text();
    }

    // Without the command in the program the replay halts.
    remove.reset();
    // A null hook stands for a program built without the command.
    remove.emplace(table_commands().table_remove_effe, nullptr);
    project.report_lines.clear();
    replay_from_menu(
        "# BEGIN REMOVE FIELDS SECTION\r\n     # DATABASE FILE:\r\n        t.dbf\r\n# END REMOVE FIELDS SECTION\r\n");
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("Command of this section is not available in this program:\n   REMOVE FIELDS SECTION"),
              std::string::npos)
        << report_text();
}

TEST_F(TableManager, DispatchStartsTheDialogOfTheCommand)
{
    // Static, because the hooks are lambdas without captures and could not reach an ordinary
    // local.
    static std::string started;
    const HookOverride statistics(table_commands().quorStat_init, [] { started = "statistics"; });
    const HookOverride remove_dialog(table_commands().quorremo_init, [] { started = "remove"; });
    // "  Delete Fields " shows that dispatch ignores case and outer blanks. "view table" must
    // start neither of the two overridden dialogs.
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"field statistics", "statistics"},
        {"  Delete Fields ", "remove"},
        {"view table", ""},
    };
    for (const auto& c : cases) {
        // Otherwise "remove" from the second case would still stand when the third expects
        // nothing.
        started.clear();
        shell.current_command = c.command;
        table_set();
        EXPECT_EQ(started, c.expected) << c.command;
        EXPECT_EQ(shell.abort_flag, 0);
    }
    // A command whose dialog this program lacks says so and stops.
    const HookOverride no_calculator(table_commands().quoradd_init, nullptr);
    shell.current_command = "calculate field";
    table_set();
    // Here -1 marks the stop, where the commands dispatched above left the flag at 0.
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text,
              "The command calculate field is not available in this program");
}

} // namespace
} // namespace qv

// Writing result and label fields: fields added, replaced and kept, records
// in stored order, one backup per command holding the original, aborts and
// failures that leave the table as it was and are reported as such.
#include "tables/labelfield.h"
#include "tables/rebuild.h"
#include "tables/resultfield.h"
#include "tables/state.h"
#include "table_fixtures.h"
#include "platform/run_error.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {
namespace {

using dbase::Value;
namespace fs = std::filesystem;

// Exercises the routines that write result and label columns into dBASE tables, against real files
// in a test workspace. A test builds a table, flags a slot in the shared tables state with a name
// and decimals, calls add_dbf_field or add_dbf_label for that slot, and then reads back the table,
// its backup and the folder. The flag has to come before the write, since an unflagged slot is
// skipped, and add_dbf_report comes last because it turns the flagged slots and their outcome into
// one message. Failures show up as shell.abort_flag being -1, which also stops later writes until
// it is cleared.
class ResultField : public test::ProgramTest {
protected:
    // Its first field is not in ascending order, so a rewrite that sorted
    // by it would show.
    std::string zones(int extra_records = 0)
    {
        const std::string path = workspace.file("ZONES1.DBF");
        std::vector<std::vector<Value>> rows = {{std::string("west"), 1.5, std::string("x")},
                                                {std::string("east"), Value{}, std::string("y")},
                                                {std::string("north"), -2.0, Value{}}};
        // The added records follow the three fixed ones, so zones(97) gives 100 records. Callers
        // size their arrays one larger, because element 0 belongs to no record.
        for (int i = 0; i < extra_records; ++i)
            rows.push_back({std::string("z"), static_cast<double>(i), Value{}});
        // The name A&B-1 is not a plain field name on purpose: a rewrite turns it into A_B_1, so
        // the tests can tell a rewritten table from an untouched one by its field names.
        test::make_table(
            path,
            {dbase::character_field("ZONE", 6), dbase::numeric_field("A&B-1", 7, 2), dbase::character_field("OLD", 4)},
            rows);
        return path;
    }

    // Sets up a slot the way the writers and the report read it: -1 marks it as wanted, and the
    // name is stored raw, to be normalised by the code under test. Nothing is written to a table
    // here.
    void flag(int slot, const std::string& name, int decimals = 2)
    {
        tables.result_field_flags[slot] = -1;
        tables.result_field_names[slot] = name;
        tables.result_field_decimals[slot] = decimals;
    }

    std::vector<std::string> files()
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(workspace.path()))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to allow comparison
        // with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Gathers message texts in the order they were shown since the transcript was last cleared.
    // Tests that expect a failure message before the report clear the transcript in between.
    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        for (const auto& e : ui.events(UiEvent::Kind::message))
            texts.push_back(e.text);
        return texts;
    }
};

TEST_F(ResultField, AddsANewFieldLastAndKeepsRecordsAndFields)
{
    const std::string path = zones();
    const auto before = test::table_rows(path);
    flag(0, "total dem x1", 2);
    // Element r belongs to record r, counted from 1, and element 0 is a blank filler. So 3.14159
    // goes to the first record, 2E29 to the second and the blank to the third.
    std::vector<Value> values = {Value{}, 3.14159, 2E29, Value{}};
    add_dbf_field(path, "Demand", 0, values, 0);
    ASSERT_EQ(shell.abort_flag, 0);

    const dbase::Table table(path);
    ASSERT_EQ(table.field_count(), 4);
    // The new name is upper-cased, its spaces become underscores and it is cut to ten characters:
    // "total dem x1" becomes TOTAL_DEM_X1 and then TOTAL_DEM_.
    EXPECT_EQ(test::field_names(path), (std::vector<std::string>{"ZONE", "A_B_1", "OLD", "TOTAL_DEM_"}));
    EXPECT_EQ(table.fields()[1], dbase::numeric_field("A_B_1", 7, 2)) << "copied fields keep type and width";
    EXPECT_EQ(tables.written_field_name, "TOTAL_DEM_");
    const auto after = test::table_rows(path);
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r)
        EXPECT_EQ(std::vector<Value>(after[r].begin(), after[r].begin() + 3), before[r]) << "record " << r;
    EXPECT_EQ(after[0][3], Value(3.14));
    EXPECT_EQ(after[1][3], Value(-1.0)) << "values above 1E29";
    EXPECT_EQ(values[2], Value(-1.0)) << "the caller's array follows";
    EXPECT_TRUE(dbase::is_null(after[2][3]));
    EXPECT_FLOAT_EQ(tables.range_min, -1);
    // The range is taken from the values before they are rounded to the field's decimals: the
    // field stores 3.14, but the maximum stays 3.14159. The minimum is the -1 that replaced 2E29,
    // and the blank does not count.
    EXPECT_FLOAT_EQ(tables.range_max, 3.14159f);

    add_dbf_report(5);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Writing of field(s) TOTAL_DEM_ completed successfully"}));
    EXPECT_EQ(files(), (std::vector<std::string>{"ZONES1.BAK", "ZONES1.DBF"})) << "no scratch table is left";
}

TEST_F(ResultField, ReplacesAFieldInItsPlaceAndBackupHoldsTheOriginal)
{
    const std::string path = zones();
    const std::string original = test::read_file(path);
    // "old" must match the existing OLD regardless of case, so the character field is replaced
    // where it stands instead of a second one being added. With 0 decimals, 12.4 is stored as 12
    // and 12.5 as 13.
    flag(0, "old", 0);
    flag(2, "POP");
    std::vector<Value> first = {Value{}, 12.4, 12.5, std::string("")};
    std::vector<Value> second = {Value{}, 1.0, 2.0, 3.0};
    add_dbf_field(path, "", 0, first, 0);
    // This is the second write within one command. It must not renew the backup, which would then
    // already contain the numeric OLD instead of the text field the command started from.
    add_dbf_field(path, "", 2, second, 0);
    EXPECT_EQ(test::field_names(path), (std::vector<std::string>{"ZONE", "A_B_1", "OLD", "POP"}));
    EXPECT_EQ(dbase::dao_type(dbase::Table(path).fields()[2]), dbase::dao::double_) << "now a Double";
    const auto rows = test::table_rows(path);
    EXPECT_EQ(rows[0][2], Value(12.0));
    EXPECT_EQ(rows[1][2], Value(13.0)) << "half away from zero";
    EXPECT_TRUE(dbase::is_null(rows[2][2])) << "an empty value";
    EXPECT_EQ(test::read_file(workspace.file("ZONES1.BAK")), original) << "the backup is from before the command";

    add_dbf_report(5);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Writing of field(s) OLD, POP completed successfully"}));

    // The next command backs up the table as that command found it.
    shell.current_command = "next";
    // By now the table holds the numeric OLD and POP. The new command's backup must have this
    // content, not the original that the earlier backup held.
    const std::string before_next = test::read_file(path);
    add_dbf_field(path, "", 0, second, 0);
    EXPECT_EQ(test::read_file(workspace.file("ZONES1.BAK")), before_next);
}

TEST_F(ResultField, NothingHappensForAnUnflaggedSlot)
{
    const std::string path = zones();
    const std::string original = test::read_file(path);
    std::vector<Value> values = {Value{}, 1.0, 2.0, 3.0};
    add_dbf_field(path, "", 1, values, 0);
    EXPECT_EQ(test::read_file(path), original);
    // An unflagged slot returns before the backup step as well, so not even a .BAK file appears.
    EXPECT_EQ(files(), (std::vector<std::string>{"ZONES1.DBF"}));
    add_dbf_report(5);
    EXPECT_TRUE(messages().empty());
}

TEST_F(ResultField, ReportNamesTheFlaggedSlots)
{
    flag(0, "POP");
    flag(2, "TOTAL DEM");
    // No write has taken place in this test, so the report must build its list from the flagged
    // slots themselves, normalising "TOTAL DEM" on the way. Slot 1 is left out because it is not
    // flagged.
    add_dbf_report(5);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Writing of field(s) POP, TOTAL_DEM completed successfully"}));
    EXPECT_EQ(tables.written_field_name, "POP, TOTAL_DEM");
}

// An abort before or during the write, a failing disk, results that do not
// cover the table, a result that is no number: the table stays as it was,
// no scratch file is left, and
// the report lists the slot as not completed, never as a success.
TEST_F(ResultField, FailuresLeaveTheTableAndAreReportedAsFailures)
{
    // arrange sets the trouble up between the first and the second write. short_results is
    // separate because it has to shape the array before the first write, which makes both writes
    // fail instead of just the second.
    struct Case {
        const char* label;
        std::function<void(ScriptedUi&)> arrange;
        bool short_results;
    };
    // Progress yields once per 5 %: the second yield falls in the loop.
    const std::vector<Case> cases = {
        {"abort pending", [](ScriptedUi&) { shell.abort_flag = -1; }, false},
        {"abort in the loop", [](ScriptedUi& ui) { ui.at_yield(2, [] { shell.abort_flag = -1; }); }, false},
        {"disk full", [](ScriptedUi&) { dbase::inject_write_failure(1); }, false},
        {"short results", [](ScriptedUi&) {}, true},
        {"a result that is no number", [](ScriptedUi&) {}, false},
    };
    for (const Case& c : cases) {
        // The fixture is set up and torn down by hand for each case, since the framework does so
        // once per test. Without that, the abort flag left at -1 by one case would stop the first
        // write of the next.
        SetUp();
        const std::string path = zones(97);
        const std::string original = test::read_file(path);
        flag(0, "POP");
        flag(1, "SHARE");
        // The table has 100 records, so 101 elements cover it and 100 leave the last record
        // without a result.
        std::vector<Value> values(c.short_results ? 100 : 101, Value(1.0));
        add_dbf_field(path, "", 0, values, 0);
        c.arrange(ui);
        // This case has to spoil the array itself, which arrange cannot reach as it gets the user
        // interface alone. It happens after the first write, so POP is already in the table when
        // SHARE meets the text at record 50.
        if (c.label == std::string("a result that is no number"))
            values[50] = std::string("north");
        add_dbf_field(path, "", 1, values, 0);
        // Switches the injected disk failure off again before the checks and the next case use
        // files. It is called for all cases, whether or not one was injected.
        dbase::inject_write_failure(0);

        EXPECT_EQ(shell.abort_flag, -1) << c.label;
        // With full results the first write has succeeded, so the table must still hold POP while
        // SHARE is absent. With short results neither write got through, and the table must match
        // its original byte for byte.
        if (!c.short_results)
            EXPECT_EQ(test::field_names(path), (std::vector<std::string>{"ZONE", "A_B_1", "OLD", "POP"})) << c.label;
        else
            EXPECT_EQ(test::read_file(path), original) << c.label;
        EXPECT_EQ(test::read_file(workspace.file("ZONES1.BAK")), original) << c.label;
        EXPECT_EQ(files(), (std::vector<std::string>{"ZONES1.BAK", "ZONES1.DBF"})) << c.label;
        // Drops the messages shown by the failed write, so that the texts checked below come from
        // the report.
        ui.clear_transcript();
        add_dbf_report(1);
        const auto texts = messages();
        // The report names just the slots that failed. After a good first write that is SHARE, and
        // after short results it is both, in slot order.
        const std::string failed =
            "Writing of field(s) " + std::string(c.short_results ? "POP, SHARE" : "SHARE") + " was not completed";
        EXPECT_NE(std::find(texts.begin(), texts.end(), failed), texts.end()) << c.label;
        for (const auto& t : texts)
            EXPECT_EQ(t.find("SHARE completed"), std::string::npos) << c.label << ": " << t;
        TearDown();
    }
}

// The backup belongs to the rewritten table: a command whose first write
// fails or is stopped leaves the table and an older backup as they were,
// both for a result field and for a label field.
TEST_F(ResultField, AFailedFirstWriteKeepsTheOlderBackup)
{
    using Arrange = std::function<void(ScriptedUi&, std::vector<Value>&, std::vector<std::int32_t>&)>;
    // Each entry spoils both arrays, because the same list is run once with results and once with
    // centre numbers. Fifty elements cover 49 of the 100 records, and element 40 puts the bad
    // value well after the first records, when a write would already be under way.
    const std::vector<std::pair<const char*, Arrange>> cases = {
        {"abort in the loop", [](ScriptedUi& ui, auto&, auto&) { ui.at_yield(2, [] { shell.abort_flag = -1; }); }},
        {"disk full", [](ScriptedUi&, auto&, auto&) { dbase::inject_write_failure(1); }},
        {"short results",
         [](ScriptedUi&, auto& values, auto& centres) {
             values.resize(50);
             centres.resize(50);
         }},
        {"a result no field holds",
         [](ScriptedUi&, auto& values, auto& centres) {
             values[40] = std::nan("");
             centres[40] = 5; // C.DBF holds one record
         }},
    };
    for (const bool label : {false, true}) {
        for (const auto& [name, arrange] : cases) {
            SCOPED_TRACE(std::string(name) + (label ? " (label)" : ""));
            SetUp();
            const std::string path = zones(97);
            test::make_table(workspace.file("C.DBF"), {dbase::character_field("NAME", 4)}, {{std::string("c1")}});
            test::write_file(workspace.file("ZONES1.BAK"), "an older backup");
            // Taken once the table, the centres and the older backup are in place, so that
            // comparing with it afterwards also shows a scratch file left behind or a backup that
            // went missing.
            const auto before = test::folder_files(workspace.str());
            flag(0, "POP");
            std::vector<Value> values(101, Value(1.0));
            // All records are assigned to record 1 of C.DBF, its single record, so a label write
            // would succeed if arrange did not interfere.
            std::vector<std::int32_t> centres(101, 1);
            arrange(ui, values, centres);
            if (label)
                add_dbf_label(path, "", 0, centres, workspace.file("C.DBF"));
            else
                add_dbf_field(path, "", 0, values, 0);
            dbase::inject_write_failure(0);
            EXPECT_EQ(shell.abort_flag, -1);
            EXPECT_EQ(test::folder_files(workspace.str()), before);
            TearDown();
        }
    }
}

TEST_F(ResultField, ReadOnlyTableIsRefusedAndKept)
{
    // Tests run as root, for whom a rename replaces a read-only file: the
    // refusal reads the mode bits.
    const std::string path = zones();
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    const std::string original = test::read_file(path);
    flag(0, "POP");
    std::vector<Value> values(4, Value(1.0));
    add_dbf_field(path, "", 0, values, 0);

    EXPECT_EQ(shell.abort_flag, -1);
    ASSERT_FALSE(messages().empty());
    EXPECT_NE(messages().back().find("is WRITE-protected, or file\r\n" + path + " is in use by another application"),
              std::string::npos)
        << messages().back();
    EXPECT_EQ(test::read_file(path), original);
    // The refusal must not loosen the table's mode either, for instance by making it writable for
    // an attempt and leaving it so.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(files(), std::vector<std::string>{"ZONES1.DBF"}) << "no backup, no temporary file";
    ui.clear_transcript();
    add_dbf_report(0);
    EXPECT_EQ(messages(), std::vector<std::string>{"Writing of field(s) POP was not completed"});

    // Every rewrite of the table refuses the same way.
    const dbase::Table table(path);
    // OLD exists and other fields would remain, so the read-only mode is the one reason left to
    // refuse. This routine reports it by throwing RunError, where add_dbf_field shows a message
    // and sets the abort flag.
    EXPECT_THROW(rebuild_without_fields(table, {"OLD"}), RunError);
    EXPECT_EQ(test::read_file(path), original);
}

TEST_F(ResultField, KeepsTheRecordsOfTablesWithDeletedRecords)
{
    const std::string path = workspace.file("DEL.DBF");
    test::make_table(path, {dbase::character_field("ID", 2)},
                     {{std::string("a")}, {std::string("b")}, {std::string("c")}});
    std::string bytes = test::read_file(path);
    // The sum gives offset 68. A record takes three bytes, its deletion mark and the two
    // characters of ID, and the mark comes first, so the byte at 68 is the mark of record b. An
    // asterisk there means deleted.
    const std::size_t second = 32 + 32 + 1 + 3; // header, one field, terminator, first record
    bytes[second] = '*';
    test::write_file(path, bytes);
    flag(0, "V");
    // Results are numbered by the records that are not deleted. Element 1 goes to a and element 2
    // to c, so three elements cover this table although it stores three records besides the unused
    // element 0. Counting b would put 3.0 on the wrong record.
    std::vector<Value> values = {Value{}, 1.0, 3.0};
    add_dbf_field(path, "", 0, values, 0);
    const auto rows = test::table_rows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<Value>{std::string("a"), 1.0}));
    EXPECT_EQ(rows[1], (std::vector<Value>{std::string("c"), 3.0}));
    EXPECT_EQ(test::read_file(workspace.file("DEL.BAK")), bytes) << "the backup keeps the deleted record";
}

TEST_F(ResultField, RemovingFieldsKeepsTheRestAndTheRecords)
{
    const std::string path = zones();
    const auto before = test::table_rows(path);
    // The names to remove are matched without regard to case or surrounding spaces, so " zone "
    // finds ZONE.
    ASSERT_TRUE(rebuild_without_fields(dbase::Table(path), {" zone ", "old"}));
    EXPECT_EQ(test::field_names(path), (std::vector<std::string>{"A_B_1"}));
    const auto after = test::table_rows(path);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t r = 0; r < after.size(); ++r)
        EXPECT_EQ(after[r], std::vector<Value>{before[r][1]}) << "record " << r;

    const std::string kept = test::read_file(path);
    // Removing the last remaining field is refused with an exception before the file changes,
    // which the comparison below confirms.
    EXPECT_THROW(rebuild_without_fields(dbase::Table(path), {"A_B_1"}), RunError) << "a table needs a field";
    EXPECT_EQ(test::read_file(path), kept);
}

TEST_F(ResultField, LabelFieldNamesTheAssignedRecords)
{
    const std::string path = zones();
    const std::string centres = workspace.file("centres.dbf");
    test::make_table(centres, {dbase::character_field("NAME", 40), dbase::numeric_field("N", 3, 0)},
                     {{std::string("Utrecht"), 1.0},
                      {std::string("A very long centre name that goes on   x"), 2.0},
                      {std::string("Zeist  centre"), 3.0}});
    flag(1, "old");
    // The numbers are record numbers in the centres table. The first record gets number 3, "Zeist
    // centre" with its double space kept, the second gets -1 and so "No Allocation", and the third
    // gets number 2, whose name is cut after 32 characters at "goe".
    add_dbf_label(path, "Centre", 1, {0, 3, -1, 2}, centres);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(ui.frame().status_simple_text, "Writing field OLD to file " + path + "...")
        << "the table's path is shown as it is, not upper-cased";
    const dbase::Table table(path);
    EXPECT_EQ(test::field_names(path), (std::vector<std::string>{"ZONE", "A_B_1", "OLD"}));
    EXPECT_EQ(table.fields()[2], dbase::character_field("OLD", 32)) << "in its place, as text of 32";
    const auto rows = test::table_rows(path);
    EXPECT_EQ(rows[0][0], Value(std::string("west")));
    EXPECT_EQ(rows[0][2], Value(std::string("Zeist  centre")));
    EXPECT_EQ(rows[1][2], Value(std::string("No Allocation")));
    EXPECT_EQ(rows[2][2], Value(std::string("A very long centre name that goe")));

    flag(2, "CENTRE");
    add_dbf_label(path, "", 2, {0, 1, 1, 1}, centres);
    EXPECT_EQ(test::field_names(path), (std::vector<std::string>{"ZONE", "A_B_1", "OLD", "CENTRE"}));
    add_dbf_report(2);
    // Both slots were written by separate calls, yet the report lists them together, since slots 1
    // and 2 are still flagged.
    EXPECT_EQ(messages().back(), "Writing of field(s) OLD, CENTRE completed successfully");

    const std::string before = test::read_file(path);
    flag(3, "BAD");
    // The first record's assignment is valid and the second points past the centres table. The
    // write must fail as a whole and not leave a table with part of the labels filled in.
    add_dbf_label(path, "", 3, {0, 1, 4, 1}, centres);
    EXPECT_EQ(shell.abort_flag, -1) << "record 4 of a table of 3";
    EXPECT_EQ(test::read_file(path), before);
}

// A table's backup is as private as the table: it takes the table's mode
// and group, never those of an older backup it replaces, on the disk and
// through a held commit.
TEST_F(ResultField, ABackupTakesTheModeAndGroupOfItsTable)
{
    // Root may give the table any group; another user only one of its own.
    const gid_t group = ::geteuid() == 0 ? 1 : ::getegid();
    const std::string backup = workspace.file("ZONES1.BAK");
    for (const bool held : {false, true}) {
        // The modes differ in what group and others may do, so a backup created with a default
        // mode cannot match all three.
        for (const mode_t mode : {0600, 0640, 0604}) {
            for (const bool older : {false, true}) {
                SCOPED_TRACE(std::to_string(mode) + (held ? ", held" : "") + (older ? ", over an older backup" : ""));
                const std::string path = zones();
                ASSERT_EQ(::chmod(path.c_str(), mode), 0);
                ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0);
                const std::string original = test::read_file(path);
                // Removes the backup of the previous pass, so that the passes without an older
                // backup really start without one.
                fs::remove(backup);
                if (older) {
                    test::write_file(backup, "an older backup");
                    // The older backup is readable and writable for everyone, unlike any of the
                    // table modes tried. If its mode were carried over to the new backup, the
                    // comparison below would show it.
                    ASSERT_EQ(::chmod(backup.c_str(), 0666), 0);
                }
                std::optional<dbase::FileHold> hold;
                if (held) {
                    hold.emplace();
                    // The backup and the table are both held, so their new contents stay in memory
                    // until commit. The mode and group therefore have to be carried along and
                    // applied at that point.
                    hold->hold(backup);
                    hold->hold(path);
                }
                flag(0, "POP");
                std::vector<Value> values(4, Value(1.0));
                add_dbf_field(path, "", 0, values, 0);
                ASSERT_EQ(shell.abort_flag, 0);
                // The checks below look at the disk, so a held pass must commit first.
                if (hold)
                    hold->commit();
                struct stat st {};
                ASSERT_EQ(::stat(backup.c_str(), &st), 0);
                EXPECT_EQ(test::read_file(backup), original);
                // The mask drops the file type bits that stat puts in the same number and keeps
                // the permission and special bits.
                EXPECT_EQ(st.st_mode & 07777, mode);
                EXPECT_EQ(st.st_gid, group);
                // The passes share one fixture and one command, and a command makes one backup.
                // Closing the series here lets the next pass count as a new one and make its own
                // backup, which was removed at its start.
                tables.series_open = false;
            }
        }
    }
}

// A table labelled from its own records (a model's sites among its clients)
// while it is held: the labels are read from the bytes being filled, so the
// fill is written where they lie, with no copy of the table first.
TEST_F(ResultField, ALabelFieldFromItsOwnTableIsFilledInPlace)
{
    const std::string path = zones();
    dbase::FileHold hold;
    hold.hold(workspace.file("ZONES1.BAK"));
    hold.hold(path);
    flag(1, "SITE");
    // This first write adds SITE and so has to rebuild the table. The one below finds the field
    // present with the right width and can fill it in place.
    add_dbf_label(path, "", 1, {0, 3, 1, 0}, path);
    ASSERT_EQ(shell.abort_flag, 0);
    // Just the address is kept, and it is compared but never read through. An equal address after
    // the second write shows that the held bytes were not replaced by a new buffer.
    const std::string* filled = hold.bytes(path).get();
    add_dbf_label(path, "", 1, {0, 2, 2, 3}, path);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(hold.bytes(path).get(), filled);
    const auto rows = test::table_rows(path);
    ASSERT_EQ(rows.size(), 3u);
    // The second assignment, 2, 2, 3, picks the ZONE values of the table's own records: east, east
    // and north.
    EXPECT_EQ(rows[0][3], Value(std::string("east")));
    EXPECT_EQ(rows[1][3], Value(std::string("east")));
    EXPECT_EQ(rows[2][3], Value(std::string("north")));
}

// A label field written again in place, a few records taking another centre
// each time, holds what the same writes give on the disk: a long label cut
// to the field, a centre without a label blank, "No Allocation" where none
// is assigned.
TEST_F(ResultField, NumbersAtHandWriteWhatTheSameValuesWrite)
{
    // The table has 23 records and the columns 24 elements. The test writes the same rounds
    // through both forms of add_dbf_field, doubles and Values, on the disk and held, and requires
    // equal bytes and equal ranges after each round.
    const std::string path = zones(20);
    const std::string original = test::read_file(path);
    flag(0, "SCORE", 3);
    // A model's column round after round: runs of one number, fractions, a
    // value above 1E29, numbers too wide for plain digits.
    std::vector<std::vector<double>> rounds;
    std::vector<double> column(24, 0.0);
    for (int round = 0; round < 4; ++round) {
        // The column carries over from round to round, so a round changes just a few records. With
        // three decimals, 0.0625 lies exactly halfway between two storable numbers, so a
        // difference in rounding between the two forms would show.
        column[static_cast<std::size_t>(1 + round)] = 2.5 * round + 0.0625;
        column[7] = round % 2 ? 3E29 : -7.125;
        column[static_cast<std::size_t>(12 + round)] = 1E17 * (round + 1);
        column[23] = -round;
        rounds.push_back(column);
    }
    struct Written {
        std::vector<std::string> bytes; // but the header's date
        std::vector<std::pair<float, float>> ranges;
    };
    // Restores the table and removes the backup before anything is held, so all four runs start
    // from the same bytes and the field is added anew in the first round of each.
    const auto write = [&](bool numbers, bool held) {
        test::write_file(path, original);
        fs::remove(workspace.file("ZONES1.BAK"));
        std::optional<dbase::FileHold> hold;
        if (held) {
            hold.emplace();
            hold->hold(workspace.file("ZONES1.BAK"));
            hold->hold(path);
        }
        Written out;
        for (const std::vector<double>& round : rounds) {
            if (numbers) {
                // A copy is passed because the call writes -1 back over values above 1E29.
                // Changing the round itself would hand the later runs different input.
                std::vector<double> given = round;
                add_dbf_field(path, "", 0, given, 0);
                EXPECT_EQ(given[7], round[7] > 1E29 ? -1.0 : round[7]) << "the caller's array follows";
            } else {
                std::vector<Value> given(round.begin(), round.end());
                given[0] = Value{};
                add_dbf_field(path, "", 0, given, 0);
            }
            EXPECT_EQ(shell.abort_flag, 0);
            // The first four bytes of a dBASE header are the version and the date of last change.
            // Cutting them off keeps a run across midnight from failing the comparison.
            out.bytes.push_back((held ? *hold->bytes(path) : test::read_file(path)).substr(4));
            out.ranges.emplace_back(tables.range_min, tables.range_max);
        }
        return out;
    };
    for (const bool held : {false, true}) {
        const Written values = write(false, held);
        const Written numbers = write(true, held);
        for (std::size_t round = 0; round < rounds.size(); ++round) {
            EXPECT_EQ(numbers.bytes[round], values.bytes[round]) << "round " << round << (held ? ", held" : "");
            EXPECT_EQ(numbers.ranges[round], values.ranges[round]) << "round " << round << (held ? ", held" : "");
        }
    }
    // In the last round 3E29 at element 7 has become -1 and does not count as the maximum. That
    // leaves -3 from element 23 as the lowest value and 4E17 from element 15 as the highest.
    EXPECT_FLOAT_EQ(tables.range_min, -3);
    EXPECT_FLOAT_EQ(tables.range_max, 4E17f);
}

TEST_F(ResultField, ALabelFieldWrittenAgainInPlaceHoldsWhatTheDiskWriteGives)
{
    const std::string centres = workspace.file("C.DBF");
    // The three centres cover the cases to tell apart: a name longer than the field, a blank name
    // and a short one.
    test::make_table(centres, {dbase::character_field("NAME", 40)},
                     {{std::string("A very long centre name that goes on   x")}, {Value{}}, {std::string("Zeist")}});
    const std::string path = zones(20);
    const std::string original = test::read_file(path);
    flag(1, "SITE");
    const auto assignments = [] {
        std::vector<std::vector<std::int32_t>> rounds;
        std::vector<std::int32_t> assignment(24, 1);
        for (int round = 0; round < 4; ++round) {
            // Rounds 0 to 3 set records 1, 6, 11 and 16 in turn, to centre 3 or to none. Changes
            // from earlier rounds stay, so the last round still shows them all.
            assignment[static_cast<std::size_t>(1 + round * 5)] = round % 2 ? 0 : 3;
            assignment[static_cast<std::size_t>(2 + round)] = 2;
            assignment[23] = round;
            rounds.push_back(assignment);
        }
        return rounds;
    }();
    std::vector<std::string> on_disk;
    for (const auto& assignment : assignments) {
        add_dbf_label(path, "", 1, assignment, centres);
        ASSERT_EQ(shell.abort_flag, 0);
        on_disk.push_back(test::read_file(path));
    }
    // Puts the table back to the state without SITE, so the held run goes through the same steps
    // as the disk run, beginning with adding the field.
    test::write_file(path, original);
    dbase::FileHold hold;
    hold.hold(workspace.file("ZONES1.BAK"));
    hold.hold(path);
    // Stays null through round 0, whose write adds the field and may replace the buffer. From
    // round 1 on the field exists, and the address must stay the same.
    const std::string* in_place = nullptr;
    for (std::size_t round = 0; round < assignments.size(); ++round) {
        add_dbf_label(path, "", 1, assignments[round], centres);
        ASSERT_EQ(shell.abort_flag, 0);
        if (in_place) {
            EXPECT_EQ(hold.bytes(path).get(), in_place) << "written where it lies, round " << round;
        }
        in_place = hold.bytes(path).get();
        EXPECT_EQ(hold.bytes(path)->substr(4), on_disk[round].substr(4)) << "the date aside, round " << round;
    }
    const auto rows = test::table_rows(path);
    EXPECT_EQ(rows[0][3], Value(std::string("Zeist")));
    EXPECT_EQ(rows[1][3], Value{}) << "a centre without a label";
    // Record 6 was unassigned in round 1 by a 0, which gives the same text as the -1 used in the
    // test of label names. Record 2 above differs: it has a centre, but that centre's name is
    // blank, so the field is blank too.
    EXPECT_EQ(rows[5][3], Value(std::string("No Allocation")));
    EXPECT_EQ(rows[6][3], Value(std::string("A very long centre name that goe")));
    EXPECT_EQ(rows[15][3], Value(std::string("No Allocation")));
    EXPECT_EQ(rows[22][3], Value(std::string("Zeist")));
}

} // namespace
} // namespace qv

// What a replayed log's value is refused as, and what a refusal leaves: a
// name is never read as a number, a bad view names its key and value, a
// section refused at a key never runs its command, and every file of the
// folder stays as it was.
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace qv {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Log texts are put together from keys and sections, replayed in a folder, and judged by the run's
// result, its report and the files left behind. Most replays go through replay_program on a
// temporary folder and return 0 for success and 1 for a refusal. The key test asks key_holds_text
// directly, and the last test swaps in its own reader and command for one section, so that it can
// see whether the command was reached.
std::string key_line(const std::string& key, const std::string& value)
{
    // The value goes on the line after its key, indented further: "FILE NAME:" with 1e308 gives "
    // # FILE NAME:" and then "        1e308".
    return "     # " + key + "\r\n        " + value + "\r\n";
}

std::string section(const std::string& name, const std::string& keys)
{
    // The keys must end with a line break, as key_line leaves them, because the END line follows
    // directly.
    return "# BEGIN " + name + " SECTION\r\n" + keys + "# END " + name + " SECTION\r\n";
}

// The folder's files without what the run itself writes.
std::map<std::string, std::string> kept_files(const test::TempFolder& folder)
{
    auto files = test::folder_files(folder.str());
    // These names belong to the replay itself, its log, its report and its output; left in, they
    // would make the folder differ after any run.
    for (const char* own : {"run.flg", "run_run.txt", "run.out", "run.err"})
        files.erase(own);
    return files;
}

// The value 1e308 fits a Double but lies far beyond the largest Single, about 3.4e38. Read as a
// number it would fail as one, so the report shows whether the key's value was taken as a name or
// a word.
TEST(RefusalsReplay, EachIsRefusedForWhatItIsAndLeavesEveryFile)
{
    const struct {
        const char* name;
        std::string log;
        std::string says; // @WORKSPACE@ stands for the folder
    } cases[] = {
        {"a number no Single holds as a file's name",
         section("FILE OPEN", key_line("FILE OPEN OPTION:", "open origin file") + key_line("FILE NAME:", "1e308") +
                                  key_line("FOLDER NAME:", "@WORKSPACE@/")),
         "File missing from directory:\r\n@WORKSPACE@/1e308"},
        {"as a folder's name",
         section("FILE OPEN", key_line("FILE OPEN OPTION:", "open origin file") +
                                  key_line("FILE NAME:", "ZONES001.DBF") + key_line("FOLDER NAME:", "1e308")),
         "@WORKSPACE@/1e308/ZONES001.DBF"},
        {"as a conversion",
         section("FILE CONVERSION", key_line("CONVERT OPTION:", "1e308") + key_line("INPUT FOLDER:", ".") +
                                        key_line("INPUT FILE:", "in.bna") + key_line("OUTPUT FOLDER:", ".") +
                                        key_line("OUTPUT FILE:", "NEW.006")),
         "# CONVERT OPTION: 1e308 in FILE CONVERSION SECTION: this program holds no such conversion"},
        {"as a conversion's input",
         section("FILE CONVERSION", key_line("CONVERT OPTION:", "bna -> quorvan") + key_line("INPUT FOLDER:", ".") +
                                        key_line("INPUT FILE:", "1e308") + key_line("OUTPUT FOLDER:", ".") +
                                        key_line("OUTPUT FILE:", "NEW.006")),
         "1e308"},
        {"a number no Single holds as a word",
         section("FILE CONVERSION", key_line("CONVERT OPTION:", "bna -> quorvan") + key_line("OBJECT TYPE:", "1e308")),
         "# OBJECT TYPE: 1e308 in FILE CONVERSION SECTION: an object type is point, line or polygon"},
        {"a view the program has not",
         section("VIEW", key_line("VIEW OPTION:", "zoom sideways")),
         "# VIEW OPTION: zoom sideways in VIEW SECTION: a view is one of zoom in and erase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a folder of its own, so one replay's files cannot affect the next.
        test::TempFolder ws;
        // The table exists in the workspace itself, so the case that names 1e308 as the folder
        // fails on the folder and not on the file name.
        test::write_file(ws.file("ZONES001.DBF"), "not opened");
        test::write_file(ws.file("in.bna"), "\"A\",\"B\",1\r\n1,2\r\n");
        // The snapshot is taken after the input files are written and before the replay, so any
        // difference comes from the run.
        const auto before = kept_files(ws);
        std::string log = std::string(test::full_log_header) + c.log;
        std::string says = c.says;
        for (std::string* text : {&log, &says})
            for (std::size_t at; (at = text->find("@WORKSPACE@")) != std::string::npos;)
                text->replace(at, 11, ws.str());
        EXPECT_EQ(test::replay_program(ws, "run.flg", log), 1);
        const std::string report = test::read_file(ws.file("run_run.txt"));
        EXPECT_THAT(report, HasSubstr(says));
        // Either of these texts would mean that the value was refused for the wrong reason, even
        // if the expected words also appear.
        EXPECT_THAT(report, Not(HasSubstr("Invalid number")));
        EXPECT_THAT(report, Not(HasSubstr("Programming error")));
        // This also covers files the log names as output: NEW.006 must not appear after a refused
        // conversion.
        EXPECT_EQ(kept_files(ws), before);
    }
}

// A number no Single holds is a name like any at a name key: the file is
// saved under it. A project's export file is made by the first drawing that
// goes to it, not by naming it. An editor's byte-order mark before the
// header is skipped.
TEST(RefusalsReplay, NamesAreTakenAsGivenAndNamingAnExportFileMakesNone)
{
    test::TempFolder ws;
    const std::string save = section("SAVE SYMBOLOGY FILE", key_line("SAVE IN FOLDER:", ws.str() + "/") +
                                                                key_line("SAVE AS FILE:", "1e308"));
    // The three bytes are the UTF-8 byte-order mark, placed directly before the header; the replay
    // must still succeed.
    EXPECT_EQ(test::replay_program(ws, "run.flg", "\xEF\xBB\xBF" + std::string(test::full_log_header) + save), 0)
        << test::read_file(ws.file("run_run.txt"));
    // The name given has to be used unchanged, without an added extension or a reformatted number.
    EXPECT_TRUE(std::filesystem::is_regular_file(ws.file("1e308")));

    std::string keys = key_line("PROJECT RESET:", "YES") + key_line("PROJECT FILE:", "p.fpf") +
                       key_line("PROJECT FILE VERSION:", "7.4") + key_line("DATABASE MANAGEMENT SYTEM:", "dBASE III;") +
                       key_line("DATABASE FILE EXTENSION:", "DBF") + key_line("PROJECT WORK SPACE:", ".");
    // These keys are given without a file, so the replay needs none of them in the folder.
    for (const char* file : {"IMPORT FILE:", "MAP FILE:", "DISTANCE TABLE:", "ORIGIN FILE:", "DESTINATION FILE:",
                             "FLOW FILE:", "FLOW TABLE:", "SYMBOLOGY FILE:", "BACKGROUND BITMAP FILE:"})
        keys += key_line(file, "[None]");
    // The export file is named here but nothing is drawn to it.
    keys += key_line("EXPORT FILE:", "abc") + key_line("MAP EXTENT REFERENCE:", "[None]");
    for (const char* corner : {"X-COORDINATE LOWER LEFT CORNER:", "Y-COORDINATE LOWER LEFT CORNER:",
                               "X-COORDINATE UPPER RIGHT CORNER:", "Y-COORDINATE UPPER RIGHT CORNER:"})
        keys += key_line(corner, "0");
    const std::string project = section("PROJECT", keys + key_line("MAP MEASUREMENT UNIT:", "Kilometers"));
    // The project must open for the next check to mean anything: a failed replay would leave no
    // export file either.
    ASSERT_EQ(test::replay_program(ws, "run.flg", std::string(test::full_log_header) + project), 0)
        << test::read_file(ws.file("run_run.txt"));
    EXPECT_FALSE(std::filesystem::exists(ws.file("abc")));
}

// Which keys take a name or a word, where "1e308" is no number to refuse.
TEST(RefusalsReplay, AKeyOfANameIsToldFromAKeyOfANumber)
{
    // One key stands without the leading number sign, so the answer may not depend on it.
    for (const char* key : {"# FILE NAME:", "# FOLDER NAME:", "# OUTPUT FILE:", "# CONVERT OPTION:", "# SAVE AS FILE:",
                            "# SAVE AS:", "# INPUT FOLDER:", "# FIELD NAME FLOW IN ANY DIRECTION:", "# WINDOW TITLE:",
                            "# QUORVAN TABLE MODEL RESULTS:", "# MODE 1 DISTANCE TABLE:", "# DISSOLVE FIELD:",
                            "# PROJECT WORK SPACE:", "# LIST OF SELECTED FIELDS:", "# WEIGHT:", "# FONT NAME:",
                            "# OBJECT TYPE:", "MODEL TYPE:", "# RUN MODE:", "# IMPEDANCE UNIT:", "# CONNECT METHOD:",
                            "# DISTANCE DECAY FUNCTION:", "# TESSELLATION TYPE:", "# DATA TYPE:", "# SUBSET METHOD:",
                            "# MODEL CATEGORY:", "# GENERALIZE METHOD:", "# CONVERSION UNIT:"})
        EXPECT_TRUE(key_holds_text(key)) << key;
    // Single words do not decide: CONVERSION UNIT and OBJECT TYPE hold text, SCREEN RESOLUTION
    // UNIT and NORTH ARROW TYPE a number. LIST OF SELECTED FIELDS and NUMBER OF SELECTED FIELDS
    // differ only in their first word.
    for (const char* key : {"# DISTANCE DECAY PARAMETER:", "# MODE 1 DISTANCE DECAY PARAMETER:",
                            "# FIELD DECIMALS POSITION ON PATH:", "# NUMBER OF SELECTED FIELDS:",
                            "# DATABASE TABLE MODEL DECIMALS:", "# CONVERGENCE CRITERION:", "# X-MINIMUM:",
                            "# MAXIMUM CUTOFF VALUE:", "# SHORTEST DISTANCE:", "# NORTH ARROW TYPE (0 - 5):",
                            "# SCREEN RESOLUTION UNIT:", "# STOP CRITERION VALUE:"})
        EXPECT_FALSE(key_holds_text(key)) << key;
}

// A reader that went on after a key it refused (a menu trail clears
// abort_flag) leaves the section halted: its command never runs.
class RefusedSection : public test::ProgramTest {};

TEST_F(RefusedSection, NeverRunsItsCommand)
{
    // The lambdas below capture nothing, and a static local is still within their reach. It keeps
    // its value between runs of the test, hence the separate reset.
    static bool ran;
    ran = false;
    SectionOverride row(
        "SAVE SYMBOLOGY FILE",
        [] {
            section_read("SAVE SYMBOLOGY FILE", [](const std::string& key) {
                // The refusal is recorded but the handler still returns true, so the key counts as
                // known and the only complaint is the one given here.
                batch_value_refused(key, batch_value(), "refused here");
                return true;
            });
            // This call comes after the refusal and clears abort_flag, so the flag alone can no
            // longer hold the command back.
            menubutton_dump("Save &Symbology File");
        },
        [] { ran = true; });
    replay_from_menu(section("SAVE SYMBOLOGY FILE", key_line("SAVE AS FILE:", "x.fsf")));
    EXPECT_FALSE(ran);
    // The batch must still count as failed, although abort_flag was cleared on the way.
    EXPECT_FALSE(batch_succeeded());
    // The report names the key, the value and the section along with the reason, so a user can
    // find the place in the log.
    EXPECT_THAT(report_text(), HasSubstr("# SAVE AS FILE: x.fsf in SAVE SYMBOLOGY FILE SECTION: refused here"));
}

} // namespace
} // namespace qv

// The recent-projects list: a new project goes first, a chosen entry moves
// to the top, five records at most are written and four read, a partial
// last record is dropped, removal names the most recent remaining project,
// and a rewrite that fails leaves the old list in place.
#include "workspace/recentprojects.h"

#include "shell/paths.h"
#include "shell/state.h"
#include "workspace/state.h"
#include "workspace_test_support.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

using Entries = std::vector<std::string>;

class RecentProjects : public test::ProgramTest {
protected:
    // Hidden items are left out, so assertions compare what the menu shows, in its order, and not
    // how many items it holds.
    std::vector<std::string> captions() const
    {
        std::vector<std::string> shown;
        for (const RecentMenuItem& item : qv::workspace.recent_menu.items) {
            if (item.visible)
                shown.push_back(item.caption);
        }
        return shown;
    }
};

TEST_F(RecentProjects, WithoutAListNothingIsShownAndNothingChanges)
{
    // The name is set beforehand to tell a project left alone from one emptied. When a list
    // exists, projects_init makes its first entry the current project instead.
    project.project_file_name = "/p/kept.fpf";
    projects_init();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(qv::workspace.recent_menu.separator_visible);
    EXPECT_TRUE(captions().empty());
    EXPECT_EQ(project.project_file_name, "/p/kept.fpf");
    // Loading must not create the file; only a later update or removal may write one.
    EXPECT_FALSE(fs::exists(recent_list_path()));
}

TEST_F(RecentProjects, UpdateScenarios)
{
    struct Case {
        const char* name;
        Entries before;
        std::string current;
        Entries after;
    };
    // The update carries over at most four old records behind the current one. With /E before four
    // entries all five are written. With /F before five, only /E, /A, /B and /C are carried and /D
    // is lost. An entry that is already listed leaves its old place, and the others keep their
    // order.
    const Case cases[] = {
        {"new entry first, five written", {"/A", "/B", "/C", "/D"}, "/E", {"/E", "/A", "/B", "/C", "/D"}},
        {"fifth record not carried", {"/E", "/A", "/B", "/C", "/D"}, "/F", {"/F", "/E", "/A", "/B", "/C"}},
        {"existing entry to the top", {"/A", "/B", "/C", "/D"}, "/C", {"/C", "/A", "/B", "/D"}},
        {"current saved again", {"/A", "/B", "/C"}, "/A", {"/A", "/B", "/C"}},
        // Names of no file yet are one in any letter case, as a look-up will find them.
        {"case makes one entry", {"/p/Trips.fpf"}, "/p/trips.fpf", {"/p/trips.fpf"}},
        {"no list yet", {}, "/A", {"/A"}},
    };
    // One project named by its path and by its name in the workspace, or
    // through "..", is one entry, the newer one kept; two files that differ
    // in case are two.
    const std::string full = path_expand("region.fpf");
    // Both spellings must exist as separate files, because names of existing files are compared by
    // the file they reach and not by letter case. This needs a file system that tells case apart.
    test::write_file(path_expand("Twin.fpf"), "T");
    test::write_file(path_expand("twin.fpf"), "t");
    // The folder has to exist, or "sub/../Twin.fpf" would not resolve to the file.
    fs::create_directory(path_expand("sub"));
    // In the first case the two old entries name one file, so the earlier one, the full path,
    // stays and "region.fpf" goes. In the second the current spelling wins and the listed full
    // path is dropped.
    const Case named_twice[] = {
        {"a path and a name of one project", {full, "/B", "region.fpf"}, "/C", {"/C", full, "/B"}},
        {"the current one by its name", {"/B", full}, "region.fpf", {"region.fpf", "/B"}},
        {"through a folder and back", {"/B", path_expand("Twin.fpf")}, path_expand("sub/../Twin.fpf"),
         {path_expand("sub/../Twin.fpf"), "/B"}},
        {"two files differing in case", {path_expand("Twin.fpf")}, path_expand("twin.fpf"),
         {path_expand("twin.fpf"), path_expand("Twin.fpf")}},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), std::begin(named_twice), std::end(named_twice));
    for (const Case& c : all) {
        SCOPED_TRACE(c.name);
        // The list is deleted in each round, so that an empty "before" means no file at all and
        // not the list of the previous case.
        fs::remove(recent_list_path());
        if (!c.before.empty())
            test::write_recent_list(c.before);
        project.project_file_name = c.current;
        projects_update();
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(test::recent_entries_on_disk(), c.after);
        EXPECT_EQ(project.project_file_name, c.current);
        EXPECT_EQ(captions().front(), "&1. " + c.current);
        // Five records may be on disk, but the menu never shows the fifth.
        EXPECT_LE(captions().size(), 4u);
    }
}

TEST_F(RecentProjects, ChosenEntryBecomesTheFirstItemAndItsCommandText)
{
    test::write_recent_list({"/A", "/B", "/C", "/D"});
    projects_init();
    EXPECT_EQ(captions(), (std::vector<std::string>{"&1. /A", "&2. /B", "&3. /C", "&4. /D"}));
    EXPECT_EQ(project.project_file_name, "/A");

    // The command text carries the number the entry had when it was chosen. The update moves /C to
    // the top, so the number must follow from 3 to 1, while the rest of the text keeps its lower
    // case.
    shell.current_command = "3. /c";
    project.project_file_name = "/C";
    projects_update();
    EXPECT_EQ(shell.current_command, "1. /c");
    EXPECT_EQ(captions(), (std::vector<std::string>{"&1. /C", "&2. /A", "&3. /B", "&4. /D"}));
}

TEST_F(RecentProjects, PartialLastRecordIsIgnoredAndDroppedAtTheNextRewrite)
{
    // The tail is shorter than one record, so it must not appear as a third entry.
    test::write_recent_list({"/A", "/B"}, std::string(452, 'x'));
    projects_init();
    EXPECT_EQ(captions(), (std::vector<std::string>{"&1. /A", "&2. /B"}));

    project.project_file_name = "/B";
    projects_update();
    // The size is checked as well because recent_entries_on_disk stops at the last whole record
    // and would not notice leftover bytes.
    EXPECT_EQ(fs::file_size(recent_list_path()), 2 * recent_record_length);
    EXPECT_EQ(test::recent_entries_on_disk(), (Entries{"/B", "/A"}));
}

TEST_F(RecentProjects, BlankRecordShowsItsNumberOnly)
{
    // A blank record still counts as an entry: it turns the separator on and takes number 1.
    test::write_recent_list({""});
    projects_init();
    EXPECT_TRUE(qv::workspace.recent_menu.separator_visible);
    EXPECT_EQ(captions(), (std::vector<std::string>{"&1. "}));
}

TEST_F(RecentProjects, RemovalScenarios)
{
    struct Case {
        const char* name;
        Entries before;
        std::string removed;
        Entries after;
        std::string current;
    };
    // Removing /X matches nothing, yet the rewrite still carries only four records, so /E goes.
    // When the last entry is removed there is no project left to name, and the current name stays
    // /A.
    const Case cases[] = {
        {"second entry", {"/A", "/B", "/C", "/D"}, "/B", {"/A", "/C", "/D"}, "/A"},
        {"first entry", {"/A", "/B", "/C"}, "/A", {"/B", "/C"}, "/B"},
        {"not listed, fifth dropped", {"/A", "/B", "/C", "/D", "/E"}, "/X", {"/A", "/B", "/C", "/D"}, "/A"},
        {"last one", {"/A"}, "/A", {}, "/A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_recent_list(c.before);
        project.project_file_name = c.removed;
        projects_remove();
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(test::recent_entries_on_disk(), c.after);
        EXPECT_EQ(project.project_file_name, c.current);
        EXPECT_EQ(qv::workspace.recent_menu.separator_visible, !c.after.empty());
    }
}

TEST_F(RecentProjects, ListFileNamedInOtherLetterCaseIsTheSameList)
{
    // The file is created in lower case before anything looks for it, so the list path has to find
    // the existing spelling. A second file under the usual spelling would split the list in two.
    test::write_file(workspace.file("quorvan.fpl"), record_text("/A", recent_record_length));
    projects_init();
    EXPECT_EQ(project.project_file_name, "/A");
    project.project_file_name = "/B";
    projects_update();
    EXPECT_EQ(test::recent_entries_on_disk(), (Entries{"/B", "/A"}));
    EXPECT_FALSE(fs::exists(workspace.file("Quorvan.fpl")));
}

TEST_F(RecentProjects, FailedRewriteKeepsTheOldList)
{
    test::write_recent_list({"/A", "/B"});
    const std::string before = test::read_file(recent_list_path());
    // The list cannot be replaced: it is read-only (refused for root too).
    fs::permissions(recent_list_path(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // /C is not in the list, so a rewrite that went through would change the bytes compared below.
    project.project_file_name = "/C";
    projects_update();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(recent_list_path()), before);
    EXPECT_FALSE(ui.events(UiEvent::Kind::message).empty());
}

} // namespace
} // namespace qv

// Workspace utilities: the files of a pattern for a combo box, the refusal
// of an output that is an active file of the project, and the writable
// folder choice with its refusals.
#include "workspace/utilities.h"

#include "mapfiles/state.h"
#include "shell/state.h"
#include "workspace/state.h"
#include "support/test_env.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

class Utilities : public test::ProgramTest {};

TEST_F(Utilities, ComboListsTheWorkspaceFilesOfAPatternAndStaysThere)
{
    // The names mix upper and lower case, in the name and in the extension, because patterns must
    // match regardless of case.
    for (const char* name : {"trips.010", "TOWNS.010", "TRIPS002.DBF", "ROADS002.dbf", "a.txt"})
        test::write_file(workspace.file(name), "x");
    // This folder fits "*.010" too, but only files may be listed.
    fs::create_directory(workspace.file("dir.010"));
    // Starting from another folder proves that the files come from the workspace and that the call
    // makes it the current folder.
    fs::current_path("/");
    ListControl combo;
    // An old item shows that each load replaces the contents of the combo and does not add to
    // them.
    combo.add("stale");

    LoadFileCombo(combo, "*.010");
    EXPECT_EQ(combo.items, (std::vector<std::string>{"TOWNS.010", "trips.010"}));
    EXPECT_EQ(fs::current_path(), workspace.path());

    // Seven free characters and then a 2 fit "ROADS002", which is "ROADS00" followed by "2". The
    // pattern's upper-case extension also takes ".dbf".
    LoadFileCombo(combo, "???????2.DBF");
    EXPECT_EQ(combo.items, (std::vector<std::string>{"ROADS002.dbf", "TRIPS002.DBF"}));
    LoadFileCombo(combo, "*.013");
    EXPECT_TRUE(combo.items.empty());
}

TEST_F(Utilities, OutputThatIsAnActiveFileIsRefusedWhateverItsCase)
{
    // The project holds a bare name and the result is a full path in other letters, so the two
    // must be brought to one form before they are compared.
    mapfiles.map_file_path = "roads.006";
    test::write_file(workspace.file("roads.006"), "map");
    shell.result_file_path = workspace.file("ROADS.006");
    check_outputfile();
    EXPECT_EQ(shell.abort_flag, -1);
    const auto shown = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Can't overwrite file:ROADS.006\r\nBecause it currently used in the project as Map File");
    EXPECT_TRUE(fs::exists(workspace.file("roads.006")));
}

// However the result names the active file, it is refused and not removed.
TEST_F(Utilities, OutputThatIsAnActiveFileIsRefusedHoweverItIsSpelt)
{
    mapfiles.map_file_path = "roads.006";
    test::write_file(workspace.file("roads.006"), "map");
    fs::create_directory(workspace.file("sub"));
    // The link leads back to the workspace itself, so "linked/roads.006" is the active map file
    // reached by another route.
    fs::create_directory_symlink(workspace.path(), workspace.file("linked"));
    // A hard link shares no part of the name, so only comparing the files themselves can reveal
    // that it is the map.
    fs::create_hard_link(workspace.file("roads.006"), workspace.file("other.006"));
    for (const char* name : {"./ROADS.006", "sub/../Roads.006", "linked/roads.006", "other.006"}) {
        SCOPED_TRACE(name);
        // Without the reset, the -1 of the previous round would satisfy the check even if this
        // spelling were accepted.
        shell.abort_flag = 0;
        shell.result_file_path = workspace.file(name);
        check_outputfile();
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(test::read_file(workspace.file("roads.006")), "map");
        EXPECT_EQ(test::read_file(workspace.file("other.006")), "map");
    }
}

TEST_F(Utilities, OutputIsDeletedWhenOverwrittenAndKeptWhenAppended)
{
    const std::string result = workspace.file("result.txt");
    shell.result_file_path = result;
    test::write_file(result, "old");
    shell.append_output_flag = -1;
    check_outputfile();
    EXPECT_TRUE(fs::exists(result));

    // The same file, still there after the append check, is now to be overwritten, so the check
    // deletes it in advance.
    shell.append_output_flag = 0;
    check_outputfile();
    EXPECT_FALSE(fs::exists(result));
    check_outputfile(); // a missing file is no error
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(ui.transcript().empty());
}

TEST_F(Utilities, WritableFolderIsAskedForUntilOneIsUsable)
{
    const std::string good = workspace.file("good");
    fs::create_directory(good);
    // The old folder ends in a slash and is not created on disk. The choice "OLD" has neither the
    // slash nor the same case, yet counts as the same folder.
    shell.input_dataset_name = workspace.file("old") + "/";
    ui.queue_folder_unusable();                   // no file-system path
    ui.queue_folder(workspace.file("OLD"));       // the folder being replaced
    ui.queue_folder(workspace.file("missing"));   // no such folder: asked again at once
    ui.queue_folder(workspace.file("plain.txt")); // a file, not a folder
    // The folder has 256 characters, and the closing slash makes 257, one more than a project file
    // holds. It is created for real, so length is the only ground for refusal.
    const std::string too_long = test::long_folder(workspace.file("cut"), 256);
    fs::create_directories(too_long);
    ui.queue_folder(too_long); // a project file would hold it cut
    ui.queue_folder(good);
    test::write_file(workspace.file("plain.txt"), "x");

    EXPECT_EQ(writable_folder_select(workspace.str()), good);
    const auto shown = ui.events(UiEvent::Kind::message);
    // Five choices are refused but only three give a message: the missing folder and the plain
    // file lead straight to the next question.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "This folder cannot be used by Quorvan. Please select a different folder.");
    EXPECT_EQ(shown[1].text, "You selected the same folder. Please select a different folder.");
    EXPECT_EQ(shown[2].text, "Path too long for a workspace:\r\n" + too_long +
                                 "/\r\nhas 257 characters; a project file holds paths of up to 256\r\n\r\n"
                                 "Please select a different folder.");
    EXPECT_EQ(ui.events(UiEvent::Kind::folder).front().title, "Select a folder with write-access:");
    EXPECT_EQ(qv::workspace.references_update_cancelled, 0);
}

TEST_F(Utilities, CancelledFolderChoiceGivesNothing)
{
    // Cancelling ends the loop with an empty result and sets the flag to -1, which lets a caller
    // tell it from a choice.
    ui.queue_folder_cancel();
    EXPECT_EQ(writable_folder_select(workspace.str()), "");
    EXPECT_EQ(qv::workspace.references_update_cancelled, -1);
}

} // namespace
} // namespace qv

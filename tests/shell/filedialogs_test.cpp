// The open and save dialogs: what they propose, what they store, and the
// save dialog's refusals of the source file and the project's active files.
#include "shell/filedialogs.h"

#include "platform/qt_ui.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>

namespace qv {
namespace {

// Drives fileshow_open and fileshow_save through the shared shell state and compares what they
// leave there. A test fills shell.cmdlg and related fields, queues the user's answers in ui, makes
// the call, then reads the results from shell and the recorded dialogs and messages from ui.
// Answers must be queued before the call, which uses them up in order. The last test swaps ui for
// the Qt driver and operates a real dialog from a timer. This pointer lets the plain function
// below reach the current test's folder.
test::TempFolder* active_folder = nullptr;

// Installed as the program's source of active files. Only the Map File has a path, so it is the
// one entry a chosen name can collide with; its label turns up in the refusal message.
ActiveFileList project_files()
{
    return {{"Import File", ""}, {"Map File", active_folder->file("ROADS.001")}, {"Origin File", ""}};
}

class FileDialogs : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The hook is already in place when SetUp runs, because members are constructed first. The
        // pointer must therefore be set here, before a test body opens a dialog that asks for the
        // list.
        active_folder = &workspace;
    }
    HookOverride<ActiveFilesSource> active{active_files_hook, &project_files};
};

TEST_F(FileDialogs, OpenStoresTheFullPathAndDropsAProposalOfAnotherKind)
{
    shell.cmdlg.default_ext = ".bna";
    // The proposal ends in .shp while the default extension is .bna, so the dialog must open with
    // an empty name.
    shell.cmdlg.file_name = "roads.shp";
    ui.queue_file(workspace.file("data/ROADS.BNA"));
    fileshow_open();
    ASSERT_EQ(ui.dialogs().size(), 1u);
    EXPECT_EQ(ui.dialogs()[0].file_name, "") << "the proposal lacks the default extension";
    EXPECT_EQ(ui.dialogs()[0].flags, 6158);
    EXPECT_EQ(shell.input_file_path, workspace.file("data/ROADS.BNA"));
    EXPECT_EQ(shell.input_dataset_name, workspace.file("data/ROADS.BNA"));
    EXPECT_EQ(ui.events(UiEvent::Kind::status).front().style, 37);

    // Multiselect adds bits to the same flags: 6158 + 786944 = 793102. The cancelled call also has
    // to empty the path stored by the first one.
    shell.file_dialog_multiselect = -1;
    ui.queue_file_cancel();
    fileshow_open();
    EXPECT_EQ(ui.dialogs()[1].flags, 793102);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(shell.input_file_path, "");
}

TEST_F(FileDialogs, OpenRefusesANameTooLongToKeep)
{
    shell.input_file_path = "/data/before.bna";
    // Pads by the folder's length, so the full name has at least 604 characters wherever the
    // folder lies. The folder's path must stay under 600 characters, since the subtraction is
    // unsigned.
    const std::string too_long = workspace.file(std::string(600 - workspace.str().size(), 'a') + ".bna");
    ui.queue_file(too_long);
    fileshow_open();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(shell.input_file_path, "") << "no part of the name stands for the file";
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Filename exceeds maximum length\r\nFile can't be opened");
}

TEST_F(FileDialogs, SaveProposesTheLettered8Point3NameOfALocationTable)
{
    shell.cmdlg.dialog_title = "Save Results";
    shell.cmdlg.default_ext = ".dbf";
    shell.cmdlg.file_name = "RESULT.dbf";
    // REGIONS1 fills all eight characters, so its final digit becomes a letter and REGIONSA
    // replaces the proposed RESULT. The extension stays the dialog's .dbf, not the source's .DBF.
    shell.input_dataset_name = "/data/REGIONS1.DBF";
    ui.queue_file(workspace.file("regionsa.dbf"));
    fileshow_save();
    ASSERT_EQ(ui.dialogs().size(), 1u);
    EXPECT_EQ(ui.dialogs()[0].file_name, "REGIONSA.dbf");
    EXPECT_EQ(ui.dialogs()[0].dialog_title, "Save Results");
    EXPECT_EQ(ui.dialogs()[0].flags, 2062);
    EXPECT_EQ(shell.output_file_path, workspace.file("regionsa.dbf"));
    EXPECT_EQ(ui.events(UiEvent::Kind::status).front().style, 33);

    shell.cmdlg.file_name = "RESULT.dbf";
    // ZONE1 has only five characters, so no lettered name is derived from it.
    shell.input_dataset_name = "/data/ZONE1.DBF";
    ui.queue_file(workspace.file("out.dbf"));
    fileshow_save();
    EXPECT_EQ(ui.dialogs()[1].file_name, "RESULT.dbf") << "a short name leaves the caller's proposal";
}

TEST_F(FileDialogs, SaveKeepsTheDigitOfAFlowTable)
{
    shell.cmdlg.default_ext = ".DBF";
    // The proposal's final 2 is carried over to the typed name: "xy" is filled with five zeros up
    // to the eighth place, giving xy000002. The extension matches the proposal's .dbf, not the
    // upper-case default.
    shell.cmdlg.file_name = "TRIPS002.dbf";
    ui.queue_file(workspace.file("xy"));
    fileshow_save();
    EXPECT_EQ(shell.output_file_path, workspace.file("xy000002.dbf"));
}

TEST_F(FileDialogs, SaveRefusesActiveFilesAndTheSourceUntilAnotherIsChosen)
{
    shell.cmdlg.file_name = "new.bna";
    shell.input_dataset_name = workspace.file("source.bna");
    // Typed in lower case although the active file is ROADS.001: the comparison must ignore case,
    // and the message quotes the path as typed. Two refusals followed by an accepted name make
    // three dialogs and two messages.
    ui.queue_file(workspace.file("roads.001"));
    ui.queue_file(workspace.file("source.bna"));
    ui.queue_file(workspace.file("target.bna"));
    fileshow_save();
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "Can't overwrite current Map File\r\n" + workspace.file("roads.001") +
                                    "\r\n\r\nPlease select different file name");
    EXPECT_EQ(messages[0].title, "Quorvan 7.4 Message");
    EXPECT_EQ(messages[1].text, "Source and Target Files must be different\r\nPlease reselect Target name");
    ASSERT_EQ(ui.dialogs().size(), 3u);
    EXPECT_EQ(ui.dialogs()[1].file_name, "new.bna") << "each dialog proposes the name proposed before";
    EXPECT_EQ(ui.dialogs()[2].file_name, "new.bna");
    EXPECT_EQ(shell.output_file_path, workspace.file("target.bna"));
    EXPECT_EQ(shell.abort_flag, 0);
}

// A name with a wildcard is a pattern, whether proposed or typed: it is
// never taken as the file to write, and the dialog asks again.
TEST_F(FileDialogs, SaveTakesNoPatternAsAName)
{
    // In the second row "circles" fills the seven question marks and the pattern supplies "1.DBF",
    // giving circles1.DBF. The third row types a pattern other than the proposed one, which shows
    // that the repeated dialog returns to the proposal and not to the text just typed.
    const struct {
        const char* proposal;
        const char* typed;
        const char* named;
        const char* written;
    } cases[] = {
        {"*.BNA", "*.BNA", "cells.bna", "cells.bna"},
        {"???????1.DBF", "???????1.DBF", "circles", "circles1.DBF"},
        {"???????1.DBF", "data?1.DBF", "circles", "circles1.DBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.clear_transcript();
        shell.cmdlg.file_name = c.proposal;
        shell.input_dataset_name.clear();
        // The last two rows expect the same written name, so a path left over from the row before
        // would hide a failure.
        shell.output_file_path.clear();
        ui.queue_file(workspace.file(c.typed));
        ui.queue_file(workspace.file(c.named));
        fileshow_save();
        const auto messages = ui.events(UiEvent::Kind::message);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, std::string(c.typed) + " is a pattern, not a file name\r\n\r\nPlease enter a name "
                                                           "for the file");
        // Counting from the end finds the repeated dialog without relying on how many were
        // recorded before it.
        const std::size_t shown = ui.dialogs().size();
        ASSERT_GE(shown, 2u);
        EXPECT_EQ(ui.dialogs()[shown - 1].file_name, c.proposal) << "the dialog asks again with its proposal";
        EXPECT_EQ(shell.output_file_path, workspace.file(c.written));
        EXPECT_EQ(shell.abort_flag, 0);
    }
}

TEST_F(FileDialogs, HullCommandsAskToAppendToAnExistingFile)
{
    shell.current_command = "boundary hull around map file";
    // Both files must exist beforehand, as the append question is asked about an existing file.
    // Each reply answers the question raised by the file queued just before it: Cancel leads back
    // to the dialog, Yes sets the append flag to -1.
    test::write_file(workspace.file("hull.bna"), "x");
    test::write_file(workspace.file("hull2.bna"), "x");
    ui.queue_file(workspace.file("hull.bna"));
    ui.queue_reply(reply::cancel);
    ui.queue_file(workspace.file("hull2.bna"));
    ui.queue_reply(reply::yes);
    fileshow_save();
    EXPECT_EQ(ui.dialogs().size(), 2u) << "Cancel shows the dialog again";
    EXPECT_EQ(ui.dialogs()[0].flags, 2060);
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].title, "Select Output Mode");
    EXPECT_EQ(questions[0].style, reply::style_yes_no_cancel);
    EXPECT_EQ(shell.append_output_flag, -1);
    EXPECT_EQ(shell.output_file_path, workspace.file("hull2.bna"));
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(FileDialogs, CancelLeavesTheResultsAsTheyWere)
{
    // Unlike a cancelled open, which empties the input path, a cancelled save must leave this
    // value alone.
    shell.output_file_path = "before";
    ui.queue_file_cancel();
    fileshow_save();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(shell.output_file_path, "before");
}

// The Qt open dialog finds a typed name in any letter case, as the readers
// do: "REGION.006" opens region.006 instead of "File not found". A name of
// no file in any case is still refused.
TEST_F(FileDialogs, TheOpenDialogFindsATypedNameInAnyCase)
{
    // Qt needs its application object before any widget is created.
    test::application();
    std::filesystem::create_directory(workspace.path() / "Data");
    test::write_file(workspace.file("region.006"), "x");
    test::write_file(workspace.file("Data/roads.bna"), "x");
    std::unique_ptr<UiDriver> qt = make_qt_ui_driver();
    set_ui_driver(qt.get());
    const struct {
        const char* typed;
        std::string opened; // empty: the dialog keeps refusing and is cancelled
    } cases[] = {
        {"REGION.006", workspace.file("region.006")},
        {"region.006", workspace.file("region.006")},
        {"DATA/ROADS.BNA", workspace.file("Data/roads.bna")},
        {"REGION.007", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Starts each row from a blank dialog record, so nothing stored by the previous row is
        // proposed again.
        shell.cmdlg = CmDlg{};
        shell.cmdlg.dialog_title = "Open Map File";
        shell.cmdlg.init_dir = workspace.str();
        bool refused = false;
        int ticks = 0;
        QTimer typing;
        // fileshow_open does not return while its dialog is up, so the typing is done from a timer
        // that fires inside the dialog's event loop.
        QObject::connect(&typing, &QTimer::timeout, [&] {
            QFileDialog* files = nullptr;
            QDialog* other = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible())
                    continue;
                // QFileDialog is itself a QDialog, so it has to be tested first; otherwise the
                // file dialog would be taken for the refusal box.
                if (auto* box = qobject_cast<QFileDialog*>(top))
                    files = box;
                else if (auto* box = qobject_cast<QDialog*>(top))
                    other = box;
            }
            if (!files)
                return;
            if (ticks++ == 0) {
                files->findChild<QLineEdit*>("fileNameEdit")->setText(c.typed);
                // Queued so that this handler returns before accept runs: accept may open the
                // refusal box with an event loop of its own, and later ticks must be free to
                // dismiss it. Calling by name also reaches accept, which QFileDialog declares
                // protected.
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                return;
            }
            // Qt's "File not found" over the dialog: the name was refused.
            if (other) {
                refused = true;
                other->reject();
            } else if (ticks > 10) {
                files->reject();
            }
        });
        typing.start(20);
        fileshow_open();
        typing.stop();
        if (c.opened.empty()) {
            EXPECT_TRUE(refused);
            EXPECT_EQ(shell.abort_flag, -1);
        } else {
            EXPECT_FALSE(refused);
            EXPECT_EQ(shell.abort_flag, 0);
            EXPECT_EQ(shell.input_dataset_name, c.opened);
        }
    }
    // Puts the fixture's driver back before the local Qt driver is destroyed at the end of the
    // scope.
    set_ui_driver(&ui);
}

} // namespace
} // namespace qv

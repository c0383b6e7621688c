// The report window over a batch chosen from the menu: its list follows the
// run, Abort stops the run before its next step and becomes Ok, and the
// report is saved beside the batch file; a picture of the window is kept
// (build/screenshots).
#include "project/report.h"
#include "project/report_window.h"

#include "platform/hook.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace qv {
namespace {

// Plays batches from the menu with the real report window in place, and also calls the window's
// refresh, click and save handlers directly. A replay fills project.report_lines, the window's
// list copies it, and the tests compare the two. Since replay_from_menu returns only after the
// run, a test that has to press a button first arranges a yield callback or a timer that finds the
// window by its object name. Dialog answers are likewise queued before the handler that asks for
// them is called.
std::string close_section(const std::string& name)
{
    return "# BEGIN FILE CLOSE SECTION\r\n     # FILE:\r\n        " + name + "\r\n# END FILE CLOSE SECTION\r\n";
}

// Gives null when the window is closed or hidden, so the same lookup proves both that it opened
// and that Ok closed it.
QWidget* report_window()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "Quorreport" && widget->isVisible())
            return widget;
    return nullptr;
}

// Compares whole lines, so a step counts only if its line has exactly this text, without indent or
// addition.
int processed(const std::vector<std::string>& lines)
{
    return static_cast<int>(std::count(lines.begin(), lines.end(), "Processing FILE CLOSE SECTION..."));
}

class ReportWindow : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Qt needs a QApplication before the first widget is constructed, and the test bodies
        // construct widgets.
        test::application();
    }
    // Held as a member so that the real window stays on the hook for the whole test body.
    HookOverride<ReportWindowShow> window{report_window_hook, &report_window_exec};
};

TEST_F(ReportWindow, ShowsTheBatchAndAbortStopsItAtTheNextStep)
{
    // These start with values that fail the checks below, so a callback that never ran is noticed:
    // a list cannot count -1 lines.
    bool abort_disabled = false;
    int listed = -1;
    std::string ok_after;
    bool print_shown = false;
    // Runs inside the replay. A failing ASSERT here leaves only the lambda, and the test itself
    // goes on to its checks.
    ui.at_yield(1, [&] {
        QWidget* shown = report_window();
        ASSERT_NE(shown, nullptr);
        auto* ok = shown->findChild<QPushButton*>("OK");
        EXPECT_EQ(ok->text(), "&Abort");
        ok->click();
        // Read at once after the click, because the same button has to be enabled again later to
        // take the Ok.
        abort_disabled = !project.report_ok_enabled;
        // Once the run is over the window waits for Ok.
        QTimer::singleShot(0, [&] {
            // Looked up again because the outer lambda has returned by now and its local pointers
            // are gone; only the test's own variables may be used here.
            QWidget* done = report_window();
            ASSERT_NE(done, nullptr);
            // Brings the list up to date before it is counted; otherwise lines added since the
            // last look could be missing.
            static_cast<qv::Quorreport*>(done)->refresh();
            listed = done->findChild<QListWidget*>("List1")->count();
            auto* button = done->findChild<QPushButton*>("OK");
            ok_after = button->text().toStdString();
            print_shown = done->findChild<QPushButton*>("PrintList")->isVisibleTo(done);
            std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
            done->grab().toImage().save(QString(QUORVAN_SCREENSHOTS) + "/quorreport.png");
            button->click();
        });
    });
    replay_from_menu(close_section("a") + close_section("b") + close_section("c"));

    EXPECT_TRUE(abort_disabled) << "pressing Abort disables the button";
    // The log has three sections. Fewer than three processed shows the stop, without fixing at
    // which step the first yield falls.
    EXPECT_LT(processed(project.report_lines), 3) << report_text();
    EXPECT_NE(report_text().find("Batch file incomplete or invalid parameters were used"), std::string::npos)
        << report_text();
    // The count was taken before Ok was pressed, so equality also means that no line was added
    // after that.
    EXPECT_EQ(listed, static_cast<int>(project.report_lines.size())) << "the list shows every report line";
    EXPECT_EQ(ok_after, "&Ok");
    EXPECT_TRUE(print_shown);
    EXPECT_FALSE(project.report_loaded) << "Ok closes the window";
    EXPECT_FALSE(report_window());
}

TEST_F(ReportWindow, ARunToTheEndListsEveryStep)
{
    // Ok once the run is over; the run itself lets no timer in.
    QTimer closer;
    closer.setInterval(10);
    // The caption check matters: while the run goes on the same button is Abort, and pressing it
    // would cut the batch short. Ticks that find no window, before it opens or after it closes, do
    // nothing.
    QObject::connect(&closer, &QTimer::timeout, [] {
        QWidget* done = report_window();
        if (done && project.report_ok_caption == "&Ok")
            done->findChild<QPushButton*>("OK")->click();
    });
    closer.start();
    replay_from_menu(close_section("a") + close_section("b"));
    EXPECT_EQ(processed(project.report_lines), 2) << report_text();
    EXPECT_NE(report_text().find("processed successfully!"), std::string::npos) << report_text();
}

// A model takes back the lines of its inner steps as it goes. Between two
// looks of the window it may take some back and add as many or more: the
// list shows what the report holds, not what it held.
TEST_F(ReportWindow, TheListDropsTheLinesARunTookBack)
{
    // Reads the texts in list order, so a comparison catches stale or misplaced lines as well as a
    // wrong count.
    const auto shown = [](QListWidget* list) {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(list->item(i)->text().toStdString());
        return items;
    };
    const auto start = [] {
        report_lines_erase(0);
        for (const char* line : {"round 1", "step a", "step b", "step c", "range"})
            report_add(line);
    };
    // Built directly and never shown; refresh and findChild work without a run or an event loop.
    Quorreport window;
    auto* list = window.findChild<QListWidget*>("List1");
    ASSERT_NE(list, nullptr);
    start();
    window.refresh();
    ASSERT_EQ(shown(list), project.report_lines);
    // Three of the five lines are taken back each time, so these cases end with 5, 6, 3 and 2
    // lines. With 5 the length is the same as before, and a refresh that looked only at the count
    // would keep the old steps.
    const std::vector<std::vector<std::string>> added = {{"served", "round 2", "x"}, {"served", "round 2", "x", "y"},
                                                         {"served"}, {}};
    for (const auto& more : added) {
        // The inner steps go, the rest stays; as many lines come back, more or fewer.
        report_lines_erase(1, 4);
        for (const std::string& line : more)
            report_add(line);
        window.refresh();
        EXPECT_EQ(shown(list), project.report_lines) << more.size() << " lines added";
        // Puts the five known lines back, so that each case starts from the same list whatever the
        // one before left.
        start();
        window.refresh();
        ASSERT_EQ(shown(list), project.report_lines);
    }
    report_lines_erase(0);
    report_add("anew");
    window.refresh();
    EXPECT_EQ(shown(list), std::vector<std::string>{"anew"});
}

TEST_F(ReportWindow, ClickingALineShowsItWholeAsTheTip)
{
    project.report_lines = {"short", "   " + std::string(200, 'w') + "   "};
    // The index counts from 0, so 1 is the long line; its three blanks on either side are not part
    // of the tip.
    Quorreport_List1_Click(1);
    EXPECT_EQ(project.report_list_tip, std::string(200, 'w'));
    // Only indexes 0 and 1 exist; 7 must neither read past the lines nor clear the tip.
    Quorreport_List1_Click(7);
    EXPECT_EQ(project.report_list_tip, std::string(200, 'w')) << "a click beside the lines changes nothing";
}

TEST_F(ReportWindow, SaveProposesTheBatchNameAndAppendsOnYes)
{
    std::filesystem::create_directories(workspace.file("DATA"));
    project.batch_file_path = workspace.file("DATA/QVLOG007.FLG");
    project.report_caption = "Quorvan Progress Report X";
    project.report_lines = {"Processing X...", "   done"};
    const std::string target = workspace.file("DATA/QVLOG007.txt");
    ui.queue_file(target);
    Quorreport_SaveList_Click();
    const auto dialogs = ui.events(UiEvent::Kind::save_dialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].title, "Save Report As Text");
    EXPECT_EQ(dialogs[0].text, "QVLOG007.txt") << "the batch file's name with the extension txt";
    // The slash is added because std::filesystem::path treats "DATA" and "DATA/" as different
    // paths.
    EXPECT_EQ(std::filesystem::path(shell.cmdlg.init_dir), std::filesystem::path(workspace.file("DATA")).concat("/"));
    const std::string first = test::read_file(target);
    EXPECT_EQ(first.rfind("Quorvan Progress Report X\r\n", 0), 0u) << first;
    // The caption is followed by an empty line, and "   done" is saved without its indent.
    EXPECT_NE(first.find("\r\n\r\nProcessing X...\r\ndone\r\n"), std::string::npos) << first;

    ui.queue_file(target);
    // The target exists now, so the save asks a question that needs a queued answer; Yes appends.
    // The file then holds the whole report twice, caption included, hence the doubled size below.
    ui.queue_reply(reply::yes);
    Quorreport_SaveList_Click();
    EXPECT_EQ(test::read_file(target).substr(0, first.size()), first) << "Append keeps what was there";
    EXPECT_EQ(test::read_file(target).size(), 2 * first.size());
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, "Report was saved as " + target);
}

TEST_F(ReportWindow, ASaveThatFailsKeepsTheOldFile)
{
    project.report_lines = {"line"};
    const std::string target = workspace.file("r.txt");
    test::write_file(target, "old\r\n");
    std::filesystem::create_directories(target + ".~qv"); // the work file cannot be made
    ui.queue_file(target);
    // No declines the append, yet the old text must survive because the save fails before the
    // target is touched. The lines stay in memory too.
    ui.queue_reply(reply::no);
    Quorreport_SaveList_Click();
    EXPECT_EQ(test::read_file(target), "old\r\n");
    EXPECT_EQ(project.report_lines, std::vector<std::string>{"line"});
}

} // namespace
} // namespace qv

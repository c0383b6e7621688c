// The Model Wizard on a real project of five unit squares A-E in a row:
// set up from the Models menu in logging mode, the run ranks the squares and
// the log replays through the real program to the same ranks; the block the
// wizard stores is what its logged section reads back; its pictures.
#include "bna/polygonmap.h"
#include "distance/state.h"
#include "mapfiles/state.h"
#include "mapview/mapobjects.h"
#include "models/kernel.h"
#include "platform/dbase.h"
#include "platform/hook.h"
#include "project/report.h"
#include "project/report_window.h"
#include "project/sections.h"
#include "project/state.h"
#include "servicewizard/quorwizard.h"
#include "servicewizard/quorwizard_form.h"
#include "servicewizard/servicemodel.h"
#include "shell/menutree.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <optional>

namespace qv {
namespace {

using testing::HasSubstr;
using Ranks = std::vector<std::optional<double>>;
// Shorthand for a record whose field holds no number, so that expected ranks read as one entry per
// square in the order A to E.
constexpr std::nullopt_t none = std::nullopt;

// A-E as unit squares with POP 10, 20, 5, 30, 15; A and E no-go; B, C, D
// start locations (unlimited capacity) and removable ones (capacity 100);
// B fixed.
void row_of_squares(const test::TempFolder& folder)
{
    std::string bna;
    for (int k = 0; k < 5; ++k) {
        const std::string x0 = std::to_string(k), x1 = std::to_string(k + 1);
        // A record is a header with label, number and point count, then the ring with its first
        // corner repeated to close it. For k = 1 that is "B","2",5 followed by 1,0 2,0 2,1 1,1
        // 1,0.
        bna += "\"" + std::string(1, static_cast<char>('A' + k)) + "\",\"" + std::to_string(k + 1) + "\",5\r\n" + x0 +
               ",0\r\n" + x1 + ",0\r\n" + x1 + ",1\r\n" + x0 + ",1\r\n" + x0 + ",0\r\n";
    }
    std::string in = folder.file("row.bna"), out = folder.file("rowmap.006");
    test::write_file(in, bna);
    BNA2QV_polygon_effe(in, out);
    const std::string table = folder.file("ROWMAP01.DBF");
    std::vector<std::vector<dbase::Value>> rows;
    std::vector<dbase::Field> fields;
    {
        // The table is copied into memory inside this block so that the reader is gone before the
        // writer below is opened on the same path.
        const dbase::Table t(table);
        fields = t.fields();
        for (std::int32_t k = 0; k < t.record_count(); ++k) {
            std::vector<dbase::Value> row;
            for (int f = 0; f < t.field_count(); ++f)
                row.push_back(t.value(k, f));
            rows.push_back(row);
        }
    }
    for (const char* name : {"POP", "NOGO", "START", "FIXED", "REM"})
        fields.push_back(dbase::numeric_field(name, 10, 2));
    dbase::TableWriter w(table, fields);
    const double pop[] = {10, 20, 5, 30, 15};
    // The values must be pushed in the order in which the names were added to the fields above:
    // POP, NOGO, START, FIXED, REM. Record 1, which is B, gets 20, 0, -1, 1, 100.
    for (std::size_t k = 0; k < rows.size(); ++k) {
        rows[k].push_back(pop[k]);
        rows[k].push_back(k == 0 || k == 4 ? 1.0 : 0.0);
        rows[k].push_back(k == 0 || k == 4 ? 0.0 : -1.0);
        rows[k].push_back(k == 1 ? 1.0 : 0.0);
        rows[k].push_back(k == 0 || k == 4 ? 0.0 : 100.0);
        w.append(rows[k]);
    }
    w.commit();
}

// Reads one column of the squares' table, one entry per record. A missing field gives an empty
// list, not a list of blanks, so comparing with Ranks{} asserts that no run has added the field. A
// value that is not a number becomes nullopt.
Ranks field(const test::TempFolder& folder, const std::string& name)
{
    const dbase::Table t(folder.file("ROWMAP01.DBF"));
    Ranks out;
    const int f = t.field_index(name);
    for (std::int32_t k = 0; f >= 0 && k < t.record_count(); ++k) {
        const dbase::Value v = t.value(k, f);
        const double* d = std::get_if<double>(&v);
        out.push_back(d ? std::optional<double>(*d) : std::nullopt);
    }
    return out;
}

// The fixture log's project: map, origin and destination table, airline
// distance table; with its header.
std::string project_log(const test::TempFolder& folder)
{
    const std::string log = test::fixture_log("servicemodel_replay.flg", folder);
    return log.substr(0, log.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
}

// Gives a test the five squares as an open project, with the shell in interactive mode. A test
// then queues what the user would do in the wizard, clicks the menu and reads the result from the
// table, the report or the recorded messages. The helpers below fill in the wizard's pages.
class WizardRun : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        row_of_squares(workspace);
        const std::string log = project_log(workspace);
        // The replay starts at the first menu button, so the log's header lines before it are left
        // out.
        replay_from_menu(log.substr(log.find("# MENU BUTTON")));
        // A fatal failure in SetUp keeps the test body from running, so a project that did not
        // load is reported here and not as a wrong rank later.
        ASSERT_EQ(project.batch_error_code, 0) << report_text();
        // The replay works with the same shell state as the tests, so the mode, the saved mode and
        // the abort flag are put back to those of a user at the menu.
        shell.io_mode = io::interactive;
        shell.io_mode_saved = 0;
        shell.abort_flag = 0;
    }
    // The text of the latest message box, or an empty string if none was shown. The assertions
    // below print it because a page that refuses its input is expected to say why.
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string() : messages.back().text;
    }
    // Type 14 on the squares: reach 1, no-go, the two best; a continuous
    // run unless another run mode is given.
    void coverage_within_one(QuorWizardForm& f, int run_mode_option = 1)
    {
        // The type is checked, not chosen: 14 must be what the form has selected when it opens. A
        // caller that needs another type sets optAlgor itself and calls two_best directly.
        EXPECT_EQ(service.model_selection[0], 14);
        two_best(f, "1", "RANK14", run_mode_option);
    }
    // The pages of an expansion or combination from page 1: weight POP,
    // the two best, no-go NOGO, `cover` (a distance or a capacity), ties by
    // name, the result field and the run mode.
    void two_best(QuorWizardForm& f, const char* cover, const char* result, int run_mode_option = 1)
    {
        f.cmdNext_Click();
        f["cboFieldWeight"].text = "POP";
        // Setting the text does not stand for a pick from the list, so the click handler is called
        // by hand, here and in the other tests that fill a field box.
        f.cboFieldWeight_Click();
        f["txtTop"].text = "2";
        f.cmdNext_Click();
        // A refused page leaves wizard_step where it was. The assertion returns from this helper
        // alone, with the form still open, so the caller goes on after the failure.
        ASSERT_EQ(f.wizard_step, 3) << last_message();
        f.set_option("optNoGo", 1);
        f["cboFieldNoGo"].text = "NOGO";
        f["txtCoverDist"].text = cover;
        f.set_option("optRemove", 1);
        f.cmdNext_Click();
        ASSERT_EQ(f.wizard_step, 4) << last_message();
        f["cboFieldOut"].text = result;
        f.set_option("optIOmode", run_mode_option);
        f.cmdFinish_Click();
        // A closed form is the sign that Finish accepted the input; the model's outcome is checked
        // by the caller.
        EXPECT_FALSE(f.is_open()) << last_message();
    }
};

// The ranks follow from the weights within distance 1. C reaches B, C and D, 20 + 5 + 30 = 55,
// against 35 for B and 50 for D, so C comes first. Then D adds E with 15 while B adds A with 10,
// so D is second. A and E are no-go and stay blank, yet their weights still count as clients.
TEST_F(WizardRun, TheMenuSetsUpAnExpansionInLoggingModeAndItsLogReplays)
{
    shell.io_mode = io::logging;
    log_open();
    // The form is opened inside menu_click, so the function that plays the user has to be queued
    // before the click. The same order holds for the queued replies in the tests below.
    ui.queue_form("QuorWizard", [this](ModalForm& form) {
        auto& f = dynamic_cast<QuorWizardForm&>(form);
        EXPECT_EQ(f.caption, "Expansion Model Wizard");
        EXPECT_FALSE(f["optIOmode_0"].enabled) << "no stepwise run while a log is written";
        EXPECT_TRUE(f["optIOmode_3"].value);
        coverage_within_one(f);
    });
    menu_click(menu_position("MainModelServ", 1));
    const std::string log = log_close();
    EXPECT_EQ(shell.io_mode, io::logging) << "the mode is restored after the run";
    EXPECT_EQ(service.pending_run_mode, 7);
    EXPECT_EQ(field(workspace, "RANK14"), (Ranks{none, none, 1.0, 2.0, none})) << report_text();
    EXPECT_THAT(log, HasSubstr("     # STOP CRITERION: \r\n        Number of identified sites reaches 2\r\n"));
    EXPECT_THAT(log, HasSubstr("     # NO-GO LOCATIONS FIELD NAME:\r\n        NOGO\r\n"));
    EXPECT_THAT(log, HasSubstr("# END MODEL PROGRESS REPORT "));

    // A new folder with newly written squares has no RANK14 field yet, so the ranks read from it
    // can come only from the replay. The wizard's log holds the model part alone, which is why the
    // project's log is put in front of it.
    test::TempFolder again;
    row_of_squares(again);
    ASSERT_EQ(test::replay_program(again, "wizard.flg", project_log(again) + log), 0)
        << test::read_file(again.file("run.err")) << test::read_file(again.file("wizard_run.txt"));
    EXPECT_EQ(field(again, "RANK14"), (Ranks{none, none, 1.0, 2.0, none}));
}

// What the main window showed while a model ran, its inner steps done.
struct DuringRun {
    // The members are static because the hook is given the address of a plain function, which
    // cannot carry captured state.
    static inline ServiceModelRun run = nullptr;
    static inline bool menus_enabled = true;
    static inline std::string status;
    static bool record(const std::string& category, int type)
    {
        // The real run goes first and the shell is read straight after it, which is after the
        // inner steps have ended but before the surrounding menu command has put its menus and
        // prompt back.
        const bool ran = run(category, type);
        menus_enabled = shell.quormain.menus_enabled;
        status = shell.status_panel;
        return ran;
    }
};

// A model runs as any long command does: its menus wait and the wait prompt
// stands, whatever its inner steps say as they end; after it, the menus and
// the main menu's prompt are back.
TEST_F(WizardRun, WhileAModelRunsItsMenusWaitUnderTheWaitPrompt)
{
    // The present function must be saved before the override is installed. Read afterwards, the
    // hook would give back record itself, which would then call itself without end.
    DuringRun::run = service_model_run_hook.get();
    const HookOverride<ServiceModelRun> recorded{service_model_run_hook, &DuringRun::record};
    ui.queue_form("QuorWizard", [this](ModalForm& form) { coverage_within_one(dynamic_cast<QuorWizardForm&>(form)); });
    menu_click(menu_position("MainModelServ", 1));
    EXPECT_EQ(field(workspace, "RANK14"), (Ranks{none, none, 1.0, 2.0, none})) << report_text();
    // These two values were taken inside the command, while the two shell checks after them read
    // the state once menu_click has returned.
    EXPECT_FALSE(DuringRun::menus_enabled);
    EXPECT_EQ(DuringRun::status, "Please wait a second...");
    EXPECT_TRUE(shell.quormain.menus_enabled);
    EXPECT_EQ(shell.status_panel, "Click to any option in the main menu bar") << "the wait is over";
}

// Looks the report window up among the application's top-level widgets, since the test holds no
// pointer to it. A window that exists but is hidden counts as none, so a null result also shows
// that it was closed.
QWidget* report_window()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == "Quorreport" && widget->isVisible())
            return widget;
    return nullptr;
}

// A stepwise run from the menu runs inside the report window: each break
// waits for its Resume, and its Abort stops the run there; Ok closes it.
TEST_F(WizardRun, AStepwiseRunWaitsOnTheReportWindowForResumeAndAbort)
{
    test::application();
    // With the real window behind the hook, menu_click does not return until the window is closed.
    // The timer below does that from within the event loop.
    const HookOverride<ReportWindowShow> window{report_window_hook, &report_window_exec};
    ui.open_windows = 1;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [] {
        QWidget* done = report_window();
        // The button named OK serves both purposes: during the run it aborts, and once the caption
        // has become &Ok it closes the window. Without the caption check the timer would abort the
        // run in progress.
        if (done && project.report_ok_caption == "&Ok")
            done->findChild<QPushButton*>("OK")->click();
    });
    closer.start();
    int pauses = 0;
    bool resume_shown = true;
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort);
        pauses = 0;
        // The yield at which the break falls is not fixed, so the same check is set on yields 1 to
        // 500. It does nothing unless the run is paused and the window is up.
        for (int n = 1; n <= 500; ++n)
            ui.at_yield(n, [&pauses, &resume_shown, abort] {
                QWidget* shown = report_window();
                if (project.batch_paused != -1 || !shown)
                    return;
                // The window is brought up to date with the paused project before the Resume
                // button's visibility is read.
                static_cast<Quorreport*>(shown)->refresh();
                auto* resume = shown->findChild<QPushButton*>("cmdResume");
                // The flag is sticky: one break without a visible Resume button makes it false for
                // the rest of the test, both passes included.
                resume_shown = resume_shown && resume->isVisibleTo(shown);
                ++pauses;
                (abort ? shown->findChild<QPushButton*>("OK") : resume)->click();
            });
        ui.queue_form("QuorWizard", [this, abort](ModalForm& form) {
            auto& f = dynamic_cast<QuorWizardForm&>(form);
            // St&epwise && Visual first from interactive mode, then the last choice.
            EXPECT_TRUE(f[abort ? "optIOmode_0" : "optIOmode_2"].value);
            coverage_within_one(f, 0);
        });
        menu_click(menu_position("MainModelServ", 1));
        EXPECT_FALSE(report_window()) << "Ok closed the window";
        EXPECT_EQ(shell.io_mode, io::interactive);
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_TRUE(resume_shown);
        EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty()) << "the breaks wait on the window, not in a box";
        EXPECT_EQ(pauses, 1) << "one break after the first of two rounds";
        // The first pass has already left RANK14 in the table, so the aborted pass is judged by
        // its report and not by the field.
        if (abort) {
            EXPECT_THAT(report_text(), HasSubstr("Running Greedy - Best Effect on Customer Coverage model stopped\n"
                                                 "   processing aborted by user"));
        } else {
            EXPECT_THAT(report_text(), HasSubstr("Model run ended successfully!"));
            EXPECT_EQ(field(workspace, "RANK14"), (Ranks{none, none, 1.0, 2.0, none}));
        }
    }
}

TEST_F(WizardRun, ABidirectionalTableAsksWhoTravels)
{
    distance.disttable_bidirectional = -1; // as a network table's header leaves it
    // Cancel is the first of two answers. No form is queued for this click, so a wizard that
    // opened all the same would be an unexpected interaction.
    ui.queue_reply(reply::cancel);
    menu_click(menu_position("MainModelServ", 1));
    EXPECT_EQ(shell.abort_flag, -1) << "Cancel shows no wizard";
    const auto questions = ui.events(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Choose Traveller");
    EXPECT_THAT(questions[0].text, HasSubstr("* Press 'No' if you want to model 'Service Providers travelling "
                                             "towards Client Locations'."));
    // The cancelled command leaves the abort flag at -1, so it is cleared before the menu is used
    // again.
    shell.abort_flag = 0;
    // The arrow is given a type other than 0 first, so that the 0 found after the run shows that
    // it was reset.
    map_objects.north_arrow_type = 2;
    ui.queue_reply(reply::no);
    ui.queue_form("QuorWizard", [this](ModalForm& form) { coverage_within_one(dynamic_cast<QuorWizardForm&>(form)); });
    menu_click(menu_position("MainModelServ", 1));
    EXPECT_EQ(model.providers_travel_flag, -1);
    EXPECT_EQ(map_objects.north_arrow_type, 0) << "model pictures have no north arrow";
    EXPECT_THAT(report_text(), HasSubstr("Travel Direction: Service Providers travelling towards Client Locations"));
}

TEST_F(WizardRun, TablesThatAreNotOneAreRefusedBeforeTheWizard)
{
    const std::string other = workspace.file("OTHER001.DBF");
    // The copy has the same content as the project's table and differs in its path alone, so the
    // refusal rests on which file is named and not on what the tables hold.
    std::filesystem::copy_file(path_expand(trim_blanks(mapfiles.destination_file_path)), other);
    mapfiles.destination_file_path = other;
    // The replay in SetUp may already have written report lines, so the length is compared with
    // its earlier value and not with zero.
    const std::size_t report_before = project.report_lines.size();
    // Any wizard page would be an unexpected interaction.
    menu_click(menu_position("MainModelServ", 1));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "In order to run a service location model the Origin File, the Destination "
                                    "File and the attribute table of the Map File must be one table in your project!");
    EXPECT_EQ(project.report_lines.size(), report_before) << "no run, no report";
}

// Combined models, customer distance: the two best sites of threshold 30
// among B, C, D (A, E no-go): D fills it at distance 0, then B within 1.
TEST_F(WizardRun, ACombinationByCustomerDistanceRunsFromTheMenu)
{
    ui.queue_form("QuorWizard", [this](ModalForm& form) {
        auto& f = dynamic_cast<QuorWizardForm&>(form);
        // The fifth entry of the Combination list is type 24. For this type the cover box of
        // two_best takes the capacity threshold, 30, where the coverage model took a distance.
        f.set_option("optAlgor", 5);
        EXPECT_EQ(service.model_selection[0], 24);
        two_best(f, "30", "COMB24");
    });
    menu_click(menu_position("MainModelServ", 2));
    // B has 20 of its own, short of 30; at distance 1 its neighbours A with 10 and C with 5 bring
    // it to 35, hence the allocation distance of 1. The field gives both sites the same 2, so it
    // is this report text that shows B's step.
    EXPECT_THAT(report_text(), HasSubstr("Allocation distance new supply location: 1\nLabel new supply location(s): B"));
    EXPECT_EQ(field(workspace, "COMB24"), (Ranks{none, 2.0, none, 2.0, none})) << report_text();
    EXPECT_EQ(shell.io_mode, io::interactive);
}

TEST_F(WizardRun, CancelAndTheCloseBoxRunNothing)
{
    for (bool close_box : {false, true}) {
        ui.queue_form("QuorWizard", [close_box](ModalForm& form) {
            auto& f = dynamic_cast<QuorWizardForm&>(form);
            // The form is left from beyond its first page, so that there is input under way to be
            // dropped.
            f.cmdNext_Click();
            close_box ? f.close_box() : f.cmdCancel_Click();
        });
        menu_click(menu_position("MainModelServ", 4));
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(shell.io_mode, io::interactive);
        // Lines from the project's replay may be in the report, so it need not be empty; what must
        // be missing is the line of a finished run.
        EXPECT_TRUE(project.report_lines.empty() || report_text().find("Ready running") == std::string::npos);
        // REDPOSTS1 is the result name the wizard proposes for this menu entry, as the run below
        // shows by finishing without setting one. An empty list means that the field was not
        // added.
        EXPECT_EQ(field(workspace, "REDPOSTS1"), Ranks{});
        shell.abort_flag = 0;
    }
    // Interactive without message stops: its first run is proposed without
    // stops, runs the model and comes back to its mode.
    shell.io_mode = io::continuous;
    // Clears the remembered choice of run mode, so that the option proposed comes from the shell's
    // mode. After an earlier run the wizard would offer that run's choice.
    service.pending_run_mode = 0;
    ui.queue_form("QuorWizard", [](ModalForm& form) {
        auto& f = dynamic_cast<QuorWizardForm&>(form);
        EXPECT_TRUE(f["optIOmode_3"].value) << "C&ontinuous && Visual";
        f.set_option("optAlgor", 2);
        f.cmdNext_Click();
        f["cboFieldIn"].text = "REM";
        f.cboFieldIn_Click();
        f["cboFieldWeight"].text = "POP";
        f.cboFieldWeight_Click();
        f.cmdNext_Click();
        f.cmdNext_Click();
        f.cmdFinish_Click();
    });
    menu_click(menu_position("MainModelServ", 4));
    // C gets rank 1 while B and D hold -1; A and E, whose REM is 0, stay blank.
    EXPECT_EQ(field(workspace, "REDPOSTS1"), (Ranks{none, -1.0, 1.0, -1.0, none})) << report_text();
    EXPECT_EQ(shell.io_mode, io::continuous);
}

// A type outside the table runs nothing and fails: a logged section naming
// one is refused at its replay, and a type set otherwise ends in the error
// pair; an interactive report still waits for Ok and the next command goes.
TEST_F(WizardRun, ATypeOutsideTheTableFailsItsRun)
{
    // Element 0 is the model type and element 1 the family whose list it was picked from.
    service.model_selection = {14, 2};
    service.model_result_field = "OUT";
    service.stop_criterion = "TOP1";
    log_open();
    // Writes the section to the log without running the model, which gives a well-formed section
    // to alter.
    run_model_dump("Expansion", model_type_name(14), parameter_labels(model_type_name(14)));
    project.log_quiet = 0;
    std::string log = log_close();
    const std::string name = to_upper(model_type_name(14));
    // Only the type's name is changed, so the refusal can be put down to it. The log has the name
    // in capitals, so the search needs the upper-cased form; if it were not found, replace would
    // throw out_of_range.
    log.replace(log.find(name), name.size(), "GREEDY - BEST PLACE");
    replay_from_menu(log);
    EXPECT_NE(project.batch_error_code, 0) << report_text();
    EXPECT_THAT(report_text(), HasSubstr("Halted in: SERVICE LOCATION MODEL SECTION"));
    EXPECT_THAT(report_text(), testing::Not(HasSubstr("Ready running")));
    EXPECT_EQ(field(workspace, "OUT"), Ranks{});

    // One value from each side of the table: the types 1, 13, 14, 19 and 24 used in these tests
    // all lie between them.
    for (const std::int16_t type : {0, 26}) {
        SCOPED_TRACE(type);
        project.report_lines.clear();
        // The caption is set to that of a run in progress, so that the change to &Ok can be seen.
        project.report_ok_caption = "&Abort";
        service.model_selection = {type, 2};
        // The state of a run already under way is set by hand, since runmodel_effe is called
        // without the wizard. The interactive mode expected afterwards has to come back from
        // io_mode_saved.
        shell.io_mode = 7;
        shell.io_mode_saved = io::interactive;
        shell.abort_flag = 0;
        runmodel_effe();
        // The list was emptied above and is compared whole, so an extra line, such as one from a
        // run that started after all, fails the test too.
        EXPECT_EQ(project.report_lines,
                  (std::vector<std::string>{"No model run possible for the model type " + std::to_string(type),
                                            "Error occured while running  model", "   processing aborted!"}));
        EXPECT_EQ(project.report_ok_caption, "&Ok");
        EXPECT_EQ(shell.io_mode, io::interactive);
    }
}

TEST_F(WizardRun, NoModelWithoutAPolygonMap)
{
    mapfiles.map_file_path.clear();
    menu_click(menu_position("MainModelServ", 0));
    EXPECT_EQ(last_message(),
              "In order to run a service location model you must activate a Map File containing polygons in your "
              "project!");
}

// The block as the section can carry it: names upper-cased and trimmed, no
// range beyond the table.
std::string block_text()
{
    // Makes a typed name comparable with a logged one: " Out7" becomes "OUT7".
    const auto name = [](const std::string& f) { return to_upper(trim_blanks(f)); };
    // A range of zero or less and one that reaches the table's diameter both read as "none", so
    // the two ways of setting no limit compare as equal.
    const bool no_limit = model.maximum_distance <= 0 || model.maximum_distance >= distance.disttable_diameter;
    return "loc=" + name(model.model_location_field) + " fixed=" + name(service.model_fixed_field) +
           " excl=" + name(model.model_excluded_field) + " weight=" + name(service.model_weight_field) +
           " result=" + name(service.model_result_field) + " stop=" + trim_blanks(service.stop_criterion) +
           " tie=" + std::to_string(service.model_tie_rule) +
           " range=" + (no_limit ? std::string("none") : std::to_string(model.maximum_distance)) +
           " share=" + std::to_string(model.threshold_capacity);
}

// What the section reads back, before the run: the model steps reset the
// shared parameters while the model runs.
std::optional<std::string> block_read;

// For one model of each family the wizard is filled in and finished, its block is taken as text,
// the section is dumped to a log and replayed, and the text taken after loading must be the same.
TEST_F(WizardRun, TheBlockAfterFinishIsWhatItsSectionReadsBack)
{
    // The section keeps its real loading step, but its run step is replaced by one that records
    // the block. No model runs in the replay, and the values are caught before a run could reset
    // them.
    const SectionOverride load_only("SERVICE LOCATION MODEL", &run_model_load, [] { block_read = block_text(); });
    // One type of each family: family, list position.
    for (const auto& [family, index] : std::vector<std::pair<int, int>>{{1, 1}, {3, 4}, {4, 4}, {2, 4}, {5, 6}}) {
        SCOPED_TRACE(family);
        // The family has to be set before Form_Load, which builds the form for it.
        service.model_selection[1] = static_cast<std::int16_t>(family);
        QuorWizardForm f;
        f.Form_Load();
        f.set_option("optAlgor", index);
        f.cmdNext_Click();
        // The same boxes are filled for every family, whether or not its model uses them. The
        // lower-case "pop" and the leading blank of " Out7" check that spelling does not make the
        // two texts differ.
        const std::vector<std::pair<const char*, const char*>> values = {
            {"cboFieldIn", "REM"}, {"cboFieldWeight", "pop"}, {"cboFieldOut", " Out7"},
            {"txtDistRange", "2"}, {"txtCoverDist", "2"},     {"txtTop", "1"}};
        for (const auto& [name, value] : values)
            f[name].text = value;
        f.cboFieldIn_Click();
        f.cboFieldWeight_Click();
        f.set_option("optNoGo", family == 1 ? 0 : 1);
        f["cboFieldNoGo"].text = "nogo";
        // The sum of the POP values, 10 + 20 + 5 + 30 + 15.
        f.weight_total = 80;
        while (f.wizard_step < f.last_step() && f["cmdNext"].enabled) {
            const int before = f.wizard_step;
            f.cmdNext_Click();
            // A page that refuses its input would leave the step unchanged and the loop without an
            // end, so the test stops there and prints the message.
            ASSERT_GT(f.wizard_step, before) << last_message();
            f.set_option("optRemove", 1);
        }
        f.cmdFinish_Click();
        ASSERT_FALSE(f.is_open()) << last_message();
        // The block and the type are copied before the replay, because loading the section writes
        // to the same shared variables.
        const std::string stored = block_text();
        const int type = service.model_selection[0];
        log_open();
        run_model_dump(category_name(family), model_type_name(type), parameter_labels(model_type_name(type)));
        project.log_quiet = 0;
        const std::string log = log_close();
        // Without the reset, a replay that did not reach the section would be compared with the
        // text of the family before. An empty optional equals no stored text.
        block_read.reset();
        replay_from_menu(log);
        EXPECT_EQ(service.model_selection[0], type);
        EXPECT_EQ(block_read, stored) << log;
        // The replay leaves its own mode behind; the next family's form must start from
        // interactive mode again.
        shell.io_mode = io::interactive;
        shell.abort_flag = 0;
    }
}

// The pictures are for looking at and are not compared with anything. What can fail is saving one,
// a page that does not advance, or the widget checks that follow.
TEST_F(WizardRun, PicturesOfEveryFamilyAndEveryPageOfThreeModels)
{
    test::application();
    const std::string folder = std::string(QUORVAN_SCREENSHOTS) + "/wizard";
    std::filesystem::create_directories(folder);
    const auto picture = [&](QuorWizardForm& f, const std::string& name) {
        // A new dialog is built from the form for each picture, so it shows the form's values and
        // page as they are at that moment.
        const auto dialog = quorwizard_dialog(f);
        const std::string path = folder + "/" + name + ".png";
        EXPECT_TRUE(dialog->grab().save(QString::fromStdString(path))) << path;
    };
    for (int family = 1; family <= 5; ++family) {
        service.model_selection[1] = static_cast<std::int16_t>(family);
        QuorWizardForm f;
        f.Form_Load();
        picture(f, "family" + std::to_string(family) + "_page1");
    }
    // Family, position in its list and type number. The type goes into the file name alone, such
    // as type13_page2, and is not checked against the form's selection.
    for (const auto& [family, index, type] :
         std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {4, 6, 13}, {2, 6, 19}}) {
        service.model_selection[1] = static_cast<std::int16_t>(family);
        QuorWizardForm f;
        f.Form_Load();
        f.set_option("optAlgor", index);
        for (const auto& [name, value] : std::vector<std::pair<const char*, const char*>>{
                 {"cboFieldIn", "REM"}, {"cboFieldWeight", "POP"}, {"txtDistRange", "2"}})
            f[name].text = value;
        f.cboFieldIn_Click();
        f.cboFieldWeight_Click();
        while (f.wizard_step < f.last_step()) {
            const int before = f.wizard_step;
            f.cmdNext_Click();
            ASSERT_GT(f.wizard_step, before) << last_message();
            picture(f, "type" + std::to_string(type) + "_page" + std::to_string(f.wizard_step));
        }
    }
    // The widgets run the handlers: Next shows page 2.
    service.model_selection[1] = 2;
    QuorWizardForm f;
    f.Form_Load();
    const auto dialog = quorwizard_dialog(f);
    // The click goes to the Qt button and not to the form's method, so this also checks that the
    // button is connected to its handler.
    dialog->findChild<QPushButton*>("cmdNext")->click();
    EXPECT_EQ(f.wizard_step, 2);
    // The dialog has not been shown, so isVisible would be false for both frames. isHidden tells
    // the frame that was hidden on purpose from the one that would appear.
    EXPECT_FALSE(dialog->findChild<QWidget*>("fraFieldSpec")->isHidden());
    EXPECT_TRUE(dialog->findChild<QWidget*>("fraAlgor")->isHidden());

    // In the Reduction family Enter in the field box applies the typed name
    // and stays on the page, though Next is the default.
    service.model_selection[1] = 4;
    QuorWizardForm r;
    r.Form_Load();
    r.set_option("optAlgor", 6);
    const auto reduction = quorwizard_dialog(r);
    auto* next = reduction->findChild<QPushButton*>("cmdNext");
    next->click();
    // Pages on until the field box is there. A disabled Next ends the loop as well, and the
    // assertion below then reports that the box was not reached.
    while (!r.at("cboFieldIn").visible && next->isEnabled())
        next->click();
    ASSERT_TRUE(r.at("cboFieldIn").visible);
    const int step = r.wizard_step;
    next->setDefault(true);
    reduction->show();
    auto* box = reduction->findChild<QComboBox*>("cboFieldIn");
    box->setEditText("REM");
    box->lineEdit()->setFocus();
    // The key is sent straight to the box's line edit and handled before sendEvent returns. A
    // Return that the box did not accept would pass up to the dialog, which would press its
    // default button and change the step.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(box->lineEdit(), &enter);
    EXPECT_EQ(r.wizard_step, step) << "Enter did not press Next";
    EXPECT_EQ(r.at("cboFieldIn").text, "REM");
    reduction->hide();
}

} // namespace
} // namespace qv

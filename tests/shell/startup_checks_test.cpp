// The checks of the start-up (screen, fonts) and the splash window's
// progress and waits.
#include "project/batchstart.h"
#include "shell/startup.h"

#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "platform/run_error.h"

#include <QApplication>
#include <QFontDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

using StartupChecks = test::ProgramTest;

// The cases cover the outcomes of screen_check: it returns true in silence, ends the program by
// ProgramEnd with status 1, or returns false after a message. 9600 by 7200 still passes, while 15
// less in width (9585) or in height (7185) ends the run. A width of 9000 is also too small, yet
// 9000 x 9000 gets the message about the order of the sides: that rule comes before the size rule,
// and equal sides break it.
TEST_F(StartupChecks, ScreenSizes)
{
    // A null message means that no box may appear.
    const struct {
        int width, height;
        bool splash_stays;
        bool ends;
        const char* message;
    } cases[] = {
        {12000, 9000, true, false, nullptr},
        {9600, 7200, true, false, nullptr},
        {9585, 7200, false, true, "Screen resolution insufficient for running Quorvan 7.4"},
        {12000, 7185, false, true, "Screen resolution insufficient for running Quorvan 7.4"},
        {9600, 12800, false, false,
         "Screen dimensions passed on by Windows ( 9600 x 12800 ) seem out of order.\r\n"
         "Quorvan suggests you reboot your machine!"},
        {9000, 9000, false, false,
         "Screen dimensions passed on by Windows ( 9000 x 9000 ) seem out of order.\r\n"
         "Quorvan suggests you reboot your machine!"},
    };
    for (const auto& c : cases) {
        ui.clear_transcript();
        ui.screen_width = c.width;
        ui.screen_height = c.height;
        bool ended = false;
        // A throw leaves this false, so the rows that end the program carry false for
        // splash_stays.
        bool stays = false;
        try {
            stays = screen_check();
        } catch (const ProgramEnd& end) {
            ended = true;
            EXPECT_EQ(end.exit_status, 1);
        }
        EXPECT_EQ(ended, c.ends) << c.width << " x " << c.height;
        EXPECT_EQ(stays, c.splash_stays) << c.width << " x " << c.height;
        const auto messages = ui.events(UiEvent::Kind::message);
        // Stops the test on a wrong count, because messages[0] is read next.
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u) << c.width << " x " << c.height;
        if (c.message) {
            EXPECT_EQ(messages[0].text, c.message);
        }
    }
}

TEST_F(StartupChecks, MissingFontsAreReplacedByInstalledOnes)
{
    // Qt needs an application object before the font database may be asked.
    test::application();
    const QStringList families = QFontDatabase::families();
    if (families.isEmpty())
        GTEST_SKIP() << "no fonts installed";
    // Found on first use, without a check at start-up.
    EXPECT_FALSE(shell.fonts_found);
    // The first request for a font does the search and sets fonts_found, so the check that it is
    // still false has to stand before this line.
    EXPECT_TRUE(families.contains(QString::fromStdString(program_font()))) << program_font();
    EXPECT_TRUE(families.contains(QString::fromStdString(courier_font()))) << courier_font();
    EXPECT_TRUE(shell.fonts_found);
    // An explicit check after the search on first use must again leave installed families in both
    // names.
    fonts_check();
    EXPECT_TRUE(families.contains(QString::fromStdString(shell.program_font_name))) << shell.program_font_name;
    EXPECT_TRUE(families.contains(QString::fromStdString(shell.courier_font_name))) << shell.courier_font_name;
    // With a Courier family installed the chosen name has to start with that word (rfind at
    // position 0 looks only there); without one, a fixed-pitch family is enough.
    if (!families.filter(QRegularExpression("^ *Courier")).isEmpty()) {
        EXPECT_EQ(shell.courier_font_name.rfind("Courier", 0), 0u);
    } else {
        EXPECT_TRUE(QFontDatabase::isFixedPitch(QString::fromStdString(shell.courier_font_name)))
            << shell.courier_font_name;
    }
}

// Some monospace families carry no fixed-pitch flag, and a font set-up may
// name one first for "monospace". The font configuration is read once per
// process, so the test above runs again in a process of its own whose
// configuration puts a proportional family first.
TEST_F(StartupChecks, AMonospaceFirstChoiceWithoutFixedPitchIsPassedOver)
{
    // The child's configuration would override one chosen from outside, so the test gives way to
    // it.
    if (std::getenv("FONTCONFIG_FILE"))
        GTEST_SKIP() << "the font configuration is already chosen";
    const std::string config = workspace.file("fonts.conf");
    // The system's own configuration is read first, if there is one, so that the installed fonts
    // stay known. The strong alias then puts the proportional family ahead for monospace, and the
    // cache stays inside the workspace.
    test::write_file(config, "<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                             "<fontconfig>\n"
                             "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                             "  <alias binding=\"strong\"><family>monospace</family>"
                             "<prefer><family>DejaVu Sans</family></prefer></alias>\n"
                             "  <cachedir>" + workspace.file("fontcache") + "</cachedir>\n"
                             "</fontconfig>\n");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FONTCONFIG_FILE", QString::fromStdString(config));
    // Lets the child run without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(environment);
    // Joins both output streams, so that one readAll holds the whole record of the child.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The link leads to the running test program itself; the filter picks the one test above,
    // which is why one passed test is expected below.
    run.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()), {"--gtest_filter=StartupChecks.MissingFontsAreReplacedByInstalledOnes"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    // A skipped test also exits with 0 but is not counted as passed, so the skip has to be
    // recognised before the checks below.
    if (output.contains("no fonts installed"))
        GTEST_SKIP() << "no fonts installed";
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // Exit status 0 alone would not do: a filter that matches no test can give it too.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

std::vector<std::pair<int, double>> splash_seen;
// splash_record is handed over as a plain function and can capture nothing, so the test's clock
// reaches it through this pointer. It must be set before program_main runs, or the first progress
// value would go through a null pointer.
ScriptedUi* splash_clock = nullptr;

void splash_record(int value)
{
    splash_seen.emplace_back(value, splash_clock->clock);
}

TEST_F(StartupChecks, TheSplashShowsProgressForAboutThreeSeconds)
{
    fs::create_directory(workspace.path() / "runtime");
    const test::EnvironmentValue runtime("XDG_RUNTIME_DIR", workspace.file("runtime").c_str());
    shell.command_line = "/DIR " + workspace.file("app");
    fs::create_directory(workspace.path() / "app");
    // The working folder belongs to the whole process; it is put back after the run so that later
    // tests start where this one did.
    const fs::path here = fs::current_path();
    splash_seen.clear();
    splash_clock = &ui;
    const double start = ui.clock;
    EXPECT_EQ(program_main(nullptr, &splash_record), 0);
    fs::current_path(here);
    std::vector<int> values;
    for (const auto& [value, at] : splash_seen)
        values.push_back(value);
    EXPECT_EQ(values, (std::vector<int>{0, 20, 40, 50, 60, 70, 99, -1}));
    // The entries up to index 6 are read below, so a wrong count stops the test here.
    ASSERT_EQ(splash_seen.size(), 8u);
    // Index 2 is the value 40, due after one second at the earliest; index 5 is 70, after two;
    // index 6 is 99, between 3 and 3.2 seconds. The times come from the scripted clock.
    EXPECT_GE(splash_seen[2].second - start, 1.0);
    EXPECT_GE(splash_seen[5].second - start, 2.0);
    EXPECT_GE(splash_seen[6].second - start, 3.0);
    EXPECT_LT(splash_seen[6].second - start, 3.2);
}

// The recording callback is passed just as in the test above, so an empty list shows that /SHELL
// keeps it from being called.
TEST_F(StartupChecks, NoSplashForAShellRun)
{
    fs::create_directory(workspace.path() / "runtime");
    const test::EnvironmentValue runtime("XDG_RUNTIME_DIR", workspace.file("runtime").c_str());
    fs::create_directory(workspace.path() / "app");
    shell.command_line = "/DIR " + workspace.file("app") + " /SHELL";
    shell.program_folder = workspace.str();
    const fs::path here = fs::current_path();
    splash_seen.clear();
    splash_clock = &ui;
    const double start = ui.clock;
    program_main(nullptr, &splash_record);
    fs::current_path(here);
    EXPECT_TRUE(splash_seen.empty());
    EXPECT_LT(ui.clock - start, 1.0) << "no waits without a splash";
}

} // namespace
} // namespace qv

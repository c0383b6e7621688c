// Printing the main window: the fit of a picture to the page, the printer
// dialog's choice of "Quorvan PDF" (pages checked with pdfinfo, skipped
// when it is absent), the log section with its printer, and a replay through
// the real program that writes the workspace's next QVprtNNN.pdf.
#include "cosmetics/savewindow.h"
#include "mapview/state.h"
#include "platform/hook.h"
#include "platform/printer.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace qv {
namespace {

TEST(PicturePageFit, OrientationAndFitRules)
{
    // Landscape is wanted only when the width exceeds the height. A picture that does not fit
    // shrinks by the smaller of the two ratios: 800 x 900 on 200 x 300 gives 0.25 and 0.33, so it
    // becomes 200 x 225. The page size is not swapped for landscape, as 400 x 100 becoming 200 x
    // 50 shows.
    const struct {
        const char* name;
        double width, height, page_width, page_height;
        PageFit want;
    } cases[] = {
        {"square: portrait, own size", 100, 100, 200, 300, {false, 100, 100, false}},
        {"one wider: landscape", 101, 100, 200, 300, {true, 101, 100, false}},
        {"exactly the page: own size", 200, 300, 200, 300, {false, 200, 300, false}},
        {"wider than the page only", 400, 100, 200, 300, {true, 200, 50, true}},
        {"taller than the page only", 100, 600, 200, 300, {false, 50, 300, true}},
        {"larger both ways, relatively wider", 800, 900, 200, 300, {false, 200, 225, true}},
    };
    for (const auto& c : cases) {
        const PageFit got = picture_page_fit(c.width, c.height, c.page_width, c.page_height);
        EXPECT_EQ(got.landscape, c.want.landscape) << c.name;
        EXPECT_DOUBLE_EQ(got.width, c.want.width) << c.name;
        EXPECT_DOUBLE_EQ(got.height, c.want.height) << c.name;
        EXPECT_EQ(got.scaled, c.want.scaled) << c.name;
    }
}

// The width and height in points of each page of a PDF, by pdfinfo.
bool pdf_page_size(const std::string& path, double& width, double& height)
{
    const std::string command = "pdfinfo '" + path + "' 2>/dev/null";
    // pclose runs on each way out of the function once the pipe is open. The shell starts even
    // when pdfinfo is missing, so a null pipe does not tell that case.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return false;
    char line[512];
    // Stops at the first line that gives both numbers, so the sizes are set when the result is
    // true. Other lines fail to match the text and are passed over.
    while (std::fgets(line, sizeof line, pipe.get()))
        if (std::sscanf(line, "Page size: %lf x %lf", &width, &height) == 2)
            return true;
    // Also reached when pdfinfo is absent or cannot read the file, as no matching line arrives
    // then.
    return false;
}

// The exit status decides, so tests can skip their page checks where the tool is not installed.
bool have_pdfinfo()
{
    return std::system("pdfinfo -v >/dev/null 2>&1") == 0;
}

// Runs prints inside the test process. A test first queues the answer for the printer dialog, then
// calls print_picture, which takes the menu's route, and looks at the workspace, the messages or
// the log afterwards.
class Print : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        shell.command_line = "/MAP";
        // The trailing slash belongs to the value, while workspace.file used by the checks takes
        // just a name.
        shell.workspace_folder = workspace.str() + "/";
    }
    bool written(const char* name) const { return std::filesystem::exists(workspace.file(name)); }
    // Puts a plain picture of the given size in the place of the map and clicks the print menu.
    // The printer dialog's answer must be queued before the call.
    void print_picture(int width, int height)
    {
        mapview.picture.image = QImage(width, height, QImage::Format_RGB32);
        mapview.picture.image.fill(Qt::darkGreen);
        menu_click(menu_position("FilePrint"));
    }
};

TEST_F(Print, QuorvanPdfTurnsThePageToThePicture)
{
    if (!have_pdfinfo())
        GTEST_SKIP() << "pdfinfo is not installed";
    // One answer is queued for each print, just before it, as each print asks for its printer.
    ui.queue_printer(pdf_printer_name);
    print_picture(300, 300);
    ui.queue_printer(pdf_printer_name);
    print_picture(301, 300);
    double width = 0, height = 0;
    // The two prints get successive numbers, so the square picture is in 001 and the wider one in
    // 002. 300 x 300 and 301 x 300 lie on either side of the orientation rule.
    ASSERT_TRUE(pdf_page_size(workspace.file("QVprt001.pdf"), width, height));
    EXPECT_LT(width, height) << "square: portrait";
    ASSERT_TRUE(pdf_page_size(workspace.file("QVprt002.pdf"), width, height));
    EXPECT_GT(width, height) << "one pixel wider: landscape";
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    // The last message belongs to the second print and must name the file that print made.
    EXPECT_EQ(messages.back().text, "Image was sent to printer: Quorvan PDF\r\nFile: " + workspace.file("QVprt002.pdf"));
    EXPECT_EQ(printer_device_name(), pdf_printer_name);
}

TEST_F(Print, CancelledDialogPrintsAndLogsNothing)
{
    // The log has to be open before the print, or the absence of a section below would prove
    // nothing.
    log_open();
    ui.queue_printer_cancel();
    print_picture(50, 40);
    const std::string log = log_close();
    EXPECT_FALSE(written("QVprt001.pdf"));
    EXPECT_EQ(log.find("SAVE/PRINT"), std::string::npos) << log;
}

TEST_F(Print, SectionNamesThePrinterAndNoFile)
{
    log_open();
    ui.queue_printer(pdf_printer_name);
    print_picture(50, 40);
    const std::string log = log_close();
    const std::size_t at = log.find("# BEGIN SAVE/PRINT BITMAP SECTION");
    ASSERT_NE(at, std::string::npos) << log;
    // Cuts away what precedes the section, so that the texts looked for below cannot be found in
    // earlier log entries.
    const std::string section = log.substr(at);
    EXPECT_NE(section.find("# SAVE OPTION:\r\n        print quorvan window"), std::string::npos) << section;
    EXPECT_NE(section.find("# SAVE MODE:\r\n        Print"), std::string::npos) << section;
    EXPECT_NE(section.find("# PRINT DEVICE NAME:\r\n        Quorvan PDF"), std::string::npos) << section;
    // A print leaves the folder entry out, even though this printer does write a file.
    EXPECT_EQ(section.find("# SAVE IN FOLDER:"), std::string::npos) << section;
    EXPECT_TRUE(written("QVprt001.pdf"));
}

TEST_F(Print, PrinterFailureIsReportedAndLeavesNoFile)
{
    // A file in a folder that is not there: its work file cannot be made.
    const std::string output = workspace.file("gone/QVprt001.pdf");
    // The namer must stay in scope until the print is over. Its lambda holds its own copy of the
    // path.
    const HookOverride<PdfFileNamer> namer(pdf_file_namer_hook(), [output] { return output; });
    ui.queue_printer(pdf_printer_name);
    print_picture(50, 40);
    EXPECT_FALSE(std::filesystem::exists(output));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Problem with printer, print job skipped");
    EXPECT_EQ(shell.abort_flag, 0) << "an interactive print goes on";
}

// Replays a log in the real program. SetUp builds the log from a fixture that draws a map,
// followed by a print section, and the tests run it through run or run_within and then read the
// report and the files in the workspace.
class PrintReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::convert_regions(workspace, test::atoll);
        const std::string saves = test::fixture_log("save_replay.flg", workspace);
        const std::string print_section = "# MENU BUTTON: file\n"
                                          "   # MENU BUTTON: print quorvan window\n"
                                          "# BEGIN SAVE/PRINT BITMAP SECTION\n"
                                          "     # WINDOW TITLE:\n"
                                          "        Quorvan \"#version#\"\n"
                                          "     # SAVE OPTION:\n"
                                          "        print quorvan window\n"
                                          "     # SAVE MODE:\n"
                                          "        Print\n"
                                          "     # PRINT DEVICE NAME:\n"
                                          "        Quorvan PDF\n"
                                          "# END SAVE/PRINT BITMAP SECTION\n";
        // Keeps the fixture up to its first save and puts the print in place of the saves. Were
        // the marker not found, substr would keep the whole fixture and the saves would run as
        // well.
        log = saves.substr(0, saves.find("# MENU BUTTON: file\n   # MENU BUTTON: save")) + print_section;
    }
    int run() { return test::replay_program(workspace, "print_replay.flg", log); }
    // The same run with `environment`, killed when it has not ended in 60
    // seconds (-2).
    int run_within(const std::vector<std::string>& environment)
    {
        // Written on each call because the process started below reads the log from disk.
        test::write_file(workspace.file("print_replay.flg"), log);
        const int pid = test::spawn_quorvan(
            {"/DIR", workspace.str(), "/RUN", workspace.file("print_replay.flg"), "/MUTE"}, workspace, "run",
            test::SpawnOptions{{}, test::Screen::offscreen, environment});
        return test::wait_status_within(pid, 60);
    }
    // The report takes its name from the log, print_replay, with _run.txt added, and both ways of
    // running use the same log name.
    std::string report() const { return test::read_file(workspace.file("print_replay_run.txt")); }

    // The text to replay, filled by SetUp and not changed by the runs, so one test can replay it
    // several times.
    std::string log;
};

TEST_F(PrintReplay, WritesTheNextPdfOfTheWorkspace)
{
    // Makes sure that the cut in SetUp left the drawing in the log, as it is what the print has to
    // show.
    ASSERT_NE(log.find("# END DRAW SECTION"), std::string::npos);
    ASSERT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    EXPECT_NE(report().find("Image was sent to printer: Quorvan PDF"), std::string::npos) << report();
    EXPECT_NE(report().find("File: " + workspace.file("QVprt001.pdf")), std::string::npos) << report();
    EXPECT_TRUE(std::filesystem::exists(workspace.file("QVprt001.pdf")));
    // A second run in the same workspace finds 001 taken and has to go on to 002.
    ASSERT_EQ(run(), 0) << report();
    EXPECT_TRUE(std::filesystem::exists(workspace.file("QVprt002.pdf"))) << "never over an earlier print";
    // Just the orientation needs the tool, so without it the test still covers the numbering and
    // the report.
    if (have_pdfinfo()) {
        double width = 0, height = 0;
        ASSERT_TRUE(pdf_page_size(workspace.file("QVprt001.pdf"), width, height));
        EXPECT_GT(width, height) << "the 800 x 600 page of the main window prints landscape";
    }
}

TEST_F(PrintReplay, SkippedPrintFailsTheRun)
{
    // The run's second work file, the print's, cannot be made: the disk is full.
    EXPECT_EQ(run_within({"QUORVAN_FAIL_AT=create:2:28"}), 1) << report();
    // Unlike an interactive print, a skipped print in a replay ends the program with status 1, and
    // the report must give the cause without claiming success.
    EXPECT_NE(report().find("Problem with printer, print job skipped"), std::string::npos) << report();
    EXPECT_EQ(report().find("processed successfully!"), std::string::npos) << report();
    EXPECT_FALSE(std::filesystem::exists(workspace.file("QVprt001.pdf")));
}

TEST_F(PrintReplay, WhatStandsAtAForeseenWorkNameNeitherWaitsNorReceives)
{
    const test::TempFolder outside;
    const std::string theirs = outside.file("theirs.txt");
    // Each case plants something at the name and later checks that it is still there unchanged.
    // Opening a FIFO for writing waits for a reader, and opening a link would write through to its
    // target.
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::function<void(const std::string&)> check;
    } cases[] = {
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         [](const std::string& at) {
             // lstat looks at the name itself and does not follow a link that might have taken the
             // FIFO's place.
             struct stat st {};
             EXPECT_TRUE(::lstat(at.c_str(), &st) == 0 && S_ISFIFO(st.st_mode)) << at;
         }},
        {"a link to a file outside",
         [&](const std::string& at) {
             test::write_file(theirs, "their bytes");
             std::filesystem::create_symlink(theirs, at);
         },
         [&](const std::string& at) {
             EXPECT_TRUE(std::filesystem::is_symlink(at)) << at;
             EXPECT_TRUE(test::read_file(theirs) == "their bytes") << "the link's file was written into";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the earlier PDF gone the run chooses number 001 again, so the planted name matches
        // the file about to be printed.
        std::filesystem::remove(workspace.file("QVprt001.pdf"));
        const std::string foreseen = workspace.file("QVprt001.pdf.part");
        // Clears what the previous case planted, without which the link could not be created. For
        // a link this removes the link and not its target.
        std::filesystem::remove(foreseen);
        c.plant(foreseen);
        // A run that hangs on the FIFO is killed after the time limit and gives -2, which fails
        // here.
        EXPECT_EQ(run_within({}), 0) << report() << test::read_file(workspace.file("run.err"));
        c.check(foreseen);
        const std::string pdf = test::read_file(workspace.file("QVprt001.pdf"));
        EXPECT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 16);
        // The end mark has to lie within the last 16 bytes. The size test keeps the unsigned
        // subtraction from wrapping for a shorter file.
        EXPECT_NE(pdf.find("%%EOF", pdf.size() < 16 ? 0 : pdf.size() - 16), std::string::npos) << "the file is whole";
        // Work files under names starting with .~w must be gone once the run has ended.
        for (const auto& entry : std::filesystem::directory_iterator(workspace.path()))
            EXPECT_FALSE(entry.path().filename().string().starts_with(".~w")) << "left: " << entry.path();
    }
}

} // namespace
} // namespace qv

// The file information window: a plain text shown whole, a long report shown
// by parts that the user pages through and printed whole on the scripted
// printer choice, the catchment profile's Save, and View File going on from
// file to file until its dialog is cancelled.
#include "mapfiles/quorinfo.h"
#include "platform/printer.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"

#include <filesystem>
#include <string>

namespace qv {
namespace {

// A report of `count` lines with the marker in line 2, lines of
// `width` characters and line 17 `line17` characters long.
std::string report(int count, int width, int line17)
{
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string line =
            i == 2 ? std::string("   ") + report_marker : std::string(static_cast<std::size_t>(width), 'x');
        // Overrides the width for this one line, so a report of fewer than 17 lines ignores
        // `line17`.
        if (i == 17)
            line = std::string(static_cast<std::size_t>(line17), 'y');
        text += line + "\r\n";
    }
    return text;
}

class FileInformation : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        shell.workspace_folder = workspace.str() + "/";
    }
};

// The text has no marker line, so it stays one page with both paging buttons off.
TEST_F(FileInformation, PlainTextIsShownWhole)
{
    test::write_file(workspace.file("notes.txt"), "first\r\nsecond\r\n");
    QuorinfoForm form = quorinfo_init();
    form.LoadFileText(workspace.file("notes.txt"));
    EXPECT_FALSE(form.info_is_zirodezi);
    EXPECT_EQ(form.Text1, "first\r\nsecond\r\n");
    EXPECT_TRUE(form.Text1_visible);
    EXPECT_EQ(form.lblPage, "Viewing page: 1 of 1");
    EXPECT_FALSE(form.CBNextPage_enabled);
    EXPECT_FALSE(form.CBPrevPage_enabled);
    EXPECT_EQ(form.CBprint_caption, "&Print");
}

TEST_F(FileInformation, ReportPagesThroughItsParts)
{
    // The first and last lines of a part count from 0. With 493 lines a part, 1000 lines give
    // parts starting at 0, 493 and 986, the last one short and ending at 999. 986 lines fill two
    // parts exactly, ending at 985, and must not give an empty third.
    const struct {
        const char* name;
        int count, line17;
        int per_part, parts;
        std::string last_label;
        int last_first, last_last;
    } cases[] = {
        // 65535 / 133 = 492.7: 493 lines a part.
        {"1000 lines", 1000, 131, 493, 3, "Viewing part: 3 of 3", 986, 999},
        {"an exact multiple", 986, 131, 493, 2, "Viewing part: 2 of 2", 493, 985},
    };
    for (const auto& c : cases) {
        test::write_file(workspace.file("fusion.txt"), report(c.count, 80, c.line17));
        QuorinfoForm form = quorinfo_init();
        form.LoadFileText(workspace.file("fusion.txt"));
        ASSERT_TRUE(form.info_is_zirodezi) << c.name;
        EXPECT_EQ(form.info_lines_per_page, c.per_part) << c.name;
        EXPECT_EQ(form.info_page_count, c.parts) << c.name;
        EXPECT_EQ(form.lblPage, "Viewing part: 1 of " + std::to_string(c.parts)) << c.name;
        EXPECT_FALSE(form.CBPrevPage_enabled) << c.name;
        EXPECT_TRUE(form.CBNextPage_enabled) << c.name;
        EXPECT_EQ(form.CBprint_caption, "&Print All") << c.name;
        EXPECT_EQ(printer_state().print_landscape, 0) << c.name << ": a first line of 80 is narrow";
        // Part 1 shows after loading, so one click fewer than the number of parts reaches the
        // last.
        for (int i = 1; i < c.parts; ++i)
            form.CBNextPage_Click();
        EXPECT_EQ(form.lblPage, c.last_label) << c.name;
        EXPECT_EQ(form.info_part_first_line, c.last_first) << c.name;
        EXPECT_EQ(form.info_part_last_line, c.last_last) << c.name;
        EXPECT_FALSE(form.CBNextPage_enabled) << c.name;
        EXPECT_TRUE(form.CBPrevPage_enabled) << c.name;
        // The call goes straight to the handler, past the disabled button, so the handler itself
        // must stop at the last part.
        form.CBNextPage_Click(); // disabled: stays
        EXPECT_EQ(form.lblPage, c.last_label) << c.name;
        form.CBPrevPage_Click();
        EXPECT_EQ(form.info_page_number, c.parts - 1) << c.name;
    }
}

TEST_F(FileInformation, ViewFilePagesAndPrintsThenGoesOnUntilCancelled)
{
    test::write_file(workspace.file("fusion.txt"), report(1000, 81, 131));
    // The answers are queued before the menu click because the dialogs take them while it runs:
    // this file, then the form's script, then the cancel that ends the loop.
    ui.queue_file(workspace.file("fusion.txt"));
    ui.queue_form("Quorinfo", [this](ModalForm& f) {
        auto& info = static_cast<QuorinfoForm&>(f);
        EXPECT_EQ(info.caption, "File Information for " + workspace.file("fusion.txt"));
        EXPECT_EQ(info.info_page_count, 3);
        EXPECT_EQ(printer_state().print_landscape, -1) << "a first line not of 80 is wide";
        info.CBNextPage_Click();
        EXPECT_EQ(info.lblPage, "Viewing part: 2 of 3");
        // Queued before the print click, which asks for the printer.
        ui.queue_printer(pdf_printer_name);
        info.CBprint_Click();
        info.OK_Click();
    });
    ui.queue_file_cancel();
    menu_click(menu_position("MainFileInfo"));
    // A form script still pending would mean the checks inside it never ran.
    EXPECT_FALSE(ui.forms_pending());
    EXPECT_EQ(ui.events(UiEvent::Kind::open_dialog).size(), 2u) << "the next file asked for after OK";
    const auto printers = ui.events(UiEvent::Kind::printer);
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].style, 1) << "a report's print preselects landscape";
    EXPECT_TRUE(std::filesystem::exists(workspace.file("QVprt001.pdf")));
    const auto messages = ui.events(UiEvent::Kind::message);
    // Stops here when there is no message, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text,
              "Text document was sent to printer: Quorvan PDF\r\nFile: " + workspace.file("QVprt001.pdf"));
    const std::string pdf = test::read_file(workspace.file("QVprt001.pdf"));
    // Only the PDF signature is checked, not the printed pages.
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

TEST_F(FileInformation, CatchmentProfileSavesItsLines)
{
    // Set before the form is made, since the buttons on view are checked straight after
    // quorinfo_init.
    shell.current_command = caption2command(std::string_view("&Catchment Profile (Overall)"));
    QuorinfoForm form = quorinfo_init();
    EXPECT_FALSE(form.More_visible);
    EXPECT_TRUE(form.save_visible);
    // The lines are put in directly; no file is loaded.
    form.List1 = {"ZONE  PROFILE", "1     0.5"};
    // The cancel comes first, while table.txt does not yet exist, so a file written in spite of it
    // would show. The same form must then still save.
    ui.queue_file_cancel();
    form.save_Click();
    EXPECT_FALSE(std::filesystem::exists(workspace.file("table.txt")));
    ui.queue_file(workspace.file("table.txt"));
    form.save_Click();
    // Runs of blanks are kept, and the last line gets its line end too.
    EXPECT_EQ(test::read_file(workspace.file("table.txt")), "ZONE  PROFILE\r\n1     0.5\r\n");
    ASSERT_FALSE(ui.dialogs().empty());
    EXPECT_EQ(ui.dialogs().back().dialog_title, "Save Table As");
}

} // namespace
} // namespace qv

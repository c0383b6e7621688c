// The About and Technical Support windows, the help browser window, the
// scrolling viewport's widget and the one look of every window: their logic, their widgets on Qt's offscreen
// platform, and pictures of the three windows for a person to look at
// (build/screenshots). No test reaches the network: the browser opens local
// pages only.
#include "platform/printer.h"
#include "shell/about.h"
#include "shell/about_form.h"
#include "shell/browser.h"
#include "shell/browser_window.h"
#include "shell/dialoglook_window.h"
#include "shell/menutree.h"
#include "shell/scrollbox_window.h"
#include "shell/state.h"
#include "shell/window_app.h"
#include "support/test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include <filesystem>
#include <sstream>

namespace qv {
namespace {

// Saves a picture of the window, in the format given by the suffix of `name`. grab() draws the
// widget itself, so this works on the offscreen platform too.
void screenshot(QWidget& window, const char* name)
{
    std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
    const std::string path = std::string(QUORVAN_SCREENSHOTS) + "/" + name;
    EXPECT_TRUE(window.grab().save(QString::fromStdString(path))) << path;
}

// Fixture for the help windows. The application object is made first, since Qt allows no widget
// without one. Note that application_folder has no slash at its end while workspace_folder has
// one; the paths in the expected warnings rely on the former.
class HelpWindows : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::application();
        ProgramTest::SetUp();
        shell.application_folder = workspace.str();
        shell.workspace_folder = workspace.str() + "/";
        shell.support_text_file = "TechSup74.txt";
    }
};

TEST_F(HelpWindows, AboutSaysWhatAndWhoAndHasNoSystemTool)
{
    // The handler is queued before the menu click because the form is modal: the click opens it,
    // the handler plays the user and closes it with OK. The message counted afterwards comes from
    // inside the handler, so the count also shows that the menu item did open this form.
    ui.queue_form("QuorAboutUs", [](ModalForm& f) {
        auto& about = static_cast<QuorAboutUsForm&>(f);
        EXPECT_EQ(about.caption, "About Quorvan");
        EXPECT_EQ(about.lblVersion, "Based on Quorvan 7.4 - revision 1");
        EXPECT_EQ(about.lblHeader, "Design:\nRealisation:");
        about.cmdSysInfo_Click();
        about.cmdOK_Click();
    });
    menu_click(menu_position("mainhel", 5));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "System Information Is Unavailable At This Time");

    QuorAboutUsForm form;
    // Nothing opens this second form through the menu, so the test loads it by hand; the widget is
    // then built from a form whose texts are filled in.
    form.Form_Load();
    QuorAboutUs window(form);
    window.show();
    EXPECT_EQ(window.findChild<QLabel*>("lblTitle")->text().toStdString(), form.lblTitle);
    EXPECT_NE(window.findChild<QPushButton*>("cmdSysInfo"), nullptr);
    screenshot(window, "about.png");
}

TEST_F(HelpWindows, SupportShowsItsFileOrSaysItIsMissing)
{
    // The missing file has to be tested first, as the text is written to the same folder further
    // down. The warning is locked against editing, while a text that was found can be edited.
    QuorSupForm missing;
    missing.Form_Load();
    EXPECT_TRUE(missing.txtInfo_locked);
    EXPECT_EQ(missing.txtInfo, "WARNING:\r\nThe file \"" + workspace.file("TechSup74.txt") +
                                   "\" is missing from the application folder.");

    test::write_file(workspace.file("TechSup74.txt"), "Quorvan support\r\nLine two\r\n");
    QuorSupForm form;
    form.Form_Load();
    EXPECT_FALSE(form.txtInfo_locked);
    EXPECT_EQ(form.txtInfo, "Quorvan support\r\nLine two\r\n");
    form.lblemail_click();
    form.lblwebsite_click();
    // Clicks on the two labels are recorded by the scripted user interface, in the order they were
    // made. The mail address gets a mailto: prefix and the web address is passed as it is.
    const auto urls = ui.events(UiEvent::Kind::url);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].text, std::string("mailto:") + maker_support_mail);
    EXPECT_EQ(urls[1].text, maker_web_site);

    // Printed on the scripted choice; a cancelled dialog prints nothing.
    ui.queue_printer_cancel();
    // The first click meets the cancelled dialog, so it may leave neither a file nor a message.
    // The second therefore writes QVprt001.pdf, and its message is the only one found below.
    form.Cmdprint_Click();
    EXPECT_FALSE(std::filesystem::exists(workspace.file("QVprt001.pdf")));
    ui.queue_printer(pdf_printer_name, true);
    form.Cmdprint_Click();
    EXPECT_TRUE(std::filesystem::exists(workspace.file("QVprt001.pdf")));
    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text,
              "Text document was sent to printer: Quorvan PDF\r\nFile: " + workspace.file("QVprt001.pdf"));
    EXPECT_EQ(printer_state().print_landscape, -1);

    QuorSup window(form);
    window.show();
    // The widget takes over the form's lock: `form` found its file, so the text can be edited
    // here.
    EXPECT_FALSE(window.findChild<QPlainTextEdit*>("txtInfo")->isReadOnly());
    EXPECT_EQ(window.findChild<QGroupBox*>("fraTechSup")->title(), "For more Technical Support contact us at:");
    screenshot(window, "support.png");
}

// The support text ships with the program: beside it in the build and under
// share/quorvan of an installed copy. One in the application folder comes
// first; with none anywhere the window says that it is missing.
TEST_F(HelpWindows, SupportFindsTheTextShippedWithTheProgram)
{
    const struct {
        const char* name;
        const char* program;  // the program's folder, under the workspace
        const char* shipped;  // where the text lies, under the workspace; "" nowhere
        const char* own_text; // the application folder's own text, "" none
        const char* shown;    // "" the warning
    } cases[] = {
        {"beside the program (the build)", "build", "build", "", "shipped"},
        {"installed: bin/ and share/quorvan", "prefix/bin", "prefix/share/quorvan", "", "shipped"},
        {"the application folder's own first", "prefix/bin", "prefix/share/quorvan", "own", "own"},
        {"nowhere", "prefix/bin", "", "", ""},
    };
    const std::string application = workspace.file("work");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one workspace, so what an earlier one left must go. Otherwise the text
        // under prefix/share/quorvan from the third case would be found in the last, which expects
        // the warning, and so would the application folder's own text.
        std::filesystem::remove_all(workspace.file("build"));
        std::filesystem::remove_all(workspace.file("prefix"));
        std::filesystem::remove_all(application);
        std::filesystem::create_directories(workspace.file(c.program));
        std::filesystem::create_directories(application);
        // The search starts from this folder: the text may lie in it, or, for a program in
        // prefix/bin, in prefix/share/quorvan beside that bin.
        shell.program_folder = workspace.file(c.program);
        shell.application_folder = application;
        // An empty string in the table means that there is no such file, so the first character is
        // enough to decide.
        if (*c.shipped) {
            std::filesystem::create_directories(workspace.file(c.shipped));
            test::write_file(workspace.file(c.shipped) + "/TechSup74.txt", "shipped");
        }
        if (*c.own_text)
            test::write_file(application + "/TechSup74.txt", c.own_text);
        QuorSupForm form;
        form.Form_Load();
        if (*c.shown) {
            EXPECT_EQ(form.txtInfo, c.shown);
            EXPECT_FALSE(form.txtInfo_locked);
        } else {
            // The warning names only the path in the application folder, although the program's
            // own places were searched as well.
            EXPECT_EQ(form.txtInfo, "WARNING:\r\nThe file \"" + application +
                                        "/TechSup74.txt\" is missing from the application folder.");
            EXPECT_TRUE(form.txtInfo_locked);
        }
    }
}

// The build puts the text beside the program, and the text answers the
// conversion's messages that send the user to Help / Technical Support.
TEST(SupportText, TheBuildShipsItBesideTheProgram)
{
    // The text is looked for in the folder of the built executable and compared byte for byte with
    // its source under desktop, so a stale copy in the build fails here.
    const std::filesystem::path program(QUORVAN_EXECUTABLE);
    const std::string shipped = test::read_file((program.parent_path() / "TechSup74.txt").string());
    EXPECT_EQ(shipped, test::read_file(std::string(QUORVAN_FIXTURES) + "/../../desktop/TechSup74.txt"));
    for (const char* named : {"MultiPoint", "PointZ", "PolylineZ", "PolygonZ", "MultiPointZ", "PointM", "PolylineM",
                              "PolygonM", "MultiPointM", "version", "Definition problem"})
        EXPECT_NE(shipped.find(named), std::string::npos) << named;
    std::istringstream lines(shipped);
    std::string line;
    // getline removes only the line feed; a carriage return before it would count as one of the 76
    // characters.
    while (std::getline(lines, line))
        EXPECT_LE(line.size(), 76u) << "printed in Courier New 10 on a portrait page: " << line;
}

// Lets the window's page load; false when it did not within five seconds.
bool settled(frmBrowser& browser)
{
    QElapsedTimer clock;
    clock.start();
    // The page loads through Qt's event loop, so the wait has to process events, in turns of up to
    // 20 ms, instead of sleeping. It also waits for the working title to go, because callers
    // compare the window's title straight afterwards.
    while ((browser.Busy() || browser.windowTitle() == "Working...") && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return !browser.Busy();
}

TEST_F(HelpWindows, BrowserShowsLocalPagesAndWhatFails)
{
    test::write_file(workspace.file("index.html"), "<html><head><title>Quorvan help</title></head><body>"
                                                   "<h1>Quorvan help</h1><p>Flows between places.</p>"
                                                   "<p><a href=\"models.html\">Models</a></p></body></html>");
    test::write_file(workspace.file("models.html"),
                     "<html><head><title>Models</title></head><body><p>Gravity models.</p></body></html>");
    // Pages are given as file addresses in the workspace, which keeps the test off the network.
    const std::string start = "file://" + workspace.file("index.html");
    shell.browser_start_address = start;
    frmBrowser browser;
    browser.Form_Load();
    // No events have been processed since Form_Load, so the load is still under way and the title
    // shows it. This check must come before settled().
    EXPECT_EQ(browser.windowTitle(), "Working...");
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser.windowTitle(), "Quorvan help");
    EXPECT_EQ(browser.findChild<QComboBox*>("cboAddress")->currentText().toStdString(), start);
    browser.resize(640, 420);
    browser.show();
    screenshot(browser, "browser.png");

    browser.navigate("file://" + workspace.file("models.html"));
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser.LocationName(), "Models");
    // Two pages have been visited by now, index.html and models.html: Back returns to the first
    // and Forward to the second. Each is a load of its own and has to settle before its title is
    // read.
    browser.tbToolBar_ButtonClick("Back");
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser.LocationName(), "Quorvan help");
    browser.tbToolBar_ButtonClick("Forward");
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(browser.LocationName(), "Models");

    // A page that cannot be had is told in the window.
    browser.navigate("file://" + workspace.file("missing.html"));
    // A failed load must end as well: the window stops being busy and shows its own text in place
    // of the page.
    ASSERT_TRUE(settled(browser));
    const QString shown = browser.findChild<QTextBrowser*>("brwWebBrowser")->toPlainText();
    EXPECT_TRUE(shown.contains("This page cannot be shown")) << shown.toStdString();
    browser.tbToolBar_ButtonClick("Stop");
    // With no page title to show, the caption is the address that was asked for.
    EXPECT_EQ(browser.windowTitle().toStdString(), "file://" + workspace.file("missing.html"));
}

TEST_F(HelpWindows, BrowserWithoutStartAddressOpensEmpty)
{
    shell.browser_start_address.clear();
    frmBrowser browser;
    browser.Form_Load();
    // With no address there is nothing to load, so the window is idle at once and no call of
    // settled() is needed.
    EXPECT_FALSE(browser.Busy());
    EXPECT_TRUE(browser.findChild<QComboBox*>("cboAddress")->currentText().isEmpty());
}

TEST(ScrollBoxWidget, BarsAndContentFollowTheValues)
{
    test::application();
    ScrollBox box;
    box.resize(200, 150);
    auto* content = new QLabel;
    content->resize(100, 100);
    box.scrolled_control_set(content);
    box.show();
    // A content smaller than the box cannot be scrolled away from its corner.
    box.VScrollValue(box.logic().VScrollMax());
    // Maxima can be negative when the content is smaller than the box. Taken as they are, they
    // would push the content right and down, away from the corner; it must stay at 0, 0.
    box.HScrollValue(box.logic().HScrollMax());
    EXPECT_EQ(content->pos(), QPoint(0, 0));
    EXPECT_FALSE(box.findChild<QWidget*>("VScroll1")->isVisible());

    content->resize(600, 400);
    // Lets Qt deliver what the new size set off before the bars are looked at.
    QApplication::processEvents();
    EXPECT_TRUE(box.findChild<QWidget*>("VScroll1")->isVisible());
    EXPECT_TRUE(box.findChild<QWidget*>("HScroll1")->isVisible());
    EXPECT_TRUE(box.findChild<QWidget*>("picCorner")->isVisible());
    box.HScrollValue(300); // 300 twips: 20 pixels
    // A pixel is 15 twips here, so the stored 152 come to 10.1 and the content moves by 10 whole
    // pixels.
    box.VScrollValue(151); // 75.5 halves to 76, 152 twips: 10 pixels
    EXPECT_EQ(content->pos(), QPoint(-20, -10));
    EXPECT_EQ(box.logic().VScrollValue(), 152);
}

TEST(DialogLook, ColoursFollowKindTagAndState)
{
    test::application();
    QWidget form;
    // The form gets a grey of its own, and the frame below a green, so that a colour taken from
    // the form, from the frame or from the system palette can be told apart.
    QPalette grey = form.palette();
    grey.setColor(QPalette::Window, QColor(200, 200, 200));
    form.setPalette(grey);
    // The widgets are children of `form`, directly or through the frame, and are deleted with it.
    auto* help = new QLabel("help", &form);
    help->setProperty("Tag", "HLP");
    help->setFont(QFont("Sans", 14, QFont::Bold));
    auto* not_help = new QLabel("help", &form);
    not_help->setProperty("Tag", "hlp");
    auto* file = new QLabel("file", &form);
    file->setProperty("Tag", "FILE");
    auto* text = new QLineEdit(&form);
    text->setEnabled(false);
    auto* frame = new QGroupBox(&form);
    QPalette frame_colour = frame->palette();
    frame_colour.setColor(QPalette::Window, QColor(10, 120, 10));
    frame->setPalette(frame_colour);
    auto* check = new QCheckBox("in frame", frame);
    check->setEnabled(false);
    CheckForm(&form);

    const QPalette system = QApplication::palette();
    // QWidget::palette() answers for the widget's present state, so a disabled widget is read by
    // its disabled colours. The system palette has no such state, which is why the checks below
    // name the Disabled group for it.
    const auto back = [](QWidget* w) { return w->palette().color(QPalette::Window); };
    const auto fore = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    EXPECT_EQ(back(help), system.color(QPalette::ToolTipBase));
    EXPECT_TRUE(help->font().bold()) << "an enabled help text keeps its font";
    EXPECT_EQ(back(not_help), system.color(QPalette::Base)) << "tags are compared exactly: a tagged label";
    EXPECT_EQ(back(file), system.color(QPalette::Base)) << "a tagged label looks like a field";
    EXPECT_EQ(back(text), QColor(200, 200, 200)) << "a disabled field takes the form colour";
    EXPECT_EQ(text->palette().color(QPalette::Text), system.color(QPalette::Disabled, QPalette::Text))
        << "a disabled field's text reads grey, not in the window colour";
    // Guards legibility apart from the palette's roles: the text must differ from the background
    // it stands on.
    EXPECT_NE(text->palette().color(QPalette::Text), back(text));
    EXPECT_EQ(back(check), QColor(10, 120, 10)) << "a check box takes its frame's colour";
    EXPECT_EQ(fore(check), system.color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(check->font().pointSizeF(), 8.0);

    // Switched on again, the field takes the enabled colours.
    text->setEnabled(true);
    // The second pass works on a field whose palette still holds the disabled colours from the
    // first, and must overwrite both its background and its text.
    CheckForm(&form);
    EXPECT_EQ(back(text), system.color(QPalette::Base));
    EXPECT_EQ(text->palette().color(QPalette::Text), system.color(QPalette::Text));
}

} // namespace
} // namespace qv

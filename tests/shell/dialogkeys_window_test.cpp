// Every window's keys and size, as the one look gives them when a window is
// shown: Enter presses OK and no other button, Escape presses Cancel, a
// window opens wide enough for its title and large enough for its contents,
// and the menus' mnemonics are unique within each menu. Real forms on Qt's
// offscreen platform; pictures for a person to look at go to
// build/screenshots.
#include "cosmetics/quorsymb.h"
#include "distance/quortabl.h"
#include "mapview/state.h"
#include "platform/dbase.h"
#include "project/logwriter.h"
#include "project/report_window.h"
#include "project/state.h"
#include "shell/dialoglook_window.h"
#include "shell/menutree.h"
#include "shell/quormain_window.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "wide_table.h"
#include "window_app.h"
#include "support/widgets_app.h"
#include "tables/quordbp_window.h"
#include "tables/viewtable.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace qv {
namespace {

class DialogKeys : public test::LookedWindowTest {
protected:
    static void keep(QWidget* window, const char* name)
    {
        std::filesystem::create_directories(QUORVAN_SCREENSHOTS);
        EXPECT_TRUE(window->grab().save(QString(QUORVAN_SCREENSHOTS) + "/" + name));
    }
    // A key as a person types it: to the widget with the focus, passed on to
    // its parents while nobody takes it.
    static void type(QWidget* window, int key)
    {
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
};

TEST_F(DialogKeys, EnterInTheAirlineDialogPressesOk)
{
    menubutton_dump("&Airline Distance");
    QuortablForm form;
    quortabl_init(form);
    ui.queue_file_cancel(); // the table's name, asked by OK
    bool ok_pressed = false;
    const bool shown = test::when_shown(
        "Quortabl",
        [&](QWidget* dialog) {
            keep(dialog, "airline_dialog.png");
            auto* ok = dialog->findChild<QPushButton*>("OK");
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(default_button_of(dialog), ok);
            QObject::connect(ok, &QPushButton::clicked, [&] { ok_pressed = true; });
            type(dialog, Qt::Key_Return);
            // A cancelled name leaves the dialog open for another OK.
            if (dialog->isVisible())
                static_cast<QDialog*>(dialog)->reject();
        },
        [&] { form_view("Quortabl")(form); });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ok_pressed);
    const auto saves = ui.events(UiEvent::Kind::save_dialog);
    ASSERT_EQ(saves.size(), 1u) << "OK asks for the table's name";
}

TEST_F(DialogKeys, EscapeInADialogPressesCancel)
{
    menubutton_dump("&Airline Distance");
    QuortablForm form;
    quortabl_init(form);
    bool cancel_pressed = false;
    const bool shown = test::when_shown(
        "Quortabl",
        [&](QWidget* dialog) {
            auto* cancel = dialog->findChild<QPushButton*>("Cancel");
            ASSERT_NE(cancel, nullptr);
            QObject::connect(cancel, &QPushButton::clicked, [&] { cancel_pressed = true; });
            type(dialog, Qt::Key_Escape);
            if (dialog->isVisible())
                static_cast<QDialog*>(dialog)->reject();
        },
        [&] { form_view("Quortabl")(form); });
    ASSERT_TRUE(shown);
    EXPECT_TRUE(cancel_pressed);
    EXPECT_FALSE(form.is_open());
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(DialogKeys, TheReportWindowLeavesEnterToNoButton)
{
    project.report_print_save_visible = true;
    project.report_ok_caption = "&Abort";
    Quorreport window;
    window.show();
    QApplication::processEvents();
    keep(&window, "report_window.png");
    ASSERT_NE(window.findChild<QPushButton*>("PrintList"), nullptr);
    // What Enter presses in a dialog: its default button, or the focused
    // button that may become one.
    for (QPushButton* b : window.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
    // The run over, Enter closes the window with its Ok.
    project.report_ok_caption = "&Ok";
    window.refresh();
    EXPECT_TRUE(window.findChild<QPushButton*>("OK")->isDefault());
    EXPECT_FALSE(window.findChild<QPushButton*>("PrintList")->isDefault());
    window.close();
}

TEST_F(DialogKeys, AQuestionKeepsItsOwnDefaultAnswer)
{
    QMessageBox box(QMessageBox::Question, "Question", "Overwrite?", QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.show();
    QApplication::processEvents();
    EXPECT_EQ(box.defaultButton(), box.button(QMessageBox::Yes));
    EXPECT_TRUE(box.defaultButton()->isDefault());
    box.close();
}

TEST_F(DialogKeys, WindowsOpenWideEnoughForTheirTitles)
{
    // A window of fixed design size whose title is longer than its width.
    QDialog dialog;
    dialog.setWindowTitle("Choose Symbology for the Discrete Shading of the Map File");
    dialog.setFixedSize(200, 120);
    dialog.show();
    QApplication::processEvents();
    const int title = QFontMetrics(QApplication::font()).horizontalAdvance(dialog.windowTitle());
    EXPECT_GE(dialog.width(), title) << "the title is not cut";
    EXPECT_EQ(dialog.height(), 120);
    dialog.close();

    // Controls placed by hand below the design height are not cut off.
    QDialog placed;
    placed.setWindowTitle("Select");
    auto* cancel = new QPushButton("&Cancel", &placed);
    cancel->setGeometry(8, 150, 80, 24);
    placed.setFixedSize(300, 160);
    placed.show();
    QApplication::processEvents();
    EXPECT_GE(placed.height(), cancel->geometry().bottom() + 1 + 8);
    EXPECT_EQ(placed.width(), 300);

    // A message box, which lays itself out from its text, is as wide as its
    // title too.
    QMessageBox box(QMessageBox::Information, "Quorvan 7.4 Report of the Conversion", "Saved.", QMessageBox::Ok);
    box.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), QFontMetrics(QApplication::font()).horizontalAdvance(box.windowTitle()))
        << "the message box's title is not cut";
    box.close();
    placed.close();
}

TEST_F(DialogKeys, TheTableViewerShowsEveryColumn)
{
    const std::string path = workspace.file("WIDE.DBF");
    test::write_wide_table(path);
    QuordbpForm form;
    form.table_path = path;
    form.Caption = "View Table WIDE.DBF";
    Quordbp window(form);
    window.show();
    QApplication::processEvents();
    keep(&window, "table_viewer.png");
    QTableView* grid = window.grid();
    const int last = grid->model()->columnCount() - 1;
    EXPECT_LE(grid->horizontalHeader()->sectionViewportPosition(last) + grid->columnWidth(last),
              grid->viewport()->width())
        << "window " << window.width() << " x " << window.height();
    EXPECT_NE(grid->rowAt(0), -1);
    EXPECT_EQ(grid->rowAt(grid->viewport()->height() - 1), -1) << "every record in view";
    window.close();
}

// The mnemonics of the visible items under each title, in display order.
std::map<int, std::vector<char>> mnemonics_by_menu(const std::vector<std::string>& captions)
{
    std::map<int, std::vector<char>> menus;
    const auto tree = menu_tree();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        if (!menu_state()[i].visible || (tree[i].flags & menu_flag::separator))
            continue;
        if (const char m = caption_mnemonic(captions[i]))
            menus[tree[i].parent].push_back(m);
    }
    return menus;
}

// The caption without its mnemonic mark: what a command compares.
std::string unmarked(std::string caption)
{
    std::erase(caption, '&');
    return caption;
}

TEST_F(DialogKeys, MnemonicsAreUniqueWithinEachMenu)
{
    menus_prepare();
    for (const bool all_visible : {false, true}) {
        if (all_visible)
            for (MenuItemState& s : menu_state())
                s.visible = true;
        const std::vector<std::string> shown = menu_display_captions();
        for (const auto& [parent, letters] : mnemonics_by_menu(shown)) {
            const std::set<char> distinct(letters.begin(), letters.end());
            EXPECT_EQ(distinct.size(), letters.size())
                << "menu " << (parent < 0 ? "bar" : menu_state()[static_cast<std::size_t>(parent)].caption);
        }
        for (std::size_t i = 0; i < shown.size(); ++i)
            EXPECT_EQ(unmarked(shown[i]), unmarked(menu_state()[i].caption)) << "only the mark moves";
    }
}

TEST_F(DialogKeys, TheMainWindowsMenusShowUniqueMnemonics)
{
    menus_prepare();
    QuorMain window;
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    const QList<QMenu*> menus = window.findChildren<QMenu*>();
    ASSERT_FALSE(menus.empty());
    const auto check = [](const QList<QAction*>& actions, const std::string& where) {
        std::set<QChar> seen;
        for (QAction* a : actions) {
            if (!a->isVisible() || a->isSeparator())
                continue;
            const QString text = QString(a->text()).replace("&&", "");
            const int at = text.indexOf('&');
            if (at < 0 || at + 1 >= text.size())
                continue;
            EXPECT_TRUE(seen.insert(text[at + 1].toLower()).second) << where << ": " << a->text().toStdString();
        }
    };
    check(window.menuBar()->actions(), "menu bar");
    for (QMenu* menu : menus)
        check(menu->actions(), menu->title().toStdString());
    // The two that shared D under Create.
    const auto text_of = [&](const char* name) {
        return window.item_action(menu_position(name))->text().toStdString();
    };
    EXPECT_EQ(text_of("MainCreaDiss"), "&Dissolve");
    EXPECT_NE(caption_mnemonic(text_of("MainCreaTabl")), 'd');
}

} // namespace
} // namespace qv

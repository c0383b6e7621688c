// Qt implementation of the ui driver: message and question boxes, file and
// folder dialogs, text measuring, screen size, the main window's frame
// (caption, status bar, progress bar, menu lock, pointer) and yields.
#include "platform/busy_yield.h"
#include "platform/codepage.h"
#include "platform/file_lookup.h"
#include "platform/outputpass.h"
#include "platform/qt_ui.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QRadioButton>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFontDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStringList>
#include <QUrl>
#include <QWidget>

namespace qv {

namespace qt_ui_window_detail {
namespace {
// A twip is a 1440th of an inch, so pixels become twips by 1440 / dpi: 15 to a pixel at 96 dots
// per inch.
constexpr double twips_per_inch = 1440.0;

QMessageBox::Icon qt_icon(int icon_style)
{
    switch (icon_style) {
    case icon::stop: return QMessageBox::Critical;
    case icon::question: return QMessageBox::Question;
    case icon::exclamation: return QMessageBox::Warning;
    case icon::information: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// "Text (*.txt)|*.txt|All|*.*" as Qt's "Text (*.txt);;All (*.*)": the
// patterns in brackets after the description, unless it ends with them.
QString qt_filter(const std::string& filter)
{
    QStringList parts = to_qstring(filter).split('|');
    QStringList qt;
    // Descriptions and patterns come in pairs, and a last part without a partner is dropped. Qt
    // separates patterns by spaces: "Map|*.map;*.mpx" becomes "Map (*.map *.mpx)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patterns = "(" + QString(parts[i + 1]).replace(';', ' ').trimmed() + ")";
        qt << (description.endsWith(patterns) ? description : description + " " + patterns);
    }
    // A filter without a '|' splits into one part, so the loop adds nothing and the list shows all
    // files.
    if (qt.isEmpty())
        qt << "All files (*)";
    return qt.join(";;");
}

// An open dialog that finds a typed name in any letter case, as the rest of
// the program finds names: "REGION.006" opens region.006 instead of being
// refused as not found. Qt's own dialog is used everywhere, since a native
// one compares case and cannot be taught otherwise.
class NamedFileDialog final : public QFileDialog {
public:
    NamedFileDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title)
    {
        // Set first, because the views and the name box searched for below belong to Qt's own
        // dialog and a native one has none of them.
        setOption(QFileDialog::DontUseNativeDialog);
        // A name picked in the list is the shown folder's; one typed is not.
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            // These are Qt's names for the two views of the file list. Other item views in the
            // dialog, such as the side bar of places, do not pick a file.
            if (view->objectName() != "listView" && view->objectName() != "treeView")
                continue;
            connect(view, &QAbstractItemView::pressed, this, [this] { picked_ = true; });
            connect(view, &QAbstractItemView::activated, this, [this] { picked_ = true; });
            if (QItemSelectionModel* model = view->selectionModel())
                connect(model, &QItemSelectionModel::currentChanged, this, [this, view] {
                    // Moving with the arrow keys changes the current item without a press. The
                    // focus test leaves out changes that happen while the user is typing in the
                    // name box.
                    if (view->hasFocus())
                        picked_ = true;
                });
        }
        // textEdited comes from the user's typing and not from setText, so the name that the
        // dialog writes into the box after a pick does not undo the pick.
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit"))
            connect(edit, &QLineEdit::textEdited, this, [this] { picked_ = false; });
    }

    // The dialog's own proposal in its folder: accepted as it stands, it is
    // that folder's file, not a typed name.
    void propose(const QString& name)
    {
        // accept() compares the name box with this text; once the user changes a letter, the name
        // counts as typed.
        proposed_ = name;
        selectFile(name);
    }

    // The list shows what `pattern` matches, and the name box asks for a name.
    void ask_for_name(const QString& pattern)
    {
        // A filter of the list that holds the pattern is chosen; another
        // pattern comes last, so that the caller's filter numbers stay.
        QStringList filters = nameFilters();
        QString chosen;
        // The pattern must be the whole filter or all that its closing brackets hold: "*.map"
        // finds "Map (*.map)" but not "Maps (*.map *.mpx)". When several match, the last is
        // chosen.
        for (const QString& filter : filters)
            if (filter == pattern || filter.endsWith("(" + pattern + ")", Qt::CaseInsensitive))
                chosen = filter;
        if (chosen.isEmpty()) {
            filters.append(pattern);
            setNameFilters(filters);
            chosen = pattern;
        }
        selectNameFilter(chosen);
        if (auto* edit = findChild<QLineEdit*>("fileNameEdit")) {
            // The pattern must not stay in the box, where the next accept would take it for a name
            // again.
            edit->clear();
            edit->setPlaceholderText("Type a name for the file");
            // The name is typed next: the box keeps the keys.
            edit->setFocus(Qt::OtherFocusReason);
        }
    }

    // Corrects the name box before Qt's accept reads it. The order counts: selectedFiles() is made
    // from the box's text, so the search for another letter case and the check of a save name both
    // see the name after it was resolved.
    void accept() override
    {
        auto* edit = findChild<QLineEdit*>("fileNameEdit");
        // A pattern typed to save under filters the list instead.
        if (acceptMode() == QFileDialog::AcceptSave && edit &&
            QFileInfo(edit->text().trimmed()).fileName().contains(QRegularExpression("[*?]"))) {
            ask_for_name(QFileInfo(edit->text().trimmed()).fileName());
            // Leaving without QFileDialog::accept keeps the dialog open.
            return;
        }
        // A typed relative name is the workspace's, whatever folder the
        // dialog shows; a quoted list of several is the list's.
        const QString typed = edit ? edit->text().trimmed() : QString();
        // With "roads.map" proposed and left alone, the file is the shown folder's; changed to
        // "road.map" it goes through typed_name_resolve. Full paths and picked names stay as they
        // are.
        if (!picked_ && !typed.isEmpty() && typed != proposed_ && !typed.startsWith('"') &&
            QFileInfo(typed).isRelative())
            edit->setText(to_qstring(typed_name_resolve(from_qstring(typed))));
        if (acceptMode() == QFileDialog::AcceptOpen && edit && !edit->text().trimmed().isEmpty()) {
            QStringList names = selectedFiles();
            bool found_other = false;
            for (QString& name : names) {
                // A name that exists as written is kept, so an exact match goes before one in
                // another letter case.
                if (QFileInfo::exists(name))
                    continue;
                const QString found = to_qstring(file_lookup_nocase(from_qstring(name)));
                // The answer counts if it differs and stands on the disk. Otherwise the name stays
                // as typed and Qt's accept tells the user that it was not found.
                if (found != name && QFileInfo::exists(found)) {
                    name = found;
                    found_other = true;
                }
            }
            // Qt reads several names from the box as quoted and parted by spaces, as in "a.map"
            // "b.map", and a single one without quotes. The box is left alone when no name
            // changed.
            if (found_other)
                edit->setText(names.size() == 1 ? names.front() : "\"" + names.join("\" \"") + "\"");
        }
        // A name the program refuses is refused in its own words, never
        // first offered for replacing: the question is left out for it.
        const bool confirms = !testOption(QFileDialog::DontConfirmOverwrite);
        // The hook is tested before it is called because it may not be filled, and the list is
        // tested because front() needs an entry. With the question switched off by the caller, the
        // hook is not asked.
        if (acceptMode() == QFileDialog::AcceptSave && confirms && save_choice_refused_hook &&
            !selectedFiles().isEmpty() && save_choice_refused_hook(from_qstring(selectedFiles().front())))
            setOption(QFileDialog::DontConfirmOverwrite, true);
        // A refused name is accepted here too: the dialog closes, and the refusal is left to the
        // caller.
        QFileDialog::accept();
        // The dialog can stay open after accept, for instance when the user declines to replace a
        // file, so the caller's setting has to be back for the next try.
        setOption(QFileDialog::DontConfirmOverwrite, !confirms);
    }

private:
    QString proposed_;
    // Whether the name came from the list rather than from typing; the last of the two to happen
    // decides.
    bool picked_ = false;
};

// Null while no such window stands. The dialogs then open without a parent, and show_status and
// frame_changed test for it.
QMainWindow* main_window()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == "QuorMain")
            return qobject_cast<QMainWindow*>(widget);
    }
    return nullptr;
}

// Keeps the last frame and the last panel text, and looks the main window up at each use instead
// of holding a pointer, so the window may come and go while the driver lives.
class QtUi final : public UiDriver {
public:
    void show_message(const std::string& text, const std::string& title, int icon_style) override
    {
        QMessageBox box(qt_icon(icon_style), to_qstring(title), to_qstring(text), QMessageBox::Ok);
        box.exec();
    }

    int ask_question(const std::string& text, int style, const std::string& title) override
    {
        QMessageBox::StandardButtons buttons;
        // The style is compared whole, and a value without a case of its own gives a box with OK
        // alone.
        switch (style) {
        case reply::style_ok_cancel: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
        case reply::style_yes_no_cancel: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
        case reply::style_yes_no: buttons = QMessageBox::Yes | QMessageBox::No; break;
        case reply::style_abort_retry_ignore:
            buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
            break;
        case reply::style_retry_cancel: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
        default: buttons = QMessageBox::Ok; break;
        }
        QMessageBox box(QMessageBox::Question, to_qstring(title), to_qstring(text), buttons);
        switch (box.exec()) {
        case QMessageBox::Ok: return reply::ok;
        case QMessageBox::Yes: return reply::yes;
        case QMessageBox::No: return reply::no;
        case QMessageBox::Retry: return reply::retry;
        case QMessageBox::Abort: return reply::abort;
        case QMessageBox::Ignore: return reply::ignore;
        // Cancel comes here, together with anything that has no case above.
        default: return reply::cancel;
        }
    }

    double text_width_twips(const std::string& text, const std::string& font_name, double points) override
    {
        QFont font(to_qstring(font_name));
        font.setPointSizeF(points);
        const QFontMetricsF metrics(font);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
        // The advance is in pixels of the screen: 48 pixels at 96 dots per inch are 48 * 1440 / 96
        // = 720 twips. Without a screen 96 is assumed.
        return metrics.horizontalAdvance(to_qstring(text)) * twips_per_inch / dpi;
    }

    int screen_width_twips() override { return screen_twips(true); }
    int screen_height_twips() override { return screen_twips(false); }

    void show_status(int, const std::string& text) override
    {
        // Stored even while the simple status text covers the bar or no window stands, so that
        // frame_changed can show it later.
        panel_text_ = to_qstring(text);
        if (QMainWindow* window = main_window(); window && !frame_.status_simple)
            window->statusBar()->showMessage(panel_text_);
    }

    double text_height_twips(const std::string& text, const std::string& font_name, double points) override
    {
        QFont font(to_qstring(font_name));
        font.setPointSizeF(points);
        const QFontMetricsF metrics(font);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        // Uses the vertical resolution, where the width uses the horizontal one. The bounding
        // rectangle is at least as high as the font's own height, so text without tall letters
        // does not measure less.
        return metrics.boundingRect(to_qstring(text)).height() * twips_per_inch / dpi;
    }

    bool show_open(CmDlg& dialog) override { return file_dialog(dialog, false); }
    bool show_save(CmDlg& dialog) override { return file_dialog(dialog, true); }

    FolderChoice browse_for_folder(const std::string& start_folder, const std::string& title) override
    {
        const QString chosen =
            QFileDialog::getExistingDirectory(main_window(), to_qstring(title), to_qstring(start_folder));
        // Qt reports a cancelled folder dialog as an empty name; the true passes that on.
        if (chosen.isEmpty())
            return {{}, true};
        return {from_qstring(chosen), false};
    }

    bool choose_font(FontChoice& font) override
    {
        QFont initial(to_qstring(font.name));
        // Qt refuses a point size of zero or less, so 10 is taken for a choice that has none yet.
        initial.setPointSizeF(font.size > 0 ? font.size : 10);
        initial.setBold(font.bold);
        initial.setItalic(font.italic);
        initial.setStrikeOut(font.strikethru);
        initial.setUnderline(font.underline);
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, initial, main_window());
        if (!ok)
            return false;
        // The values are given by position and must follow the order in which FontChoice declares
        // its members. A cancelled dialog has returned above and leaves `font` untouched.
        font = {chosen.bold(),       chosen.italic(),    from_qstring(chosen.family()),
                chosen.pointSizeF(), chosen.strikeOut(), chosen.underline()};
        return true;
    }

    bool printer_select(PrinterChoice& choice) override
    {
        QDialog box(main_window());
        box.setObjectName("PrinterDialog");
        box.setWindowTitle("Print");
        // The layout and the widgets belong to `box`, which stands on the stack, so they are
        // deleted with it on each way out.
        auto* layout = new QFormLayout(&box);
        auto* names = new QComboBox(&box);
        names->setObjectName("cboPrinter");
        for (const std::string& name : choice.device_names)
            names->addItem(to_qstring(name));
        // A name that is not in the list changes nothing, and the first printer stays selected.
        names->setCurrentText(to_qstring(choice.device_name));
        layout->addRow("&Name:", names);
        // Radio buttons with the same parent exclude each other, so no button group is needed.
        auto* portrait = new QRadioButton("P&ortrait", &box);
        auto* landscape = new QRadioButton("&Landscape", &box);
        (choice.landscape ? landscape : portrait)->setChecked(true);
        layout->addRow("Orientation:", portrait);
        layout->addRow("", landscape);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        layout->addRow(buttons);
        if (box.exec() != QDialog::Accepted)
            return false;
        // Written after OK alone, so a cancelled dialog leaves the caller's choice as it was.
        choice.device_name = from_qstring(names->currentText());
        choice.landscape = landscape->isChecked();
        return true;
    }

    void open_url(const std::string& url) override { QDesktopServices::openUrl(QUrl(to_qstring(url))); }

    void show_form(ModalForm& form) override
    {
        FormView view = form_view(form.form_name());
        // A form with no view registered under its name is left to the base driver.
        if (!view) {
            UiDriver::show_form(form);
            return;
        }
        view(form);
        form_answered();
        // A view that ended otherwise counts as closed by the close box.
        if (form.is_open())
            form.close_box();
    }

    void frame_changed(const FrameView& view) override
    {
        // Read before frame_ is overwritten. Qt stacks override cursors, so each set needs one
        // restore; acting on a change alone keeps the two paired when many frames in a row are
        // busy.
        const bool pointer_was_busy = frame_.busy_pointer;
        frame_ = view;
        if (view.busy_pointer != pointer_was_busy) {
            if (view.busy_pointer)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        }
        QMainWindow* window = main_window();
        // The frame is stored and the pointer changed by now, so without a window only the drawing
        // is skipped.
        if (!window)
            return;
        // An empty caption leaves the window's title as it is.
        if (!view.caption.empty())
            window->setWindowTitle(to_qstring(view.caption));
        QStatusBar* bar = window->statusBar();
        bar->showMessage(view.status_simple ? to_qstring(view.status_simple_text) : panel_text_);
        auto* progress = window->findChild<QProgressBar*>("ProgressBar1");
        // Made at the first frame and found by its object name afterwards, so a main window built
        // anew gets a bar of its own and one window never gets two.
        if (!progress) {
            progress = new QProgressBar(bar);
            progress->setObjectName("ProgressBar1");
            progress->setRange(0, 100);
            bar->addPermanentWidget(progress);
        }
        progress->setValue(view.progress_value);
        progress->setVisible(view.progress_visible);
        const QList<QAction*> titles = window->menuBar()->actions();
        for (QAction* title : titles) {
            // Help has a switch of its own, so it can stay open to the user while the other menus
            // are locked.
            const bool help = title->objectName() == "MainHelp";
            title->setEnabled(help ? view.help_enabled : view.menus_enabled);
        }
    }

    double timer() override { return system_timer(); }
    void pause(double seconds) override { system_pause(seconds); }
    void beep() override { QApplication::beep(); }

    int yield() override
    {
        busy_yield();
        // Counted after busy_yield, so that a window closed during it is left out. Dialogs count
        // too, being top-level widgets.
        int visible = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible())
                ++visible;
        }
        return visible;
    }

private:
    bool file_dialog(CmDlg& dialog, bool save)
    {
        NamedFileDialog box(main_window(), to_qstring(dialog.dialog_title));
        // The filters come before ask_for_name, which searches them for the proposed pattern.
        box.setNameFilter(qt_filter(dialog.filter));
        box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        if (save)
            box.setFileMode(QFileDialog::AnyFile);
        else if (dialog.flags & cdl::allow_multiselect)
            box.setFileMode(QFileDialog::ExistingFiles);
        else
            box.setFileMode(QFileDialog::ExistingFile);
        // accept() reads this option, so without the flag neither the question about replacing nor
        // the check by save_choice_refused_hook takes place.
        if (!(dialog.flags & cdl::overwrite_prompt))
            box.setOption(QFileDialog::DontConfirmOverwrite);
        QString ext = to_qstring(dialog.default_ext);
        if (ext.startsWith('.'))
            ext.remove(0, 1);
        // Added to a name typed without a suffix: with "map", "roads" comes back as "roads.map".
        if (!ext.isEmpty())
            box.setDefaultSuffix(ext);
        const QFileInfo proposed(to_qstring(dialog.file_name));
        // The folder comes before the name, because only the bare file name is proposed and it is
        // taken as standing in the folder shown.
        box.setDirectory(to_qstring(file_dialog_start(dialog)));
        // A proposed pattern filters the list; the name box waits for a name.
        if (proposed.fileName().contains(QRegularExpression("[*?]")))
            box.ask_for_name(proposed.fileName());
        else if (!dialog.file_name.empty())
            box.propose(proposed.fileName());
        const int answer = box.exec();
        // What the dialog covered is drawn again before the command goes on:
        // a long step after it would otherwise leave its picture standing.
        box.hide();
        busy_yield();
        if (answer != QDialog::Accepted || box.selectedFiles().isEmpty())
            return false;
        // Filter numbers start at 1, so the second filter has index 1 and gives 2; a pattern added
        // by ask_for_name gets the last number. A cancelled dialog has returned above, so the
        // caller's fields change from here on.
        dialog.filter_index = static_cast<std::int32_t>(box.nameFilters().indexOf(box.selectedNameFilter())) + 1;
        dialog.file_names.clear();
        for (const QString& file : box.selectedFiles())
            dialog.file_names.push_back(from_qstring(file));
        // The list was found not empty above, so there is a first name; with several chosen,
        // file_name and file_title both tell of that one.
        dialog.file_name = dialog.file_names.front();
        dialog.file_title = from_qstring(QFileInfo(box.selectedFiles().front()).fileName());
        return true;
    }

    FrameView frame_;
    QString panel_text_;

    static int screen_twips(bool width)
    {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Without a screen a size of 1024 by 768 pixels at 15 twips each is assumed, that is 15360
        // by 11520.
        if (!screen)
            return width ? 1024 * 15 : 768 * 15;
        const QSize size = screen->size();
        const double dpi = width ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY();
        // The fraction is cut off. A width of 1920 pixels at 96 dots per inch gives 1920 * 1440 /
        // 96 = 28800.
        return static_cast<int>((width ? size.width() : size.height()) * twips_per_inch / dpi);
    }
};
} // namespace
} // namespace qt_ui_window_detail

std::unique_ptr<UiDriver> make_qt_ui_driver()
{
    return std::make_unique<qt_ui_window_detail::QtUi>();
}

} // namespace qv

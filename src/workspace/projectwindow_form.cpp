// The project window's widgets: reference labels that choose on a click,
// content labels beside them, the view settings and the buttons. The logic
// decides everything; the widgets only show it.
#include "workspace/projectwindow_form.h"

#include "platform/codepage.h"
#include "shell/state.h"
#include "shell/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace qv {

namespace projectwindow_form_detail {
namespace {

// A reference label: a click chooses, a right click removes.
class ReferenceLabel : public QLabel {
public:
    // The constructor only sets the look. A QLabel leaves its background unpainted by default, so
    // the white Window colour further down shows only because setAutoFillBackground is turned on.
    ReferenceLabel(std::function<void(int)> handler, QWidget* parent) : QLabel(parent), handler_(std::move(handler))
    {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setMinimumWidth(320);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    // Acts on the press, not on the release. The right button is passed on as 2 and any other
    // button, the middle one included, as 1, which are the numbers the form's MouseDown handlers
    // expect. A disabled label ignores the click, so a reference that refresh() has switched off
    // cannot be changed here.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (isEnabled())
            handler_(event->button() == Qt::RightButton ? 2 : 1);
    }

private:
    std::function<void(int)> handler_;
};

// One line of the file grid. `name` is both the object name and the key in labels_, so it must
// match the name refresh() looks up. A null `content` means no content label beside the reference,
// and a null `handler` marks the work space, whose click takes no button.
struct Row {
    const char* caption;
    const char* name;
    const char* content;
    const char* tip;
    void (QuorProjectForm::*handler)(int);
};

} // namespace
} // namespace projectwindow_form_detail

// Builds each widget once and leaves its changing state to refresh(). Nearly every signal follows
// the same path: the slot hands the click to form_, the form changes its own fields, and refresh()
// copies them back to the widgets. The connected signals (clicked, activated, textActivated) fire
// on user action only, so the values refresh() sets do not call the form's handlers again.
QuorProject::QuorProject(QuorProjectForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("QuorProject");
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* assistant_row = new QHBoxLayout();
    assistant_row->addWidget(new QLabel("Activation Assistant:", this));
    assistant_ = new QComboBox(this);
    assistant_->setObjectName("Assistant");
    // The rows are copied here once and refresh() does not reload them, so form_.Assistant has to
    // be filled before the dialog is built.
    for (const std::string& row : form_.Assistant)
        assistant_->addItem(to_qstring(row));
    assistant_->setMaxVisibleItems(24);
    // The combo box keeps the order of form_.Assistant, so its index picks the same row there;
    // at() throws should the two ever differ in length.
    connect(assistant_, &QComboBox::activated, this, [this](int index) {
        form_.Assistant_Click(form_.Assistant.at(static_cast<std::size_t>(index)));
        refresh();
    });
    assistant_row->addWidget(assistant_, 1);
    auto* help_button = new QPushButton("&Help", this);
    help_button->setObjectName("CBhelp");
    connect(help_button, &QPushButton::clicked, this, [this] { form_.CBhelp_Click(); });
    assistant_row->addWidget(help_button);
    layout->addLayout(assistant_row);
    help_text_ = new QLabel(this);
    help_text_->setObjectName("HelpText");
    help_text_->setWordWrap(true);
    layout->addWidget(help_text_);

    auto* files = new QGroupBox("Currently Active Folders and Files", this);
    auto* grid = new QGridLayout(files);
    // The order of these entries is the order of the grid rows from top to bottom.
    const projectwindow_form_detail::Row rows[] = {
        {"Work space (folder/directory)", "WorkSpace", nullptr,
         "Work space will be used for writing project and temporary files; user must have read/write access.", nullptr},
        {"Import File", "ImportFile", "LblImportContent", "Open BNA for drawing or conversion",
         &QuorProjectForm::ImportFile_MouseDown},
        {"Map File", "MapFile", "LblMapContent", "Open Quorvan Mapfile for Display or Create functionality",
         &QuorProjectForm::MapFile_MouseDown},
        {"Distance Table", "DistanceTable", "LblDistanceContent",
         "Open Distance Table for Quorvan Analysis. Origin and Destination files will be matched  ",
         &QuorProjectForm::DistanceTable_MouseDown},
        {"Origin File", "OriginFile", "LblOriginContent", "Open Origin File for various Quorvan functionalities",
         &QuorProjectForm::OriginFile_MouseDown},
        {"Destination File", "DestinationFile", "LblDestinationContent",
         "Open Destination File for various Quorvan functionalities", &QuorProjectForm::DestinationFile_MouseDown},
        {"Flow File", "FlowFile", "LblFlowContent",
         "Open Desire Line File. Labels must match with Origin and Destination File",
         &QuorProjectForm::FlowFile_MouseDown},
        {"Flow Table", "FlowTable", nullptr, "Open results of gravity models for statistics and graphic display",
         &QuorProjectForm::FlowTable_MouseDown},
        {"Flow Export File", "ExportFile", nullptr, "Open File for Desire Line Export in BNA Format",
         &QuorProjectForm::ExportFile_MouseDown},
        {"Symbology File", "SymbologyFile", nullptr, "Open File containing User defined Symbology Settings ",
         &QuorProjectForm::SymbologyFile_MouseDown},
        {"Background Bitmap", "BitmapFile", nullptr,
         "Work space will be used for writing project and temporary files; user must have read/write access.",
         &QuorProjectForm::BitmapFile_MouseDown},
    };
    int r = 0;
    for (const projectwindow_form_detail::Row& row : rows) {
        grid->addWidget(new QLabel(row.caption, files), r, 0);
        // The member pointer is copied because the click handler outlives `rows`, which is gone
        // when the constructor returns.
        auto handler = row.handler;
        auto* label = new projectwindow_form_detail::ReferenceLabel(
            [this, handler](int button) {
                // The work space has no handler of its own: a left click calls WorkSpace_Click and
                // a right click does nothing, so it cannot be emptied like the other references.
                if (handler)
                    std::invoke(handler, form_, button);
                else if (button != 2)
                    form_.WorkSpace_Click();
                // The whole window is refreshed, not just this label, because one choice can
                // change others; a distance table, for instance, also brings its origin and
                // destination files.
                refresh();
            },
            files);
        label->setObjectName(row.name);
        label->setToolTip(row.tip);
        // refresh() fetches labels with at(), which throws on an unknown name, so each name listed
        // there must be entered in labels_ during construction.
        labels_[row.name] = label;
        grid->addWidget(label, r, 1);
        if (row.content) {
            auto* content = new QLabel(files);
            content->setObjectName(row.content);
            labels_[row.content] = content;
            grid->addWidget(content, r, 2);
        }
        ++r;
    }
    full_path_ = new QCheckBox("Show Full Paths", files);
    full_path_->setToolTip("Always show full paths for selected files");
    connect(full_path_, &QCheckBox::clicked, this, [this](bool on) {
        // The new state has to be stored first, since ChkFullPath_Click rewrites the references
        // according to ChkFullPath.
        form_.ChkFullPath = on;
        form_.ChkFullPath_Click();
        refresh();
    });
    // After the loop r is one past the last file row: eleven entries fill rows 0 to 10, so the
    // check box lands in row 11 under the reference labels.
    grid->addWidget(full_path_, r, 1);
    layout->addWidget(files);

    auto* view = new QGroupBox("View Settings", this);
    auto* vgrid = new QGridLayout(view);
    vgrid->addWidget(new QLabel("Files/Tables", view), 0, 0);
    vgrid->addWidget(new QLabel("All", view), 0, 1);
    vgrid->addWidget(new QLabel("Subset", view), 0, 2);
    // Each entry holds the caption, the box under "All" and the box under "Subset". The import
    // file has no subset box, so its last place is null and is skipped below, before a string is
    // made from it.
    const char* check_rows[][3] = {{"Import File", "Chkimport", nullptr},
                                   {"Map File", "ChkMap", "ChkMapSel"},
                                   {"Origin File", "ChkOrigin", "ChkOriginSel"},
                                   {"Destination File", "ChkDestination", "ChkDestinationSel"}};
    for (int i = 0; i < 4; ++i) {
        vgrid->addWidget(new QLabel(check_rows[i][0], view), i + 1, 0);
        for (int c = 1; c <= 2; ++c) {
            if (!check_rows[i][c])
                continue;
            auto* box = new QCheckBox(view);
            box->setObjectName(check_rows[i][c]);
            const std::string box_name = check_rows[i][c];
            connect(box, &QCheckBox::clicked, this, [this, box_name](bool on) {
                // view_check returns a reference into the form, so the tick is stored in the form
                // itself. It must be set before ViewCheck_Click, which reads it to clear the
                // partner box; refresh() then shows the partner cleared.
                FormCheck& state = view_check(box_name);
                state.checked = on;
                form_.ViewCheck_Click(state);
                refresh();
            });
            if (box_name == "ChkDestination")
                box->setToolTip("Check destination file for view setting");
            checks_[check_rows[i][c]] = box;
            vgrid->addWidget(box, i + 1, c);
        }
    }
    view_list_ = new QListWidget(view);
    view_list_->setObjectName("ViewList");
    view_list_->setMaximumHeight(80);
    view_parameters_ = new QLabel(view);
    view_parameters_->setObjectName("LblViewParameters");
    vgrid->addWidget(view_parameters_, 0, 3);
    // The list spans grid rows 1 to 4 and so stands beside the four rows of check boxes.
    vgrid->addWidget(view_list_, 1, 3, 4, 1);
    vgrid->addWidget(new QLabel("View Corner", view), 5, 0);
    vgrid->addWidget(new QLabel("X-Value", view), 5, 1);
    vgrid->addWidget(new QLabel("Y-Value", view), 5, 2);
    vgrid->addWidget(new QLabel("Lower Left", view), 6, 0);
    vgrid->addWidget(new QLabel("Upper Right ", view), 7, 0);
    const char* corners[][2] = {{"XMin", "Current Mapextent: Left"},
                                {"YMin", "Current Mapextent: Bottom"},
                                {"XMax", "Current Mapextent: Right"},
                                {"YMax", "Current Mapextent: Top"}};
    for (int i = 0; i < 4; ++i) {
        auto* corner = new QLabel(view);
        corner->setObjectName(corners[i][0]);
        corner->setToolTip(corners[i][1]);
        labels_[corners[i][0]] = corner;
        // Places the corners two to a row: i = 0 (XMin) gives row 6, column 1; i = 1 (YMin) row 6,
        // column 2; i = 2 (XMax) row 7, column 1; i = 3 (YMax) row 7, column 2. This matches the
        // "Lower Left" and "Upper Right" captions and the X and Y headings, so the order of
        // `corners` matters.
        vgrid->addWidget(corner, 6 + i / 2, 1 + i % 2);
    }
    vgrid->addWidget(new QLabel("Measurement Unit:", view), 6, 3);
    // The project's unit: chosen here once Set has taken the view.
    unit_ = new QComboBox(view);
    unit_->setObjectName("MapUnit");
    QStringList units{"[Unknown]"};
    for (const char* name : map_unit_names)
        units << name;
    // Sorting moves "[Unknown]" to wherever its bracket falls among the names, so refresh() finds
    // it by text and not by a fixed index.
    units.sort();
    unit_->addItems(units);
    vgrid->addWidget(unit_, 7, 3);
    // While the unit cannot be chosen the window says how it can.
    unit_hint_ = new QLabel("Tick a file and press Set to choose the unit", view);
    unit_hint_->setObjectName("UnitHint");
    unit_hint_->setWordWrap(true);
    vgrid->addWidget(unit_hint_, 8, 3);
    // Stores the chosen text as it stands. Picking "[Unknown]" therefore puts that word into
    // MapUnit, while an empty MapUnit is shown as the same entry.
    connect(unit_, &QComboBox::textActivated, this,
            [this](const QString& text) { form_.MapUnit = from_qstring(text); });
    set_ = new QPushButton("Se&t", view);
    set_->setObjectName("CBset");
    set_->setToolTip("Set view to checked files only");
    add_ = new QPushButton("A&dd", view);
    add_->setObjectName("CBadd");
    add_->setToolTip("Add checked files to view list");
    vgrid->addWidget(set_, 8, 1);
    vgrid->addWidget(add_, 8, 2);
    connect(set_, &QPushButton::clicked, this, [this] {
        form_.CBset_Click();
        refresh();
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        form_.CBadd_Click();
        refresh();
    });
    layout->addWidget(view);

    auto* buttons = new QHBoxLayout();
    close_all_ = new QPushButton("&Close All", this);
    close_all_->setToolTip("Undo all file and table selections");
    reset_ = new QPushButton("&Reset", this);
    reset_->setToolTip("Reset all original project parameters");
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setToolTip("Do not store any changes in project file");
    save_as_ = new QPushButton("Save &As", this);
    save_as_->setToolTip("Store all changes in new project file");
    save_ = new QPushButton("&Save", this);
    save_->setToolTip("Store all changes in current project file");
    auto* options = new QPushButton("&Options", this);
    options->setToolTip("Change Apllication Folder and/or Database Management System");
    for (QPushButton* b : {close_all_, reset_, options, cancel, save_as_, save_})
        buttons->addWidget(b);
    // Cancel is kept out of the table below because it ends the dialog with reject(), not
    // accept(). The form is closed first, so that the check after exec() does not treat this as a
    // window closed from outside.
    connect(cancel, &QPushButton::clicked, this, [this] {
        form_.CBcancel_Click();
        reject();
    });
    // These buttons share one rule: run the form's handler, then look at whether the form is still
    // open.
    const std::pair<QPushButton*, void (QuorProjectForm::*)()> actions[] = {
        {close_all_, &QuorProjectForm::CBCloseAll_Click},
        {reset_, &QuorProjectForm::CbReset_Click},
        {options, &QuorProjectForm::CBoptions_Click},
        {save_as_, &QuorProjectForm::CBsaveAs_Click},
        {save_, &QuorProjectForm::CBsave_Click}};
    for (const auto& [button, handler] : actions) {
        connect(button, &QPushButton::clicked, this, [this, handler] {
            std::invoke(handler, form_);
            // The handler decides whether the window ends. When it has closed the form the dialog
            // is accepted; when it leaves the form open, as a save that did not go through may do,
            // the dialog stays and shows the form's current state.
            if (!form_.is_open())
                accept();
            else
                refresh();
        });
    }
    layout->addLayout(buttons);
    auto* help = new QLabel("Click with the Left Mousebutton on any folder or file to change it. Click with Right "
                            "Mousebutton on any folder or file to close it.",
                            this);
    help->setWordWrap(true);
    layout->addWidget(help);
    // Must come last, since refresh() uses each label, box and button created above.
    refresh();
}

// Finds the form's state for a check box by the box's object name. Both the click handler and
// refresh() go through here, so a new box needs an entry in this table as well as in check_rows.
FormCheck& QuorProject::view_check(const std::string& name)
{
    const std::pair<const char*, FormCheck*> checks[] = {
        {"Chkimport", &form_.Chkimport},
        {"ChkMap", &form_.ChkMap},
        {"ChkMapSel", &form_.ChkMapSel},
        {"ChkOrigin", &form_.ChkOrigin},
        {"ChkOriginSel", &form_.ChkOriginSel},
        {"ChkDestination", &form_.ChkDestination},
        {"ChkDestinationSel", &form_.ChkDestinationSel},
    };
    for (const auto& [box, state] : checks)
        if (name == box)
            return *state;
    // An unknown name falls back to the import box, as a reference has to refer to something; a
    // misspelt name would thus read and change Chkimport without any message.
    return form_.Chkimport;
}

// Copies the form's state into the widgets, never the other way, and can be called at any time
// once the constructor has made them all. It rewrites everything, so a handler need not report
// what it changed.
void QuorProject::refresh()
{
    setWindowTitle(to_qstring(form_.caption));
    const std::pair<const char*, const std::string*> texts[] = {
        {"WorkSpace", &form_.WorkSpace},
        {"ImportFile", &form_.ImportFile},
        {"MapFile", &form_.MapFile},
        {"DistanceTable", &form_.DistanceTable},
        {"OriginFile", &form_.OriginFile},
        {"DestinationFile", &form_.DestinationFile},
        {"FlowFile", &form_.FlowFile},
        {"FlowTable", &form_.FlowTable},
        {"ExportFile", &form_.ExportFile},
        {"SymbologyFile", &form_.SymbologyFile},
        {"BitmapFile", &form_.BitmapFile},
        {"LblImportContent", &form_.LblImportContent},
        {"LblMapContent", &form_.LblMapContent},
        {"LblDistanceContent", &form_.LblDistanceContent},
        {"LblOriginContent", &form_.LblOriginContent},
        {"LblDestinationContent", &form_.LblDestinationContent},
        {"LblFlowContent", &form_.LblFlowContent},
        {"XMin", &form_.XMin},
        {"YMin", &form_.YMin},
        {"XMax", &form_.XMax},
        {"YMax", &form_.YMax},
    };
    for (const auto& [name, text] : texts)
        labels_.at(name)->setText(to_qstring(*text));
    // findText looks for an exact match, so blanks around the unit would otherwise make a known
    // unit look like a new one.
    const QString unit = to_qstring(trim_blanks(form_.MapUnit));
    // A unit outside the standard names is appended so that it can be shown. This has to happen
    // before the index is set, because findText would return -1 and the box would go blank. The
    // entry stays, so the next refresh finds it and does not add it twice.
    if (unit_->findText(unit) < 0 && !unit.isEmpty())
        unit_->addItem(unit);
    unit_->setCurrentIndex(unit.isEmpty() ? unit_->findText("[Unknown]") : unit_->findText(unit));
    unit_->setEnabled(form_.MapUnit_enabled);
    unit_hint_->setVisible(!form_.MapUnit_enabled);
    const std::pair<const char*, bool> enabled[] = {
        {"WorkSpace", form_.WorkSpace_enabled},   {"ImportFile", form_.ImportFile_enabled},
        {"MapFile", form_.MapFile_enabled},       {"DistanceTable", form_.DistanceTable_enabled},
        {"OriginFile", form_.OriginFile_enabled}, {"DestinationFile", form_.DestinationFile_enabled},
        {"FlowFile", form_.FlowFile_enabled},     {"FlowTable", form_.FlowTable_enabled},
        {"ExportFile", form_.ExportFile_enabled}, {"SymbologyFile", form_.SymbologyFile_enabled},
        {"BitmapFile", form_.BitmapFile_enabled},
    };
    for (const auto& [name, on] : enabled)
        labels_.at(name)->setEnabled(on);
    help_text_->setText(to_qstring(form_.HelpText));
    const int row = assistant_->findText(to_qstring(form_.Assistant_text));
    // A text that matches no row gives -1, and the box then keeps its present choice instead of
    // being emptied.
    if (row >= 0)
        assistant_->setCurrentIndex(row);
    // setChecked does not emit clicked, so showing a state here does not run ViewCheck_Click.
    for (const auto& [name, box] : checks_) {
        const FormCheck& check = view_check(name);
        box->setEnabled(check.enabled);
        box->setChecked(check.checked);
    }
    full_path_->setChecked(form_.ChkFullPath);
    // The list is rebuilt from the shown lines each time, which also drops any selection in it.
    view_list_->clear();
    for (const std::string& line : form_.view_list)
        view_list_->addItem(to_qstring(line));
    view_parameters_->setText(to_qstring(form_.LblViewParameters));
    const std::pair<QPushButton*, const FormButton*> buttons[] = {
        {save_, &form_.CBsave},   {save_as_, &form_.CBsaveAs}, {close_all_, &form_.CBCloseAll},
        {reset_, &form_.CbReset}, {set_, &form_.CBset},        {add_, &form_.CBadd}};
    for (const auto& [button, state] : buttons) {
        button->setEnabled(state->enabled);
        button->setVisible(state->visible);
        // An empty caption or tip in the form means "keep what the constructor set". CBset{false}
        // has neither, so its button stays "Se&t" with its own tip, while CBsave brings "&Save"
        // and a tip that replace the ones on the button.
        if (!state->caption.empty())
            button->setText(to_qstring(state->caption));
        if (!state->tip.empty())
            button->setToolTip(to_qstring(state->tip));
    }
}

namespace projectwindow_form_detail {
namespace {
// The constant exists so that its initialiser registers the view at program start. The name must
// equal QuorProjectForm::form_name(), because the cast below relies on getting a form of that
// class. The dialog lives on the stack and exec() blocks, so the widgets are gone when the view
// function returns.
const bool projectwindow_view_registered = register_form_view("QuorProject", [](ModalForm& form) {
    QuorProject dialog(static_cast<QuorProjectForm&>(form), QApplication::activeWindow());
    dialog.exec();
    // Escape and the title bar's close button end a QDialog without calling any of the form's
    // handlers, so the form is still open here and is told through close_box(). After Cancel, or a
    // handler that closed the form, this step is skipped.
    if (form.is_open())
        form.close_box();
});
} // namespace
} // namespace projectwindow_form_detail

} // namespace qv

// The widgets of the log-file updater over its logic (workspace/logupdater.h).
// Controls carry the names the window's logic uses: "cmdSelect", "cmdShow",
// "lstFiles", "lvwFolders", "cmdBrowse", "cmdClear", "cmdClearAll",
// "cmdCopyAll", "cmdCopyMatch", "cmdApply", "cmdCancel".
#include "platform/busy_yield.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"
#include "workspace/controls_form.h"
#include "workspace/logupdater.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace qv {

namespace quoractu_form_detail {
namespace {

// Shows the log-file updater as a modal dialog whose content comes from the logic form. A click on
// a button or a folder row runs a handler of that form, after which refresh() copies the form's
// captions, lists, selection and enabled flags back into the widgets. The logic decides when the
// window ends: refresh() finds the form no longer open and calls done(). The registration at the
// end makes the dialog available under the form's name.
class QuorActu : public QDialog {
public:
    explicit QuorActu(QuorActuForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("QuorActu");
        auto* layout = new QVBoxLayout(this);
        auto* intro = new QLabel(
            "Update log files after moving data to different folders or computers. First select one or more log "
            "files to update. Then, select for each original folder which needs an update a new folder. Click "
            "Apply to update the log files with the newly selected folders.",
            this);
        intro->setObjectName("Label1");
        intro->setWordWrap(true);
        layout->addWidget(intro);

        auto* files = new QGroupBox("1. Select log file(s) to update:", this);
        files->setObjectName("Frame1");
        auto* files_layout = new QVBoxLayout(files);
        auto* file_buttons = new QHBoxLayout;
        select_ = button("cmdSelect", "&Select...", [this] { form_.cmdSelect_Click(); });
        show_ = button("cmdShow", "S&how Selection", [this] { form_.cmdShow_Click(); });
        file_buttons->addWidget(select_);
        file_buttons->addWidget(show_);
        folder_ = new QLabel(this);
        folder_->setObjectName("lblFolder");
        count_ = new QLabel(this);
        count_->setObjectName("lblNumFiles");
        file_buttons->addWidget(folder_, 1);
        file_buttons->addWidget(count_);
        files_layout->addLayout(file_buttons);
        list_ = new QListWidget(this);
        list_->setObjectName("lstFiles");
        files_layout->addWidget(list_);
        layout->addWidget(files);

        auto* folders = new QGroupBox("2. Select new folder(s):", this);
        folders->setObjectName("Frame2");
        auto* folders_layout = new QVBoxLayout(folders);
        view_ = new QTreeWidget(this);
        view_->setObjectName("lvwFolders");
        view_->setColumnCount(2);
        view_->setHeaderLabels({"Original", "New"});
        view_->setRootIsDecorated(false);
        listview_header_flat(*view_);
        connect(view_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            // The row number is taken before refresh(), which deletes this item when it rebuilds
            // the tree; item must not be used after that.
            form_.lvwFolders_ItemClick(view_->indexOfTopLevelItem(item));
            refresh();
        });
        connect(view_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            // The row is selected in the logic first, so that the browse step finds the
            // double-clicked folder selected and not an earlier one.
            form_.lvwFolders_ItemClick(view_->indexOfTopLevelItem(item));
            form_.cmdBrowse_Click();
            refresh();
        });
        folders_layout->addWidget(view_);
        auto* row_buttons = new QHBoxLayout;
        browse_ = button("cmdBrowse", "Selec&t...", [this] { form_.cmdBrowse_Click(); });
        clear_ = button("cmdClear", "Cl&ear", [this] { form_.cmdClear_Click(); });
        clear_all_ = button("cmdClearAll", "Clea&r All", [this] { form_.cmdClearAll_Click(); });
        copy_all_ = button("cmdCopyAll", "C&opy to All", [this] { form_.cmdCopyAll_Click(); });
        copy_match_ = button("cmdCopyMatch", "Copy to &Match", [this] { form_.cmdCopyMatch_Click(); });
        for (QPushButton* b : {browse_, clear_, clear_all_, copy_all_, copy_match_})
            row_buttons->addWidget(b);
        folders_layout->addLayout(row_buttons);
        auto* note = new QLabel("(Note: Leave 'New' field empty to exclude the folder from updating)", this);
        note->setObjectName("Label3");
        folders_layout->addWidget(note);
        layout->addWidget(folders);

        auto* buttons = new QHBoxLayout;
        apply_ = button("cmdApply", "&Apply", [this] { form_.cmdApply_Click(); });
        auto* cancel = button("cmdCancel", "&Cancel", [this] { form_.cmdCancel_Click(); });
        cancel->setToolTip("Back to main menu");
        // Cancel stops the updating while it yields.
        busy_input_open(cancel);
        buttons->addStretch();
        buttons->addWidget(apply_);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // Comes last, since refresh() writes to widgets that the lines above create and whose
        // pointers have no value before.
        refresh();
    }

    // Qt sends Esc and the window's close button here. The base version is not called, so the
    // dialog ends only if close_box() leaves the form not open; otherwise it stays on screen with
    // its state refreshed.
    void reject() override
    {
        form_.close_box();
        refresh();
    }

private:
    // Builds a button whose click runs the handler and then refresh(), so a handler need only
    // change the form. The caller places the button in a layout.
    QPushButton* button(const char* name, const char* caption, std::function<void()> handler)
    {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, handler = std::move(handler)] {
            handler();
            refresh();
        });
        return b;
    }

    // Works in one direction, from the form to the widgets; nothing is read back from them.
    void refresh()
    {
        // Checked first because the handler that just ran may have closed the form. The view
        // function below ignores the result 0.
        if (!form_.is_open()) {
            done(0);
            return;
        }
        setWindowTitle(to_qstring(form_.caption));
        folder_->setText(to_qstring(form_.lblFolder));
        count_->setText(to_qstring(form_.lblNumFiles));
        show_->setText(to_qstring(form_.cmdShow_caption));
        list_->setVisible(form_.files_shown);
        list_->clear();
        for (const std::string& name : form_.lstFiles)
            list_->addItem(to_qstring(name));
        view_->clear();
        for (const LogUpdaterRow& row : form_.rows) {
            // Creating the item with view_ as parent appends it, so its top-level index equals its
            // position in form_.rows. The click handlers and the selection below rely on that.
            auto* item = new QTreeWidgetItem(view_, {to_qstring(row.text), to_qstring(row.new_folder)});
            QFont font = item->font(0);
            font.setBold(row.bold);
            item->setFont(0, font);
        }
        // Clearing the tree dropped its current item, so the selection is put back by index. With
        // three rows, 0 to 2 select a row, while -1 or 3 is passed over. setCurrentItem() does not
        // emit itemClicked, so the click handler does not run again.
        if (form_.selected >= 0 && form_.selected < view_->topLevelItemCount())
            view_->setCurrentItem(view_->topLevelItem(form_.selected));
        select_->setEnabled(form_.cmdSelect_enabled);
        show_->setEnabled(form_.cmdShow_enabled);
        browse_->setEnabled(form_.cmdBrowse_enabled);
        clear_->setEnabled(form_.cmdClear_enabled);
        clear_all_->setEnabled(form_.cmdClearAll_enabled);
        copy_all_->setEnabled(form_.cmdCopyAll_enabled);
        copy_match_->setEnabled(form_.cmdCopyMatch_enabled);
        apply_->setEnabled(form_.cmdApply_enabled);
        apply_->setToolTip(to_qstring(form_.cmdApply_tip));
    }

    // Held by reference, so the form must outlive the dialog.
    QuorActuForm& form_;
    QPushButton *select_, *show_, *browse_, *clear_, *clear_all_, *copy_all_, *copy_match_, *apply_;
    QLabel *folder_, *count_;
    QListWidget* list_;
    QTreeWidget* view_;
};

// Runs during static initialization; the bool exists to trigger the call. The cast holds only if
// the name "QuorActu" goes with a QuorActuForm. exec() blocks until the dialog is done, and the
// dialog is destroyed on return.
const bool quoractu_view_registered = register_form_view("QuorActu", [](ModalForm& form) {
    QuorActu dialog(static_cast<QuorActuForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quoractu_form_detail

} // namespace qv

// The reference repair window's widgets: the explanation, the list of
// invalid references with their new paths, and Select, Apply and Cancel.
#include "workspace/referencerepair.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace referencerepair_form_detail {
namespace {

// Shows a QuorUpdForm as a Qt dialog and passes the user's actions back to it. The dialog holds no
// state of its own: clicks, double clicks and Enter call the form's handlers through act, which
// then either closes the dialog or redraws it from the form. List items stand in the order of
// form_.rows, so an item's position is its row index. The form must be loaded before the dialog is
// built and must outlive it.
class QuorUpd : public QDialog {
public:
    QuorUpd(QuorUpdForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorUpd");
        setWindowTitle("Update Project");
        setModal(true);
        auto* layout = new QVBoxLayout(this);
        const char* texts[] = {
            "The project file contains one or more path(s) that do not exist on this machine. In order to use the "
            "project the invalid path(s) must be updated with existing ones.",
            "Project files must be updated after they or their data were moved to other folders or computers. "
            "Select a new path for each invalid path; Apply updates the project file.",
            "Please update the following path(s):"};
        for (const char* text : texts) {
            auto* label = new QLabel(text, this);
            label->setWordWrap(true);
            layout->addWidget(label);
        }
        list_ = new QTreeWidget(this);
        list_->setObjectName("lvwFolders");
        list_->setColumnCount(2);
        list_->setHeaderLabels({"Original", "New"});
        list_->setRootIsDecorated(false);
        list_->header()->setSectionResizeMode(QHeaderView::Stretch);
        // The dialog sees the list's key presses before the list does, which eventFilter needs to
        // catch Enter.
        list_->installEventFilter(this);
        layout->addWidget(list_, 1);
        auto* buttons = new QHBoxLayout();
        browse_ = new QPushButton("Selec&t...", this);
        browse_->setObjectName("cmdBrowse");
        apply_ = new QPushButton("&Apply", this);
        apply_->setObjectName("cmdApply");
        apply_->setToolTip("Apply changes");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("cmdCancel");
        cancel->setToolTip("Back to main menu");
        buttons->addWidget(browse_);
        buttons->addStretch(1);
        buttons->addWidget(apply_);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);

        connect(list_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
            act([&] { form_.lvwFolders_ItemClick(list_->indexOfTopLevelItem(item)); });
        });
        connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
            // The item is turned into an index while it still exists; the refresh at the end of
            // act deletes the list's items. Selecting first makes the double click act on the row
            // under the pointer.
            act([&] {
                form_.lvwFolders_ItemClick(list_->indexOfTopLevelItem(item));
                form_.lvwFolders_DblClick();
            });
        });
        connect(browse_, &QPushButton::clicked, this, [this] { act([&] { form_.cmdBrowse_Click(); }); });
        connect(apply_, &QPushButton::clicked, this, [this] { act([&] { form_.cmdApply_Click(); }); });
        connect(cancel, &QPushButton::clicked, this, [this] { act([&] { form_.cmdCancel_Click(); }); });
        resize(560, 360);
        // Comes last because refresh uses the list and both buttons.
        refresh();
    }

    void refresh()
    {
        // Deletes the items, so no item pointer may be kept across a handler; the row index in
        // form_.selected is what survives.
        list_->clear();
        for (const RepairRow& row : form_.rows) {
            auto* item = new QTreeWidgetItem(list_, {to_qstring(row.text), to_qstring(row.new_path)});
            QFont font = item->font(0);
            font.setBold(row.heading());
            item->setFont(0, font);
        }
        // Clearing the list also lost the current item. Setting it in code does not emit
        // itemClicked, so this does not call the form again.
        if (form_.selected >= 0 && form_.selected < list_->topLevelItemCount())
            list_->setCurrentItem(list_->topLevelItem(form_.selected));
        browse_->setEnabled(form_.cmdBrowse.enabled);
        apply_->setEnabled(form_.cmdApply.enabled);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == list_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Qt reports the main Enter key and the one on the number pad as different keys.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                act([&] {
                    // The arrow keys move the current item without a click, so the form is told
                    // the row first. Without a current item the index is -1, which the form
                    // ignores.
                    form_.lvwFolders_ItemClick(list_->indexOfTopLevelItem(list_->currentItem()));
                    form_.lvwFolders_KeyDown(13);
                });
                // The key is used up here; passed on, it could also press the dialog's default
                // button.
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    // A handler may close the form, so its state is looked at only afterwards. The dialog result
    // is the same for Apply and Cancel; the difference lies in the workspace flags.
    template <class F> void act(F&& handler)
    {
        handler();
        if (!form_.is_open())
            accept();
        else
            refresh();
    }

    QuorUpdForm& form_;
    QTreeWidget* list_ = nullptr;
    QPushButton* browse_ = nullptr;
    QPushButton* apply_ = nullptr;
};

// Registered during static initialisation under the name that QuorUpdForm::form_name returns. The
// cast relies on no other form type using that name.
const bool referencerepair_view_registered = register_form_view("QuorUpd", [](ModalForm& form) {
    QuorUpd dialog(static_cast<QuorUpdForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace referencerepair_form_detail

} // namespace qv

// The Select Tripends dialog's widgets over its logic (selection/quorends.h):
// the two short lists side by side in a fixed-width font, the four buttons
// under them, the counter and OK and Back. Controls carry the logic's names:
// "YselShort", "NselShort", "Update", "All", "Reverse", "None", "Counts",
// "OK", "Cancel".
#include "selection/quorends.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorends_form_detail {
namespace {

// The lists are rebuilt from the form after each action; the form holds the data and the widgets
// hold only the current highlighting. A double click acts on one value at once, whereas the
// buttons first copy the highlighting into the form. The captions and the file, field and record
// texts are read once in the constructor, so quorends_init has to run before the dialog is made.
class QuorEnds : public QDialog {
public:
    QuorEnds(QuorEndsForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorEnds");
        setModal(true);
        setWindowTitle(to_qstring(form_.Caption));
        auto* layout = new QVBoxLayout(this);

        auto* info = new QGridLayout();
        const std::pair<const char*, std::string> rows[] = {
            {"Attribute File:", form_.Attfile}, {"Attribute Field:", form_.AttField}, {"Records:", form_.records}};
        int r = 0;
        for (const auto& [caption, value] : rows) {
            info->addWidget(new QLabel(caption, this), r, 0);
            info->addWidget(new QLabel(to_qstring(value), this), r++, 1);
        }
        layout->addLayout(info);

        auto* lists = new QGridLayout();
        lists->addWidget(new QLabel("Selected: Yes", this), 0, 0);
        lists->addWidget(new QLabel("Selected: No", this), 0, 1);
        // An entry's key is set off from its value by padding with blanks, so the keys line up
        // only in a font of fixed width.
        QFont courier = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        courier.setFamily("Courier New");
        for (int side = 0; side < 2; ++side) {
            auto* list = new QListWidget(this);
            list->setObjectName(side == 0 ? "YselShort" : "NselShort");
            // Allows several items to be highlighted with Ctrl and Shift, for the Update button.
            list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            list->setFont(courier);
            list->setMinimumSize(225, 186);
            lists->addWidget(list, 1, side);
            list_[side] = list;
            connect(list, &QListWidget::itemDoubleClicked, this, [this, side](QListWidgetItem* item) {
                // The value is copied out of the item because show_state deletes all items. It
                // comes from the item's data, as the visible text also holds padding and the key.
                const std::string value = from_qstring(item->data(Qt::UserRole).toString());
                if (side == 0)
                    form_.YselShort_DblClick(value);
                else
                    form_.NselShort_DblClick(value);
                show_state();
            });
        }
        layout->addLayout(lists);

        auto* buttons = new QHBoxLayout();
        const std::pair<const char*, const char*> actions[] = {
            {"Update", "&Update"}, {"All", "Select &All"}, {"Reverse", "&Reverse"}, {"None", "Select &None"}};
        for (const auto& [name, caption] : actions) {
            auto* button = new QPushButton(caption, this);
            button->setObjectName(name);
            buttons->addWidget(button);
            // Each handler keeps its own copy of the name, independent of the loop variable.
            const std::string which = name;
            connect(button, &QPushButton::clicked, this, [this, which] {
                // Has to come before the action: Update_Click works from the form's highlighted
                // sets, and show_state afterwards empties the lists along with their highlighting.
                take_highlights();
                if (which == "Update")
                    form_.Update_Click();
                else if (which == "All")
                    form_.All_Click();
                else if (which == "Reverse")
                    form_.Reverse_Click();
                else
                    form_.None_Click();
                show_state();
            });
        }
        layout->addLayout(buttons);

        auto* counter = new QHBoxLayout();
        counter->addWidget(new QLabel(to_qstring(form_.title), this));
        counts_ = new QLabel(this);
        counts_->setObjectName("Counts");
        counter->addWidget(counts_, 1);
        layout->addLayout(counter);

        auto* closing = new QHBoxLayout();
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* back = new QPushButton("&Back", this);
        back->setObjectName("Cancel");
        closing->addWidget(ok);
        closing->addWidget(back);
        layout->addLayout(closing);
        auto* help =
            new QLabel("Simple Selection: Double Click in either List.     Multiple Selection: Use  Click / "
                       "Ctrl Click and Shift Ctrl Click to make selections. Effectuate through Update button. ",
                       this);
        help->setWordWrap(true);
        layout->addWidget(help);

        connect(ok, &QPushButton::clicked, this, [this] {
            form_.OK_Click();
            // OK_Click leaves the form open when the Yes side is empty; the dialog then stays up
            // for another try.
            if (!form_.is_open())
                accept();
        });
        connect(back, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            // Skips the override below, as Cancel_Click has already closed the form.
            QDialog::reject();
        });
        show_state();
    }

    // Reached by Escape and the window's close button. The form is cancelled if still open, so
    // abort_flag becomes -1 just as with Back.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

private:
    // Clears and refills both lists, which drops the highlighting and the scroll position. Items
    // are added in the order items() returns, and the widget does no sorting of its own.
    void show_state()
    {
        const EndsList* sides[] = {&form_.YselShort, &form_.NselShort};
        for (int side = 0; side < 2; ++side) {
            QListWidget* list = list_[side];
            list->clear();
            for (const EndsEntry& entry : sides[side]->items()) {
                // Passing the list as parent both appends the item and gives the list ownership of
                // it.
                auto* item = new QListWidgetItem(to_qstring(entry.text()), list);
                // The plain value is stored with the item because it cannot be cut reliably from
                // the text: values longer than 40 characters run straight into the key. It must
                // come back from from_qstring unchanged, or the form will not find it and nothing
                // moves.
                item->setData(Qt::UserRole, to_qstring(entry.value));
            }
        }
        counts_->setText(to_qstring(form_.Counts));
    }
    // Replaces the form's highlighted sets with what is highlighted now, so nothing from an
    // earlier button press lingers. The value is enough to name an item, since a short list has
    // one item per value.
    void take_highlights()
    {
        EndsList* sides[] = {&form_.YselShort, &form_.NselShort};
        for (int side = 0; side < 2; ++side) {
            sides[side]->highlighted.clear();
            for (const QListWidgetItem* item : list_[side]->selectedItems())
                sides[side]->highlighted.insert(from_qstring(item->data(Qt::UserRole).toString()));
        }
    }

    QuorEndsForm& form_;
    // Index 0 is the Yes side and 1 the No side, here and in the `sides` arrays; the widgets are
    // owned by the dialog.
    QListWidget* list_[2] = {nullptr, nullptr};
    QLabel* counts_ = nullptr;
};

// Registers the view at program start under the name that QuorEndsForm::form_name returns; the
// cast depends on that match. exec blocks until the user is done, and the results are then in the
// form and the shared state.
const bool quorends_view_registered = register_form_view("QuorEnds", [](ModalForm& form) {
    QuorEnds dialog(static_cast<QuorEndsForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorends_form_detail

} // namespace qv

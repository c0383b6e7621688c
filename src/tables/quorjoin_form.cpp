// The Join Tables dialog's widgets: a frame per table with its path, browse
// button and key, and the source's fields to copy.
#include "tables/quorjoin_form.h"

#include "platform/codepage.h"
#include "platform/fieldbox_window.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorjoin_form_detail {
namespace {
// Lets the user name two tables, their keys and the fields to copy, while the form object holds
// the state and takes the decisions. Control passes back and forth: take_state writes the widgets
// into the form, a handler of the form runs, and show_state draws the form's new state. Both rely
// on the widgets and the form's lists having the same order. The dialog ends when the form has
// closed after Ok, or on Cancel, Esc or the window's frame. A registration at program start opens
// it by the name "QuorJoin".
QString indexed(const char* name, int index)
{
    return QString("%1(%2)").arg(name).arg(index);
}
} // namespace
} // namespace quorjoin_form_detail

QuorJoin::QuorJoin(QuorJoinForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("QuorJoin");
    setWindowTitle("Join Tables");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    // Pass 0 builds the target's frame and pass 1 the source's; the same number indexes name_,
    // key_ and the form's arrays.
    for (int i = 0; i < 2; ++i) {
        auto* frame = new QGroupBox(i == 0 ? "Target Table" : "Source Table", this);
        frame->setObjectName(i == 0 ? "Target" : "Source");
        auto* grid = new QGridLayout(frame);
        grid->addWidget(new QLabel("File Name", frame), 0, 0);
        auto* browse = new QPushButton(i == 0 ? "&Browse" : "B&rowse", frame);
        browse->setObjectName(quorjoin_form_detail::indexed("CBbrowse", i));
        grid->addWidget(browse, 0, 2);
        name_[static_cast<std::size_t>(i)] = new QLineEdit(frame);
        name_[static_cast<std::size_t>(i)]->setObjectName(quorjoin_form_detail::indexed("TXTname", i));
        grid->addWidget(name_[static_cast<std::size_t>(i)], 1, 0, 1, 3);
        grid->addWidget(new QLabel("Key Variable:", frame), 2, 0);
        key_[static_cast<std::size_t>(i)] = new QComboBox(frame);
        key_[static_cast<std::size_t>(i)]->setObjectName(quorjoin_form_detail::indexed("CBXkey", i));
        field_box_make(*key_[static_cast<std::size_t>(i)]);
        grid->addWidget(key_[static_cast<std::size_t>(i)], 2, 1, 1, 2);
        // The typed text goes into the form first, or show_state would overwrite it with the
        // form's older text.
        connect(browse, &QPushButton::clicked, this, [this, i] {
            take_state();
            form_.CBbrowse_Click(i);
            show_state();
        });
        // The list exists in the source's frame alone. Pass 1 sets fields_, which show_state and
        // take_state use without a null check, so both must run after this loop.
        if (i == 1) {
            grid->addWidget(new QLabel("Fields to be copied to target table", frame), 3, 0, 1, 3);
            fields_ = new QListWidget(frame);
            fields_->setObjectName("LBXfields");
            fields_->setSelectionMode(QAbstractItemView::ExtendedSelection);
            grid->addWidget(fields_, 4, 0, 1, 2);
            auto* help = new QLabel("Use  Click / Ctrl Click and Shift Ctrl Click to make selections ", frame);
            help->setObjectName("LBhelp");
            help->setWordWrap(true);
            grid->addWidget(help, 4, 2);
        }
        layout->addWidget(frame);
    }
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton("&Ok", this);
    ok->setObjectName("CbOK");
    ok->setAutoDefault(false);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("CbCancel");
    cancel->setAutoDefault(false);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] {
        take_state();
        form_.CbOK_Click();
        // A form that is still open has not accepted the entries; the dialog then stays up with
        // its widgets as the user left them.
        if (!form_.is_open())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        form_.CbCancel_Click();
        // The base class is called directly because the form has just handled the cancel; the
        // override below would look at the form again.
        QDialog::reject();
    });
    show_state();
}

void QuorJoin::show_state()
{
    for (std::size_t i = 0; i < 2; ++i) {
        name_[i]->setText(to_qstring(form_.TXTname[i]));
        field_box_show(*key_[i], form_.CBXkey[i].items, form_.CBXkey[i].text);
    }
    fields_->clear();
    for (const std::string& item : form_.LBXfields.items)
        fields_->addItem(to_qstring(item));
}

void QuorJoin::take_state()
{
    for (std::size_t i = 0; i < 2; ++i) {
        form_.TXTname[i] = from_qstring(name_[i]->text());
        form_.CBXkey[i].text = from_qstring(key_[i]->currentText());
    }
    // The form's flags are matched by position, and the shorter list sets the end. The form must
    // keep "selected" as long as "items".
    for (int i = 0; i < fields_->count() && i < static_cast<int>(form_.LBXfields.items.size()); ++i)
        form_.LBXfields.selected[static_cast<std::size_t>(i)] = fields_->item(i)->isSelected();
}

// Reached by Esc and by the window's frame: the form is closed first, so that the logic does not
// stay open without a window.
void QuorJoin::reject()
{
    if (form_.is_open())
        form_.close_box();
    QDialog::reject();
}

namespace quorjoin_form_detail {
namespace {
const bool quorjoin_view_registered = register_form_view("QuorJoin", [](ModalForm& form) {
    // The dialog lives on the stack and works on the caller's form, so whatever take_state wrote
    // is in the form when exec returns.
    QuorJoin dialog(static_cast<QuorJoinForm&>(form), QApplication::activeWindow());
    dialog.exec();
});
} // namespace
} // namespace quorjoin_form_detail

} // namespace qv

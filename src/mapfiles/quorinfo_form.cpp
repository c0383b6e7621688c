/*
 * Draws the file information form with Qt widgets and passes the user's clicks back to it. The
 * form object holds all state; the widgets are a copy that sync refreshes once at construction and
 * again after each click that leaves the form open. When a click closes the form, the dialog ends
 * as well. A registration during static initialisation ties this view to the form's name.
 */
#include "mapfiles/quorinfo_form.h"

#include "platform/codepage.h"
#include "shell/startup.h"
#include "shell/state.h"

#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace qv {

namespace quorinfo_form_detail {
namespace {

// The object name repeats the control's name in the form, and the parent owns the button and
// deletes it.
QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

} // namespace
} // namespace quorinfo_form_detail

// Keeps a reference to the form, which must therefore outlive the dialog. List and text box share
// the space equally; when one is hidden, the other takes it all.
Quorinfo::Quorinfo(QuorinfoForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("Quorinfo");
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName("List1");
    QFont courier(to_qstring(courier_font()));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(9.6);
    list_->setFont(courier);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("Text1");
    text_->setFont(courier);
    // Wrapping would break the columns that the fixed-width font lines up.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setReadOnly(true);
    layout->addWidget(list_, 1);
    layout->addWidget(text_, 1);
    auto* buttons = new QHBoxLayout;
    print_ = quorinfo_form_detail::button(this, "CBprint", "&Print");
    previous_ = quorinfo_form_detail::button(this, "CBPrevPage", "Pr&evious");
    next_ = quorinfo_form_detail::button(this, "CBNextPage", "&Next");
    page_ = new QLabel(this);
    page_->setObjectName("lblPage");
    more_ = quorinfo_form_detail::button(this, "More", "&More");
    more_->setToolTip("More information");
    save_ = quorinfo_form_detail::button(this, "save", "&Save");
    ok_ = quorinfo_form_detail::button(this, "OK", "&OK");
    ok_->setDefault(true);
    for (QWidget* w : {static_cast<QWidget*>(print_), static_cast<QWidget*>(previous_), static_cast<QWidget*>(next_),
                       static_cast<QWidget*>(page_)})
        buttons->addWidget(w);
    buttons->addStretch();
    buttons->addWidget(more_);
    buttons->addWidget(save_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);
    // Makes one slot per button from a pointer to the form's method. The inner lambda copies that
    // pointer, as it runs long after this constructor has returned. The form must be asked whether
    // it is open only after the click, because OK closes it.
    const auto handler = [this](void (QuorinfoForm::*click)()) {
        return [this, click] {
            std::invoke(click, form_);
            if (form_.is_open())
                sync();
            else
                accept();
        };
    };
    connect(print_, &QPushButton::clicked, this, handler(&QuorinfoForm::CBprint_Click));
    connect(previous_, &QPushButton::clicked, this, handler(&QuorinfoForm::CBPrevPage_Click));
    connect(next_, &QPushButton::clicked, this, handler(&QuorinfoForm::CBNextPage_Click));
    connect(more_, &QPushButton::clicked, this, handler(&QuorinfoForm::More_Click));
    connect(save_, &QPushButton::clicked, this, handler(&QuorinfoForm::save_Click));
    connect(ok_, &QPushButton::clicked, this, handler(&QuorinfoForm::OK_Click));
    // 0.8 of the main window's map area.
    resize(640, 420);
    sync();
}

// Copies everything, whichever button was clicked, so a handler need not say what it changed. The
// list is emptied first, or each click would add its lines again. Focus returns to OK at the end,
// even after paging.
void Quorinfo::sync()
{
    setWindowTitle(to_qstring(form_.caption));
    list_->clear();
    for (const std::string& line : form_.List1)
        list_->addItem(to_qstring(line));
    list_->setVisible(form_.List1_visible);
    text_->setPlainText(to_qstring(form_.Text1));
    text_->setVisible(form_.Text1_visible);
    print_->setText(to_qstring(form_.CBprint_caption));
    more_->setVisible(form_.More_visible);
    save_->setVisible(form_.save_visible);
    previous_->setVisible(form_.CBPrevPage_visible);
    previous_->setEnabled(form_.CBPrevPage_enabled);
    next_->setVisible(form_.CBNextPage_visible);
    next_->setEnabled(form_.CBNextPage_enabled);
    page_->setVisible(form_.lblPage_visible);
    page_->setText(to_qstring(form_.lblPage));
    ok_->setFocus();
}

void Quorinfo::closeEvent(QCloseEvent* event)
{
    // A form already closed by its own handler must not run close_box, and with it OK_Click, a
    // second time.
    if (form_.is_open())
        form_.close_box();
    QDialog::closeEvent(event);
}

namespace quorinfo_form_detail {
namespace {

// The cast relies on the name: it must match what QuorinfoForm::form_name returns. exec blocks
// until the dialog ends, so the reference to the form stays valid throughout.
const bool view = register_form_view("Quorinfo", [](ModalForm& form) {
    Quorinfo dialog(static_cast<QuorinfoForm&>(form));
    dialog.exec();
});

} // namespace
} // namespace quorinfo_form_detail
} // namespace qv

// The calculator keypad's widgets over its logic: the field list with
// "Add to Formula", the formula box, the keypad and the buttons. Every
// button hands the caret to the logic and shows the formula it leaves.
#include "flowstats/newvariable.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quoradd_form_detail {
namespace {

// Runs the keypad as a modal dialog over a QuorAddForm. The form holds the formula and the caret
// and the Qt widgets are only a view of them, so a handler that edits the formula copies the box
// into the form, calls the form's method and copies the result back.
void show_quoradd(ModalForm& modal)
{
    // The cast is unchecked: it relies on this view being registered under the name that
    // QuorAddForm::form_name returns.
    auto& form = static_cast<QuorAddForm&>(modal);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("QuorAdd");
    dialog.setWindowTitle(to_qstring(form.Caption));
    auto* layout = new QVBoxLayout(&dialog);

    auto* variables = new QGroupBox("Variable List", &dialog);
    auto* variable_lines = new QVBoxLayout(variables);
    auto* list = new QListWidget(variables);
    list->setObjectName("List1");
    for (const std::string& item : form.List1.items)
        list->addItem(to_qstring(item));
    auto* add = new QPushButton("Add to Formula", variables);
    add->setObjectName("CBadd");
    add->setEnabled(form.CBadd_enabled);
    variable_lines->addWidget(list);
    variable_lines->addWidget(add);
    layout->addWidget(variables);

    auto* formula_frame = new QGroupBox("Formula to calculate new variable:", &dialog);
    auto* formula_lines = new QVBoxLayout(formula_frame);
    auto* formula = new QLineEdit(to_qstring(form.TBconst), formula_frame);
    formula->setObjectName("TBconst");
    // Qt cuts longer text to this length, also when show() sets it, so a formula in the box has at
    // most 1024 characters.
    formula->setMaxLength(1024);
    formula_lines->addWidget(formula);
    layout->addWidget(formula_frame);

    // Must run before a form method that works at the caret, because typing and cursor moves in
    // the box reach the form only here.
    const auto take = [&] {
        form.TBconst = from_qstring(formula->text());
        form.caret = static_cast<std::size_t>(formula->cursorPosition());
    };
    // setText moves the cursor to the end, so the caret is put back after the text and not before
    // it.
    const auto show = [&] {
        formula->setText(to_qstring(form.TBconst));
        formula->setCursorPosition(static_cast<int>(form.caret));
        formula->setFocus();
    };

    auto* keys = new QGroupBox("Operators, Constants && Functions", &dialog);
    auto* grid = new QGridLayout(keys);
    for (std::size_t k = 0; k < keypad_captions.size(); ++k) {
        // Qt reads a single & in a button text as a shortcut mark; doubling it shows the character
        // itself.
        auto* button = new QPushButton(to_qstring(keypad_captions[k]).replace("&", "&&"), keys);
        button->setObjectName(QString("Command6(%1)").arg(k));
        // A key without focus leaves the cursor blinking in the formula box while the keypad is
        // clicked.
        button->setFocusPolicy(Qt::NoFocus);
        // Nine keys to a row: the 36 captions fill rows 0 to 3, and key 20 stands in row 2, column
        // 2. C and CE therefore go to row 4.
        grid->addWidget(button, static_cast<int>(k / 9), static_cast<int>(k % 9));
        // k is captured by value because it changes with the loop. The references stay valid since
        // the handlers run only inside dialog.exec below.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&, k] {
            take();
            form.Command6_Click(static_cast<int>(k));
            show();
        });
    }
    auto* clear = new QPushButton("C", keys);
    auto* clear_entry = new QPushButton("CE", keys);
    clear->setObjectName("Command1");
    clear_entry->setObjectName("Command2");
    clear->setFocusPolicy(Qt::NoFocus);
    clear_entry->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(clear, 4, 0);
    grid->addWidget(clear_entry, 4, 1);
    layout->addWidget(keys);

    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton("&Ok", &dialog);
    auto* cancel = new QPushButton("&Cancel", &dialog);
    ok->setObjectName("CbOK");
    cancel->setObjectName("CbCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [&](int row) {
        form.List1_Click(row);
        add->setEnabled(form.CBadd_enabled);
        formula->setFocus();
    });
    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        take();
        form.CBadd_Click();
        show();
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&](QListWidgetItem* item) {
        take();
        form.List1_DblClick(list->row(item));
        show();
    });
    // No take() here: the formula is thrown away, so what the box held does not matter.
    QObject::connect(clear, &QPushButton::clicked, &dialog, [&] {
        form.Command1_Click();
        show();
    });
    QObject::connect(clear_entry, &QPushButton::clicked, &dialog, [&] {
        take();
        form.Command2_Click();
        show();
    });
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // Text typed since the last button press is still only in the box, so it is fetched before
        // the form closes on it.
        take();
        form.CbOK_Click();
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        form.CbCancel_Click();
        dialog.reject();
    });
    // The formula box has the focus, so the list does not pick a field itself.
    formula->setFocus();
    dialog.exec();
    // Escape or the window's close button ends exec without a button handler. The form is then
    // still open, and close_box makes that a Cancel.
    if (form.is_open())
        form.close_box();
}

const bool view_registered = register_form_view("QuorAdd", &show_quoradd);

} // namespace
} // namespace quoradd_form_detail

} // namespace qv

// The flow-file fields dialog's widgets: the file information (only for
// Trip End Ranking), three lists of the table's fields and the buttons.
#include "workspace/quorparam.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorparam_form_detail {
namespace {

// Builds the field dialog from the form's state and runs it until the user leaves it. The three
// boxes are filled with the same field names in the same order, so a box index is a position in
// form.fields. OK copies the indexes into the form and then runs its logic; leaving by Cancel, Esc
// or the window's close button ends as a cancel.
QComboBox* field_box(const QuorparamForm& form, int selected, const char* name, QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const std::string& field : form.fields)
        box->addItem(to_qstring(field));
    // Adding the first item makes it current, so -1 has to be set explicitly to show an empty
    // choice.
    box->setCurrentIndex(selected);
    return box;
}

void show_quorparam(ModalForm& modal)
{
    auto& form = static_cast<QuorparamForm&>(modal);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("Quorparam");
    dialog.setWindowTitle(to_qstring(form.caption));
    auto* layout = new QVBoxLayout(&dialog);
    if (form.file_information_visible) {
        auto* info = new QGroupBox("File Information", &dialog);
        auto* lines = new QVBoxLayout(info);
        lines->addWidget(new QLabel("Trip ends must match labels in:", info));
        for (const std::string* text : {&form.LBLorig, &form.LBLdest, &form.LBLflow})
            lines->addWidget(new QLabel(to_qstring(*text), info));
        layout->addWidget(info);
    }
    auto* fields = new QGroupBox(to_qstring(form.field_frame), &dialog);
    auto* grid = new QFormLayout(fields);
    QComboBox* orig = field_box(form, form.CBXorig, "CBXorig", fields);
    QComboBox* dest = field_box(form, form.CBXdest, "CBXdest", fields);
    QComboBox* size = field_box(form, form.CBXsize, "CBXsize", fields);
    // A box that is not editable can show nothing but its items, so this one is emptied and made
    // editable to hold the fixed text, then disabled.
    if (!form.size_enabled) {
        size->clear();
        size->setEditable(true);
        size->setEditText(to_qstring(form.size_text));
        size->setEnabled(false);
    }
    grid->addRow("Origin Labels:", orig);
    grid->addRow("Destination Labels:", dest);
    grid->addRow("Flow Size:", size);
    layout->addWidget(fields);
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton("&Ok", &dialog);
    auto* cancel = new QPushButton("&Cancel", &dialog);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // The positions go in first because CBok_Click() reads them.
        form.CBXorig = orig->currentIndex();
        form.CBXdest = dest->currentIndex();
        form.CBXsize = form.size_enabled ? size->currentIndex() : -1;
        form.CBok_Click();
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        form.CBcancel_Click();
        dialog.reject();
    });
    dialog.exec();
    // Esc and the window's close button run neither handler above, so the form is still open here
    // and is cancelled through close_box().
    if (form.is_open())
        form.close_box();
}

// Registered during static initialization; the cast in show_quorparam() relies on this name going
// with a QuorparamForm.
const bool quorparam_view_registered = register_form_view("Quorparam", &show_quorparam);

} // namespace
} // namespace quorparam_form_detail

} // namespace qv

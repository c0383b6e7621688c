// The region-field dialog's widgets: per side the table's information and
// its fields headed by "[None]", and the buttons.
#include "flowstats/quordiss.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quordiss_form_detail {
namespace {

// Builds one side and returns its list so that the caller can read the chosen row. The parent
// widgets own everything created here, so the pointer is good only while the dialog lives.
QListWidget* side_box(QuorDissSide& side, const char* name, QWidget* parent, QHBoxLayout* row)
{
    auto* frame = new QGroupBox(to_qstring(side.frame), parent);
    auto* lines = new QVBoxLayout(frame);
    lines->addWidget(new QLabel(to_qstring("Folder: " + side.folder), frame));
    lines->addWidget(new QLabel(to_qstring("File: " + side.file_name), frame));
    lines->addWidget(new QLabel(to_qstring("Records: " + side.record_count), frame));
    lines->addWidget(new QLabel(to_qstring("Fields: " + side.field_count), frame));
    auto* list = new QListWidget(frame);
    list->setObjectName(name);
    for (const std::string& item : side.fields.items)
        list->addItem(to_qstring(item));
    list->setCurrentRow(side.fields.list_index);
    lines->addWidget(list);
    row->addWidget(frame);
    return list;
}

// Shows the form and hands the chosen rows back to it; the checks on the choice stay in
// QuorDissForm::CBok_Click.
void show_quordiss(ModalForm& modal)
{
    auto& form = static_cast<QuorDissForm&>(modal);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("QuorDiss");
    dialog.setWindowTitle(to_qstring(form.Caption));
    auto* layout = new QVBoxLayout(&dialog);
    auto* sides = new QHBoxLayout();
    QListWidget* origin = side_box(form.origin, "origin", &dialog, sides);
    // A null pointer marks the dissolve use, and the OK handler tests it before reading a second
    // row.
    QListWidget* destination = form.dissolve_use ? nullptr : side_box(form.destination, "destination", &dialog, sides);
    layout->addLayout(sides);
    if (!form.selection_note.empty()) {
        auto* note = new QLabel(to_qstring(form.selection_note), &dialog);
        note->setObjectName("SelectionNote");
        layout->addWidget(note);
    }
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton("&Ok", &dialog);
    ok->setObjectName("OK");
    auto* cancel = new QPushButton("&Cancel", &dialog);
    cancel->setObjectName("Cancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // The rows go into the form before CBok_Click, which judges the choice by the form's own
        // lists and not by the widgets.
        form.origin.fields.list_index = origin->currentRow();
        if (destination)
            form.destination.fields.list_index = destination->currentRow();
        form.CBok_Click();
        // After a "Retry" message the form is still open, so the dialog stays up with the lists as
        // they were.
        if (!form.is_open())
            dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        form.CBcancel_Click();
        dialog.reject();
    });
    dialog.exec();
    // Closing the window by Escape or its frame runs neither handler; the form is still open then
    // and is cancelled here, which sets the abort flag.
    if (form.is_open())
        form.close_box();
}

// Runs at program start; the name must equal QuorDissForm::form_name.
const bool quordiss_view_registered = register_form_view("QuorDiss", &show_quordiss);

} // namespace
} // namespace quordiss_form_detail

} // namespace qv

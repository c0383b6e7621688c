// The advanced options window's widgets.
#include "workspace/advancedoptions.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace advancedoptions_form_detail {
namespace {

// QLabel has no clicked signal, so the mouse press is overridden and handed to the form's
// AppFolder_MouseDown. Any mouse button counts.
class FolderLabel : public QLabel {
public:
    FolderLabel(QuorAdvancedForm& form, QWidget* parent) : QLabel(to_qstring(form.AppFolder), parent), form_(form) {}

protected:
    void mousePressEvent(QMouseEvent*) override { form_.AppFolder_MouseDown(); }

private:
    // Held by reference: the label is a child of the dialog in show(), which is gone before the
    // form is.
    QuorAdvancedForm& form_;
};

// The cast is unchecked, so this may run only for the form registered as "QuorAdvanced". The
// dialog lives on the stack and owns its widgets. exec() blocks until it closes, which keeps the
// lambdas' captured references valid.
void show(ModalForm& modal)
{
    auto& form = static_cast<QuorAdvancedForm&>(modal);
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("QuorAdvanced");
    dialog.setWindowTitle("Advanced Options");
    auto* layout = new QVBoxLayout(&dialog);
    auto* folder_frame = new QGroupBox("Application Folder", &dialog);
    auto* folder_layout = new QVBoxLayout(folder_frame);
    auto* folder = new FolderLabel(form, folder_frame);
    folder->setObjectName("AppFolder");
    folder->setToolTip("Application Folder will be used for writing temporary files; user must have read/write "
                       "access.");
    folder_layout->addWidget(folder);
    layout->addWidget(folder_frame);
    auto* database_frame = new QGroupBox("Database Management System", &dialog);
    auto* database_layout = new QVBoxLayout(database_frame);
    // Not editable: a system is chosen from the list only.
    auto* database = new QComboBox(database_frame);
    database->setObjectName("Database");
    for (const char* system : database_systems)
        database->addItem(system);
    // findText compares exactly, case included, and gives -1 for a name outside database_systems.
    // That name is then put at the top and selected, so pressing Ok without a choice writes the
    // same value back.
    const int current = database->findText(to_qstring(form.Database));
    if (current >= 0)
        database->setCurrentIndex(current);
    else {
        database->insertItem(0, to_qstring(form.Database));
        database->setCurrentIndex(0);
    }
    database_layout->addWidget(database);
    layout->addWidget(database_frame);
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton("&Ok", &dialog);
    ok->setObjectName("CBok");
    auto* cancel = new QPushButton("&Cancel", &dialog);
    cancel->setObjectName("CBcancel");
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Database is copied before CbOK_Click so that the handler already sees the chosen system.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        form.Database = from_qstring(database->currentText());
        form.CbOK_Click();
        dialog.accept();
    });
    // The combo box's choice is dropped here; form.Database keeps its old value.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&] {
        form.CbCancel_Click();
        dialog.reject();
    });
    dialog.exec();
}

// The constant exists for its initialiser, which registers the view during static initialisation.
const bool view_registered = register_form_view("QuorAdvanced", &show);

} // namespace
} // namespace advancedoptions_form_detail

} // namespace qv

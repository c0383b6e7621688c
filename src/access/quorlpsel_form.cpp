// The widgets of the location profile selection dialog `QuorLPsel`: the
// attribute and object combo boxes over QuorLPselForm.
#include "access/locaprof.h"
#include "access/profilechart_window.h"
#include "platform/codepage.h"
#include "platform/fieldbox_window.h"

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

namespace quorlpsel_form_detail {
namespace {

// Keeps the form in step with the two boxes while the user works, so that the button handlers can
// read the selection from the form alone.
class QuorLPsel : public ProfileWindow<QuorLPselForm> {
public:
    QuorLPsel(QuorLPselForm& form, QWidget* parent) : ProfileWindow(form, parent)
    {
        setObjectName("QuorLPsel");
        setWindowTitle(to_qstring(form.caption));
        auto* layout = new QVBoxLayout(this);
        auto* file = new QGroupBox("File Information", this);
        file->setObjectName("Frame1");
        auto* file_layout = new QVBoxLayout(file);
        auto* label = new QLabel(to_qstring(form.Label1), file);
        label->setObjectName("Label1");
        file_layout->addWidget(label);
        layout->addWidget(file);

        auto* selection = new QGroupBox("Selection Parameters", this);
        selection->setObjectName("Frame2");
        auto* rows = new QFormLayout(selection);
        attributes_ = new QComboBox(selection);
        attributes_->setObjectName("CBXselattr");
        for (const std::string& item : form.CBXselattr.items)
            attributes_->addItem(to_qstring(item));
        // Set before any signal is connected, so filling the box does not count as a choice; an
        // index of -1 leaves it without a selection.
        attributes_->setCurrentIndex(form.CBXselattr.list_index);
        rows->addRow("Select Attribute:", attributes_);
        objects_ = new QComboBox(selection);
        objects_->setObjectName("CBXselobj");
        field_box_make(*objects_);
        rows->addRow("Select Object:", objects_);
        layout->addWidget(selection);
        show_objects();

        auto* buttons = new QHBoxLayout;
        add_button(buttons, "CbOK", "&OK", &QuorLPselForm::CbOK_Click);
        add_button(buttons, "CbCancel", "&Cancel", &QuorLPselForm::CbCancel_Click);
        layout->addLayout(buttons);

        // The form takes in the new attribute first, then the object box is filled again from what
        // the form holds.
        connect(attributes_, &QComboBox::activated, this, [this](int index) {
            form_.CBXselattr_Click(index);
            show_objects();
        });
        // A chosen entry gives its place; typed text is looked up on OK.
        connect(objects_, &QComboBox::activated, this, [this](int index) {
            // Picking an entry also changes the edit text, so the text handler below may already
            // have reset the index; activated comes after it and sets the right one. The index
            // also tells apart entries that share the same text.
            form_.CBXselobj.list_index = index;
            form_.CBXselobj.text = form_.CBXselobj.selected();
        });
        connect(objects_, &QComboBox::editTextChanged, this, [this](const QString& text) {
            form_.CBXselobj.text = from_qstring(text);
            // Typed text that differs from the selected entry drops the index: with "A" selected,
            // typing "AB" gives -1.
            if (form_.CBXselobj.selected() != form_.CBXselobj.text)
                form_.CBXselobj.list_index = -1;
        });
    }

private:
    void show_objects()
    {
        // Refilling changes the edit text; unblocked, editTextChanged would write passing states
        // into the form and could lose its index. The blocker lifts itself when the method
        // returns.
        const QSignalBlocker quiet(objects_);
        field_box_show(*objects_, form_.CBXselobj.items, form_.CBXselobj.text);
    }

    QComboBox* attributes_ = nullptr;
    QComboBox* objects_ = nullptr;
};

const bool quorlpsel_view_registered = register_form_view("QuorLPsel", [](ModalForm& form) {
    // The form is held by reference, so exec has to finish before the caller's form goes away.
    QuorLPsel window(static_cast<QuorLPselForm&>(form), QApplication::activeWindow());
    window.exec();
});

} // namespace
} // namespace quorlpsel_form_detail

} // namespace qv

// The method dialog's widgets over its logic (selection/quorattr.h): the
// file information, the seven method options, the field list, the selection
// type and the number of objects. Controls carry the logic's names:
// "ListMethod" ... "LocationMethod", "CBXattr", "OBsubsettype(0..2)",
// "CutOff", "OK", "Cancel", "LBhelp".
#include "selection/quorattr.h"

#include "platform/codepage.h"
#include "platform/fieldbox_window.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace quorattr_form_detail {
namespace {

// Builds the Qt dialog over a QuorAttrForm and carries values between the two. The constructor
// reads the form once to create the widgets; afterwards a method click goes to Method_Click and
// show_state brings the result back to the screen. Typed texts and the selection type travel the
// other way only when OK is pressed, through take_texts. Whether the dialog ends after OK is
// decided by the form's is_open, and the outcome reaches the caller through the form and
// shell.abort_flag, not through the dialog's return code.
class QuorAttr : public QDialog {
public:
    QuorAttr(QuorAttrForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorAttr");
        setModal(true);
        setWindowTitle(to_qstring(form_.Caption));
        auto* layout = new QVBoxLayout(this);

        auto* info = new QGroupBox("File Information", this);
        auto* grid = new QGridLayout(info);
        const std::pair<const char*, std::string> rows[] = {{"Folder:", form_.FolderInfo},
                                                            {"File:", form_.FileInfo},
                                                            {"Records:", form_.RecCount},
                                                            {"Fields:", form_.FldCount}};
        int r = 0;
        for (const auto& [caption, value] : rows) {
            grid->addWidget(new QLabel(caption, info), r, 0);
            grid->addWidget(new QLabel(to_qstring(value), info), r++, 1);
        }
        layout->addWidget(info);

        method_frame_ = new QGroupBox("Select Method", this);
        auto* methods = new QGridLayout(method_frame_);
        // Names, captions, columns and lines are parallel arrays in the order of AttrMethod; the
        // index is handed to Method_Click as the method, so a new method needs an entry in the
        // same place in each. HighMethod, index 4, lands in column 1, row 1.
        const char* names[] = {"ListMethod", "RangeMethod",  "LowPosMethod",  "LowMethod",
                               "HighMethod", "RandomMethod", "LocationMethod"};
        const char* captions[] = {"&List",   "&Range",   "&Lowest Positive Value", "Mi&nimum", "Ma&ximum",
                                  "R&andom", "L&ocation"};
        const int columns[] = {0, 0, 0, 1, 1, 2, 2}, lines[] = {0, 1, 2, 0, 1, 0, 1};
        for (int i = 0; i < attr_method_count; ++i) {
            auto* option = new QRadioButton(captions[i], method_frame_);
            option->setObjectName(names[i]);
            methods->addWidget(option, lines[i], columns[i]);
            method_[static_cast<std::size_t>(i)] = option;
            // The clicked signal comes from the user and not from setChecked, so show_state can
            // move the mark without running Method_Click again. The refresh is needed because the
            // form may choose otherwise: List with too many records comes back as Range.
            connect(option, &QRadioButton::clicked, this, [this, i] {
                form_.Method_Click(i);
                show_state();
            });
        }
        // Enabled states are read only here, so the form's presets must be in place before the
        // dialog is built.
        method_[method_list]->setEnabled(form_.list_enabled);
        method_[method_location]->setEnabled(form_.location_enabled);
        method_frame_->setVisible(form_.method_frame_visible);
        layout->addWidget(method_frame_);

        field_frame_ = new QGroupBox("Select On", this);
        auto* field = new QHBoxLayout(field_frame_);
        field->addWidget(new QLabel("Field:", field_frame_));
        field_ = new QComboBox(field_frame_);
        field_->setObjectName("CBXattr");
        field_box_make(*field_);
        field_box_show(*field_, form_.CBXattr_items, form_.CBXattr_text);
        field->addWidget(field_);
        layout->addWidget(field_frame_);

        number_frame_ = new QGroupBox(this);
        auto* number = new QHBoxLayout(number_frame_);
        number->addWidget(new QLabel("Selection Type:", number_frame_));
        const char* types[] = {"New", "Expand", "Subset"};
        for (int i = 0; i < 3; ++i) {
            // Radio buttons exclude one another within the same parent; with number_frame_ as
            // parent, choosing a type leaves the method buttons in the other frame alone.
            auto* option = new QRadioButton(types[i], number_frame_);
            option->setObjectName(QString("OBsubsettype(%1)").arg(i));
            type_[static_cast<std::size_t>(i)] = option;
            number->addWidget(option);
        }
        type_[1]->setEnabled(form_.expand_enabled);
        type_[2]->setEnabled(form_.subset_enabled);
        // OBsubsettype is used as an index and must be 0, 1 or 2.
        type_[static_cast<std::size_t>(form_.OBsubsettype)]->setChecked(true);
        number_label_ = new QLabel(number_frame_);
        number->addWidget(number_label_);
        cutoff_ = new QLineEdit(to_qstring(form_.CutOff), number_frame_);
        cutoff_->setObjectName("CutOff");
        number->addWidget(cutoff_);
        layout->addWidget(number_frame_);

        auto* buttons = new QHBoxLayout();
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        help_ = new QLabel(this);
        help_->setObjectName("LBhelp");
        help_->setWordWrap(true);
        layout->addWidget(help_);
        // The texts are taken first because OK_Click checks the form's copies, not the widgets. If
        // it refuses them the form is still open, and the dialog stays with the entries intact.
        connect(ok, &QPushButton::clicked, this, [this] {
            take_texts();
            form_.OK_Click();
            if (!form_.is_open())
                accept();
        });
        // The base class's reject is called directly, since Cancel_Click has already set
        // abort_flag and closed the form.
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            QDialog::reject();
        });
        show_state();
    }

    // Qt sends Escape and the window's close button here. An open form is cancelled first, so that
    // the command sees abort_flag -1 just as after the Cancel button; the is_open test keeps a
    // closed form from being cancelled a second time.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

private:
    // Leaves the field box and the number edit untouched: their texts are not in the form until
    // OK, and refreshing them here would wipe what the user typed before changing the method.
    void show_state()
    {
        method_[static_cast<std::size_t>(form_.method)]->setChecked(true);
        field_frame_->setVisible(form_.field_frame_visible);
        field_frame_->setTitle(to_qstring(form_.field_frame_caption));
        number_frame_->setVisible(form_.number_frame_visible);
        number_frame_->setTitle(to_qstring(form_.number_frame_caption));
        number_label_->setText(to_qstring(form_.number_label));
        help_->setText(to_qstring(form_.LBhelp));
    }
    // Runs only for OK, so after Cancel the form still holds the texts and type it had when the
    // dialog was built.
    void take_texts()
    {
        form_.CBXattr_text = from_qstring(field_->currentText());
        form_.CutOff = from_qstring(cutoff_->text());
        for (int i = 0; i < 3; ++i)
            if (type_[static_cast<std::size_t>(i)]->isChecked())
                form_.OBsubsettype = i;
    }

    // Borrowed from the caller and must outlive the dialog. The widget pointers below are owned by
    // their Qt parents and are not deleted here.
    QuorAttrForm& form_;
    std::array<QRadioButton*, attr_method_count> method_{};
    std::array<QRadioButton*, 3> type_{};
    QGroupBox *method_frame_ = nullptr, *field_frame_ = nullptr, *number_frame_ = nullptr;
    QComboBox* field_ = nullptr;
    QLabel *number_label_ = nullptr, *help_ = nullptr;
    QLineEdit* cutoff_ = nullptr;
};

// Registration happens while this constant is initialised. The name must equal
// QuorAttrForm::form_name(), because the static_cast relies on it to receive the right type of
// form. The dialog is modal and exec returns only once it has been accepted or rejected.
const bool view_registered = register_form_view("QuorAttr", [](ModalForm& form) {
    QuorAttr dialog(static_cast<QuorAttrForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorattr_form_detail

} // namespace qv

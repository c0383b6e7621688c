// The QuorWFld dialog's widgets over QuorWFldForm.
#include "geometry/quorwfld.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorwfld_form_detail {
namespace {

// Builds the widgets from the texts and lists of a QuorWFldForm and hands the user's choices back
// to that form, which keeps all results. The form is read once, in the constructor; afterwards
// only the two range boxes of a frame are refreshed, when its combo changes. OK, Cancel and
// closing the window each call the form first and end the dialog after it. The form is held by
// reference, so it must outlive the dialog.
class QuorWFld : public QDialog {
public:
    explicit QuorWFld(QuorWFldForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("QuorWFld");
        setWindowTitle(to_qstring(form.Caption));
        auto* layout = new QVBoxLayout(this);
        auto* file = new QGroupBox("File Information", this);
        file->setObjectName("Frame1");
        auto* file_row = new QHBoxLayout(file);
        file_row->addWidget(new QLabel("Data from:", file));
        auto* name = new QLabel(to_qstring(form.Filename), file);
        name->setObjectName("Filename");
        file_row->addWidget(name);
        layout->addWidget(file);
        for (int i = 0; i < 2; ++i) {
            auto* frame = new QGroupBox(to_qstring(form.Frame2[i]), this);
            frame->setObjectName(QString("Frame2_%1").arg(i));
            auto* grid = new QGridLayout(frame);
            grid->addWidget(new QLabel(i == 0 ? to_qstring(form.Label2_0) : "Weight Field:", frame), 0, 0);
            auto* combo = new QComboBox(frame);
            combo->setObjectName(QString("Combo1_%1").arg(i));
            for (const std::string& item : form.Combo1[i].items)
                combo->addItem(to_qstring(item));
            // Qt selects item 0 by itself when the first item is added; this puts the form's own
            // choice back, and -1 leaves the combo blank. The signal is connected further down, so
            // filling the list doesn't reach the form.
            combo->setCurrentIndex(form.Combo1[i].list_index);
            grid->addWidget(combo, 0, 1);
            // The next free grid row. With a unit combo the unit takes row 1 and the value range
            // row 2; without one the range stands in row 1.
            int row = 1;
            if (i == 0 && !form.AttrUnit.items.empty()) {
                grid->addWidget(new QLabel("Impedance Unit:", frame), row, 0);
                auto* unit = new QComboBox(frame);
                unit->setObjectName("AttrUnit");
                for (const std::string& item : form.AttrUnit.items)
                    unit->addItem(to_qstring(item));
                unit->setCurrentIndex(form.AttrUnit.list_index);
                connect(unit, &QComboBox::currentIndexChanged, this,
                        [this](int index) { form_.AttrUnit.list_index = index; });
                grid->addWidget(unit, row++, 1);
            }
            grid->addWidget(new QLabel("Value Range", frame), row, 0);
            auto* low = new QLineEdit(to_qstring(form.Text1[i]), frame);
            auto* high = new QLineEdit(to_qstring(form.Text2[i]), frame);
            low->setObjectName(QString("Text1_%1").arg(i));
            high->setObjectName(QString("Text2_%1").arg(i));
            low->setReadOnly(true);
            high->setReadOnly(true);
            grid->addWidget(low, row, 1);
            grid->addWidget(high, row, 2);
            // The loop's variables are captured by value because they are gone when the signal
            // comes. The form handles the choice first, and the boxes are then set from whatever
            // its texts hold.
            connect(combo, &QComboBox::currentIndexChanged, this, [this, i, low, high](int index) {
                form_.Combo1_Click(i, index);
                low->setText(to_qstring(form_.Text1[i]));
                high->setText(to_qstring(form_.Text2[i]));
            });
            if (i == 1) {
                frame->setEnabled(form.weight_enabled);
                frame->setVisible(form.weight_visible);
            }
            layout->addWidget(frame);
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        // The dialog ends only if OK_Click has closed the form; while the form is still open the
        // window stays, with the choices as they were.
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.OK_Click();
            if (!form_.is_open())
                accept();
        });
        // Calls the base class's reject by name: the override below would go through close_box and
        // run Cancel_Click a second time.
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            QDialog::reject();
        });
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
    }

private:
    // Escape and the window's close button come here in Qt, so the form is cancelled before the
    // dialog goes.
    void reject() override
    {
        form_.close_box();
        QDialog::reject();
    }

    QuorWFldForm& form_;
};

// Runs at program start and ties this view to the name that form_name() returns; the two must stay
// equal, as the cast relies on it. exec() returns once the dialog is closed, so the dialog can
// live on the stack.
const bool quorwfld_view_registered = register_form_view("QuorWFld", [](ModalForm& form) {
    QuorWFld dialog(static_cast<QuorWFldForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorwfld_form_detail

} // namespace qv

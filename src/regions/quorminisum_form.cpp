// The QuorMinisum dialog's widgets over QuorMinisumForm: each control
// carries the form's control name, hands its clicks to the logic and shows
// what the logic decided.
#include "platform/codepage.h"
#include "regions/quorminisum.h"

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

namespace qv {

namespace quorminisum_form_detail {
namespace {

// Shows a QuorMinisumForm as a modal Qt dialog in which the form holds the state and the widgets
// mirror it. A click on a method, field or stop criterion goes through three steps: take_boxes()
// saves the typed text in the form, the form's handler applies its rules, and show_state() writes
// the outcome back to the widgets. The order matters, because show_state() would otherwise replace
// fresh typing with the form's older text. Form_Load() has to run before the dialog is built, as
// the field list and the map information are copied only once.
class QuorMinisum : public QDialog {
public:
    explicit QuorMinisum(QuorMinisumForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("QuorMinisum");
        setWindowTitle(to_qstring(form.Caption));
        auto* layout = new QVBoxLayout(this);

        auto* frame1 = new QGroupBox("Aggregation Method", this);
        frame1->setObjectName("Frame1");
        auto* methods = new QVBoxLayout(frame1);
        label(frame1, methods, "Label1", "Topological Criterion");
        // The position of a caption is the method index passed to OBAggrMeth_Click(), so the order
        // here has to match the form's array.
        const char* captions[] = {"Shortest Perimeter", "Smallest Minimum Bounding Rectangle", "Smallest Size",
                                  "Minimum Sum"};
        for (int i = 0; i < 4; ++i) {
            // The second heading goes in before index 2, which puts methods 0 and 1 under the
            // topological criterion and 2 and 3 under the attribute based one.
            if (i == 2)
                label(frame1, methods, "Label2", "Attribute Based Criterion");
            method_[i] = new QRadioButton(captions[i], frame1);
            method_[i]->setObjectName(QString("OBAggrMeth%1").arg(i));
            methods->addWidget(method_[i]);
            // The index is captured by value, since the loop variable is gone by the time a click
            // arrives.
            connect(method_[i], &QRadioButton::clicked, this, [this, i] {
                take_boxes();
                form_.OBAggrMeth_Click(i);
                show_state();
            });
        }
        auto* field_row = new QHBoxLayout;
        auto* field_label = new QLabel("Summation Field:", frame1);
        field_label->setObjectName("LBLfield");
        field_ = new QComboBox(frame1);
        field_->setObjectName("CBXfield");
        for (const std::string& item : form.CBXfield.items)
            field_->addItem(to_qstring(item));
        field_row->addWidget(field_label);
        field_row->addWidget(field_);
        methods->addLayout(field_row);
        layout->addWidget(frame1);
        // activated is raised by a user's choice but not by setCurrentIndex(), so show_state() can
        // set the field without loading it again.
        connect(field_, &QComboBox::activated, this, [this](int index) {
            take_boxes();
            form_.CBXfield.list_index = index;
            form_.CBXfield_Click();
            show_state();
        });

        auto* options = new QGroupBox("Stop Criterion", this);
        options->setObjectName("FrmOptions");
        auto* grid = new QGridLayout(options);
        number_ = new QRadioButton("Number of map objects left:", options);
        number_->setObjectName("RDnumber");
        number_box_ = new QLineEdit(options);
        number_box_->setObjectName("TBXnumber");
        pct_ = new QRadioButton("Percentage of largest value:", options);
        pct_->setObjectName("RDpct");
        pct_box_ = new QLineEdit(options);
        pct_box_->setObjectName("TBXpct");
        grid->addWidget(number_, 0, 0);
        grid->addWidget(number_box_, 0, 1);
        grid->addWidget(pct_, 1, 0);
        grid->addWidget(pct_box_, 1, 1);
        layout->addWidget(options);
        connect(number_, &QRadioButton::clicked, this, [this] {
            take_boxes();
            form_.RDnumber_Click();
            show_state();
        });
        // Switching the criterion resets the other box: after typing 12 as the number, a click
        // here turns that box back to "?" and disables it.
        connect(pct_, &QRadioButton::clicked, this, [this] {
            take_boxes();
            form_.RDpct_Click();
            show_state();
        });

        auto* info = new QGroupBox("Map File Information", this);
        info->setObjectName("FrmMapInfo");
        auto* info_grid = new QGridLayout(info);
        shown(info, info_grid, 0, "LblPath", "Path:", "TbxPath", form.TbxPath);
        shown(info, info_grid, 1, "LblFileName", "FileName:", "TbxFileName", form.TbxFileName);
        shown(info, info_grid, 2, "LblDbf", "Associated DBFfile:", "TbxDbf", form.TbxDbf);
        layout->addWidget(info);

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("CbOk");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("CbCancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, [this] {
            take_boxes();
            // Methods 2 and 3 store this index on OK, and -1, no field chosen, is refused for
            // method 3.
            form_.CBXfield.list_index = field_->currentIndex();
            form_.CbOk_Click();
            // The form stays open when it refuses the input, and then the dialog does too, with
            // the typed text untouched.
            if (!form_.is_open())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.CbCancel_Click();
            // Calls the base class directly, so that the override below does not run close_box()
            // after the form has already been cancelled.
            QDialog::reject();
        });
        // Filling an empty combo box makes its first item current. This call sets it back to the
        // form's list_index, -1 after Form_Load(), so that no field appears chosen before the user
        // picks one.
        show_state();
    }

private:
    static void label(QWidget* parent, QVBoxLayout* layout, const char* name, const char* text)
    {
        auto* widget = new QLabel(text, parent);
        widget->setObjectName(name);
        layout->addWidget(widget);
    }
    static void shown(QWidget* parent, QGridLayout* grid, int row, const char* label_name, const char* caption,
                      const char* box_name, const std::string& text)
    {
        auto* caption_label = new QLabel(caption, parent);
        caption_label->setObjectName(label_name);
        auto* box = new QLineEdit(to_qstring(text), parent);
        box->setObjectName(box_name);
        // Read-only rather than disabled, so that a long path can still be scrolled, selected and
        // copied.
        box->setReadOnly(true);
        grid->addWidget(caption_label, row, 0);
        grid->addWidget(box, row, 1);
    }
    // Saves both boxes, whichever criterion is active, because show_state() compares and may
    // rewrite both.
    void take_boxes()
    {
        form_.TBXnumber = from_qstring(number_box_->text());
        form_.TBXpct = from_qstring(pct_box_->text());
    }
    void show_state()
    {
        // setChecked() does not raise clicked, so the handlers are not entered again from here.
        // The form keeps exactly one method true after Form_Load(), and checking that button
        // releases the one checked before.
        for (int i = 0; i < 4; ++i)
            method_[i]->setChecked(form_.OBAggrMeth[static_cast<std::size_t>(i)]);
        // Follows the form even when no one touched the combo box: "Smallest Size" picks its field
        // by itself and then disables the choice.
        field_->setCurrentIndex(form_.CBXfield.list_index);
        field_->setEnabled(form_.CBXfield_enabled);
        number_->setChecked(form_.RDnumber);
        pct_->setChecked(form_.RDpct);
        // A box is written only when the logic changed its text, so that
        // what a person typed stays as typed.
        if (number_box_->text() != to_qstring(form_.TBXnumber))
            number_box_->setText(to_qstring(form_.TBXnumber));
        number_box_->setEnabled(form_.TBXnumber_enabled);
        number_box_->setToolTip(to_qstring(form_.TBXnumber_ToolTipText));
        if (pct_box_->text() != to_qstring(form_.TBXpct))
            pct_box_->setText(to_qstring(form_.TBXpct));
        pct_box_->setEnabled(form_.TBXpct_enabled);
        // Renewed on each pass, because choosing a field changes the data range quoted in this
        // tip.
        pct_box_->setToolTip(to_qstring(form_.TBXpct_ToolTipText));
    }
    // The window's close box cancels.
    void reject() override
    {
        // Also reached with the Escape key. Unlike the Cancel button's handler, close_box() leaves
        // convert.field_choice_name as it is.
        form_.close_box();
        QDialog::reject();
    }

    // Borrowed from the caller, which has to keep the form alive until the dialog is gone.
    QuorMinisumForm& form_;
    // Indexed by method number, the same index as the form's OBAggrMeth.
    QRadioButton* method_[4] = {};
    QComboBox* field_ = nullptr;
    QRadioButton *number_ = nullptr, *pct_ = nullptr;
    QLineEdit *number_box_ = nullptr, *pct_box_ = nullptr;
};

// Registration happens while this constant is initialised at program start. The name has to equal
// QuorMinisumForm::form_name(), because the cast does not check the type of the form it is given.
// exec() blocks until the dialog closes, so the caller can read the stored result afterwards.
const bool quorminisum_view_registered = register_form_view("QuorMinisum", [](ModalForm& form) {
    QuorMinisum dialog(static_cast<QuorMinisumForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorminisum_form_detail

} // namespace qv

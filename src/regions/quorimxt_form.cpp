// The QuorImxT dialog's widgets over QuorImxTForm: each control carries the
// form's control name and hands its clicks to the logic.
#include "platform/codepage.h"
#include "regions/quorimxt.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qv {

namespace quorimxt_form_detail {
namespace {

// Shows a QuorImxTForm as a modal Qt dialog and feeds the user's choices back into it. The
// constructor copies the form's start values into the widgets, so the form must be filled before
// the dialog is built. Clicks that change what is enabled go to the form at once, and the widget
// then takes over the flag the form decided. The remaining choices stay in the widgets until OK,
// when take_choices() collects them just before CBXok_Click() checks and stores them.
class QuorImxT : public QDialog {
public:
    explicit QuorImxT(QuorImxTForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("QuorImxT");
        setWindowTitle(to_qstring(form.Caption));
        auto* layout = new QVBoxLayout(this);

        auto* frame4 = group("Frame4", "Interaction in Zirodezi Objective Function");
        relative_ = radio(frame4, "RBrelabs0", "Relative", form.RBrelabs[0]);
        absolute_ = radio(frame4, "RBrelabs1", "Absolute", form.RBrelabs[1]);
        note(frame4, "Label3",
             "Note: Interaction can either be handled absolute (1975: Old Zirodezi) or, recommended,  relative to "
             "row/column totals (1977: Revised Zirodezi)");
        layout->addWidget(frame4);

        auto* contiguity = group("Contiguity", "Contiguity Restriction");
        no_ = radio(contiguity, "RByesno0", "No", form.RByesno[0]);
        yes_ = radio(contiguity, "RByesno1", "Yes", form.RByesno[1]);
        // Disabling a group box disables the buttons in it, so "No" stays chosen when the form
        // rules contiguity out.
        contiguity->setEnabled(form.Contiguity_enabled);
        layout->addWidget(contiguity);

        auto* frame3 = group("Frame3", "Cluster Name Inheritance ");
        auto* option4 = radio(frame3, "Option4", "Alphabetical Order", form.Option4);
        auto* option3 = radio(frame3, "Option3", "Largest Sum of Flows", form.Option3);
        // Closed when origin and destination files differ; Form_Activate() has then already chosen
        // Option4, so a disabled button is not the checked one.
        option3->setEnabled(form.Option3_enabled);
        note(frame3, "Label1", "Note: Dendrograms can only be produced  when option \"Alphabetical Order\" is chosen");
        layout->addWidget(frame3);

        auto* frame2 = group("Frame2", "Dendrogram lay-out");
        auto* option2 = radio(frame2, "Option2", "Wide (Landscape)", form.Option2);
        auto* option1 = radio(frame2, "Option1", "Narrow (Portrait)", form.Option1);
        frame2->setEnabled(form.Frame2_enabled);
        layout->addWidget(frame2);
        connect(option1, &QRadioButton::clicked, this, [this] { form_.Option1_Click(); });
        connect(option2, &QRadioButton::clicked, this, [this] { form_.Option2_Click(); });
        // The form decides whether the lay-out can be chosen; the box only repeats Frame2_enabled,
        // so the call to the form has to come first.
        connect(option3, &QRadioButton::clicked, this, [this, frame2] {
            form_.Option3_Click();
            frame2->setEnabled(form_.Frame2_enabled);
        });
        connect(option4, &QRadioButton::clicked, this, [this, frame2] {
            form_.Option4_Click();
            frame2->setEnabled(form_.Frame2_enabled);
        });

        auto* frame1 = new QGroupBox("Overwrite flow totals with database field", this);
        frame1->setObjectName("Frame1");
        auto* grid = new QGridLayout(frame1);
        check1_ = new QCheckBox("Row Totals", frame1);
        check1_->setObjectName("Check1");
        check1_->setEnabled(form.Check1_enabled);
        check2_ = new QCheckBox("Column Totals", frame1);
        check2_->setObjectName("Check2");
        check2_->setEnabled(form.Check2_enabled);
        list1_ = list(frame1, "List1", form.List1);
        list2_ = list(frame1, "List2", form.List2);
        grid->addWidget(check1_, 0, 0);
        grid->addWidget(check2_, 0, 1);
        grid->addWidget(list1_, 1, 0);
        grid->addWidget(list2_, 1, 1);
        auto* label2 = new QLabel("Note: Row/Column totals, overwritten or not, are used for weighing cell values and "
                                  "cluster name inheritance",
                                  frame1);
        label2->setObjectName("Label2");
        label2->setWordWrap(true);
        grid->addWidget(label2, 2, 0, 1, 2);
        layout->addWidget(frame1);
        // Check1 must be set before Check1_Click(), which copies it into List1_enabled; the other
        // way round the list would follow the previous state of the box.
        connect(check1_, &QCheckBox::toggled, this, [this](bool on) {
            form_.Check1 = on;
            form_.Check1_Click();
            list1_->setEnabled(form_.List1_enabled);
        });
        connect(check2_, &QCheckBox::toggled, this, [this](bool on) {
            form_.Check2 = on;
            form_.Check2_Click();
            list2_->setEnabled(form_.List2_enabled);
        });

        auto* buttons = new QHBoxLayout;
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("CBXcancel");
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("CBXok");
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        layout->addLayout(buttons);
        // A refused OK returns without closing the form, so is_open() is still true and the dialog
        // stays up with the user's choices in place.
        connect(ok, &QPushButton::clicked, this, [this] {
            take_choices();
            form_.CBXok_Click();
            if (!form_.is_open())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.CBXcancel_Click();
            // Named with its class to bypass the override below, which would cancel the form a
            // second time.
            QDialog::reject();
        });
    }

private:
    QGroupBox* group(const char* name, const char* caption)
    {
        auto* box = new QGroupBox(caption, this);
        box->setObjectName(name);
        // The layout installs itself on the box and is owned by it; radio() and note() rely on
        // finding it through box->layout().
        new QVBoxLayout(box);
        return box;
    }
    // Radio buttons with the same parent exclude one another, so making the box the parent keeps
    // the choices of one group independent of the other groups.
    QRadioButton* radio(QGroupBox* box, const char* name, const char* caption, bool checked)
    {
        auto* button = new QRadioButton(caption, box);
        button->setObjectName(name);
        button->setChecked(checked);
        box->layout()->addWidget(button);
        return button;
    }
    void note(QGroupBox* box, const char* name, const char* text)
    {
        auto* label = new QLabel(text, box);
        label->setObjectName(name);
        label->setWordWrap(true);
        box->layout()->addWidget(label);
    }
    // Rows are added in the order of items.items, so a row number in the widget is also a valid
    // list_index for the form.
    QListWidget* list(QWidget* parent, const char* name, const ListControl& items)
    {
        auto* widget = new QListWidget(parent);
        widget->setObjectName(name);
        for (const std::string& item : items.items)
            widget->addItem(to_qstring(item));
        // Starts disabled to match the unticked check box; ticking it enables the list.
        widget->setEnabled(false);
        return widget;
    }
    // Option1 to Option4 are not collected here, because their click handlers have kept the form
    // up to date.
    void take_choices()
    {
        form_.RBrelabs = {relative_->isChecked(), absolute_->isChecked()};
        form_.RByesno = {no_->isChecked(), yes_->isChecked()};
        form_.Check1 = check1_->isChecked();
        form_.Check2 = check2_->isChecked();
        // currentRow() is -1 when no row is chosen, which CBXok_Click() refuses if the matching
        // box is ticked and ignores if it is not.
        form_.List1.list_index = list1_->currentRow();
        form_.List2.list_index = list2_->currentRow();
    }
    // The window's close box cancels.
    void reject() override
    {
        // Qt also calls reject() for the Escape key, so that way out cancels the form too.
        form_.close_box();
        QDialog::reject();
    }

    // Not owned: the form belongs to the caller and has to outlive the dialog.
    QuorImxTForm& form_;
    QRadioButton *relative_ = nullptr, *absolute_ = nullptr, *no_ = nullptr, *yes_ = nullptr;
    QCheckBox *check1_ = nullptr, *check2_ = nullptr;
    QListWidget *list1_ = nullptr, *list2_ = nullptr;
};

// Initialising this constant is what registers the view at program start. The name must equal
// QuorImxTForm::form_name(), since the cast is unchecked and relies on getting that form type.
// exec() returns only after the dialog has closed, so the local dialog never outlasts the form it
// refers to.
const bool quorimxt_view_registered = register_form_view("QuorImxT", [](ModalForm& form) {
    QuorImxT dialog(static_cast<QuorImxTForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorimxt_form_detail

} // namespace qv

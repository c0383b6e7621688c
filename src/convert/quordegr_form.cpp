// The widgets of the dialog `Quordegr`: the warning, the input file, the
// extent chosen by "Input File" or "Project View", the target unit and the
// centre, over the dialog's logic.
#include "convert/quordegr.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QButtonGroup>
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

namespace quordegr_form_detail {
namespace {

// Puts the projection form into a Qt dialog and keeps the two in step. The constructor lays out
// the widgets and ends by showing the form's values; choosing an extent lets the form recompute
// them and shows them again. Ok copies the centre and the unit position into the form, runs its
// check and closes the dialog only if the form closed itself. Cancel, Escape and the close box
// share one path through reject().
class Quordegr : public QDialog {
public:
    explicit Quordegr(QuordegrForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("Quordegr");
        setWindowTitle(to_qstring(form.caption));
        auto* layout = new QVBoxLayout(this);
        auto* warning = new QLabel(to_qstring(form.Label2), this);
        warning->setObjectName("Label2");
        warning->setWordWrap(true);
        layout->addWidget(warning);

        auto* files = new QGridLayout;
        files->addWidget(new QLabel("Input Folder:", this), 0, 0);
        files->addWidget(new QLabel(to_qstring(form.infolder), this), 0, 1);
        files->addWidget(new QLabel("Input File:", this), 1, 0);
        files->addWidget(new QLabel(to_qstring(form.infile), this), 1, 1);
        layout->addLayout(files);

        auto* mbr = new QGroupBox(" MBR ", this);
        mbr->setObjectName("Frame1");
        auto* grid = new QGridLayout(mbr);
        grid->addWidget(new QLabel("Set to:", mbr), 0, 0);
        auto* group = new QButtonGroup(this);
        const char* options[2] = {"Input File", "Project View"};
        for (int i = 0; i < 2; ++i) {
            views_[i] = new QRadioButton(options[i], mbr);
            views_[i]->setObjectName(QString("OBview_%1").arg(i));
            // The button's id is its extent index, which idClicked later passes straight to
            // OBview_Click.
            group->addButton(views_[i], i);
            grid->addWidget(views_[i], 0, 1 + i);
        }
        views_[1]->setEnabled(form.project_view_enabled);
        grid->addWidget(new QLabel("X-value", mbr), 1, 1);
        grid->addWidget(new QLabel("Y-value", mbr), 1, 2);
        grid->addWidget(new QLabel("Lower left", mbr), 2, 0);
        grid->addWidget(new QLabel("Upper right", mbr), 3, 0);
        for (int i = 0; i < 4; ++i) {
            bounds_[i] = new QLabel(mbr);
            // Labels fill the grid row by row: index 2 lands in row 3, column 1, the upper right
            // x-value. The order in show_values() must match.
            grid->addWidget(bounds_[i], 2 + i / 2, 1 + i % 2);
        }
        layout->addWidget(mbr);

        auto* units = new QGroupBox(" Target map units ", this);
        units->setObjectName("Frame2");
        auto* unit_row = new QHBoxLayout(units);
        list_ = new QComboBox(units);
        list_->setObjectName("cbxMapunits");
        for (const std::string& entry : form.cbxMapunits)
            list_->addItem(to_qstring(entry));
        // The combo has to be filled first, since an index beyond its items selects nothing.
        list_->setCurrentIndex(form.ListIndex);
        unit_row->addWidget(list_);
        layout->addWidget(units);

        auto* centre = new QGroupBox("Projection Parameters", this);
        centre->setObjectName("Frame3");
        auto* centre_row = new QHBoxLayout(centre);
        centre_row->addWidget(new QLabel("Centre", centre));
        x_ = new QLineEdit(centre);
        x_->setObjectName("TXTxmid");
        y_ = new QLineEdit(centre);
        y_->setObjectName("TXTymid");
        centre_row->addWidget(x_);
        centre_row->addWidget(y_);
        layout->addWidget(centre);

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("Ok");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);

        // idClicked reports user clicks and not setChecked(), so the refresh in show_values() does
        // not call back into this handler. The refresh also replaces a centre the user has typed.
        connect(group, &QButtonGroup::idClicked, this, [this](int index) {
            form_.OBview_Click(index);
            show_values();
        });
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.TXTxmid = from_qstring(x_->text());
            form_.TXTymid = from_qstring(y_->text());
            // The form gets the list position, and OK_Click turns it into a unit code.
            form_.ListIndex = list_->currentIndex();
            form_.OK_Click();
            // After a refusal the form is still open, so the dialog stays up with the typed texts
            // untouched.
            if (!form_.is_open())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        // This comes last because it writes to the radio buttons, labels and line edits created
        // above.
        show_values();
    }

    void reject() override
    {
        // The cancel handler is run only for a form that has not been closed yet, so it is not
        // cancelled a second time.
        if (form_.is_open())
            form_.Cancel_Click();
        QDialog::reject();
    }

private:
    void show_values()
    {
        // OBview is -1 until an extent has been chosen, and must not be used as an index then.
        if (form_.OBview >= 0)
            views_[form_.OBview]->setChecked(true);
        // Lower left x and y, then upper right x and y, as the labels were placed.
        const std::string* values[4] = {&form_.LBXmin, &form_.LBYmin, &form_.LBXmax, &form_.LBYmax};
        for (int i = 0; i < 4; ++i)
            bounds_[i]->setText(to_qstring(*values[i]));
        x_->setText(to_qstring(form_.TXTxmid));
        y_->setText(to_qstring(form_.TXTymid));
    }

    // The dialog keeps a reference, so the form must outlive it; the registered function ensures
    // this by running the dialog to its end on the stack.
    QuordegrForm& form_;
    QRadioButton* views_[2] = {nullptr, nullptr};
    QLabel* bounds_[4] = {nullptr, nullptr, nullptr, nullptr};
    QComboBox* list_ = nullptr;
    QLineEdit *x_ = nullptr, *y_ = nullptr;
};

// The name must equal the one QuordegrForm returns from form_name(), because the cast depends on
// it.
const bool quordegr_view_registered = register_form_view("Quordegr", [](ModalForm& form) {
    Quordegr dialog(static_cast<QuordegrForm&>(form));
    dialog.exec();
});

} // namespace
} // namespace quordegr_form_detail

} // namespace qv

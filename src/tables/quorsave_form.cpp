// The Store Model Results dialog's widgets: a grid of six rows over the
// dialog's logic, which decides everything; the widgets only show it and
// hand back what the user typed.
#include "tables/quorsave_form.h"

#include "platform/codepage.h"
#include "shell/folders_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorsave_form_detail {
namespace {
// Shows a QuorSaveForm as a modal Qt dialog and carries its state both ways. The constructor
// builds one grid row per result slot and fills it through show_rows; after that the handlers copy
// what the widgets hold into the form, call the form's method of the same name and copy back what
// it may have changed. The form is held by reference and must outlive the dialog. The view
// registered at the end runs such a dialog on the stack until it closes.
QString quorsave_indexed(const char* name, int index)
{
    return QString("%1(%2)").arg(name).arg(index);
}
} // namespace
} // namespace quorsave_form_detail

QuorSave::QuorSave(QuorSaveForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("QuorSave");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        "Select the results to store by (un)checking 'Store'. To store as a new  File or Field either accept the "
        "suggested name or type in a brand new one. Choose an existing field or file from the pull-down list: "
        "analysis results then overwrite the whole field or file, whereas variable computation only modifies "
        "selected records ",
        this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* grid = new QGridLayout();
    const char* heads[] = {"Topic", "Store", "Filename or Fieldname", "Number of decimals"};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(heads[c], this), 0, c);
    // Entry i of each widget array stands for form_.rows[i]. Grid row 0 holds the headings, so
    // slot 0 sits in grid row 1.
    for (int i = 0; i < result_slot_count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        topic_[k] = new QLabel(this);
        topic_[k]->setObjectName(quorsave_form_detail::quorsave_indexed("Topic", i));
        store_[k] = new QCheckBox("Store", this);
        store_[k]->setObjectName(quorsave_form_detail::quorsave_indexed("Store", i));
        name_[k] = new QComboBox(this);
        name_[k]->setObjectName(quorsave_form_detail::quorsave_indexed("CBXfiname", i));
        name_[k]->setEditable(true);
        // Without NoInsert, pressing Enter in an editable combo would add the typed text to the
        // list of existing names.
        name_[k]->setInsertPolicy(QComboBox::NoInsert);
        decimals_[k] = new QLineEdit(this);
        decimals_[k]->setObjectName(quorsave_form_detail::quorsave_indexed("Decimals", i));
        grid->addWidget(topic_[k], i + 1, 0);
        grid->addWidget(store_[k], i + 1, 1);
        grid->addWidget(name_[k], i + 1, 2);
        grid->addWidget(decimals_[k], i + 1, 3);
        // clicked and activated are sent for user actions only, not for setChecked or
        // setCurrentIndex, so show_rows can fill the widgets without running the handlers. The row
        // number is captured by value because the loop variable is gone when a signal arrives.
        connect(store_[k], &QCheckBox::clicked, this, [this, i] { Store_Click(i); });
        connect(name_[k], &QComboBox::activated, this, [this, i] { CBXfiname_Click(i); });
    }
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout();
    ok_ = new QPushButton("&Ok", this);
    ok_->setObjectName("Command1");
    ok_->setDefault(true);
    cancel_ = new QPushButton("&Cancel", this);
    cancel_->setObjectName("Cancel");
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &QuorSave::Command1_Click);
    connect(cancel_, &QPushButton::clicked, this, &QuorSave::Cancel_Click);

    show_rows();
}

void QuorSave::show_rows()
{
    setWindowTitle(to_qstring(form_.Caption));
    for (int i = 0; i < result_slot_count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const QuorSaveRow& row = form_.rows[k];
        topic_[k]->setText(to_qstring(row.Topic));
        store_[k]->setChecked(row.Store);
        name_[k]->clear();
        for (const std::string& item : row.CBXfiname.items)
            name_[k]->addItem(to_qstring(item));
        // Setting the index also puts that entry's text in the edit box, so the row's own text has
        // to follow it; the other way round, a suggested name that is not in the list would be
        // lost.
        name_[k]->setCurrentIndex(row.CBXfiname.list_index);
        name_[k]->setEditText(to_qstring(row.CBXfiname.text));
        if (row.name_limit > 0)
            combo_limit_text(name_[k], row.name_limit);
        decimals_[k]->setText(to_qstring(row.Decimals));
        for (QWidget* w : {static_cast<QWidget*>(topic_[k]), static_cast<QWidget*>(store_[k]),
                           static_cast<QWidget*>(name_[k]), static_cast<QWidget*>(decimals_[k])})
            w->setVisible(row.visible);
        // The loop above has just shown the decimals box along with its row, so this narrower
        // condition must come after it.
        decimals_[k]->setVisible(row.visible && row.decimals_visible);
        name_[k]->setEnabled(row.enabled);
        decimals_[k]->setEnabled(row.enabled);
    }
}

// Reads every row, not just the one being worked on, because the form's OK looks at the rows
// together.
void QuorSave::take_texts()
{
    for (int i = 0; i < result_slot_count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        QuorSaveRow& row = form_.rows[k];
        row.Store = store_[k]->isChecked();
        row.CBXfiname.text = from_qstring(name_[k]->currentText());
        const int at = name_[k]->currentIndex();
        // Typing over a picked entry leaves the combo's index on that entry, so the index counts
        // only while the text still matches. With entry 2 "POP" picked and then edited to "POP2",
        // the row gets -1.
        row.CBXfiname.list_index = at >= 0 && name_[k]->itemText(at) == name_[k]->currentText() ? at : -1;
        row.Decimals = from_qstring(decimals_[k]->text());
    }
}

// Passes only the check mark on; the form decides whether the name and decimals boxes take input,
// and its answer is copied back for this row.
void QuorSave::Store_Click(int index)
{
    const auto k = static_cast<std::size_t>(index);
    form_.rows[k].Store = store_[k]->isChecked();
    form_.Store_Click(index);
    name_[k]->setEnabled(form_.rows[k].enabled);
    decimals_[k]->setEnabled(form_.rows[k].enabled);
}

void QuorSave::CBXfiname_Click(int index)
{
    const auto k = static_cast<std::size_t>(index);
    // The picked name and its list index must be in the form before its handler runs, since that
    // gets nothing but the row number.
    take_texts();
    form_.CBXfiname_Click(index);
    decimals_[k]->setText(to_qstring(form_.rows[k].Decimals));
}

void QuorSave::Command1_Click()
{
    take_texts();
    form_.Command1_Click();
    // The form alone decides whether OK succeeds: if it closed itself the dialog ends, otherwise
    // the dialog stays up for another try.
    if (!form_.is_open()) {
        accept();
        return;
    }
    // A declined overwrite may have given a row its decimals back.
    for (std::size_t k = 0; k < form_.rows.size(); ++k)
        decimals_[k]->setText(to_qstring(form_.rows[k].Decimals));
    if (form_.focus_row >= 0)
        name_[static_cast<std::size_t>(form_.focus_row)]->setFocus();
}

void QuorSave::Cancel_Click()
{
    form_.Cancel_Click();
    // Calls the base class directly, so the override below, with its close_box, is not run after a
    // Cancel.
    QDialog::reject();
}

void QuorSave::reject()
{
    // A form that is already closed is not cancelled a second time.
    if (form_.is_open())
        form_.close_box();
    QDialog::reject();
}

namespace quorsave_form_detail {
namespace {
// The constant exists for its initialiser, which registers the view before the program's main code
// runs. The cast holds because "QuorSave" is the name QuorSaveForm gives as its form_name. exec
// returns once the dialog is accepted or rejected.
const bool quorsave_view_registered = register_form_view("QuorSave", [](ModalForm& form) {
    QuorSave dialog(static_cast<QuorSaveForm&>(form), QApplication::activeWindow());
    dialog.exec();
});
} // namespace
} // namespace quorsave_form_detail

} // namespace qv

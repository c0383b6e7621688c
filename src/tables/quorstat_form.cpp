// The Field Statistics dialog's widgets: the table's labels, the numeric
// fields and the statistics of the one clicked.
#include "tables/quorstat_form.h"

#include "platform/codepage.h"
#include "platform/listclick_window.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace qv {

// Shows a QuorStatForm as a modal Qt dialog. The labels and the field list are filled once, here,
// from the form, which is held by reference and must outlive the dialog. After that a click in the
// list hands the row number to the form, and the lines it leaves in StatList replace those in the
// second list. Done and the close box both tell the form before the dialog ends.
QuorStat::QuorStat(QuorStatForm& form, QWidget* parent) : QDialog(parent), form_(form)
{
    setObjectName("QuorStat");
    setWindowTitle("Field Statistics");
    setModal(true);
    auto* grid = new QGridLayout(this);
    const std::pair<const char*, const std::string*> rows[] = {{"Folder:", &form.folder},
                                                               {"File:", &form.file},
                                                               {"Records:", &form.records},
                                                               {"Fields:", &form.fields},
                                                               {"Numeric fields:", &form.numfields}};
    // Runs parallel to the captions above: the loop indexes it with the grid row, so both must
    // keep the same order and length.
    const char* names[] = {"folder", "file", "records", "fields", "numfields"};
    int row = 0;
    for (const auto& [caption, value] : rows) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        auto* label = new QLabel(to_qstring(*value), this);
        label->setObjectName(names[row]);
        // The row advances only after its last use. The five labels take grid rows 0 to 4, the two
        // headings row 5, the lists row 6, and the help text and button row 7.
        grid->addWidget(label, row++, 1);
    }
    grid->addWidget(new QLabel("Fieldlist:", this), row, 0);
    grid->addWidget(new QLabel("Statistics:", this), row++, 1);
    fieldlist_ = new QListWidget(this);
    fieldlist_->setObjectName("fieldlist");
    for (const std::string& item : form.fieldlist.items)
        fieldlist_->addItem(to_qstring(item));
    stats_ = new QListWidget(this);
    stats_->setObjectName("StatList");
    grid->addWidget(fieldlist_, row, 0);
    grid->addWidget(stats_, row++, 1);
    auto* help = new QLabel("Click to any field in Fieldlist", this);
    help->setObjectName("Label6");
    grid->addWidget(help, row, 0);
    auto* done = new QPushButton("&Done", this);
    done->setObjectName("Cancel");
    grid->addWidget(done, row, 1);
    connect_list_click(fieldlist_, [this] { fieldlist_Click(); });
    connect(done, &QPushButton::clicked, this, [this] {
        form_.Cancel_Click();
        accept();
    });
}

void QuorStat::fieldlist_Click()
{
    // The form's handler takes no argument and learns which field was clicked from list_index, so
    // this has to be set first.
    form_.fieldlist.list_index = fieldlist_->currentRow();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    form_.fieldlist_Click();
    QApplication::restoreOverrideCursor();
    stats_->clear();
    for (const std::string& line : form_.StatList)
        stats_->addItem(to_qstring(line));
}

void QuorStat::reject()
{
    // Done closes the form itself; only a form still open is told about the close box.
    if (form_.is_open())
        form_.close_box();
    QDialog::reject();
}

namespace quorstat_form_detail {
namespace {
// Initialising this constant registers the view under the name that selects it; the cast relies on
// that name belonging to QuorStatForm.
const bool quorstat_view_registered = register_form_view("QuorStat", [](ModalForm& form) {
    QuorStat dialog(static_cast<QuorStatForm&>(form), QApplication::activeWindow());
    dialog.exec();
});
} // namespace
} // namespace quorstat_form_detail

} // namespace qv

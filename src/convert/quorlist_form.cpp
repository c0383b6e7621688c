// The Quorlist form: the widgets over QuorlistForm's view.
#include "convert/quorlist.h"

#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorlist_form_detail {
namespace {

// Shows the pick-list form's view in a Qt dialog and reports the outcome back through the form's
// handlers. Each change of row is written to the view at once, so the form already knows the
// selection when Ok or a double click confirms it. The remaining ways out all go through the
// form's cancel handler.
class Quorlist : public QDialog {
public:
    Quorlist(QuorlistForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("Quorlist");
        QuorlistView& v = form_.view();
        setWindowTitle(to_qstring(v.caption));
        auto* layout = new QVBoxLayout(this);
        auto* title = new QLabel(to_qstring(v.title), this);
        title->setObjectName("Title");
        layout->addWidget(title);
        // A fixed-width font lets the header's two columns line up with entries padded by blanks.
        QFont fixed("DejaVu Sans Mono");
        auto* header = new QLabel("Column name     Data Type", this);
        header->setFont(fixed);
        layout->addWidget(header);
        box_ = new QListWidget(this);
        box_->setObjectName("box");
        box_->setFont(fixed);
        for (const std::string& entry : v.entries)
            box_->addItem(to_qstring(entry));
        // The row is set before the signal is connected, so the view is not written back while the
        // list is being set up.
        box_->setCurrentRow(v.selected);
        connect(box_, &QListWidget::currentRowChanged, this, [this](int row) { form_.view().selected = row; });
        connect(box_, &QListWidget::itemDoubleClicked, this, [this] { Okay_Click(); });
        layout->addWidget(box_);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&OK", this);
        ok->setObjectName("Okay");
        ok->setDefault(true);
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        connect(ok, &QPushButton::clicked, this, &Quorlist::Okay_Click);
        connect(cancel, &QPushButton::clicked, this, &Quorlist::Cancel_Click);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // With the focus here, Enter accepts the preselected entry straight away.
        ok->setFocus();
    }

private:
    void Okay_Click()
    {
        form_.Okay_Click();
        accept();
    }
    void Cancel_Click()
    {
        form_.Cancel_Click();
        // The base version is named on purpose: this class's reject() calls Cancel_Click(), and a
        // plain call would recurse without end.
        QDialog::reject();
    }
    // Escape and the close box arrive here, so they count as a cancel as well.
    void reject() override { Cancel_Click(); }

    QuorlistForm& form_;
    QListWidget* box_ = nullptr;
};

const bool quorlist_view_registered = register_form_view("Quorlist", [](ModalForm& form) {
    Quorlist dialog(static_cast<QuorlistForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorlist_form_detail

} // namespace qv

// The widgets of the cut-off dialog `QuorCutOff`: the note, the two entries
// (control array `CutOff`, members "CutOff_0" and "CutOff_1") and the Ok and
// Reset buttons over the dialog's logic.
#include "convert/quorcutoff.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorcutoff_form_detail {
namespace {

// Shows the cut-off form in a Qt dialog and carries text between the two. The constructor builds
// the widgets from the form's caption and note, then copies the form's entries into the line
// edits. What the user types stays in the widgets until Ok, which hands it to the form before
// running the form's handler; Reset goes the other way, handler first and widgets refreshed after.
// The registration at the end ties the dialog to its form name and runs it modally.
class QuorCutOff : public QDialog {
public:
    explicit QuorCutOff(QuorCutOffForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("QuorCutOff");
        setWindowTitle(to_qstring(form.caption));
        auto* layout = new QVBoxLayout(this);
        note_ = new QLabel(to_qstring(form.Label1), this);
        note_->setObjectName("Label1");
        note_->setWordWrap(true);
        layout->addWidget(note_);
        auto* frame = new QGroupBox("Cut-off range definition", this);
        frame->setObjectName("Frame1");
        auto* rows = new QFormLayout(frame);
        const char* captions[2] = {"Low-end cut-off value:", "High-end cut-off value:"};
        for (int i = 0; i < 2; ++i) {
            entries_[i] = new QLineEdit(frame);
            entries_[i]->setObjectName(QString("CutOff_%1").arg(i));
            rows->addRow(captions[i], entries_[i]);
        }
        layout->addWidget(frame);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("Command1");
        auto* reset = new QPushButton("&Reset", this);
        reset->setObjectName("Command2");
        buttons->addWidget(ok);
        buttons->addWidget(reset);
        layout->addLayout(buttons);
        // The typed texts must reach the form before its handler runs, or Ok would work on the
        // entries as last shown.
        connect(ok, &QPushButton::clicked, this, [this] {
            take();
            form_.Command1_Click();
            accept();
        });
        // The typed texts are not taken here: whatever the handler leaves in the form replaces
        // them, and the dialog stays open.
        connect(reset, &QPushButton::clicked, this, [this] {
            form_.Command2_Click();
            show_entries();
        });
        show_entries();
    }

    // The close box leaves the caller's values as they were.
    void reject() override
    {
        // Escape ends up here too, as QDialog sends it to reject().
        form_.close();
        QDialog::reject();
    }

private:
    void take()
    {
        for (int i = 0; i < 2; ++i)
            form_.CutOff[i] = from_qstring(entries_[i]->text());
    }
    void show_entries()
    {
        for (int i = 0; i < 2; ++i)
            entries_[i]->setText(to_qstring(form_.CutOff[i]));
    }

    QuorCutOffForm& form_;
    QLabel* note_ = nullptr;
    QLineEdit* entries_[2] = {nullptr, nullptr};
};

// The cast holds because QuorCutOffForm reports this same name from form_name().
const bool view_registered = register_form_view("QuorCutOff", [](ModalForm& form) {
    QuorCutOff dialog(static_cast<QuorCutOffForm&>(form));
    dialog.exec();
});

} // namespace
} // namespace quorcutoff_form_detail

} // namespace qv

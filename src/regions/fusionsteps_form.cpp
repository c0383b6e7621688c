// The FusionSteps input box over FusionStepsForm: the prompt, a text box
// named Text and the OK and Cancel buttons.
#include "platform/codepage.h"
#include "regions/fusionproc.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace fusionsteps_form_detail {
namespace {

// Shows a FusionStepsForm as a modal Qt dialog and carries the user's answer back into it. The
// view registered below builds the dialog over the caller's form, which is held by reference, and
// runs it until the user ends it. The form's own methods decide the outcome; the dialog forwards
// to them and then closes itself.
class FusionSteps : public QDialog {
public:
    explicit FusionSteps(FusionStepsForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("FusionSteps");
        setWindowTitle(to_qstring(form.Title));
        auto* layout = new QVBoxLayout(this);
        auto* prompt = new QLabel(to_qstring(form.Prompt), this);
        prompt->setObjectName("Prompt");
        prompt->setWordWrap(true);
        layout->addWidget(prompt);
        auto* text = new QLineEdit(to_qstring(form.Text), this);
        text->setObjectName("Text");
        layout->addWidget(text);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("OK", this);
        ok->setObjectName("OK");
        ok->setDefault(true);
        auto* cancel = new QPushButton("Cancel", this);
        cancel->setObjectName("Cancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // The typed text must be in the form before OK_Click confirms and closes it.
        connect(ok, &QPushButton::clicked, this, [this, text] {
            form_.Text = from_qstring(text->text());
            form_.OK_Click();
            accept();
        });
        // The qualified QDialog::reject passes over the override below, which would cancel the
        // form a second time.
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            QDialog::reject();
        });
    }

private:
    // The window's close box cancels.
    void reject() override
    {
        // Esc arrives here as well, so it clears the text just as the Cancel button does.
        form_.close_box();
        QDialog::reject();
    }

    FusionStepsForm& form_;
};

const bool view_registered = register_form_view("FusionSteps", [](ModalForm& form) {
    FusionSteps dialog(static_cast<FusionStepsForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace fusionsteps_form_detail

} // namespace qv

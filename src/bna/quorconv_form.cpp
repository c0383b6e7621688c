// The Quorconv form.
#include "bna/quorconv_form.h"

#include "bna/bnaconvert.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace quorconv_form_detail {
namespace {

// Shows the object type choice as a modal dialog and passes each click to the QuorconvForm, which
// holds the logic. State flows back through bnaconv.quorconv: the constructor reads caption,
// enabled options and selection once, while the message is read again after every choice. The view
// registers itself by name during static initialisation.
class Quorconv : public QDialog {
public:
    explicit Quorconv(QuorconvForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("Quorconv");
        const QuorconvView& view = bnaconv.quorconv;
        setWindowTitle(to_qstring(view.caption));
        auto* layout = new QVBoxLayout(this);
        auto* settype = new QGroupBox("Select object type", this);
        settype->setObjectName("settype");
        auto* options = new QVBoxLayout(settype);
        const std::array<const char*, 3> captions = {"Point", "Line", "Polygon"};
        // One index ties together caption, enabled flag, object name and handler argument: i = 2
        // is "Polygon", objtyp2 and objtyp_Click(2).
        for (int i = 0; i < 3; ++i) {
            auto* option = new QRadioButton(captions[static_cast<std::size_t>(i)], settype);
            option->setObjectName(QString("objtyp%1").arg(i));
            option->setEnabled(view.enabled[static_cast<std::size_t>(i)]);
            option->setChecked(view.selected == i);
            // The clicked signal comes from the user only; setChecked does not emit it, so the
            // preset selection never runs the handler.
            connect(option, &QRadioButton::clicked, this, [this, i] { objtyp_Click(i); });
            options->addWidget(option);
        }
        layout->addWidget(settype);
        message_ = new QLabel(this);
        message_->setObjectName("Message");
        layout->addWidget(message_);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("Cancel", this);
        cancel->setObjectName("Cancel");
        connect(ok, &QPushButton::clicked, this, &Quorconv::OK_Click);
        connect(cancel, &QPushButton::clicked, this, &Quorconv::Cancel_Click);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        show_note();
    }

private:
    void objtyp_Click(int index)
    {
        // The form's handler goes first because show_note displays the message as the handler
        // leaves it.
        form_.objtyp_Click(index);
        show_note();
    }
    void OK_Click()
    {
        form_.OK_Click();
        accept();
    }
    void Cancel_Click()
    {
        form_.Cancel_Click();
        // The qualified call reaches the base class; a plain reject() would come back here through
        // the override and recurse without end.
        QDialog::reject();
    }
    // The close box and Escape.
    void reject() override { Cancel_Click(); }
    void show_note()
    {
        QString text = to_qstring(bnaconv.quorconv.message);
        // Drops the carriage returns of CR LF pairs, leaving the line feeds that QLabel breaks
        // lines at.
        text.remove('\r');
        message_->setText(text);
    }

    // Held by reference, so the form must outlive the dialog.
    QuorconvForm& form_;
    QLabel* message_ = nullptr;
};

} // namespace
} // namespace quorconv_form_detail

std::unique_ptr<QDialog> quorconv_dialog(QuorconvForm& form)
{
    return std::make_unique<quorconv_form_detail::Quorconv>(form, QApplication::activeWindow());
}

namespace quorconv_form_detail {
namespace {
// The constant exists for its initialiser, which performs the registration. The cast relies on
// this name being opened with a QuorconvForm only. The temporary dialog lives until exec returns,
// and its result code is dropped because the handlers have already told the form.
const bool quorconv_view_registered =
    register_form_view("Quorconv", [](ModalForm& form) { quorconv_dialog(static_cast<QuorconvForm&>(form))->exec(); });
} // namespace
} // namespace quorconv_form_detail

} // namespace qv

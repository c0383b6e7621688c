// The qrvCircIN dialog's widgets over QrvCircINForm.
#include "geometry/incircle.h"
#include "platform/codepage.h"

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

namespace qrvcircin_form_detail {
namespace {

// "&&" in a caption shows as one "&".
QString shown(const std::string& text)
{
    QString s = to_qstring(text);
    // Captions break lines with CR and LF; only the LF is kept for the label.
    s.remove('\r');
    s.replace("&&", "&");
    return s;
}

// A thin view: the form holds the choice and the texts, and the dialog passes clicks on and shows
// what the form then says.
class QrvCircIN : public QDialog {
public:
    explicit QrvCircIN(QrvCircINForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("qrvCircIN");
        setWindowTitle(to_qstring(form.Caption));
        auto* layout = new QVBoxLayout(this);
        auto* frame = new QGroupBox("Processing Speed && Precision", this);
        frame->setObjectName("Frame1");
        auto* options = new QVBoxLayout(frame);
        const std::array<const char*, 4> captions = {"Quick && Dirty", "Intermediate (default)", "Slow && Accurate",
                                                     "Super Slow && Perfect (almost)"};
        for (int i = 0; i < 4; ++i) {
            // The buttons share the frame as parent, so Qt keeps them mutually exclusive.
            auto* option = new QRadioButton(captions[static_cast<std::size_t>(i)], frame);
            option->setObjectName(QString("OBspeed%1").arg(i));
            // setChecked does not emit clicked, so showing the form's initial choice never runs
            // OBspeed_Click.
            option->setChecked(form.OBspeed[static_cast<std::size_t>(i)]);
            // OBspeed_Click may change Label1, so the label is read again after it. label1_ is
            // created further down, before exec lets a click arrive.
            connect(option, &QRadioButton::clicked, this, [this, i] {
                form_.OBspeed_Click(i);
                label1_->setText(shown(form_.Label1));
            });
            options->addWidget(option);
        }
        layout->addWidget(frame);
        label1_ = add_label("Label1", form.Label1);
        add_label("Label2", form.Label2);
        add_label("Label3", form.Label3);
        add_label("Label4", form.Label4);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&OK", this);
        ok->setObjectName("CbOK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("CbCancel");
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.CbOK_Click();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.CbCancel_Click();
            // The base class is called by name because the override below would also run
            // close_box, after CbCancel_Click has already answered the form.
            QDialog::reject();
        });
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
    }

private:
    // Appends to the dialog's own layout, so the constructor must have installed that layout
    // first; labels appear in the order of the calls.
    QLabel* add_label(const char* name, const std::string& text)
    {
        auto* label = new QLabel(shown(text), this);
        label->setObjectName(name);
        label->setWordWrap(true);
        layout()->addWidget(label);
        return label;
    }
    // The window frame's close box goes on with the option shown.
    void reject() override
    {
        form_.close_box();
        QDialog::reject();
    }

    // Held by reference: the form must outlive the dialog, which is why the dialog is run to its
    // end inside the view function.
    QrvCircINForm& form_;
    QLabel* label1_ = nullptr;
};

// Runs at static initialisation, so the view is known by its form name before a form is shown. The
// cast relies on that name belonging to QrvCircINForm alone.
const bool view_registered = register_form_view("qrvCircIN", [](ModalForm& form) {
    QrvCircIN dialog(static_cast<QrvCircINForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace qrvcircin_form_detail

} // namespace qv

// The Quorconv form.
#include "bna/quorconv_form.h"

#include "bna/bnaconvert.h"
#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace {

class Quorconv : public QDialog {
public:
    Quorconv()
    {
        setObjectName("Quorconv");
        const QuorconvView& view = bnaconv.quorconv;
        setWindowTitle(to_qstring(view.caption));
        auto* layout = new QVBoxLayout(this);
        auto* settype = new QGroupBox("Select object type", this);
        settype->setObjectName("settype");
        auto* options = new QVBoxLayout(settype);
        const std::array<const char*, 3> captions = {"Point", "Line", "Polygon"};
        for (int i = 0; i < 3; ++i) {
            auto* option = new QRadioButton(captions[static_cast<std::size_t>(i)], settype);
            option->setObjectName(QString("objtyp%1").arg(i));
            option->setEnabled(view.enabled[static_cast<std::size_t>(i)]);
            option->setChecked(view.selected == i);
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
        quorconv_effe(index);
        show_note();
    }
    void OK_Click()
    {
        quorconv_ok();
        accept();
    }
    void Cancel_Click()
    {
        quorconv_cancel();
        reject();
    }
    void show_note()
    {
        QString text = to_qstring(bnaconv.quorconv.message);
        text.remove('\r');
        message_->setText(text);
    }

    QLabel* message_ = nullptr;
};

} // namespace

void quorconv_form_show()
{
    Quorconv form;
    ui_driver().show_form(form);
}

namespace {
const bool quorconv_registered = register_quorconv_show(&quorconv_form_show);
} // namespace

} // namespace qv

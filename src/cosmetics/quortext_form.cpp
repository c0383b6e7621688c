// The Quortext form: the text being edited, "&Ok", "&Cancel" and "&Font".
#include "cosmetics/mapcosmetics.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quortext_form_detail {
namespace {

// Lines in CR LF, as the labels hold them.
std::string crlf_text(const QString& text)
{
    // CR is dropped and each LF written as CR LF, so "a\nb" and "a\r\nb" both give "a\r\nb" and no
    // line end is doubled. Characters outside Latin-1 can't be kept.
    std::string out;
    for (char c : text.toLatin1().toStdString()) {
        if (c == '\n')
            out += "\r\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// Twips per pixel at 96 dots to the inch: 1440 / 96.
constexpr double twips = 15;

class Quortext final : public QDialog {
public:
    Quortext(QuortextForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("Quortext");
        setWindowTitle(QString::fromLatin1(form.Caption.c_str()));
        auto* layout = new QVBoxLayout(this);
        text_ = new QPlainTextEdit(this);
        text_->setObjectName("Text1");
        QString shown = QString::fromLatin1(form.Text1.c_str());
        // The editor works on bare LF; crlf_text puts the CR back on "&Ok".
        shown.remove('\r');
        text_->setPlainText(shown);
        text_->setFont(font_of(form.Text1_font));
        // A width of 0 leaves the size to the layout. Otherwise 3000 twips become 200 pixels; the
        // width is only a minimum, while the height is fixed.
        if (form.Text1_Width > 0) {
            text_->setMinimumWidth(static_cast<int>(form.Text1_Width / twips));
            text_->setFixedHeight(static_cast<int>(form.Text1_Height / twips));
        }
        layout->addWidget(text_);
        // The label is never visible; it only carries the form's Label1 text within the dialog.
        auto* target = new QLabel(QString::fromLatin1(form.Label1.c_str()), this);
        target->setObjectName("Label1");
        target->hide();
        auto* buttons = new QHBoxLayout;
        auto* font = new QPushButton("&Font", this);
        font->setObjectName("Command3");
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("Command1");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Command2");
        buttons->addWidget(font);
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        connect(font, &QPushButton::clicked, this, [this] {
            form_.Command3_Click();
            // The font is read back from the form after each click, as the form and not the editor
            // holds the chosen one.
            text_->setFont(font_of(form_.Text1_font));
        });
        connect(ok, &QPushButton::clicked, this, [this] {
            // The edited text reaches the form only here and must be there before Command1_Click
            // runs. On the cancel path it is dropped with the dialog.
            form_.Text1 = crlf_text(text_->toPlainText());
            form_.Command1_Click();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    }

private:
    // "&Cancel", Escape and the close box all meet here, and the is_open test keeps Command2_Click
    // from running on a form that is already closed.
    void reject() override
    {
        if (form_.is_open())
            form_.Command2_Click();
        QDialog::reject();
    }
    QuortextForm& form_;
    QPlainTextEdit* text_;
};

const bool quortext_view_registered = register_form_view("Quortext", [](ModalForm& form) {
    Quortext dialog(static_cast<QuortextForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quortext_form_detail

} // namespace qv

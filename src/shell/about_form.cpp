/*
 * Builds the two dialogs from the texts of their form objects and passes clicks back to them.
 * Registration at start-up ties each form name to a function that makes the matching dialog and
 * runs it modally. Texts are copied into the widgets once, in the constructors; the one way back
 * is the support text, copied just before printing. The click handlers hold references to the
 * form, so it must outlive its dialog.
 */
#include "shell/about_form.h"

#include "platform/codepage.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace qv {

namespace about_form_detail {
namespace {

// The parent given here owns the label, so callers keep the pointer only to lay it out or change
// it. Wrapping lets the long texts fit the width of the dialog.
QLabel* label(QWidget* parent, const char* name, const std::string& text)
{
    auto* l = new QLabel(to_qstring(text), parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

QFrame* separator(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A label that opens its caption when clicked.
QLabel* link(QWidget* parent, const char* name, const std::string& text, std::function<void()> click)
{
    auto* l = label(parent, name, text);
    // The text is escaped because it now stands inside markup, where an "&" or "<" would be read
    // as HTML. The "#" target is a dummy: the click handler decides what opens.
    l->setText("<a href=\"#\">" + to_qstring(text).toHtmlEscaped() + "</a>");
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label is the context object of the connection, so the handler goes away together with
    // the label.
    QObject::connect(l, &QLabel::linkActivated, l, [click = std::move(click)] { click(); });
    return l;
}

} // namespace
} // namespace about_form_detail

QuorAboutUs::QuorAboutUs(QuorAboutUsForm& form, QWidget* parent) : QDialog(parent)
{
    setObjectName("QuorAboutUs");
    setWindowTitle(to_qstring(form.caption));
    auto* grid = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setObjectName("Picture1");
    auto* icon = new QLabel(picture);
    icon->setObjectName("imgIcon");
    // An application without a window icon gets a standard one of the style, so the picture does
    // not stay blank.
    const QIcon app_icon = QApplication::windowIcon().isNull()
                               ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)
                               : QApplication::windowIcon();
    icon->setPixmap(app_icon.pixmap(48, 48));
    picture->setMinimumSize(64, 64);
    // Centres the icon across the 64 pixel picture: (64 - 48) / 2 leaves 8 pixels on either side.
    // It is placed by hand because the picture has no layout.
    icon->move((64 - 48) / 2, 8);
    grid->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    QLabel* title = about_form_detail::label(this, "lblTitle", form.lblTitle);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    title->setFont(big);
    grid->addWidget(title, 0, 1, 1, 2);
    grid->addWidget(about_form_detail::label(this, "lblVersion", form.lblVersion), 1, 1, 1, 2);
    grid->addWidget(about_form_detail::label(this, "lblDescription", form.lblDescription), 2, 1, 1, 2);
    grid->addWidget(about_form_detail::separator(this, "Line1"), 3, 0, 1, 3);
    grid->addWidget(about_form_detail::label(this, "lblHeader", form.lblHeader), 4, 1, Qt::AlignTop);
    grid->addWidget(about_form_detail::label(this, "lblMakers", form.lblMakers), 4, 2, Qt::AlignTop);
    grid->addWidget(about_form_detail::separator(this, "Line2"), 5, 0, 1, 3);
    grid->addWidget(about_form_detail::label(this, "lblCopyright", form.lblCopyright), 6, 0, 1, 3);
    grid->addWidget(about_form_detail::label(this, "lblDisclaimer", form.lblDisclaimer), 7, 0, 1, 3);
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    auto* sysinfo = new QPushButton("&System Info...", this);
    sysinfo->setObjectName("cmdSysInfo");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(sysinfo);
    grid->addLayout(buttons, 8, 0, 1, 3);
    // The form hears of the click first; accept() then ends exec() and with it the dialog.
    connect(ok, &QPushButton::clicked, this, [this, &form] {
        form.cmdOK_Click();
        accept();
    });
    // Without accept() the dialog stays open behind the message.
    connect(sysinfo, &QPushButton::clicked, this, [&form] { form.cmdSysInfo_Click(); });
    resize(460, 320);
}

QuorSup::QuorSup(QuorSupForm& form, QWidget* parent) : QDialog(parent)
{
    setObjectName("QuorSup");
    setWindowTitle(to_qstring(form.caption));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QPlainTextEdit(this);
    text->setObjectName("txtInfo");
    QFont courier("Courier New");
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(10);
    text->setFont(courier);
    text->setPlainText(to_qstring(form.txtInfo));
    // The text is read-only when it is the warning about the missing file, so the warning cannot
    // be edited as if it were the support text.
    text->setReadOnly(form.txtInfo_locked);
    // Long lines scroll sideways, which keeps columns set with blanks aligned in the fixed-width
    // font.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(text);
    auto* frame = new QGroupBox("For more Technical Support contact us at:", this);
    frame->setObjectName("fraTechSup");
    auto* contacts = new QGridLayout(frame);
    contacts->addWidget(about_form_detail::label(frame, "lblWebsiteCaption", "Website:"), 0, 0);
    contacts->addWidget(
        about_form_detail::link(frame, "lblWebsite", form.lblWebsite, [&form] { form.lblwebsite_click(); }), 0, 1);
    contacts->addWidget(about_form_detail::label(frame, "lblEmailCaption", "Email:"), 1, 0);
    contacts->addWidget(about_form_detail::link(frame, "lblEmail", form.lblEmail, [&form] { form.lblemail_click(); }),
                        1, 1);
    contacts->setColumnStretch(1, 1);
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    auto* print = new QPushButton("&Print", this);
    print->setObjectName("cmdPrint");
    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("cmdOK");
    ok->setDefault(true);
    buttons->addWidget(print);
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // The editor holds the user's changes, and the form prints its own txtInfo, so the text is
    // copied back first. The OK button does not copy it, so edits that were not printed end with
    // the dialog.
    connect(print, &QPushButton::clicked, this, [&form, text] {
        form.txtInfo = from_qstring(text->toPlainText());
        form.Cmdprint_Click();
    });
    connect(ok, &QPushButton::clicked, this, [this, &form] {
        form.CmdOK_Click();
        accept();
    });
    resize(560, 420);
}

namespace about_form_detail {
namespace {

// The array exists for its initialisers: they run during static initialisation and register both
// views. The names must equal what form_name() returns, since the static_cast trusts that the form
// passed in is of the class belonging to that name.
const bool views[] = {
    register_form_view("QuorAboutUs",
                       [](ModalForm& form) {
                           // exec() returns only when the dialog is closed, so the references to
                           // the form held by its handlers stay valid throughout.
                           QuorAboutUs dialog(static_cast<QuorAboutUsForm&>(form));
                           dialog.exec();
                       }),
    register_form_view("QuorSup",
                       [](ModalForm& form) {
                           QuorSup dialog(static_cast<QuorSupForm&>(form));
                           dialog.exec();
                       }),
};

} // namespace
} // namespace about_form_detail
} // namespace qv

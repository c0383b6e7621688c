// The Register panel and its wait.
#include "mapview/register_form.h"

#include "platform/busy_yield.h"
#include "shell/mappicture.h"

#include <QApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace register_form_detail {
namespace {

// Shows the panel for registering a bitmap against a map and waits until its form is closed. The
// four coordinate fields live in form_.boxes, which both the panel and clicks on the map picture
// change. register_wait runs its own event loop instead of a modal dialog, so the map picture can
// still be clicked, and calls refresh() after each pass to show new coordinates. Ok, Cancel and
// the close box go to the form, and the loop ends when it is no longer open.
constexpr const char* instructions =
    "Select two locations that can be clearly identified in both mapfile and bitmap. Next use the option buttons in "
    "this form to activate each one of the four coordinate fields and use the mouse to click as precisely as "
    "possible to the corresponding location in the map. Click to <Ok> when all four points are measured to your "
    "satisfaction.  ";

} // namespace
} // namespace register_form_detail

class RegisterPanel final : public QWidget {
public:
    explicit RegisterPanel(RegisterForm& form, QWidget* parent) : QWidget(parent, Qt::Tool), form_(form)
    {
        setObjectName("Register");
        setWindowTitle("Register Bitmap");
        auto* layout = new QVBoxLayout(this);
        constexpr std::array<const char*, 4> headings{"Anchor location in mapfile", "Anchor location in bitmap",
                                                      "Scaling location in mapfile", "Scaling location in bitmap"};
        constexpr std::array<const char*, 4> heading_names{"LblReg(1)", "LblReg(2)", "LblReg(3)", "Label4"};
        for (std::size_t i = 0; i < 4; ++i) {
            auto* heading = new QLabel(headings[i], this);
            heading->setObjectName(heading_names[i]);
            layout->addWidget(heading);
            auto* row = new QHBoxLayout;
            option_[i] = new QRadioButton(this);
            option_[i]->setObjectName(QString("OptReg(%1)").arg(i));
            box_[i] = new QLineEdit(this);
            box_[i]->setObjectName(QString("TxtReg(%1)").arg(i));
            row->addWidget(option_[i]);
            row->addWidget(box_[i], 1);
            layout->addLayout(row);
            // The button being switched off also reports a change; only the one going on sets the
            // selected field.
            connect(option_[i], &QRadioButton::toggled, this, [this, i](bool on) {
                if (on)
                    form_.boxes.selected = static_cast<int>(i);
            });
            connect(box_[i], &QLineEdit::textEdited, this,
                    [this, i](const QString& text) { form_.boxes.text[i] = text.toLatin1().toStdString(); });
        }
        auto* help = new QLabel(register_form_detail::instructions, this);
        help->setObjectName("LblReg(0)");
        help->setWordWrap(true);
        layout->addWidget(help);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("CBRegOk");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("CBRegCancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // The form may stay open after Ok, so the boxes are refreshed to show what the handler
        // left in them.
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.CBRegOk_Click();
            refresh();
        });
        connect(cancel, &QPushButton::clicked, this, [this] { form_.CBRegCancel_Click(); });
        refresh();
    }

    // The boxes as the map picture's clicks left them.
    void refresh()
    {
        for (std::size_t i = 0; i < 4; ++i) {
            const QString text = QString::fromLatin1(form_.boxes.text[i].c_str());
            // This runs at least about 20 times a second, and setText would move the cursor each
            // time, so matching text is left alone.
            if (box_[i]->text() != text)
                box_[i]->setText(text);
        }
        // The mask keeps the index within the four fields: 4 becomes 0 and -1 becomes 3.
        const auto selected = static_cast<std::size_t>(form_.boxes.selected & 3);
        if (!option_[selected]->isChecked())
            option_[selected]->setChecked(true);
        // The focus follows the selected field. The visibility test skips this during the
        // constructor's call, before the panel is shown.
        if (!box_[selected]->hasFocus() && isVisible())
            box_[selected]->setFocus();
    }

protected:
    // Closing the window by its frame must also close the form, or register_wait would go on
    // looping. The test avoids a second close when the form is already shut.
    void closeEvent(QCloseEvent* event) override
    {
        if (form_.is_open())
            form_.close_box();
        QWidget::closeEvent(event);
    }

private:
    RegisterForm& form_;
    std::array<QRadioButton*, 4> option_{};
    std::array<QLineEdit*, 4> box_{};
};

// Builds the panel without showing it or waiting; the caller owns it, and the form must outlive
// it.
std::unique_ptr<QWidget> register_panel(RegisterForm& form)
{
    return std::make_unique<RegisterPanel>(form, QApplication::activeWindow());
}

void register_wait(RegisterForm& form)
{
    auto panel = std::make_unique<RegisterPanel>(form, QApplication::activeWindow());
    panel->show();
    // The panel and the map picture take what the person does meanwhile.
    busy_input_open(panel.get());
    // Held until the function returns, so it covers the whole wait.
    const MapPictureWait waiting;
    QApplication::setOverrideCursor(Qt::UpArrowCursor);
    // The clicks on the map picture arrive in this loop; the panel's
    // buttons end it by closing the form.
    QTimer tick;
    // The loop below sleeps until an event arrives; the timer wakes it every 50 ms so that a
    // closed form or changed boxes are noticed soon.
    tick.start(50);
    while (form.is_open()) {
        busy_yield(QEventLoop::WaitForMoreEvents);
        // The form may have been closed during the events just handled, in which case there is
        // nothing left to refresh.
        if (form.is_open())
            panel->refresh();
    }
    // Undoes the override cursor set above; Qt keeps these on a stack, so each one set needs one
    // restore.
    QApplication::restoreOverrideCursor();
    panel->hide();
}

namespace register_form_detail {
namespace {
// Registered under "Register", so showing that form runs the wait and returns once the form has
// closed.
const bool register_view_registered =
    register_form_view("Register", [](ModalForm& form) { register_wait(static_cast<RegisterForm&>(form)); });
} // namespace
} // namespace register_form_detail

} // namespace qv

// The QuorNorth form: the five arrows beside their options and "Done".
#include "cosmetics/mapcosmetics.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <array>

namespace qv {

namespace quornorth_form_detail {
namespace {

// An arrow picture that chooses its arrow when clicked.
class ArrowPicture final : public QLabel {
public:
    ArrowPicture(int index, QuorNorthForm& form, std::function<void()> shown, QWidget* parent)
        : QLabel(parent), index_(index), form_(form), shown_(std::move(shown))
    {
        setObjectName(QString("Arrow(%1)").arg(index));
        setPixmap(QPixmap::fromImage(north_arrow_picture(index)));
    }

protected:
    // The form takes the choice before the callback runs. The callback marks a radio button from
    // the form's Arropt, so in the other order it would show the choice as it stood before the
    // click.
    void mousePressEvent(QMouseEvent*) override
    {
        form_.Arrow_Click(index_);
        shown_();
    }

private:
    int index_;
    QuorNorthForm& form_;
    std::function<void()> shown_;
};

class QuorNorth final : public QDialog {
public:
    QuorNorth(QuorNorthForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorNorth");
        setWindowTitle(QuorNorthForm::Caption);
        auto* grid = new QGridLayout(this);
        // Option i sits in column 2i and its picture in 2i + 1, so option 3 takes column 6 and its
        // arrow column 7. "None" has no picture and leaves column 1 empty. That makes 12 columns,
        // the span given to the row of "Done".
        for (int i = 0; i <= 5; ++i) {
            auto* option = new QRadioButton(i == 0 ? "  None" : "", this);
            option->setObjectName(QString("Arropt(%1)").arg(i));
            options_[static_cast<std::size_t>(i)] = option;
            grid->addWidget(option, 0, 2 * i);
            // The signal is clicked, not toggled, so setChecked in show_choice doesn't call back
            // into the form.
            connect(option, &QRadioButton::clicked, this, [this, i] { form_.Arropt_Click(i); });
            if (i > 0)
                grid->addWidget(new ArrowPicture(
                                    i, form, [this] { show_choice(); }, this),
                                0, 2 * i + 1);
        }
        auto* done = new QPushButton("Done", this);
        done->setObjectName("Command1");
        grid->addWidget(done, 1, 0, 1, 12, Qt::AlignRight);
        connect(done, &QPushButton::clicked, this, [this] {
            // accept() doesn't pass through reject(), so this path never calls close_box.
            form_.Command1_Click();
            accept();
        });
        show_choice();
    }

private:
    // Escape and the close box end here. The is_open test keeps a form that is already closed from
    // being closed again.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }
    // Arropt is used as an index unchecked and must be 0 to 5.
    void show_choice() { options_[static_cast<std::size_t>(form_.Arropt)]->setChecked(true); }
    QuorNorthForm& form_;
    std::array<QRadioButton*, 6> options_{};
};

const bool quornorth_view_registered = register_form_view("QuorNorth", [](ModalForm& form) {
    QWidget* main = QApplication::activeWindow();
    QuorNorth dialog(static_cast<QuorNorthForm&>(form), main);
    // Centred across the window that opened it, a third of the way down.
    if (main) {
        // Without this the dialog has no laid-out size yet and the centring would use the wrong
        // width and height.
        dialog.adjustSize();
        const QRect m = main->geometry();
        dialog.move(m.x() + (m.width() - dialog.width()) / 2, m.y() + (m.height() - dialog.height()) / 3);
    }
    dialog.exec();
});

} // namespace
} // namespace quornorth_form_detail

} // namespace qv

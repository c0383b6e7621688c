// The flow criteria dialog's widgets over its logic (selection/quorcrit.h):
// the summary, the bounds with their scroll bars and texts, the four option
// frames, OK and Cancel. Controls carry the logic's names: "Label5",
// "SelMin", "SelMax", "Lower", "Upper", "Minval", "Maxval", "zfac",
// "Opt(0)" ... "Opt(10)", "OK", "Cancel".
#include "selection/quorcrit.h"

#include "platform/codepage.h"
#include "selection/sections.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace quorcrit_form_detail {
namespace {

// Edits act on form_ and the widgets only mirror it. A handler that changes a bound or an option
// first calls commit_texts, then the matching form method, then show_state, which copies the whole
// form back. A new control should keep that order: show_state overwrites both bound texts, so a
// typed bound not yet committed would be lost.
class Quorcrit : public QDialog {
public:
    Quorcrit(QuorcritForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("Quorcrit");
        setModal(true);
        setWindowTitle("Flow select criteria");
        auto* layout = new QVBoxLayout(this);

        auto* info = new QGroupBox("Selection Information", this);
        auto* info_layout = new QVBoxLayout(info);
        summary_ = new QLabel(info);
        summary_->setObjectName("Label5");
        info_layout->addWidget(summary_);
        layout->addWidget(info);

        auto* bounds = new QGroupBox("Set Bounds:", this);
        auto* grid = new QGridLayout(bounds);
        grid->addWidget(new QLabel("Minimum (=>):", bounds), 0, 0);
        grid->addWidget(new QLabel("Maximum (<=):", bounds), 1, 0);
        for (int i = 0; i < 2; ++i) {
            auto* text = new QLineEdit(bounds);
            text->setObjectName(i == 0 ? "SelMin" : "SelMax");
            grid->addWidget(text, i, 1);
            text_[i] = text;
            connect(text, &QLineEdit::editingFinished, this, [this, i] {
                // Leaving the box counts as an edit even if nothing was typed, so the form's
                // LostFocus method runs each time. Without the forced flag commit_texts would skip
                // an unchanged text.
                text_[i]->setModified(true);
                commit_texts();
                show_state();
            });
            grid->addWidget(new QLabel(i == 0 ? "Lower bound" : "Upper bound", bounds), i, 2);
            auto* bar = new QScrollBar(Qt::Horizontal, bounds);
            bar->setObjectName(i == 0 ? "Lower" : "Upper");
            bar->setMinimumWidth(200);
            grid->addWidget(bar, i, 3);
            bar_[i] = bar;
            // Runs only for moves made in the widget, since show_state blocks the bar's signals.
            // `value` is the position the user reached; it is applied after the texts, so it has
            // the last word over a bound typed just before.
            connect(bar, &QScrollBar::valueChanged, this, [this, i](int value) {
                commit_texts();
                if (i == 0) {
                    // Sets Check1, without which the moved bar would not rewrite its bound text.
                    form_.Lower_GotFocus();
                    form_.Lower_Set(value);
                } else {
                    form_.Upper_Set(value);
                }
                // The form may settle on another position than the one asked for; this puts the
                // bar where the form has it.
                show_state();
            });
        }
        minval_ = new QLabel(bounds);
        minval_->setObjectName("Minval");
        maxval_ = new QLabel(bounds);
        maxval_->setObjectName("Maxval");
        zfac_ = new QLabel(bounds);
        zfac_->setObjectName("zfac");
        grid->addWidget(minval_, 2, 1);
        grid->addWidget(zfac_, 2, 2);
        grid->addWidget(maxval_, 2, 3, Qt::AlignRight);
        layout->addWidget(bounds);

        auto* options = new QGridLayout();
        // The four frames fill a two by two grid: frame 2 goes to row 1, column 0. Each frame's
        // buttons share one group box as parent, which is what makes Qt treat them as one
        // exclusive group. Together the frames must cover options 0 to 10, because show_state uses
        // every entry of opt_.
        for (int f = 0; f < 4; ++f) {
            const FlowOptionFrame& frame = flow_option_frames[f];
            auto* box = new QGroupBox(QString::fromLatin1(frame.caption).trimmed(), this);
            auto* column = new QVBoxLayout(box);
            for (int i = frame.first; i <= frame.last; ++i) {
                auto* option = new QRadioButton(flow_option_captions[i], box);
                option->setObjectName(QString("Opt(%1)").arg(i));
                column->addWidget(option);
                opt_[static_cast<std::size_t>(i)] = option;
                // `clicked` comes from the user only; setChecked in show_state does not emit it,
                // so refreshing cannot choose an option again.
                connect(option, &QRadioButton::clicked, this, [this, i] {
                    commit_texts();
                    form_.Opt_Set(i);
                    show_state();
                });
            }
            options->addWidget(box, f / 2, f % 2);
        }
        layout->addLayout(options);

        auto* buttons = new QHBoxLayout();
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, [this] {
            // A bound still being edited has to reach the form before OK_Click commits the
            // options.
            commit_texts();
            form_.OK_Click();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            // Calls the base class directly: the override below would ask the form to close as
            // well, and Cancel_Click has already run.
            QDialog::reject();
        });
        ok->setDefault(true);
        // Comes last because show_state uses every widget made above.
        show_state();
    }

    // Escape and the window's close button end here. A form still open is cancelled through
    // close_box first, so closing the window equals pressing Cancel.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

private:
    // A bound typed and not yet left is read and clamped as leaving its box
    // does, before whatever control was used next acts: a scroll bar takes
    // no focus, and a click may come before the box has lost it.
    void commit_texts()
    {
        // When both texts are pending, the minimum is settled before the maximum.
        for (int i = 0; i < 2; ++i) {
            if (!text_[i]->isModified())
                continue;
            // Cleared before the form's method runs, so one edit is read once.
            text_[i]->setModified(false);
            (i == 0 ? form_.SelMin : form_.SelMax) = from_qstring(text_[i]->text());
            if (i == 0)
                form_.SelMin_LostFocus();
            else
                form_.SelMax_LostFocus();
        }
    }
    void show_state()
    {
        const ScrollBar* bars[] = {&form_.Lower, &form_.Upper};
        for (int i = 0; i < 2; ++i) {
            // setRange and setValue can emit valueChanged, which would send the refresh back into
            // Lower_Set or Upper_Set as if the user had moved the bar.
            const QSignalBlocker quiet(bar_[i]);
            // The range goes in before the value because Qt clamps a value to the current range:
            // with an old maximum of 100, a new value of 300 set first would end as 100.
            bar_[i]->setRange(bars[i]->Min, bars[i]->Max);
            bar_[i]->setSingleStep(bars[i]->SmallChange);
            bar_[i]->setPageStep(bars[i]->LargeChange);
            bar_[i]->setValue(bars[i]->Value);
        }
        text_[0]->setText(to_qstring(form_.SelMin));
        text_[1]->setText(to_qstring(form_.SelMax));
        minval_->setText(to_qstring(form_.Minval));
        maxval_->setText(to_qstring(form_.Maxval));
        zfac_->setText(to_qstring(form_.zfac));
        summary_->setText(to_qstring(form_.Label5));
        for (std::size_t i = 0; i < opt_.size(); ++i) {
            const QSignalBlocker quiet(opt_[i]);
            // Qt refuses to uncheck the checked button of an exclusive group, but checking another
            // one clears it. Going from option 0 to 1, the false for 0 is ignored and the true for
            // 1 then unchecks 0, so the loop order does not matter.
            opt_[i]->setChecked(form_.Opt[i]);
        }
    }

    QuorcritForm& form_;
    // The widgets belong to their Qt parents; these pointers are for access only and are never
    // deleted here.
    std::array<QRadioButton*, 11> opt_{};
    QLineEdit* text_[2] = {nullptr, nullptr};
    QScrollBar* bar_[2] = {nullptr, nullptr};
    QLabel *summary_ = nullptr, *minval_ = nullptr, *maxval_ = nullptr, *zfac_ = nullptr;
};

// Registers the view during static initialisation. The cast holds only as long as no other form
// class uses the name "Quorcrit". exec returns when the dialog has closed, so the dialog can live
// on the stack and refer to the form.
const bool quorcrit_view_registered = register_form_view("Quorcrit", [](ModalForm& form) {
    Quorcrit dialog(static_cast<QuorcritForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorcrit_form_detail

} // namespace qv

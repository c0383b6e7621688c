// The QuorClean form: the widgets over QuorCleanForm's view.
#include "bna/cleanbna.h"

#include "platform/codepage.h"
#include "platform/ui_driver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace qv {

namespace cleanbna_form_detail {
namespace {

// Builds the cleaning dialog from the form's view and carries the user's input back into it. Check
// boxes and text boxes write to the view as they change, while the radio buttons are read once, on
// OK. The decisions stay with QuorCleanForm: each button handler here first calls the handler of
// the same name there, then ends the Qt dialog. Enabling works the same way, with the form setting
// the flags and enable() copying them to the two frames.
class QuorClean : public QDialog {
public:
    QuorClean(QuorCleanForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorClean");
        setWindowTitle("BNA File Cleaning");
        QuorCleanView& v = form_.view();
        // Qt's parent links own the widgets and layouts, so nothing made with new here is deleted
        // by hand; a layout made without a parent gets one when addLayout takes it in.
        auto* layout = new QVBoxLayout(this);
        auto* label1 = new QLabel(to_qstring(v.label1), this);
        label1->setWordWrap(true);
        layout->addWidget(label1);
        auto* file = new QHBoxLayout;
        file->addWidget(new QLabel("Filename:", this));
        file->addWidget(new QLabel(to_qstring(v.file_name), this));
        file->addStretch();
        layout->addLayout(file);

        auto* frame1 = new QGroupBox(" Snap Grid Interval Setting ", this);
        auto* grid = new QVBoxLayout(frame1);
        for (std::size_t i = 0; i < options_.size(); ++i) {
            options_[i] = new QRadioButton(to_qstring(v.option_captions[i]), frame1);
            // Object names count from 1 while v.option counts from 0: index 0 is "Option1".
            options_[i]->setObjectName(QString("Option%1").arg(i + 1));
            options_[i]->setVisible(v.option_visible[i]);
            // Radio buttons under one parent exclude each other, so frame1 as the common parent
            // makes the six a single choice.
            options_[i]->setChecked(static_cast<int>(i) == v.option);
            grid->addWidget(options_[i]);
        }
        auto* x = new QLabel(to_qstring(v.x_text), frame1);
        x->setVisible(v.x_visible);
        grid->addWidget(x);
        grid->addWidget(new QLabel(to_qstring(v.y_text), frame1));
        layout->addWidget(frame1);

        const auto check = [&](const char* name, const char* caption, bool& value) {
            auto* box = new QCheckBox(caption, this);
            box->setObjectName(name);
            box->setChecked(value);
            // The lambda outlives this constructor but refers to the view's own field, not to a
            // local. A view in shorter-lived storage would leave the connection dangling.
            connect(box, &QCheckBox::toggled, this, [&value](bool on) { value = on; });
            layout->addWidget(box);
            return box;
        };
        check("ChkLabel", "Swap primary label and secondary label if possible", v.swap_labels);
        check("ChkVertix", "Remove all vertices and retain nodes only", v.nodes_only);
        check("ChkSplit", "Islands as separate objects", v.split)->setEnabled(false);
        check("ChkUniq", "Unique labels", v.unique);
        check("ChkHalve", "Halve self retracing lines", v.halve);

        auto* trans = new QCheckBox("Translate all coordinates", this);
        trans->setObjectName("ChkTrans");
        trans->setChecked(v.translate);
        layout->addWidget(trans);
        frame2_ = pair_frame("Translate XY-coordinates", {"X offset", "Y offset"}, {"TBxoff", "TByoff"}, v.x_offset,
                             v.y_offset);
        layout->addWidget(frame2_);
        auto* rnd = new QCheckBox("Randomize all coordinates", this);
        rnd->setObjectName("ChkRnd");
        rnd->setChecked(v.randomise);
        layout->addWidget(rnd);
        frame3_ = pair_frame("Randomize XY-coordinates", {"X maximum deviation", "Y maximum deviation"},
                             {"TBXrnd", "TByrnd"}, v.x_deviation, v.y_deviation);
        layout->addWidget(frame3_);
        // The form's handler must run first, because enable() reads the flag it sets.
        connect(trans, &QCheckBox::toggled, this, [this](bool on) {
            form_.ChkTrans_Click(on);
            enable();
        });
        connect(rnd, &QCheckBox::toggled, this, [this](bool on) {
            form_.ChkRnd_Click(on);
            enable();
        });

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Cancel");
        connect(ok, &QPushButton::clicked, this, &QuorClean::OK_Click);
        connect(cancel, &QPushButton::clicked, this, &QuorClean::Cancel_Click);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // Needs both frames to exist, so it comes after the two pair_frame calls; it brings the
        // frames in line with the options loaded.
        enable();
    }

private:
    QGroupBox* pair_frame(const char* title, std::array<const char*, 2> captions, std::array<const char*, 2> names,
                          std::string& x, std::string& y)
    {
        auto* frame = new QGroupBox(title, this);
        auto* grid = new QGridLayout(frame);
        std::array<std::string*, 2> texts = {&x, &y};
        for (int column = 0; column < 2; ++column) {
            const auto c = static_cast<std::size_t>(column);
            grid->addWidget(new QLabel(captions[c], frame), 0, column);
            std::string* text = texts[c];
            auto* box = new QLineEdit(to_qstring(*text), frame);
            box->setObjectName(names[c]);
            // Captures the pointer by value, since the texts array ends with this function while
            // the string it points to lives in the view. Since textEdited reports typing only, a
            // setText from code would not reach the view.
            connect(box, &QLineEdit::textEdited, this, [text](const QString& t) { *text = from_qstring(t); });
            grid->addWidget(box, 1, column);
        }
        return frame;
    }
    void enable()
    {
        // Disabling a group box disables the labels and edit boxes inside it too.
        frame2_->setEnabled(form_.view().translate_enabled);
        frame3_->setEnabled(form_.view().randomise_enabled);
    }
    void OK_Click()
    {
        // The chosen button has to be in v.option before the form's OK_Click, which works out the
        // grid from it.
        QuorCleanView& v = form_.view();
        for (std::size_t i = 0; i < options_.size(); ++i) {
            if (options_[i]->isChecked())
                v.option = static_cast<int>(i);
        }
        form_.OK_Click();
        accept();
    }
    void Cancel_Click()
    {
        form_.Cancel_Click();
        // Calls the base class by name: a plain reject() would reach the override below and
        // recurse without end.
        QDialog::reject();
    }
    // Qt sends Escape and the window's close button through reject(), so both cancel like the
    // button does.
    void reject() override { Cancel_Click(); }

    QuorCleanForm& form_;
    // Its size must match option_captions and option_visible in the view, which the constructor
    // indexes with the same counter.
    std::array<QRadioButton*, 6> options_{};
    QGroupBox* frame2_ = nullptr;
    QGroupBox* frame3_ = nullptr;
};

// Runs during static initialisation. The name must equal QuorCleanForm::form_name(), and the
// static_cast relies on that pairing. exec() blocks until the dialog ends, so the dialog can live
// on the stack.
const bool view_registered = register_form_view("QuorClean", [](ModalForm& form) {
    QuorClean dialog(static_cast<QuorCleanForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace cleanbna_form_detail

} // namespace qv

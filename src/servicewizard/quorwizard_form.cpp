// The Model Wizard's widgets: the item frames stand where the page tables
// put them (twips scaled to pixels) inside fraModel, the information panel
// beside them and the four buttons below. Every widget shows the form's
// control state again after each handler.
#include "servicewizard/quorwizard_form.h"

#include "platform/codepage.h"
#include "platform/fieldbox_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <map>
#include <vector>

namespace qv {

namespace quorwizard_form_detail {
namespace {

// A coarser or finer value here rescales the whole dialog, because every position and size below,
// apart from a few pixel gaps, goes through px.
constexpr int twips_per_pixel = 13;
constexpr int frame_width = 3735;

// Integer division drops the remainder: 1215 twips give 93 pixels (93 * 13 = 1209). A sum of
// converted values can therefore fall a pixel short of the converted sum.
int px(int twips)
{
    return twips / twips_per_pixel;
}

// Holds widgets but no page logic. A user action goes through run, which copies the typed texts
// into the form, calls the form's handler and redraws from the form. The form is held by reference
// and must outlive the dialog.
class WizardDialog : public QDialog {
public:
    // Builds every widget before the closing show_state, which walks widgets_ and frames_ and asks
    // the form for a control of each name. A widget added here needs a control of the same name in
    // the form.
    explicit WizardDialog(QuorWizardForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("QuorWizard");
        setFixedSize(px(8385), px(5430));
        QFont small = font();
        small.setPointSizeF(8);
        setFont(small);
        auto* border = new QFrame(this);
        border->setObjectName("fraBorder");
        border->setFrameShape(QFrame::Box);
        border->setGeometry(px(120), px(120), px(3975), px(4245));
        model_ = new QWidget(border);
        model_->setObjectName("fraModel");
        // The height leaves out 240 twips, so the 120 above the panel is matched by 120 below it
        // inside the border.
        model_->setGeometry(px(120), px(120), px(frame_width), px(4245 - 240));

        // The options, boxes and combos are created with the dialog as parent; adding them to the
        // frame's layout makes them children of the frame, so they move and hide with it.
        frame("fraAlgor", "lblAlgor", [&](QVBoxLayout* l) {
            // This array counts from 1 while the other option arrays count from 0. The index
            // reaches the form's set_option unchanged, so the two must agree.
            for (int k = 1; k <= 6; ++k)
                l->addWidget(option("optAlgor", k));
        });
        frame("fraFieldSpec", "lblFieldSpec", [&](QVBoxLayout* l) {
            l->addWidget(option("optUse", 0));
            auto* row = new QHBoxLayout;
            row->addWidget(option("optUse", 1));
            row->addWidget(box("txtCoverDist"));
            l->addLayout(row);
            l->addWidget(combo("cboFieldSpec"));
        });
        frame("fraFieldNoGo", "lblFieldNoGo", [&](QVBoxLayout* l) {
            l->addWidget(option("optNoGo", 0));
            l->addWidget(option("optNoGo", 1));
            l->addWidget(combo("cboFieldNoGo"));
        });
        frame("fraFieldIn", "lblFieldIn", [&](QVBoxLayout* l) { l->addWidget(combo("cboFieldIn")); });
        frame("fraFieldWeight", "lblFieldWeight", [&](QVBoxLayout* l) { l->addWidget(combo("cboFieldWeight")); });
        frame("fraCriterium", "lblCriterium", [&](QVBoxLayout* l) {
            // The order pairs each box with its option: optCrit 0 with txtTop, 1 with txtPerc, 2
            // with txtThres.
            const char* boxes[] = {"txtTop", "txtPerc", "txtThres"};
            for (int k = 0; k < 3; ++k) {
                auto* row = new QHBoxLayout;
                row->addWidget(option("optCrit", k));
                row->addWidget(box(boxes[k]));
                l->addLayout(row);
            }
        });
        frame("fraRemoval", "lblRemoval", [&](QVBoxLayout* l) {
            for (int k = 0; k < 4; ++k)
                l->addWidget(option("optRemove", k));
        });
        frame("fraDistRange", "lblDistRange", [&](QVBoxLayout* l) { l->addWidget(box("txtDistRange")); });
        frame("fraSolMethod", "lblSolMethod", [&](QVBoxLayout* l) {
            l->addWidget(option("optSol", 0));
            l->addWidget(option("optSol", 1));
        });
        frame("fraFieldOut", "lblFieldOut", [&](QVBoxLayout* l) { l->addWidget(combo("cboFieldOut")); });
        frame("fraIOmode", "lblIOmode", [&](QVBoxLayout* l) {
            for (int k = 0; k < 4; ++k)
                l->addWidget(option("optIOmode", k));
        });
        frame("fraFinish", "lblFinish", [](QVBoxLayout*) {});

        auto* info = new QFrame(this);
        info->setObjectName("picInfo");
        info->setFrameShape(QFrame::Panel);
        info->setAutoFillBackground(true);
        info->setBackgroundRole(QPalette::ToolTipBase);
        info->setGeometry(px(4215), px(120), px(4050), px(4245));
        auto* info_layout = new QVBoxLayout(info);
        QLabel* about = label("lblAbout", info);
        QFont bold = about->font();
        bold.setBold(true);
        about->setFont(bold);
        info_layout->addWidget(about);
        // A model's paragraph can be longer than the panel holds: it scrolls
        // in its own place rather than running under the general text.
        auto* desc_area = new QScrollArea(info);
        desc_area->setObjectName("scrDesc");
        desc_area->setFrameShape(QFrame::NoFrame);
        desc_area->setWidgetResizable(true);
        desc_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        desc_area->viewport()->setAutoFillBackground(false);
        QLabel* desc = label("lblDesc", desc_area);
        desc->setAutoFillBackground(false);
        desc_area->setWidget(desc);
        // The stretch of 1 gives the spare height to the scrolling text; the labels around it take
        // only what they need.
        info_layout->addWidget(desc_area, 1);
        QLabel* general = label("lblGenInfo", info);
        info_layout->addWidget(general);
        info_layout->addWidget(label("lblMoreInfo", info));

        // Sets the four buttons against the right edge: 645 - 4 * (93 + 6) - 6 = 243. They start
        // at 243, 342, 441 and 540, and the last ends at 633, 12 pixels before the edge.
        int left = px(8385) - 4 * (px(1215) + 6) - 6;
        for (const char* name : {"cmdBack", "cmdNext", "cmdFinish", "cmdCancel"}) {
            auto* button = new QPushButton(this);
            button->setObjectName(name);
            button->setGeometry(left, px(4500), px(1215), px(375));
            left += px(1215) + 6;
            widgets_[name] = button;
        }
        on_click("cmdBack", [&] { form_.cmdBack_Click(); });
        on_click("cmdNext", [&] { form_.cmdNext_Click(); });
        on_click("cmdFinish", [&] { form_.cmdFinish_Click(); });
        on_click("cmdCancel", [&] { form_.cmdCancel_Click(); });
        show_state();
    }

    // Escape and the window's close button arrive here. A form that is still open is told first,
    // so that it does not stay open behind a closed window.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

protected:
    // Watches only the line edit inside cboFieldIn. Returning true swallows the key; returning
    // false lets the line edit, and then the dialog's default button, have it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != field_in_ || event->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        // Stays false when run turns the handler away, so the key then takes its normal course.
        bool taken = false;
        // Going through run matters: it copies the typed name into the form before the handler
        // looks at it. Both Enter keys are passed on as 13.
        run([&] { taken = form_.cboFieldIn_KeyDown(13); });
        return taken;
    }

private:
    QLabel* label(const char* name, QWidget* parent)
    {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        widgets_[name] = l;
        return l;
    }

    // Puts the caption label on top, lets fill add the controls, and ends with a stretch that
    // keeps them at the top when the frame is taller than they need. The name goes into frames_
    // too, since show_state places frames separately from other widgets.
    void frame(const char* name, const char* label_name, const std::function<void(QVBoxLayout*)>& fill)
    {
        auto* f = new QFrame(model_);
        f->setObjectName(name);
        auto* l = new QVBoxLayout(f);
        l->setContentsMargins(2, 2, 2, 2);
        l->setSpacing(1);
        l->addWidget(label(label_name, f));
        fill(l);
        l->addStretch(1);
        widgets_[name] = f;
        frames_.push_back(name);
    }

    QRadioButton* option(const char* array, int index)
    {
        const std::string name = control_of(array, index);
        auto* o = new QRadioButton(this);
        o->setObjectName(QString::fromStdString(name));
        // A reference into the map: the first option of an array finds a null entry and creates
        // the group there, and the later ones join it.
        QButtonGroup*& group = groups_[array];
        if (!group)
            group = new QButtonGroup(this);
        group->addButton(o);
        widgets_[name] = o;
        // Copied into a string because the handler runs long after this call has returned.
        const std::string a = array;
        on_click(name, [this, a, index] { form_.set_option(a, index); });
        return o;
    }

    // Has no handler of its own: what is typed stays in the widget until take_state collects it
    // before the next handler.
    QLineEdit* box(const char* name)
    {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        widgets_[name] = e;
        return e;
    }

    QComboBox* combo(const char* name)
    {
        auto* c = new QComboBox(this);
        c->setObjectName(name);
        // Must leave the combo editable, since the code below uses its line edit, which a combo
        // that is not editable does not have.
        field_box_make(*c);
        widgets_[name] = c;
        const std::string n = name;
        // A dBASE field name holds 10 characters: a longer one typed would be cut unseen.
        if (n == "cboFieldOut")
            c->lineEdit()->setMaxLength(10);
        if (n == "cboFieldIn") {
            // textActivated comes only from a choice by the user, so filling the box from
            // show_state does not call the handler.
            connect(c, &QComboBox::textActivated, this, [this] { run([&] { form_.cboFieldIn_Click(); }); });
            // A typed name applied with Enter does not also press Next.
            c->lineEdit()->installEventFilter(this);
            field_in_ = c->lineEdit();
        } else if (n == "cboFieldWeight") {
            connect(c, &QComboBox::textActivated, this, [this] { run([&] { form_.cboFieldWeight_Click(); }); });
        }
        return c;
    }

    // The widget must already be in widgets_ under this name, or at throws. clicked is not sent by
    // setChecked, so redrawing the options does not call their handlers.
    void on_click(const std::string& name, std::function<void()> handler)
    {
        auto* button = qobject_cast<QAbstractButton*>(widgets_.at(name));
        connect(button, &QAbstractButton::clicked, this, [this, handler] { run(handler); });
    }

    void run(const std::function<void()>& handler)
    {
        // A closed form takes no more: a field left as the window closes.
        if (showing_ || !form_.is_open())
            return;
        // The handlers read the form, not the widgets, so the typed texts have to be in the form
        // first; otherwise show_state would put the old texts back over them.
        take_state();
        handler();
        show_state();
        if (!form_.is_open())
            accept();
    }

    // Takes texts only. Options are not read back, because each click hands its index to
    // set_option.
    void take_state()
    {
        for (auto& [name, w] : widgets_) {
            if (auto* e = qobject_cast<QLineEdit*>(w))
                form_[name].text = from_qstring(e->text());
            else if (auto* c = qobject_cast<QComboBox*>(w))
                form_[name].text = from_qstring(c->currentText());
        }
    }

    void show_state()
    {
        // Changing widgets and moving the focus can send signals; while this is set, run ignores
        // them, so no handler starts on a half-drawn page.
        showing_ = true;
        setWindowTitle(to_qstring(form_.caption));
        // An exclusive group does not let its checked button be unchecked, so a state with no
        // option chosen could not be shown. Exclusivity returns once all buttons are set.
        for (auto& [array, group] : groups_)
            group->setExclusive(false);
        for (auto& [name, w] : widgets_) {
            const FormControl& c = form_.at(name);
            w->setEnabled(c.enabled);
            w->setToolTip(to_qstring(c.hint));
            if (auto* l = qobject_cast<QLabel*>(w)) {
                l->setText(to_qstring(c.text));
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                // An equal text is left alone, since setting it again would move the cursor and
                // drop the selection.
                if (from_qstring(e->text()) != c.text)
                    e->setText(to_qstring(c.text));
            } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
                field_box_show(*cb, c.items, c.text);
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                b->setText(to_qstring(c.text));
                if (b->isCheckable())
                    b->setChecked(c.value);
            }
            // QLabel derives from QFrame, so the second test is what lets labels through to the
            // visibility rule below.
            if (qobject_cast<QFrame*>(w) && !qobject_cast<QLabel*>(w))
                continue; // frames: placed below
            // The introduction belongs to the model list; the pages need the room.
            w->setVisible(c.visible && (name != "lblGenInfo" || form_.wizard_step == 1));
        }
        for (auto& [array, group] : groups_)
            group->setExclusive(true);
        for (const std::string& name : frames_) {
            QWidget* w = widgets_.at(name);
            // A frame without an entry in the page tables gets a default FrameBox.
            const FrameBox box = form_.frames.count(name) ? form_.frames.at(name) : FrameBox{};
            w->setGeometry(px(box.left), px(box.top), px(frame_width), px(box.height));
            w->setVisible(form_.at(name).visible);
        }
        // Runs after all frames are placed. If several are marked at_back, the one created last
        // ends up lowest.
        for (const std::string& name : frames_)
            if (form_.frames.count(name) && form_.frames.at(name).at_back)
                widgets_.at(name)->lower();
        // Comes last, because a widget that is still hidden or disabled could not take the focus.
        // A name without a widget leaves the focus where it is.
        if (const auto found = widgets_.find(form_.focus); found != widgets_.end()) {
            found->second->setFocus();
            if (auto* e = qobject_cast<QLineEdit*>(found->second); e && form_.text_selected)
                e->selectAll();
        }
        showing_ = false;
    }

    QuorWizardForm& form_;
    QWidget* model_ = nullptr;
    // Compared by address in eventFilter; set when combo builds cboFieldIn.
    QObject* field_in_ = nullptr;
    // Does not own the widgets: their Qt parents delete them.
    std::map<std::string, QWidget*> widgets_;
    std::vector<std::string> frames_;
    std::map<std::string, QButtonGroup*> groups_;
    bool showing_ = false;
};

} // namespace
} // namespace quorwizard_form_detail

std::unique_ptr<QDialog> quorwizard_dialog(QuorWizardForm& form)
{
    return std::make_unique<quorwizard_form_detail::WizardDialog>(form);
}

namespace quorwizard_form_detail {
namespace {

// Registered during static initialisation. The cast relies on this name being used for a
// QuorWizardForm only. exec returns when the dialog closes, and the temporary dialog is destroyed
// after that.
const bool registered = register_form_view(
    "QuorWizard", [](ModalForm& form) { quorwizard_dialog(static_cast<QuorWizardForm&>(form))->exec(); });

} // namespace
} // namespace quorwizard_form_detail

} // namespace qv

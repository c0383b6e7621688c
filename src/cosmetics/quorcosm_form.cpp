// The Quorcosm window over the editor's logic: every act of the user goes to
// the model, and after each one every widget is set from the model again,
// with its signals held so that nothing comes back.
#include "cosmetics/quorcosm.h"

#include "mapview/legpict.h"
#include "platform/codepage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <memory>
#include <vector>

namespace qv {

namespace quorcosm_form_detail {
namespace {

// Shows the Quorcosm dialog as a Qt window over a QuorcosmForm that holds all the state. Building
// the window creates the widgets and connects their user signals. Each signal runs one method of
// the form through act, and refresh then copies captions, values, ranges, states and both pictures
// from the form into the widgets. Data therefore goes from widget to form only as a user's act,
// and comes back only through refresh. The window is registered by name when the program starts
// and lives only while the dialog is on screen.
constexpr const char* bar_names[bar_count] = {"HSBred",  "HSBgreen",    "HSBblue",    "HSbwidth",
                                              "HSBsize", "HSBposition", "HSBstretch", "HSBindent"};
// Both name tables are indexed by the Bar value, so their order must follow the enum: Bar::size is
// 4 and gives HSBsize and Size.
constexpr const char* box_names[bar_count] = {"Red", "Green", "Blue", "Wid", "Size", "Position", "Stretch", "TBindent"};

// Hands back the same pointer with its own type, so a widget can be created, named and stored or
// added to a layout in one expression.
template <class W> W* named(W* widget, const QString& name)
{
    widget->setObjectName(name);
    return widget;
}

// Covers only the two states that every kind of widget shares; text, value and check mark are set
// by refresh before or after the call.
void show_control(QWidget* widget, const CosmControl& c)
{
    widget->setEnabled(c.enabled);
    widget->setVisible(c.visible);
}

// Keeps only a reference to the form, which must outlive the window. The widgets are raw pointers
// because their Qt parents delete them.
class Quorcosm final : public QDialog {
public:
    // Builds the three columns, filling the pointer members on the way. refresh uses all of these
    // pointers, so it can run only once the last widget exists.
    Quorcosm(QuorcosmForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("Quorcosm");
        setWindowTitle(QuorcosmForm::caption);
        auto* top = new QHBoxLayout(this);

        auto* left = new QVBoxLayout;
        top->addLayout(left);
        about_ = named(new QLabel(this), "LBabout");
        help_ = named(new QLabel(this), "LBhelp");
        help_->setWordWrap(true);
        auto* help_area = new QScrollArea(this);
        help_area->setWidget(help_);
        help_area->setWidgetResizable(true);
        help_area->setFixedWidth(240);
        left->addWidget(about_);
        left->addWidget(help_area, 1);

        auto* preview = named(new QGroupBox("Preview", this), "Frame4");
        auto* preview_layout = new QVBoxLayout(preview);
        auto* legend = named(new QGroupBox("Legend ", preview), "Frame8");
        auto* legend_layout = new QHBoxLayout(legend);
        legpict_ = named(new QLabel(legend), "LegPict");
        legend_layout->addWidget(legpict_);
        legend_layout->addWidget(named(new QLabel("Legend Text", legend), "LegText"));
        auto* map = named(new QGroupBox("Map ", preview), "Frame5");
        auto* map_layout = new QHBoxLayout(map);
        whitebox_ = named(new QLabel(map), "WhiteBox");
        map_layout->addWidget(whitebox_);
        preview_layout->addWidget(legend);
        preview_layout->addWidget(map);
        // Inserting at index 0 puts the preview above the two texts that were added to the column
        // earlier.
        left->insertWidget(0, preview);

        auto* middle = new QVBoxLayout;
        top->addLayout(middle);
        // A single & in a group box title would mark a shortcut letter; the doubled one shows as a
        // plain &.
        auto* colour_shape = named(new QGroupBox("Color && Shape", this), "ColorShape");
        auto* cs_layout = new QVBoxLayout(colour_shape);
        middle->addWidget(colour_shape);

        arrow_ = named(new QGroupBox(colour_shape), "Arrow");
        auto* arrow_grid = new QGridLayout(arrow_);
        cs_layout->addWidget(arrow_);
        // Ties each row to its bar and to the form's control for the row's label. The member
        // pointer is stored in labels_, so refresh can read that label's caption and states later.
        const std::array<std::pair<Bar, CosmControl QuorcosmForm::*>, 4> head_rows{
            {{Bar::size, &QuorcosmForm::LbSize},
             {Bar::position, &QuorcosmForm::LBposition},
             {Bar::stretch, &QuorcosmForm::LBstretch},
             {Bar::indent, &QuorcosmForm::LBindent}}};
        static const char* const label_names[4] = {"LbSize", "LBposition", "LBstretch", "LBindent"};
        for (int row = 0; row < 4; ++row) {
            auto* label = named(new QLabel(arrow_), label_names[row]);
            labels_[static_cast<std::size_t>(row)] = {label, head_rows[static_cast<std::size_t>(row)].second};
            add_bar(arrow_grid, row, label, head_rows[static_cast<std::size_t>(row)].first, arrow_);
        }
        prohead_ = add_check(arrow_grid, 4, Check::Prohead, "Prohead", arrow_);

        auto* colour = named(new QGroupBox("Color", colour_shape), "Frame6");
        auto* colour_grid = new QGridLayout(colour);
        cs_layout->addWidget(colour);
        static const char* const colour_labels[3] = {"Red", "Green", "Blue"};
        // The cast relies on red, green and blue being the first three Bar values, 0 to 2. These
        // rows fill grid rows 0 to 2, so the two options below start at row 3.
        for (int row = 0; row < 3; ++row)
            add_bar(colour_grid, row, new QLabel(colour_labels[row], colour), static_cast<Bar>(row), colour);
        for (int i = 0; i < 2; ++i) {
            auto* option = named(new QRadioButton(colour), QString("OBcolor(%1)").arg(i));
            // The form alone decides which option is checked. In an exclusive group Qt refuses to
            // uncheck the checked button, so refresh could not copy a state with none chosen.
            // Without the group, a click on a checked option clears its mark, and the refresh
            // after the click restores what the form says.
            option->setAutoExclusive(false);
            colour_grid->addWidget(option, 3 + i, 0, 1, 3);
            // The index is captured by value because the slot runs long after the loop has ended.
            // The inner lambda may capture by reference, since act calls it at once. clicked comes
            // from the user only, not from setChecked.
            connect(option, &QAbstractButton::clicked, this, [this, i] { act([&] { form_.choose_target(i); }); });
            targets_[static_cast<std::size_t>(i)] = option;
        }

        thickness_ = named(new QGroupBox(colour_shape), "Frame3");
        auto* thickness_grid = new QGridLayout(thickness_);
        cs_layout->addWidget(thickness_);
        width_label_ = named(new QLabel(thickness_), "LBwidth");
        add_bar(thickness_grid, 0, width_label_, Bar::width, thickness_);
        propeq_ = add_check(thickness_grid, 1, Check::Propeq, "Propeq", thickness_);

        auto* right = new QVBoxLayout;
        top->addLayout(right);
        symbol_ = named(new QGroupBox(this), "Symbol");
        auto* symbol_grid = new QGridLayout(symbol_);
        right->addWidget(symbol_);
        wedge_ = add_check(symbol_grid, 0, Check::Wedge, "Wedge", symbol_);
        offset_ = add_check(symbol_grid, 1, Check::Offset, "Offset", symbol_);
        for (int i = 0; i < 3; ++i) {
            auto* option = named(new QRadioButton(symbol_), QString("Psymb(%1)").arg(i));
            option->setAutoExclusive(false);
            symbol_grid->addWidget(option, 2 + i, 0);
            connect(option, &QAbstractButton::clicked, this, [this, i] { act([&] { form_.choose_shape(i); }); });
            shapes_[static_cast<std::size_t>(i)] = option;
        }
        styles_box_ = named(new QGroupBox(this), "Frame1");
        auto* style_grid = new QGridLayout(styles_box_);
        right->addWidget(styles_box_);
        for (int i = 0; i < 8; ++i) {
            auto* option = named(new QRadioButton(styles_box_), QString("LFstyle(%1)").arg(i));
            option->setAutoExclusive(false);
            style_grid->addWidget(option, i, 0);
            connect(option, &QAbstractButton::clicked, this, [this, i] { act([&] { form_.choose_style(i); }); });
            styles_[static_cast<std::size_t>(i)] = option;
        }
        auto* buttons = new QHBoxLayout;
        right->addStretch();
        right->addLayout(buttons);
        auto* ok = named(new QPushButton("&Ok", this), "Command2");
        auto* cancel = named(new QPushButton("&Cancel", this), "Command1");
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        // The form stores the entry first; accept then ends exec and closes the window.
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.Command2_Click();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Command1_Click();
            // accept is used here as well, because reject is overridden below and would call
            // close_box, which is Command1_Click again, if the form still counted as open.
            accept();
        });
        refresh();
    }

private:
    // Qt comes here for the Escape key and the window's close button. Both then count as Cancel,
    // through close_box.
    void reject() override
    {
        // Command1_Click runs only for a form that is still open, so one already closed is not
        // cancelled a second time.
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }

    // The one way from a signal to the form. One act can change many controls through the form's
    // rules, so the whole window is refreshed, not just the widget that was used.
    template <class F> void act(F&& f)
    {
        f();
        refresh();
    }

    // Makes one row of label, scroll bar and text box, and files the last two under the Bar index,
    // where refresh pairs them with HSB and Box.
    void add_bar(QGridLayout* grid, int row, QLabel* label, Bar b, QWidget* parent)
    {
        const std::size_t i = static_cast<std::size_t>(b);
        auto* scroll = named(new QScrollBar(Qt::Horizontal, parent), bar_names[i]);
        scroll->setMinimumWidth(120);
        auto* text = named(new QLineEdit(parent), box_names[i]);
        text->setMaximumWidth(48);
        grid->addWidget(label, row, 0);
        grid->addWidget(scroll, row, 1);
        grid->addWidget(text, row, 2);
        connect(scroll, &QScrollBar::valueChanged, this, [this, b, scroll](int value) {
            act([&] {
                // The slider counts as down only while its thumb is held, so those changes go to
                // drag. Arrows, page clicks, keys and the wheel go to move. Letting go of the
                // thumb is reported separately by sliderReleased.
                if (scroll->isSliderDown())
                    form_.drag(b, value);
                else
                    form_.move(b, value);
            });
        });
        connect(scroll, &QScrollBar::sliderReleased, this, [this, b] { act([&] { form_.end_drag(b); }); });
        // textEdited is sent for the user's typing but not for setText, so text written by refresh
        // is never taken for input.
        connect(text, &QLineEdit::textEdited, this,
                [this, b](const QString& t) { act([&] { form_.type(b, from_qstring(t)); }); });
        bars_[i] = scroll;
        boxes_[i] = text;
    }

    QCheckBox* add_check(QGridLayout* grid, int row, Check c, const char* name, QWidget* parent)
    {
        auto* box = named(new QCheckBox(parent), name);
        grid->addWidget(box, row, 0, 1, 3);
        connect(box, &QCheckBox::clicked, this, [this, c](bool on) { act([&] { form_.tick(c, on); }); });
        return box;
    }

    // Can be run at any time and gives the same result for the same form state, as it only reads
    // the form.
    void refresh()
    {
        // Each blocker lifts its hold when destroyed, so the list keeps the widgets silent until
        // refresh returns. Without it, setRange or setValue could send valueChanged, which would
        // call the form and refresh again from inside this one.
        std::vector<std::unique_ptr<QSignalBlocker>> held;
        const auto hold = [&](QObject* o) { held.push_back(std::make_unique<QSignalBlocker>(o)); };
        about_->setText(to_qstring(form_.LBabout.caption));
        help_->setText(to_qstring(form_.LBhelp.caption));
        for (std::size_t i = 0; i < bar_count; ++i) {
            const CosmControl& b = form_.HSB[i];
            hold(bars_[i]);
            // The range must come before the value, because setValue clamps to the current range.
            // If the bar still had 0 to 50 and the form now held 80 in 0 to 100, setting the value
            // first would leave the bar at 50.
            bars_[i]->setRange(b.min, b.max);
            bars_[i]->setSingleStep(b.small_change);
            bars_[i]->setPageStep(b.large_change);
            bars_[i]->setValue(b.value);
            show_control(bars_[i], b);
            const CosmControl& t = form_.Box[i];
            hold(boxes_[i]);
            // setText moves the cursor to the end, so equal text is left alone. Otherwise a user
            // typing in the middle of a number would lose their place after each key.
            if (boxes_[i]->text() != to_qstring(t.text))
                boxes_[i]->setText(to_qstring(t.text));
            show_control(boxes_[i], t);
        }
        for (auto& [label, control] : labels_) {
            label->setText(to_qstring((form_.*control).caption));
            show_control(label, form_.*control);
        }
        width_label_->setText(to_qstring(form_.LBwidth.caption));
        const auto options = [&](auto& widgets, const auto& controls) {
            for (std::size_t i = 0; i < widgets.size(); ++i) {
                hold(widgets[i]);
                widgets[i]->setText(to_qstring(controls[i].caption));
                widgets[i]->setChecked(controls[i].checked);
                show_control(widgets[i], controls[i]);
                // The size hint is taken after setText, so it fits the new caption. The 0 removes
                // a doubled width left by an earlier refresh.
                widgets[i]->setMinimumWidth(controls[i].wide ? 2 * widgets[i]->sizeHint().width() : 0);
            }
        };
        options(styles_, form_.LFstyle);
        options(shapes_, form_.Psymb);
        options(targets_, form_.OBcolor);
        const std::pair<QCheckBox*, const CosmControl*> checks[4] = {
            {propeq_, &form_.Propeq}, {prohead_, &form_.Prohead}, {wedge_, &form_.Wedge}, {offset_, &form_.Offset}};
        for (const auto& [box, c] : checks) {
            hold(box);
            box->setText(to_qstring(c->caption));
            box->setChecked(c->checked);
            show_control(box, *c);
        }
        const std::pair<QGroupBox*, const CosmControl*> frames[4] = {{arrow_, &form_.Arrow},
                                                                     {thickness_, &form_.Frame3},
                                                                     {symbol_, &form_.Symbol},
                                                                     {styles_box_, &form_.Frame1}};
        for (const auto& [frame, c] : frames) {
            frame->setTitle(to_qstring(c->caption));
            // Disabling a group box also disables everything inside it, whatever show_control set.
            // When the group is enabled again, children that were disabled on their own stay so.
            frame->setEnabled(c->enabled);
        }
        whitebox_->setPixmap(QPixmap::fromImage(quorcosm_pictures.WhiteBox));
        legpict_->setPixmap(QPixmap::fromImage(quorcosm_pictures.LegPict));
    }

    QuorcosmForm& form_;
    QLabel *about_ = nullptr, *help_ = nullptr, *whitebox_ = nullptr, *legpict_ = nullptr;
    QLabel* width_label_ = nullptr;
    // Indexed by row in the Arrow group; each label is paired with the form member that describes
    // it.
    std::array<std::pair<QLabel*, CosmControl QuorcosmForm::*>, 4> labels_{};
    std::array<QScrollBar*, bar_count> bars_{};
    std::array<QLineEdit*, bar_count> boxes_{};
    std::array<QRadioButton*, 8> styles_{};
    std::array<QRadioButton*, 3> shapes_{};
    std::array<QRadioButton*, 2> targets_{};
    QCheckBox *propeq_ = nullptr, *prohead_ = nullptr, *wedge_ = nullptr, *offset_ = nullptr;
    QGroupBox *arrow_ = nullptr, *thickness_ = nullptr, *symbol_ = nullptr, *styles_box_ = nullptr;
};

// The variable exists so that its initialiser registers the view during static initialisation. The
// name is the one form_name() returns. The cast is unchecked, so no other kind of form may be
// shown under this name. exec returns once the dialog is closed, and the window is then destroyed
// while the form remains.
const bool view_registered = register_form_view("Quorcosm", [](ModalForm& form) {
    Quorcosm dialog(static_cast<QuorcosmForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quorcosm_form_detail

} // namespace qv

// The Quorrang form: widgets over QuorrangForm, refreshed from it after
// every handler; the groups the command does not need are hidden.
#include "platform/codepage.h"
#include "platform/ui_driver.h"
#include "symbols/quorrang.h"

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
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace qv {

namespace quorrang_form_detail {
namespace {

// Builds the dialog's widgets over a QuorrangForm and keeps them equal to its fields. User signals
// go through act, which runs a form handler and then either ends the dialog, if the handler closed
// the form, or calls sync to copy the fields back into the widgets. The form is thus the place
// where state lives, and a handler may change any field without knowing which widget shows it. The
// constructor runs Form_Activate before the first sync, and the registration at the end ties the
// dialog to the form's name.
class Quorrang : public QDialog {
public:
    explicit Quorrang(QuorrangForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("Quorrang");
        auto* layout = new QVBoxLayout(this);
        // In the order of RangeGroup, because groups_ is filled by position here and indexed by
        // the enum below.
        const std::array<const char*, range_group_count> titles = {
            "Attribute Information", "Set Range", "Set Selection Type", "Set Selection Logic", "Set Colors",
            "Set Intervals",         "Set Width"};
        for (std::size_t g = 0; g < titles.size(); ++g) {
            groups_[g] = new QGroupBox(titles[g], this);
            layout->addWidget(groups_[g]);
        }
        auto* info = new QGridLayout(groups_[group_information]);
        int row = 0;
        // Each pair carries the address of a label member, so the loop can store the new label
        // there for sync to fill.
        for (auto [caption, label] : {std::pair{"File:", &att_file_}, std::pair{"Records:", &numrec_},
                                      std::pair{"Field:", &att_field_}, std::pair{"Range:", &val_range_}}) {
            info->addWidget(new QLabel(caption), row, 0);
            *label = new QLabel;
            info->addWidget(*label, row++, 1);
        }
        mulrec_ = new QLabel;
        mulrec_->setObjectName("Mulrec");
        // Sits beside the plain record count in row 1; sync shows one of the two at a time.
        info->addWidget(mulrec_, 1, 2);

        auto* range = new QGridLayout(groups_[group_range]);
        sel_min_ = edit(range, 0, "Minimum (=>):", "SelMin", [this](const std::string& t) { form_.SelMin_Change(t); });
        sel_max_ = edit(range, 1, "Maximum (=<):", "SelMax", [this](const std::string& t) { form_.SelMax_Change(t); });
        test_range_ = new QPushButton("&Test");
        test_range_->setObjectName("Command1");
        range->addWidget(test_range_, 0, 2);
        range->addWidget(new QLabel("Records in range:"), 1, 2);
        num_sel_ = new QLabel;
        num_sel_->setObjectName("NumSel");
        range->addWidget(num_sel_, 1, 3);
        connect(test_range_, &QPushButton::clicked, this, [this] { act([this] { form_.Command1_Click(); }); });
        // editingFinished comes on Return or when the field loses focus, so the bound is
        // reformatted then and not at each keystroke.
        connect(sel_min_, &QLineEdit::editingFinished, this, [this] { act([this] { form_.SelMin_LostFocus(); }); });
        connect(sel_max_, &QLineEdit::editingFinished, this, [this] { act([this] { form_.SelMax_LostFocus(); }); });

        auto* type = new QHBoxLayout(groups_[group_type]);
        simple_ = new QRadioButton("&Simple selection");
        simple_->setObjectName("Simple");
        multiple_ = new QRadioButton("&Multiple selection");
        multiple_->setObjectName("Multiple");
        type->addWidget(simple_);
        type->addWidget(multiple_);
        // clicked comes from the user, not from setChecked, so the updates in sync do not call the
        // handlers again. The same holds for the other buttons and check boxes here.
        connect(simple_, &QRadioButton::clicked, this, [this] { act([this] { form_.Simple_Click(); }); });
        connect(multiple_, &QRadioButton::clicked, this, [this] { act([this] { form_.Multiple_Click(); }); });

        // Radio buttons with the same parent exclude each other. And and Or have their own group
        // box, so choosing one does not disturb the simple/multiple pair.
        auto* logic = new QHBoxLayout(groups_[group_logic]);
        not_ = new QCheckBox(" &Not");
        not_->setObjectName("Not");
        and_ = new QRadioButton(" &And");
        and_->setObjectName("And");
        or_ = new QRadioButton(" &Or");
        or_->setObjectName("Or");
        logic->addWidget(not_);
        logic->addWidget(and_);
        logic->addWidget(or_);
        connect(not_, &QCheckBox::clicked, this, [this](bool on) { act([this, on] { form_.Not_Click(on); }); });
        // The form has no handler for these two, so both flags are set here together and cannot
        // both be true after a click.
        connect(and_, &QRadioButton::clicked, this, [this] { act([this] { form_.And = true, form_.Or = false; }); });
        connect(or_, &QRadioButton::clicked, this, [this] { act([this] { form_.Or = true, form_.And = false; }); });

        groups_[group_colors]->setToolTip("Set minimum and maximum end colour intensities on 0-100% scale");
        groups_[group_intervals]->setToolTip("Interval must be defined in similar units as \"minimum\" and "
                                             "\"maximum\". Intervals will start counting upwards from the minimum "
                                             "value. ");
        groups_[group_width]->setToolTip("Define Width in pixels. When \"Proportional\" is checked, \"Display "
                                         "Thickness\" will be scaled proportionally from the \"maximum\" value "
                                         "downwards. ");
        auto* colors = new QGridLayout(groups_[group_colors]);
        static const std::array<const char*, 3> channels = {"R:", "G:", "B:"};
        std::array<QGridLayout*, 2> ends{};
        for (int e = 0; e < 2; ++e) {
            auto* end = new QGroupBox(e == 0 ? "Red Green Blue Minimum" : "Red Green Blue Maximum");
            colors->addWidget(end, e, 0, 1, 2);
            ends[static_cast<std::size_t>(e)] = new QGridLayout(end);
        }
        for (int i = 0; i < 6; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            // Fields 0 to 2 go to the minimum box and 3 to 5 to the maximum. For i = 4, k / 3 = 1
            // and k % 3 = 1: the G field of the maximum, its label in column 2 and its edit in
            // column 3.
            QGridLayout* end = ends[k / 3];
            end->addWidget(new QLabel(channels[k % 3]), 0, 2 * static_cast<int>(k % 3));
            texts_[k] = new QLineEdit;
            texts_[k]->setObjectName(QString("Text%1").arg(i + 1));
            end->addWidget(texts_[k], 0, 2 * static_cast<int>(k % 3) + 1);
            // Stores the text as typed. The strips keep their old colours until a test button
            // redraws them, which is also when out-of-range percentages are corrected.
            connect(texts_[k], &QLineEdit::textEdited, this,
                    [this, k](const QString& t) { act([this, k, t] { form_.Text[k] = from_qstring(t); }); });
        }
        auto* test_color = new QPushButton("&Test");
        test_color->setObjectName("TestColor");
        colors->addWidget(test_color, 2, 0);
        picture1_ = picture(colors, 2, 1, "Picture1");
        // Redraws all three strips, as the colours affect each of them; the test buttons of the
        // interval and width groups redraw just their own.
        connect(test_color, &QPushButton::clicked, this, [this] { act([this] { form_.testcolor_click(); }); });

        auto* intervals = new QGridLayout(groups_[group_intervals]);
        interval_ = edit(intervals, 0, "Interval Width", "TBXinterval",
                         [this](const std::string& t) { form_.TBXinterval_Change(t); });
        auto* interval_colors = new QGroupBox("Test Interval Colors");
        intervals->addWidget(interval_colors, 1, 0, 1, 6);
        auto* interval_test = new QGridLayout(interval_colors);
        auto* test_interval = new QPushButton("&Test");
        test_interval->setObjectName("CBinterval");
        interval_test->addWidget(test_interval, 0, 0);
        picture5_ = picture(interval_test, 0, 1, "Picture5");
        connect(test_interval, &QPushButton::clicked, this, [this] { act([this] { form_.CBinterval_click(); }); });

        auto* width = new QGridLayout(groups_[group_width]);
        // Stored without a handler, since a change of the minimum leaves the maximum alone,
        // whereas TBXwidth_Change may carry the maximum over to the minimum.
        base_ = edit(width, 0, "Minimum", "TBXbase", [this](const std::string& t) { form_.TBXbase = t; });
        width_ = edit(width, 1, "Maximum", "TBXwidth", [this](const std::string& t) { form_.TBXwidth_Change(t); });
        proportional_ = new QCheckBox("&Proportional");
        proportional_->setObjectName("Check3");
        width->addWidget(proportional_, 0, 2);
        connect(proportional_, &QCheckBox::clicked, this,
                [this](bool on) { act([this, on] { form_.Check3_Click(on); }); });
        auto* test_width = new QPushButton("&Test");
        test_width->setObjectName("CBwidth");
        width->addWidget(test_width, 2, 0);
        picture2_ = picture(width, 2, 1, "Picture2");
        connect(test_width, &QPushButton::clicked, this, [this] { act([this] { form_.cbwidth_click(); }); });

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok");
        ok->setObjectName("OK");
        auto* back = new QPushButton("&Back");
        back->setObjectName("Cancel");
        buttons->addWidget(ok);
        buttons->addWidget(back);
        layout->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, [this] { act([this] { form_.Ok_Click(); }); });
        connect(back, &QPushButton::clicked, this, [this] { act([this] { form_.Cancel_Click(); }); });
        // Has to come before sync, which copies the visibility flags and strips it prepares. It
        // shifts the layout in place, so it belongs here, where it runs once per dialog, and not
        // in sync.
        form_.Form_Activate();
        sync();
    }

private:
    // Adds a caption and a line edit to one grid row and sends user edits to the given function
    // through act. The callback is copied into the connection, so a temporary lambda may be
    // passed.
    QLineEdit* edit(QGridLayout* grid, int row, const char* caption, const char* name,
                    std::function<void(const std::string&)> changed)
    {
        grid->addWidget(new QLabel(caption), row, 0);
        auto* e = new QLineEdit;
        e->setObjectName(name);
        grid->addWidget(e, row, 1);
        connect(e, &QLineEdit::textEdited, this,
                [this, changed](const QString& t) { act([changed, t] { changed(from_qstring(t)); }); });
        return e;
    }
    // The label starts empty and gets its pixmap in sync. Adding it to the grid hands its
    // ownership to the group box.
    static QLabel* picture(QGridLayout* grid, int row, int col, const char* name)
    {
        auto* label = new QLabel;
        label->setObjectName(name);
        grid->addWidget(label, row, col, 1, 5);
        return label;
    }
    void act(const std::function<void()>& handler)
    {
        // A closed form takes no more: a field left as the window closes.
        if (!form_.is_open())
            return;
        handler();
        // Asked again because the handler itself may have closed the form, as Ok_Click and
        // Cancel_Click do. A refused OK leaves it open, and sync then shows any texts the handler
        // changed.
        if (!form_.is_open()) {
            done(0);
            return;
        }
        sync();
    }
    static void show_text(QLineEdit* e, const std::string& text)
    {
        // setText moves the cursor to the end. Skipping equal text lets the user go on typing in
        // the middle of a field, although sync runs after each keystroke.
        if (e->text() != to_qstring(text))
            e->setText(to_qstring(text));
    }
    void sync()
    {
        setWindowTitle(to_qstring(form_.Caption));
        // A group needs both flags: group_enabled from the preparation and group_visible, which
        // Form_Activate clears for the disabled ones.
        for (std::size_t g = 0; g < groups_.size(); ++g)
            groups_[g]->setVisible(form_.group_visible[g] && form_.group_enabled[g]);
        att_file_->setText(to_qstring(form_.AttFile));
        att_field_->setText(to_qstring(form_.AttField));
        val_range_->setText(to_qstring(form_.ValRange));
        numrec_->setText(to_qstring(form_.Numrec));
        numrec_->setVisible(!form_.Mulrec_visible);
        mulrec_->setText(to_qstring(form_.Mulrec));
        mulrec_->setVisible(form_.Mulrec_visible);
        num_sel_->setText(to_qstring(form_.NumSel));
        show_text(sel_min_, form_.SelMin);
        show_text(sel_max_, form_.SelMax);
        test_range_->setEnabled(form_.Command1_enabled);
        // Qt does not let the checked button of an exclusive pair be unchecked directly. Setting
        // both makes the switch work either way, as checking the one unchecks the other.
        simple_->setChecked(form_.Simple);
        multiple_->setChecked(!form_.Simple);
        multiple_->setEnabled(form_.Multiple_enabled);
        not_->setChecked(form_.Not);
        and_->setChecked(form_.And);
        or_->setChecked(form_.Or);
        and_->setEnabled(form_.And_enabled);
        or_->setEnabled(form_.Or_enabled);
        for (std::size_t k = 0; k < texts_.size(); ++k)
            show_text(texts_[k], form_.Text[k]);
        show_text(interval_, form_.TBXinterval);
        show_text(base_, form_.TBXbase);
        show_text(width_, form_.TBXwidth);
        base_->setEnabled(form_.TBXbase_enabled);
        proportional_->setChecked(form_.Check3);
        // The form paints into its images and the labels hold pixmaps made from them, so a redrawn
        // strip appears only after this conversion.
        picture1_->setPixmap(QPixmap::fromImage(form_.Picture1));
        picture5_->setPixmap(QPixmap::fromImage(form_.Picture5));
        picture2_->setPixmap(QPixmap::fromImage(form_.Picture2));
    }
    // The close box and Escape go back.
    void reject() override
    {
        // Does not call the base reject, which would hide the dialog while the form stayed open.
        // Cancel_Click sets abort_flag and closes the form, and act then ends the dialog.
        act([this] { form_.close_box(); });
    }

    // Not owned; the form has to outlive the dialog, and its fields remain readable after the
    // dialog is gone.
    QuorrangForm& form_;
    // The widgets belong to Qt's parent tree and are deleted with the dialog, so these pointers
    // are not to be deleted here.
    std::array<QGroupBox*, range_group_count> groups_{};
    QLabel *att_file_ = nullptr, *numrec_ = nullptr, *att_field_ = nullptr, *val_range_ = nullptr;
    QLabel *mulrec_ = nullptr, *num_sel_ = nullptr;
    QLabel *picture1_ = nullptr, *picture5_ = nullptr, *picture2_ = nullptr;
    QLineEdit *sel_min_ = nullptr, *sel_max_ = nullptr, *interval_ = nullptr, *base_ = nullptr, *width_ = nullptr;
    std::array<QLineEdit*, 6> texts_{};
    QPushButton* test_range_ = nullptr;
    QRadioButton *simple_ = nullptr, *multiple_ = nullptr, *and_ = nullptr, *or_ = nullptr;
    QCheckBox *not_ = nullptr, *proportional_ = nullptr;
};

// Runs during static initialisation, under the same name that QuorrangForm::form_name returns; the
// cast relies on that match. exec blocks until act calls done, and the dialog is then destroyed as
// it leaves scope.
const bool quorrang_view_registered = register_form_view("Quorrang", [](ModalForm& form) {
    Quorrang dialog(static_cast<QuorrangForm&>(form));
    dialog.exec();
});

} // namespace
} // namespace quorrang_form_detail

} // namespace qv

// The QuorBars form: widgets over QuorBarsForm, refreshed from it after
// every handler.
#include "platform/codepage.h"
#include "platform/listclick_window.h"
#include "platform/ui_driver.h"
#include "symbols/quorbars.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace qv {

namespace quorbars_form_detail {
namespace {

// Shows a QuorBarsForm as a Qt dialog and passes the user's edits to it. The widgets keep no state
// of their own that counts: a signal goes through act(), which runs a handler of the form and then
// either ends the dialog, if the form was closed, or calls sync() to copy the whole form back into
// the widgets. One handler can so change several controls without knowing them. The signals used
// are mostly those that only user input emits; the scroll bars need the syncing_ flag instead. The
// registration at the end ties the dialog to the form's name.
class QuorBars : public QDialog {
public:
    // Widgets and layouts belong to their Qt parents, which delete them, so nothing is freed by
    // hand. The active window as parent keeps the dialog in front of it.
    explicit QuorBars(QuorBarsForm& form) : QDialog(QApplication::activeWindow()), form_(form)
    {
        setObjectName("QuorBars");
        setWindowTitle("Set Symbology Parameters");
        auto* layout = new QHBoxLayout(this);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        layout->addLayout(left);
        layout->addLayout(right);

        auto* scaling = new QGroupBox("Variable Scaling", this);
        auto* grid = new QGridLayout(scaling);
        list_heading_ = new QLabel("Select Field:", scaling);
        grid->addWidget(list_heading_, 0, 0, 1, 2);
        list_ = new QListWidget(scaling);
        list_->setObjectName("List1");
        grid->addWidget(list_, 1, 0, 1, 2);
        // The row is copied into the form first, because List1_Click reads the selection from
        // there. Rows and items share their order, so the row number serves as the item's index.
        connect_list_click(list_, [this] {
            form_.List1.list_index = list_->currentRow();
            act([this] { form_.List1_Click(); });
        });
        int row = 2;
        // Takes the next free grid row and advances it, so the order of the calls below is the
        // order on screen. Rows 0 and 1 hold the heading and the list.
        const auto label_pair = [&](const char* caption, const char* name) {
            grid->addWidget(new QLabel(caption, scaling), row, 0);
            auto* value = new QLabel(scaling);
            value->setObjectName(name);
            grid->addWidget(value, row++, 1);
            return value;
        };
        filename_ = label_pair("Data from File:", "Filename");
        low_ = label_pair("Lowest Value:", "LowVal");
        high_ = label_pair("Highest Value:", "HighVal");
        scalval_ = box(grid, row++, "Scale Value:", "ScalVal",
                       [this](const QString& t) { form_.set_text(form_.ScalVal, from_qstring(t)); });
        legunit_ = box(grid, row++, "Legend Unit:", "LegUnit",
                       [this](const QString& t) { form_.LegUnit_Change(from_qstring(t)); });
        // Built by hand and not with box(), because its caption changes with the symbol type and
        // sync() needs a pointer to the label.
        largbar_label_ = new QLabel(scaling);
        largbar_label_->setObjectName("Label6");
        grid->addWidget(largbar_label_, row, 0);
        largbar_ = new QLineEdit(scaling);
        largbar_->setObjectName("LargBar");
        grid->addWidget(largbar_, row++, 1);
        // textEdited is emitted for typing but not for setText, so the texts written by sync() do
        // not come back as edits.
        connect(largbar_, &QLineEdit::textEdited, this,
                [this](const QString& t) { act([this, t] { form_.LargBar_Change(from_qstring(t)); }); });
        baseunit_ = label_pair("Baseunit: ", "Baseunit");
        frame1_ = new QGroupBox(scaling);
        frame1_->setObjectName("Frame1");
        auto* options = new QVBoxLayout(frame1_);
        // These captions are the first ones only; sync() replaces the second with the form's
        // Option2.
        const std::array<const char*, 3> option_captions = {"Legend Unit", "Largest Diameter", "Unscaled"};
        for (int i = 0; i < 3; ++i) {
            options_[static_cast<std::size_t>(i)] =
                new QRadioButton(option_captions[static_cast<std::size_t>(i)], frame1_);
            options_[static_cast<std::size_t>(i)]->setObjectName(QString("Option%1").arg(i + 1));
            options->addWidget(options_[static_cast<std::size_t>(i)]);
            // The buttons count from 0 and the form's scaling options from 1, hence i + 1 here and
            // in sync().
            connect(options_[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                    [this, i] { act([this, i] { form_.Option_Click(i + 1); }); });
        }
        grid->addWidget(frame1_, row++, 0, 1, 2);
        left->addWidget(scaling);

        auto* symbology = new QGroupBox("Symbology", this);
        auto* types = new QHBoxLayout(symbology);
        // The numbers are the symbol types the form works with. Type 1 has no button.
        const std::array<std::pair<int, const char*>, 3> kinds = {{{0, "&Bars"}, {2, "&Circles"}, {3, "&Squares"}}};
        for (const auto& [index, caption] : kinds) {
            auto* option = new QRadioButton(caption, symbology);
            option->setObjectName(QString("optSymb%1").arg(index));
            types->addWidget(option);
            // Stored under the type's own number, so slot 1 stays null and loops over symb_ must
            // leave it out.
            symb_[static_cast<std::size_t>(index)] = option;
            connect(option, &QRadioButton::clicked, this,
                    [this, index] { act([this, index] { form_.optSymb_Click(index); }); });
        }
        // Takes the form's handler as a member pointer, so the three boxes share one connection.
        // clicked is emitted for the user's click and not for setChecked, which sync() calls.
        const auto check = [&](const char* caption, const char* name, void (QuorBarsForm::*handler)(bool)) {
            auto* c = new QCheckBox(caption, symbology);
            c->setObjectName(name);
            types->addWidget(c);
            connect(c, &QCheckBox::clicked, this,
                    [this, handler](bool on) { act([this, handler, on] { std::invoke(handler, form_, on); }); });
            return c;
        };
        baseline_ = check("B&aseline", "chkBaseline", &QuorBarsForm::chkBaseline_Click);
        border_ = check("B&order", "chkBorder", &QuorBarsForm::chkBorder_Click);
        solid_ = check("&Solid", "chkSolid", &QuorBarsForm::chkSolid_Click);
        right->addWidget(symbology);

        auto* settings = new QGroupBox("Symbol setting", this);
        auto* sgrid = new QGridLayout(settings);
        xoff_ = box(sgrid, 0, "X-offset:", "Xoff",
                    [this](const QString& t) { form_.set_text(form_.Xoff, from_qstring(t)); });
        yoff_ = box(sgrid, 1, "Y-offset:", "Yoff",
                    [this](const QString& t) { form_.set_text(form_.Yoff, from_qstring(t)); });
        barwid_ = box(sgrid, 2, "Bar width:", "BarWid",
                      [this](const QString& t) { form_.set_text(form_.BarWid, from_qstring(t)); });
        // Fills three grid rows, 3 to 5, so the thickness follows at row 6 and the border colours
        // at 7 to 9.
        colours(sgrid, 3, "TB", "HSB", fill_boxes_, fill_bars_, &QuorBarsForm::TB_Change, &QuorBarsForm::HSB_Change);
        borwid_ = box(sgrid, 6, "Thickness:", "BorWid",
                      [this](const QString& t) { form_.set_text(form_.BorWid, from_qstring(t)); });
        colours(sgrid, 7, "TO", "HSO", border_boxes_, border_bars_, &QuorBarsForm::TO_Change,
                &QuorBarsForm::HSO_Change);
        right->addWidget(settings);

        auto* preview = new QGroupBox("Preview", this);
        auto* pictures = new QHBoxLayout(preview);
        white_ = new QLabel(preview);
        white_->setObjectName("WhiteBox");
        black_ = new QLabel(preview);
        black_->setObjectName("BlackBox");
        pictures->addWidget(black_);
        pictures->addWidget(white_);
        right->addWidget(preview);

        help_ = new QLabel(this);
        help_->setObjectName("Label15");
        help_->setWordWrap(true);
        left->addWidget(help_);
        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("&Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("&Cancel", this);
        cancel->setObjectName("Command1");
        // Ok does not close the dialog itself: if OK_Click refuses the input, the form stays open
        // and act() only refreshes the widgets.
        connect(ok, &QPushButton::clicked, this, [this] { act([this] { form_.OK_Click(); }); });
        connect(cancel, &QPushButton::clicked, this, [this] { act([this] { form_.Command1_Click(); }); });
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        right->addLayout(buttons);
        // The list is filled once, as sync() does not touch its items; they must be in the form
        // before the dialog is built.
        for (const std::string& item : form_.List1.items)
            list_->addItem(to_qstring(item));
        // Without this first call the boxes, labels and pictures would stay empty until the user
        // changed something.
        sync();
    }

private:
    // Label and edit are made without a parent; adding them to the grid gives them to the group
    // box that holds it. The callback is copied into the connection, because the parameter is gone
    // when the user types.
    QLineEdit* box(QGridLayout* grid, int row, const char* caption, const char* name,
                   std::function<void(const QString&)> changed)
    {
        grid->addWidget(new QLabel(caption), row, 0);
        auto* edit = new QLineEdit;
        edit->setObjectName(name);
        grid->addWidget(edit, row, 1);
        connect(edit, &QLineEdit::textEdited, this,
                [this, changed](const QString& t) { act([changed, t] { changed(t); }); });
        return edit;
    }
    // Builds a text box and a scroll bar for each colour component. Both pass the index 0..2 to
    // the form, which keeps the pair equal; sync() then shows the result in both.
    void colours(QGridLayout* grid, int row, const char* box_prefix, const char* bar_prefix,
                 std::array<QLineEdit*, 3>& boxes, std::array<QScrollBar*, 3>& bars,
                 void (QuorBarsForm::*text_changed)(int, const std::string&),
                 void (QuorBarsForm::*bar_changed)(int, int))
    {
        static const std::array<const char*, 3> names = {"red", "green", "blue"};
        static const std::array<const char*, 3> captions = {"Red", "Green", "Blue"};
        for (int c = 0; c < 3; ++c) {
            const std::size_t i = static_cast<std::size_t>(c);
            grid->addWidget(new QLabel(captions[i]), row + c, 0);
            boxes[i] = new QLineEdit;
            boxes[i]->setObjectName(QString(box_prefix) + names[i]);
            bars[i] = new QScrollBar(Qt::Horizontal);
            bars[i]->setObjectName(QString(bar_prefix) + names[i]);
            // The same range the form limits its colour values to, so setValue does not alter
            // them.
            bars[i]->setRange(0, 255);
            bars[i]->setSingleStep(4);
            bars[i]->setPageStep(16);
            grid->addWidget(boxes[i], row + c, 1);
            grid->addWidget(bars[i], row + c, 2);
            connect(boxes[i], &QLineEdit::textEdited, this, [this, c, text_changed](const QString& t) {
                act([this, c, text_changed, t] { std::invoke(text_changed, form_, c, from_qstring(t)); });
            });
            // valueChanged is emitted for setValue as well. Without the test, sync() moving a bar
            // would run the handler and start another sync() inside the first.
            connect(bars[i], &QScrollBar::valueChanged, this, [this, c, bar_changed](int v) {
                if (!syncing_)
                    act([this, c, bar_changed, v] { std::invoke(bar_changed, form_, c, v); });
            });
        }
    }
    // The common path of the user's actions. The form is asked after the handler, because Ok and
    // Cancel close only the form; done() then ends exec(), and a refresh is no longer needed.
    void act(const std::function<void()>& handler)
    {
        handler();
        if (!form_.is_open()) {
            done(0);
            return;
        }
        sync();
    }
    // setText moves the cursor to the end and drops the undo history, so it is called only when
    // the form has changed the text. Typing 12 in a colour box leaves the cursor alone, while 300
    // is replaced by 255.
    static void show_text(QLineEdit* edit, const std::string& text)
    {
        if (edit->text() != to_qstring(text))
            edit->setText(to_qstring(text));
    }
    void sync()
    {
        // Up for the whole refresh, so that the scroll bars' signals are ignored until the widgets
        // match the form again.
        syncing_ = true;
        list_->setVisible(form_.List1_visible);
        list_heading_->setVisible(form_.List1_visible);
        filename_->setText(to_qstring(form_.Filename));
        low_->setText(to_qstring(form_.LowVal));
        high_->setText(to_qstring(form_.HighVal));
        baseunit_->setText(to_qstring(form_.Baseunit));
        show_text(scalval_, form_.ScalVal);
        show_text(legunit_, form_.LegUnit);
        show_text(largbar_, form_.LargBar);
        show_text(xoff_, form_.Xoff);
        show_text(yoff_, form_.Yoff);
        show_text(barwid_, form_.BarWid);
        show_text(borwid_, form_.BorWid);
        barwid_->setEnabled(form_.BarWid_enabled);
        // The thickness is open only while the border is on, like the border colours below.
        borwid_->setEnabled(form_.border_enabled);
        largbar_label_->setText(to_qstring(form_.Label6));
        frame1_->setTitle(to_qstring(form_.Frame1));
        options_[1]->setText(to_qstring(form_.Option2));
        // Radio buttons with the same parent exclude each other, so checking the chosen one clears
        // the one before it.
        for (int i = 0; i < 3; ++i)
            options_[static_cast<std::size_t>(i)]->setChecked(form_.scaling == i + 1);
        // Lists the types by number to pass over the null slot 1.
        for (int index : {0, 2, 3})
            symb_[static_cast<std::size_t>(index)]->setChecked(form_.optSymb == index);
        baseline_->setChecked(form_.chkBaseline);
        border_->setChecked(form_.chkBorder);
        solid_->setChecked(form_.chkSolid);
        for (std::size_t c = 0; c < 3; ++c) {
            show_text(fill_boxes_[c], form_.TB[c]);
            show_text(border_boxes_[c], form_.TO[c]);
            fill_bars_[c]->setValue(form_.HSB[c]);
            border_bars_[c]->setValue(form_.HSO[c]);
            fill_boxes_[c]->setEnabled(form_.fill_enabled);
            fill_bars_[c]->setEnabled(form_.fill_enabled);
            border_boxes_[c]->setEnabled(form_.border_enabled);
            border_bars_[c]->setEnabled(form_.border_enabled);
        }
        help_->setText(to_qstring(form_.Label15));
        // The form paints into its images and knows nothing of the labels, so the pictures are
        // converted anew at each refresh.
        white_->setPixmap(QPixmap::fromImage(form_.WhiteBox));
        black_->setPixmap(QPixmap::fromImage(form_.BlackBox));
        syncing_ = false;
    }
    // The close box and Escape are Cancel.
    void reject() override
    {
        // Leaves out QDialog::reject: close_box runs the form's Cancel, which closes the form, and
        // act() then ends the dialog. The cancelled state is so recorded in the form's own way.
        act([this] { form_.close_box(); });
    }

    // Owned by the caller of the view and used until exec() returns, so it must outlive the
    // dialog.
    QuorBarsForm& form_;
    // True only inside sync(); read by the scroll bars' connection.
    bool syncing_ = false;
    QListWidget* list_ = nullptr;
    QLabel *list_heading_ = nullptr, *filename_ = nullptr, *low_ = nullptr, *high_ = nullptr, *baseunit_ = nullptr;
    QLabel *largbar_label_ = nullptr, *help_ = nullptr, *white_ = nullptr, *black_ = nullptr;
    QLineEdit *scalval_ = nullptr, *legunit_ = nullptr, *largbar_ = nullptr, *xoff_ = nullptr, *yoff_ = nullptr;
    QLineEdit *barwid_ = nullptr, *borwid_ = nullptr;
    QGroupBox* frame1_ = nullptr;
    std::array<QRadioButton*, 3> options_{};
    // Indexed by symbol type 0..3 and not by position, which is why there are four slots for three
    // buttons.
    std::array<QRadioButton*, 4> symb_{};
    QCheckBox *baseline_ = nullptr, *border_ = nullptr, *solid_ = nullptr;
    // Indexed 0..2 for red, green and blue, in the same order as the form's TB, TO, HSB and HSO.
    std::array<QLineEdit*, 3> fill_boxes_{}, border_boxes_{};
    std::array<QScrollBar*, 3> fill_bars_{}, border_bars_{};
};

// Runs at program start and registers the view under the text that QuorBarsForm::form_name
// returns. The static_cast relies on that name: a form of another class using it would be read as
// the wrong type. exec() blocks until done() is called, so the dialog can live on the stack.
const bool view_registered = register_form_view("QuorBars", [](ModalForm& form) {
    QuorBars dialog(static_cast<QuorBarsForm&>(form));
    dialog.exec();
});

} // namespace
} // namespace quorbars_form_detail

} // namespace qv

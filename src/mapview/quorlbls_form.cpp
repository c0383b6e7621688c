// The QuorLBLs form: widgets over QuorLBLsForm, refreshed from it after
// every handler.
#include "mapview/quorlbls_form.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace qv {

namespace quorlbls_form_detail {
namespace {

// Shows a QuorLBLsForm as a Qt dialog while the form object keeps the state. User input goes
// through act(), which runs the matching form handler, copies the form's values back with
// refresh() and ends the dialog once the form has closed. Since refresh() writes to the same
// widgets that report input, it must keep its own changes from coming back as user input. Text
// crosses between the form and Qt as Latin-1. The registration at the end makes the dialog the
// view for the form name "QuorLBLs".
QString qs(const std::string& text)
{
    return QString::fromLatin1(text.c_str());
}

class QuorLBLs : public QDialog {
public:
    // Creates the widgets, connects them and calls refresh() last, since that uses every widget
    // pointer. The form is held by reference and must outlive the dialog.
    explicit QuorLBLs(QuorLBLsForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("QuorLBLs");
        setWindowTitle(QuorLBLsForm::Caption);
        auto* layout = new QVBoxLayout(this);

        frame2_ = new QGroupBox("Variable Selection", this);
        frame2_->setObjectName("Frame2");
        auto* top = new QGridLayout(frame2_);
        label12_ = named<QLabel>("Label12", frame2_);
        filename_ = named<QLabel>("Filename", frame2_);
        label1_ = named<QLabel>("Label1", frame2_);
        label1_->setText("Fieldlist");
        list1_ = named<QListWidget>("List1", frame2_);
        list1_->setMaximumHeight(80);
        low_ = named<QLabel>("LowVal", frame2_);
        high_ = named<QLabel>("HighVal", frame2_);
        top->addWidget(label12_, 0, 0);
        top->addWidget(filename_, 0, 1);
        top->addWidget(label1_, 1, 0);
        top->addWidget(list1_, 1, 1);
        top->addWidget(new QLabel("Lowest Value:", frame2_), 2, 0);
        top->addWidget(low_, 2, 1);
        top->addWidget(new QLabel("Highest Value:", frame2_), 3, 0);
        top->addWidget(high_, 3, 1);
        layout->addWidget(frame2_);

        auto* frame3 = new QGroupBox("Layout", this);
        frame3->setObjectName("Frame3");
        auto* grid = new QGridLayout(frame3);
        auto* frame4 = new QGroupBox("Preview", frame3);
        frame4->setObjectName("Frame4");
        auto* boxes = new QHBoxLayout(frame4);
        white_ = named<QLabel>("WhiteBox", frame4);
        black_ = named<QLabel>("BlackBox", frame4);
        boxes->addWidget(white_);
        boxes->addWidget(black_);
        grid->addWidget(frame4, 0, 0, 1, 3);
        const std::array<const char*, 3> captions{"Red:", "Green:", "Blue:"};
        const std::array<const char*, 3> texts{"TBred", "TBgreen", "TBblue"};
        const std::array<const char*, 3> bars{"HSBred", "HSBgreen", "HSBblue"};
        for (int c = 0; c < 3; ++c) {
            const auto k = static_cast<std::size_t>(c);
            grid->addWidget(new QLabel(captions[k], frame3), c + 1, 0);
            tb_[k] = named<QLineEdit>(texts[k], frame3);
            hsb_[k] = named<QScrollBar>(bars[k], frame3);
            hsb_[k]->setOrientation(Qt::Horizontal);
            hsb_[k]->setRange(0, 255);
            hsb_[k]->setSingleStep(4);
            hsb_[k]->setPageStep(16);
            grid->addWidget(tb_[k], c + 1, 1);
            grid->addWidget(hsb_[k], c + 1, 2);
            // textEdited reports typing but not setText, so refresh() can write to the box without
            // calling the handler again.
            connect(tb_[k], &QLineEdit::textEdited, this,
                    [this, c](const QString& t) { act([&] { form_.TBcolor_Change(c, t.toLatin1().toStdString()); }); });
            // valueChanged also fires for setValue, which is why refresh() blocks the bar's
            // signals while it sets it.
            connect(hsb_[k], &QScrollBar::valueChanged, this,
                    [this, c](int v) { act([&] { form_.HSBcolor_Change(c, v); }); });
        }
        auto* font = named<QPushButton>("CBfont", frame3);
        font->setText("Change &Font");
        grid->addWidget(font, 4, 0);
        connect(font, &QPushButton::clicked, this, [this] { act([&] { form_.CBfont_Click(); }); });
        grid->addWidget(new QLabel("X-offset:", frame3), 5, 0);
        xoff_ = named<QLineEdit>("Xoff", frame3);
        grid->addWidget(xoff_, 5, 1);
        grid->addWidget(new QLabel("Y-offset:", frame3), 6, 0);
        yoff_ = named<QLineEdit>("Yoff", frame3);
        grid->addWidget(yoff_, 6, 1);
        connect(xoff_, &QLineEdit::textEdited, this,
                [this](const QString& t) { act([&] { form_.Xoff_Change(t.toLatin1().toStdString()); }); });
        connect(yoff_, &QLineEdit::textEdited, this,
                [this](const QString& t) { act([&] { form_.Yoff_Change(t.toLatin1().toStdString()); }); });
        layout->addWidget(frame3);

        auto* buttons = new QHBoxLayout;
        auto* ok = named<QPushButton>("OK", this);
        ok->setText("&Ok");
        ok->setDefault(true);
        auto* cancel = named<QPushButton>("Command1", this);
        cancel->setText("&Cancel");
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // The row also changes while refresh() empties and refills the list; filling_ keeps those
        // changes from reaching List1_Click as selections.
        connect(list1_, &QListWidget::currentRowChanged, this, [this](int row) {
            if (!filling_)
                act([&] { form_.List1_Click(row); });
        });
        connect(ok, &QPushButton::clicked, this, [this] { act([&] { form_.OK_Click(); }); });
        connect(cancel, &QPushButton::clicked, this, [this] { act([&] { form_.Command1_Click(); }); });
        refresh();
    }

private:
    template <typename W> W* named(const char* name, QWidget* parent)
    {
        auto* w = new W(parent);
        w->setObjectName(name);
        return w;
    }
    // Runs a handler, then shows what it left; closes with the form.
    void act(const std::function<void()>& handler)
    {
        // The handler runs first so that refresh() shows its result, including values it
        // corrected, such as a colour of 300 brought down to 255.
        handler();
        refresh();
        // done() is called directly because reject() is overridden below. The Cancel button has
        // already run Command1_Click by now, so the close box handler is not needed.
        if (!form_.is_open())
            done(form_.confirmed ? Accepted : Rejected);
    }
    // Escape and the window's close box arrive here. The form is told to cancel if it is still
    // open, so that abort_flag is set, and then the dialog ends.
    void reject() override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::reject();
    }
    // Copies the form's state into the widgets after each handler. It must not set off a handler
    // itself, or act() would be entered again from within.
    void refresh()
    {
        label12_->setText(qs(form_.Label12));
        filename_->setText(qs(form_.Filename));
        label1_->setVisible(form_.List1_visible);
        list1_->setVisible(form_.List1_visible);
        // Only the number of entries is compared, so a different list of the same length would not
        // be shown. That suffices because QuorLBLS_init fills List1 before the dialog opens and no
        // handler changes it.
        if (list1_->count() != static_cast<int>(form_.List1.size())) {
            filling_ = true;
            list1_->clear();
            for (const std::string& item : form_.List1)
                list1_->addItem(qs(item));
            filling_ = false;
        }
        {
            // setCurrentRow would otherwise report the row as a new selection and scan the field
            // again. An index of -1 leaves no row selected.
            const QSignalBlocker block(list1_);
            list1_->setCurrentRow(form_.List1_index);
        }
        low_->setText(qs(form_.LowVal));
        high_->setText(qs(form_.HighVal));
        frame2_->setVisible(form_.Frame2_visible);
        for (std::size_t c = 0; c < 3; ++c) {
            const QSignalBlocker b1(tb_[c]), b2(hsb_[c]);
            // setText moves the cursor to the end, so it is skipped when the text already matches;
            // otherwise typing in the middle of a number would lose its place. The offset boxes
            // below are treated the same way.
            if (tb_[c]->text() != qs(form_.TBcolor[c]))
                tb_[c]->setText(qs(form_.TBcolor[c]));
            hsb_[c]->setValue(form_.HSBcolor[c]);
        }
        if (xoff_->text() != qs(form_.Xoff))
            xoff_->setText(qs(form_.Xoff));
        if (yoff_->text() != qs(form_.Yoff))
            yoff_->setText(qs(form_.Yoff));
        white_->setPixmap(QPixmap::fromImage(form_.preview.white));
        black_->setPixmap(QPixmap::fromImage(form_.preview.black));
        // The field frame may just have been hidden or the preview pictures may have changed size,
        // so the window is fitted again.
        adjustSize();
    }

    QuorLBLsForm& form_;
    QGroupBox* frame2_;
    QLabel *label12_, *filename_, *label1_, *low_, *high_, *white_, *black_;
    QListWidget* list1_;
    std::array<QLineEdit*, 3> tb_{};
    std::array<QScrollBar*, 3> hsb_{};
    QLineEdit *xoff_, *yoff_;
    // True while refresh() rebuilds the list; the row handler ignores changes during that time.
    bool filling_ = false;
};

} // namespace
} // namespace quorlbls_form_detail

// The parent is the active window, or none when no window is active. The caller owns the dialog
// through the returned pointer and should destroy it before that parent goes.
std::unique_ptr<QDialog> quorlbls_dialog(QuorLBLsForm& form)
{
    return std::make_unique<quorlbls_form_detail::QuorLBLs>(form, QApplication::activeWindow());
}

namespace quorlbls_form_detail {
namespace {
// Registered at program start under the name that QuorLBLsForm::form_name() returns; the cast
// relies on that match. exec() blocks until the dialog ends, and the dialog is then destroyed
// while the form lives on with its results.
const bool view_registered =
    register_form_view("QuorLBLs", [](ModalForm& form) { quorlbls_dialog(static_cast<QuorLBLsForm&>(form))->exec(); });
} // namespace
} // namespace quorlbls_form_detail

} // namespace qv

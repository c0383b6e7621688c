// The Quortess dialog's widgets over QuortessForm.
#include "platform/codepage.h"
#include "tessellation/quortess.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace qv {

namespace quortess_form_detail {
namespace {

// Puts a Qt dialog over a QuortessForm, which holds the choices and the rules. A click on an
// option, a check box or the test button goes to the form first, and sync then copies the form's
// state back to the widgets, because one choice can change or disable others. Typing an edge
// length only passes the text on. The dialog ends when the form has closed after OK, or on a
// cancel. The registration at the end lets the driver open this view by the form's name.
class Quortess : public QDialog {
public:
    explicit Quortess(QuortessForm& form, QWidget* parent = nullptr) : QDialog(parent), form_(form)
    {
        setObjectName("Quortess");
        setWindowTitle(to_qstring(form.Caption));
        // Must come before the groups are built, since they take their visibility from the frames
        // it updates.
        form.Form_Activate();
        auto* layout = new QVBoxLayout(this);
        const auto group = [&](int frame, const char* name) {
            auto* box = new QGroupBox(to_qstring(form.frames[static_cast<std::size_t>(frame)].caption), this);
            box->setObjectName(name);
            box->setVisible(form.frames[static_cast<std::size_t>(frame)].visible);
            layout->addWidget(box);
            return box;
        };
        // Fills one frame with radio buttons. The position of a caption is the index passed to the
        // form's handler, so the captions must keep the order of the form's options.
        const auto options = [&](QGroupBox* box, const char* name, const std::vector<const char*>& captions,
                                 std::vector<QRadioButton*>& buttons, auto click) {
            auto* row = new QHBoxLayout(box);
            for (std::size_t i = 0; i < captions.size(); ++i) {
                auto* option = new QRadioButton(captions[i], box);
                option->setObjectName(QString("%1%2").arg(name).arg(i));
                // clicked is emitted for the user's action but not by setChecked, so the sync
                // below does not call the handlers again. The index and the handler are captured
                // by value because they are gone when the click comes.
                connect(option, &QRadioButton::clicked, this, [this, click, i] {
                    std::invoke(click, form_, static_cast<int>(i));
                    sync();
                });
                row->addWidget(option);
                buttons.push_back(option);
            }
        };
        options(group(quortess_frame::type, "ANframe"), "Tesstype", {"Triangles", "Squares", "Hexagons", "Bricks"},
                type_, &QuortessForm::Tesstype_Click);
        options(group(quortess_frame::frame, "Framframe"), "Framopt", {"Full View", "Same Area", "All Areas"}, frame_,
                &QuortessForm::Framopt_Click);
        options(group(quortess_frame::vertices, "vertframe"), "vertopt", {"1", "2", "3", "4", "5", "6"}, vertices_,
                &QuortessForm::vertopt_Click);

        auto* size = new QHBoxLayout(group(quortess_frame::size, "Sizeframe"));
        inrad_ = new QLineEdit(to_qstring(form.Inrad), this);
        inrad_->setObjectName("Inrad");
        // textEdited reports only the user's typing, not text set by the program.
        connect(inrad_, &QLineEdit::textEdited, this, [this](const QString& text) {
            form_.Inrad = from_qstring(text);
            form_.Inrad_Change();
        });
        auto* test = new QPushButton("&Test", this);
        test->setObjectName("CBtest");
        connect(test, &QPushButton::clicked, this, [this] {
            form_.CBtest_Click();
            sync();
        });
        size_ = new QLabel(this);
        size_->setObjectName("Size");
        tiles_ = new QLabel(this);
        tiles_->setObjectName("Tiles");
        // The results take room as they come: the box keeps its width and
        // each result has room for a long figure from the start.
        const QFontMetrics metrics(font());
        inrad_->setFixedWidth(metrics.horizontalAdvance(QString(14, '0')));
        for (QLabel* result : {size_, tiles_})
            result->setMinimumWidth(metrics.horizontalAdvance(QString(14, '0')));
        size->addWidget(new QLabel("Edge Length", this));
        size->addWidget(inrad_);
        size->addWidget(test);
        size->addWidget(new QLabel("Tile Size:", this));
        size->addWidget(size_);
        size->addWidget(new QLabel("Tiles:", this));
        size->addWidget(tiles_);

        auto* outputs = new QHBoxLayout(group(quortess_frame::output, "Outform"));
        bna_ = new QCheckBox("BNA file", this);
        bna_->setObjectName("BNA");
        map_ = new QCheckBox("Quorvan file", this);
        map_->setObjectName("Map");
        connect(bna_, &QCheckBox::clicked, this, [this](bool on) {
            form_.BNA = on;
            sync();
        });
        connect(map_, &QCheckBox::clicked, this, [this](bool on) {
            form_.Map = on;
            sync();
        });
        outputs->addWidget(bna_);
        outputs->addWidget(map_);

        auto* buttons = new QHBoxLayout;
        auto* ok = new QPushButton("Ok", this);
        ok->setObjectName("OK");
        auto* cancel = new QPushButton("Cancel", this);
        cancel->setObjectName("Cancel");
        connect(ok, &QPushButton::clicked, this, [this] {
            form_.OK_Click();
            // A message or a cancelled save dialog leaves the form open, and then the dialog has
            // to stay as well.
            if (!form_.is_open())
                accept();
        });
        connect(cancel, &QPushButton::clicked, this, [this] {
            form_.Cancel_Click();
            // Calls the base version directly: the override below would run the form's cancel a
            // second time.
            QDialog::reject();
        });
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);
        // Brings the new widgets to the form's initial state; it needs the widgets it touches to
        // exist already.
        sync();
    }

private:
    // The vector must hold a button for each of the N options, in the same order.
    template <std::size_t N> static void show(const OptionArray<N>& logic, std::vector<QRadioButton*>& buttons)
    {
        for (std::size_t i = 0; i < N; ++i) {
            buttons[i]->setEnabled(logic.enabled[i]);
            // Qt does not let the checked button of an exclusive group be unchecked by itself.
            // Lifting the exclusivity for the moment makes a selection of -1 possible, as the type
            // frame has under the Voronoi commands.
            buttons[i]->setAutoExclusive(false);
            buttons[i]->setChecked(logic.selected == static_cast<int>(i));
            buttons[i]->setAutoExclusive(true);
        }
    }
    void sync()
    {
        show(form_.Tesstype, type_);
        show(form_.Framopt, frame_);
        show(form_.vertopt, vertices_);
        size_->setText(to_qstring(form_.Size));
        tiles_->setText(to_qstring(form_.Tiles));
        bna_->setChecked(form_.BNA);
        map_->setChecked(form_.Map);
        map_->setEnabled(form_.Map_enabled);
    }
    // Qt brings the Escape key and the window's close button here, so the form is told of the
    // cancel before the dialog ends.
    void reject() override
    {
        form_.close_box();
        QDialog::reject();
    }

    // Only a reference: the form belongs to the caller and must outlive the dialog.
    QuortessForm& form_;
    // The widgets belong to their Qt parents, which delete them; these pointers only give access.
    std::vector<QRadioButton*> type_, frame_, vertices_;
    QLineEdit* inrad_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* tiles_ = nullptr;
    QCheckBox* bna_ = nullptr;
    QCheckBox* map_ = nullptr;
};

const bool view_registered = register_form_view("Quortess", [](ModalForm& form) {
    // The cast relies on the name: the form registered as "Quortess" must be a QuortessForm. exec
    // returns only when the dialog has finished, so the local object lives long enough.
    Quortess dialog(static_cast<QuortessForm&>(form), QApplication::activeWindow());
    dialog.exec();
});

} // namespace
} // namespace quortess_form_detail

} // namespace qv

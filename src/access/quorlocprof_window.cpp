// The location profile display window `Quorlocprof`: the two charts of the
// profile, its labels and the buttons Next, Done, Print and Save over
// QuorlocprofForm.
#include "access/locaprof.h"
#include "access/profilechart_window.h"
#include "cosmetics/capture_window.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorlocprof_window_detail {
namespace {

class Quorlocprof : public ProfileWindow<QuorlocprofForm> {
public:
    Quorlocprof(QuorlocprofForm& form, QWidget* parent) : ProfileWindow(form, parent)
    {
        setObjectName("Quorlocprof");
        setWindowTitle(to_qstring(form.caption));
        auto* layout = new QVBoxLayout(this);
        // Both charts get a stretch of 1 and so share the height the labels and buttons leave
        // over. Label1[0] is handed to the first chart and also appears in the frame below; the
        // second chart gets an empty text.
        layout->addWidget(profile_chart(this, "MSChart1", ProfileStyle::bars, form.MSChart1, form.Label1[0],
                                        "Distance class", form.axis_title1),
                          1);
        layout->addWidget(
            profile_chart(this, "MSChart2", ProfileStyle::line, form.MSChart2, "", "Distance class", form.axis_title2),
            1);
        auto* frame = new QGroupBox(this);
        frame->setObjectName("Frame1");
        auto* labels = new QVBoxLayout(frame);
        // Only entries 0 and 5 of Label1 are shown, and the object names keep those indexes:
        // Label1_0 and Label1_5.
        for (std::size_t k : {std::size_t{0}, std::size_t{5}}) {
            auto* label = new QLabel(to_qstring(form.Label1[k]), frame);
            label->setObjectName(QString("Label1_%1").arg(k));
            labels->addWidget(label);
        }
        layout->addWidget(frame);
        auto* buttons = new QHBoxLayout;
        add_button(buttons, "CBnext", "&Next", &QuorlocprofForm::CBnext_Click);
        add_button(buttons, "CBdone", "&Done", &QuorlocprofForm::CBdone_Click);
        add_button(buttons, "CBprint", "&Print", &QuorlocprofForm::CBprint_Click);
        add_button(buttons, "CBsave", "&Save", &QuorlocprofForm::CBsave_Click);
        layout->addLayout(buttons);
        resize(640, 640);
        // The form keeps the index under which this window was added as a capture widget.
        form_.capture_index = add_capture_widget(this);
    }

protected:
    // Escape ends the command as Done does; the close box hides the window
    // as Next does, back to the selection.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Handled before the base class, since a QDialog would otherwise reject itself on Escape
        // and Done would not run. Escape with a modifier, such as Shift, still goes to the base.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            form_.CBdone_Click();
            // The window ends only if Done really closed the form; otherwise it stays up.
            if (!form_.is_open())
                accept();
            return;
        }
        ProfileWindow::keyPressEvent(event);
    }
};

const bool quorlocprof_view_registered = register_form_view("Quorlocprof", [](ModalForm& form) {
    // The window lives on the stack and works on the caller's form by reference, which holds
    // because exec returns only once the window is finished.
    Quorlocprof window(static_cast<QuorlocprofForm&>(form), QApplication::activeWindow());
    window.exec();
});

} // namespace
} // namespace quorlocprof_window_detail

} // namespace qv

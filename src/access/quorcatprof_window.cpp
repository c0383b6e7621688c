// The catchment profile window `QuorCatProf`: the cumulative chart, its
// labels and the four buttons over QuorCatProfForm.
#include "access/catprof.h"
#include "access/profilechart_window.h"
#include "cosmetics/capture_window.h"
#include "platform/codepage.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

namespace quorcatprof_window_detail {
namespace {

// Shows a finished catchment profile as a line chart with two labels, the median class and a row
// of buttons. The constructor reads everything from the form's profile once, so later changes to
// the profile do not reach the open window. Button presses go to the form's own click methods.
class QuorCatProf : public ProfileWindow<QuorCatProfForm> {
public:
    QuorCatProf(QuorCatProfForm& form, QWidget* parent) : ProfileWindow(form, parent)
    {
        setObjectName("QuorCatProf");
        setWindowTitle(to_qstring(form.caption));
        const CatchmentProfile& p = form.profile;
        auto* layout = new QVBoxLayout(this);
        // Element 0 of `cumulative` is left out: {0, 5, 9} plots 5 and 9. The vector must hold at
        // least one element, or `begin() + 1` is invalid.
        auto* chart = profile_chart(this, "MSChart1", ProfileStyle::line,
                                    std::vector<double>(p.cumulative.begin() + 1, p.cumulative.end()),
                                    "Catchment Profile", p.distance_label, p.axis_title);
        // Stretch 1 gives the chart the spare height when the window grows; the labels and buttons
        // have stretch 0.
        layout->addWidget(chart, 1);
        const auto label = [&](const char* name, const std::string& text) {
            auto* l = new QLabel(to_qstring(text), this);
            l->setObjectName(name);
            layout->addWidget(l);
        };
        label("Label1_0", p.distance_label);
        label("Label1_5", p.weight_label);
        label("F50", "Median class: " + std::to_string(p.median_class));
        auto* buttons = new QHBoxLayout;
        add_button(buttons, "Command1", "&View Data", &QuorCatProfForm::Command1_Click);
        add_button(buttons, "CBprint", "&Print", &QuorCatProfForm::CBprint_Click);
        add_button(buttons, "CBsave", "&Save", &QuorCatProfForm::CBsave_Click);
        add_button(buttons, "CbOK", "&OK", &QuorCatProfForm::CbOK_Click);
        layout->addLayout(buttons);
        resize(600, 460);
        form_.capture_index = add_capture_widget(this);
    }
};

// The initialiser runs at program start and registers the view. The window lives on the stack, and
// `exec` blocks until it closes, so the form must outlive only this call.
const bool view_registered = register_form_view("QuorCatProf", [](ModalForm& form) {
    QuorCatProf window(static_cast<QuorCatProfForm&>(form), QApplication::activeWindow());
    window.exec();
});

} // namespace
} // namespace quorcatprof_window_detail

} // namespace qv

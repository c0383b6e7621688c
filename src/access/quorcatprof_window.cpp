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

namespace {

class QuorCatProf : public QDialog {
public:
    explicit QuorCatProf(QuorCatProfForm& form, QWidget* parent) : QDialog(parent), form_(form)
    {
        setObjectName("QuorCatProf");
        setWindowTitle(to_qstring(form.caption));
        const CatchmentProfile& p = form.profile;
        auto* layout = new QVBoxLayout(this);
        auto* chart = new ProfileChart(ProfileChart::Style::line, this);
        chart->setObjectName("MSChart1");
        chart->set_series(std::vector<double>(p.cumulative.begin() + 1, p.cumulative.end()));
        chart->set_titles("Catchment Profile", p.distance_label, p.axis_title);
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
        const auto button = [&](const char* name, const char* caption, void (QuorCatProfForm::*handler)()) {
            auto* b = new QPushButton(caption, this);
            b->setObjectName(name);
            connect(b, &QPushButton::clicked, this, [this, handler] {
                (form_.*handler)();
                if (!form_.is_open())
                    accept();
            });
            buttons->addWidget(b);
        };
        button("Command1", "&View Data", &QuorCatProfForm::Command1_Click);
        button("CBprint", "&Print", &QuorCatProfForm::CBprint_Click);
        button("CBsave", "&Save", &QuorCatProfForm::CBsave_Click);
        button("CbOK", "&OK", &QuorCatProfForm::CbOK_Click);
        layout->addLayout(buttons);
        resize(600, 460);
        form_.capture_index = add_capture_widget(this);
    }

private:
    void reject() override
    {
        form_.close_box();
        QDialog::reject();
    }

    QuorCatProfForm& form_;
};

const bool view_registered = register_form_view("QuorCatProf", [](ModalForm& form) {
    QuorCatProf window(static_cast<QuorCatProfForm&>(form), QApplication::activeWindow());
    window.exec();
});

} // namespace

} // namespace qv

// What the profile windows share: their charts, one value per distance
// class on a fixed vertical scale of 0 to 100, as bars or as a line, in a
// chart view named as the window's chart control (tests read the values
// back from the chart's series), and the dialog over a form whose buttons
// run the form's handlers.
#pragma once

#include "platform/ui_driver.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>
#include <QtCharts/QChartView>

#include <functional>
#include <string>
#include <vector>

namespace qv {

enum class ProfileStyle { bars, line };

// A chart view named `name` of `values` (classes 1 to n) with its title and
// the titles of its class and value axes.
QChartView* profile_chart(QWidget* parent, const char* name, ProfileStyle style, const std::vector<double>& values,
                          const std::string& title, const std::string& class_axis, const std::string& value_axis);

// The values a profile chart shows, in class order, read from its series.
std::vector<double> profile_chart_values(const QChartView* view);

// A profile window over its form: its buttons run the form's handlers and
// close the window once the form is closed; the close box is the form's.
template <class Form> class ProfileWindow : public QDialog {
public:
    ProfileWindow(Form& form, QWidget* parent) : QDialog(parent), form_(form) {}

protected:
    void add_button(QBoxLayout* row, const char* name, const char* caption, void (Form::*handler)())
    {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, handler] {
            std::invoke(handler, form_);
            if (!form_.is_open())
                accept();
        });
        row->addWidget(button);
    }
    void reject() override
    {
        form_.close_box();
        QDialog::reject();
    }

    Form& form_;
};

} // namespace qv

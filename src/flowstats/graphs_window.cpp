// The widgets of the three flow chart windows: the chart's picture, the
// statistics list in a fixed-pitch font, the option pairs and the buttons,
// over the logic of graphs.h.
#include "cosmetics/capture_window.h"
#include "flowstats/graphs.h"
#include "platform/codepage.h"
#include "shell/startup.h"
#include "shell/state.h"

#include <QCloseEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <functional>

namespace qv {

namespace graphs_window_detail {
namespace {

// Draws the form's current chart at each repaint, so replacing MSChart1 needs no more than an
// update(). The form is held by reference and must outlive the widget.
class ChartView final : public QWidget {
public:
    ChartView(ChartWindowForm& form, QWidget* parent) : QWidget(parent), form_(form)
    {
        setObjectName("MSChart1");
        setMinimumSize(480, 260);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Keeps the form's picture size equal to the size on screen, so chart_picture() gives the
        // proportions the user last saw.
        form_.chart_size = size();
        QPainter painter(this);
        chart_draw(painter, form_.MSChart1, size());
    }

private:
    ChartWindowForm& form_;
};

// The common frame of the chart windows: the chart on top, then whatever the view adds, in the
// order of its calls. Each button or option runs a handler of the form and then after_handler(),
// which brings the dialog into line with the form.
class ChartDialog final : public QDialog {
public:
    explicit ChartDialog(ChartWindowForm& form) : form_(form)
    {
        setObjectName(QString::fromStdString(form.form_name()));
        setWindowTitle(to_qstring(form.caption));
        layout_ = new QVBoxLayout(this);
        chart_ = new ChartView(form, this);
        layout_->addWidget(chart_, 3);
        // From here on Print and Save capture this dialog instead of the bare chart picture.
        form.capture_place = add_capture_widget(this);
    }

    QListWidget* add_list(const char* frame)
    {
        auto* box = new QGroupBox(frame, this);
        box->setObjectName("Frame1");
        auto* inner = new QVBoxLayout(box);
        auto* list = new QListWidget(box);
        list->setObjectName("List1");
        QFont courier(to_qstring(courier_font()));
        courier.setStyleHint(QFont::TypeWriter);
        list->setFont(courier);
        inner->addWidget(list);
        // The list and the option frames share one row, so the order of the add calls is their
        // order from left to right.
        options_row()->addWidget(box, 1);
        return list;
    }

    // An option pair in a frame; `click(index)` runs the form's handler.
    void add_options(const char* frame, const char* name, const char* first, const char* second, int chosen,
                     std::function<void(int)> click, const char* label = nullptr)
    {
        // Each pair has its own box as parent. Radio buttons exclude each other within one parent,
        // so choosing a scale leaves the chart style alone.
        auto* box = new QGroupBox(frame, this);
        auto* inner = new QVBoxLayout(box);
        if (label)
            inner->addWidget(new QLabel(label, box));
        for (int index = 0; index < 2; ++index) {
            auto* option = new QRadioButton(index == 0 ? first : second, box);
            option->setObjectName(QString("%1_%2").arg(name).arg(index));
            option->setChecked(index == chosen);
            // Connected to clicked, which setChecked() does not emit, so presetting the choice
            // does not start a computation. The handler is captured by value because the parameter
            // is gone by the time of a click.
            connect(option, &QRadioButton::clicked, this, [this, click, index] {
                click(index);
                after_handler();
            });
            inner->addWidget(option);
        }
        options_row()->addWidget(box);
    }

    QLabel* add_label(const std::string& text)
    {
        auto* label = new QLabel(to_qstring(text), this);
        label->setObjectName("Label1");
        layout_->addWidget(label);
        return label;
    }

    void add_buttons(const char* done_name, std::function<void()> done)
    {
        auto* row = new QHBoxLayout;
        row->addStretch();
        const auto add = [&](const char* name, const char* text, std::function<void()> click) {
            auto* b = new QPushButton(text, this);
            b->setObjectName(name);
            connect(b, &QPushButton::clicked, this, [this, click] {
                click();
                after_handler();
            });
            row->addWidget(b);
            return b;
        };
        add("CBprint", "&Print", [this] { form_.CBprint_Click(); });
        add("CBsave", "&Save", [this] { form_.CBsave_Click(); });
        // As the default button, Done also answers the Enter key.
        add(done_name, "&Done", std::move(done))->setDefault(true);
        layout_->addLayout(row);
    }

    // Set by views that show a list; it copies the form's lines into the widget. Left empty, as
    // for the histogram, it is skipped.
    std::function<void()> refresh;

protected:
    // Closing the window by its frame runs the form's own closing handler, which also resets the
    // status bar. The test keeps that handler from running again for a form already closed.
    void closeEvent(QCloseEvent* event) override
    {
        if (form_.is_open())
            form_.close_box();
        QDialog::closeEvent(event);
    }

private:
    // Created at the first call, so a window without list or options gets no empty row. Its place
    // below the chart is fixed at that moment.
    QHBoxLayout* options_row()
    {
        if (!options_) {
            options_ = new QHBoxLayout;
            layout_->addLayout(options_, 2);
        }
        return options_;
    }
    // A closed form ends exec() through accept(), whether Done closed it or a computation that
    // failed. Otherwise the list is refilled and the chart repainted, since the handler may have
    // replaced both.
    void after_handler()
    {
        if (!form_.is_open()) {
            accept();
            return;
        }
        if (refresh)
            refresh();
        chart_->update();
    }

    ChartWindowForm& form_;
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* options_ = nullptr;
    ChartView* chart_ = nullptr;
};

void fill(QListWidget* list, const std::vector<std::string>& lines)
{
    // Emptied first, because refresh runs after each click and would otherwise append the lines
    // again.
    list->clear();
    for (const std::string& line : lines)
        list->addItem(to_qstring(line));
}

// Registered during static initialisation under the name that form_name() returns. The two strings
// must stay equal, and the cast is valid only because that name belongs to this form class.
const bool tripstats_view = register_form_view("Quortripstats", [](ModalForm& base) {
    auto& form = static_cast<QuortripstatsForm&>(base);
    ChartDialog dialog(form);
    QListWidget* list = dialog.add_list("TRIP LENGTH STATISTICS");
    dialog.add_options("Impedance scale", "Option1", "Lineair", "Logarithmic", form.Option1,
                       [&form](int index) { form.Option1_Click(index); });
    dialog.add_buttons("CBdone", [&form] { form.CBdone_Click(); });
    dialog.refresh = [&form, list] { fill(list, form.List1); };
    // The form computed its lines before the dialog existed, so the first fill is made by hand.
    dialog.refresh();
    dialog.resize(820, 640);
    dialog.exec();
});

const bool difftrip_view = register_form_view("Quordifftrip", [](ModalForm& base) {
    auto& form = static_cast<QuordifftripForm&>(base);
    ChartDialog dialog(form);
    dialog.add_options(
        "Chart", "Option2", "Line", "Bars", form.Option2, [&form](int index) { form.Option2_Click(index); },
        "Observed values in:");
    dialog.add_options("Impedance scale", "Option1", "Lineair", "Logarithmic", form.Option1,
                       [&form](int index) { form.Option1_Click(index); });
    // Added after the options here, so the list stands to their right.
    QListWidget* list = dialog.add_list("Trip Difference Statistics");
    dialog.add_buttons("CBdone", [&form] { form.CBdone_Click(); });
    dialog.refresh = [&form, list] { fill(list, form.List1); };
    dialog.refresh();
    dialog.resize(820, 640);
    dialog.exec();
});

// Has neither list nor options: the label sits directly under the chart, and refresh stays empty.
const bool histogram_view = register_form_view("Quorhistogram", [](ModalForm& base) {
    auto& form = static_cast<QuorhistogramForm&>(base);
    ChartDialog dialog(form);
    dialog.add_label(form.Label1);
    dialog.add_buttons("Close", [&form] { form.Close_Click(); });
    dialog.resize(760, 480);
    dialog.exec();
});

} // namespace
} // namespace graphs_window_detail

} // namespace qv

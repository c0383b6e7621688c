// The Graphs menu's flow charts: the flow-size histogram, the observed and
// the predicted trip-length distributions and the observed-versus-predicted
// distribution, each in a modal chart window. The windows' logic is here
// (their widgets in graphs_window.cpp); their charts are pictures of
// flowchart.h, which Print and Save capture.
#pragma once

#include "flowstats/flowchart.h"
#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

// What the three chart windows share: the chart, Print and Save.
class ChartWindowForm : public ModalForm {
public:
    ~ChartWindowForm() override;

    std::string caption;
    ChartModel MSChart1;
    QSize chart_size{720, 360};
    // The window's place in the capture collection when a view shows it;
    // without one the chart's picture stands for the window.
    int capture_place = -1;

    void CBprint_Click();
    void CBsave_Click();
    QImage chart_picture() const { return chart_image(MSChart1, chart_size); }

private:
    int capture_window_place();
    int own_place_ = -1;
};

class QuortripstatsForm final : public ChartWindowForm {
public:
    QuortripstatsForm();
    std::string form_name() const override { return "Quortripstats"; }
    void close_box() override { CBdone_Click(); }

    std::vector<std::string> List1;
    int Option1 = 0; // 0 "Lineair", 1 "Logarithmic"

    void Form_Load();
    void Option1_Click(int index);
    void CBdone_Click();

private:
    void compute();
};

class QuordifftripForm final : public ChartWindowForm {
public:
    QuordifftripForm();
    std::string form_name() const override { return "Quordifftrip"; }
    void close_box() override { CBdone_Click(); }

    std::vector<std::string> List1;
    int Option1 = 0; // impedance scale: 0 "Lineair", 1 "Logarithmic"
    int Option2 = 0; // observed values in: 0 "Line", 1 "Bars"

    void Form_Load();
    void Option1_Click(int index);
    void Option2_Click(int index);
    void CBdone_Click();

private:
    void compute();
};

class QuorhistogramForm final : public ChartWindowForm {
public:
    QuorhistogramForm();
    std::string form_name() const override { return "Quorhistogram"; }
    void close_box() override { Close_Click(); }

    std::string Label1;
    void Close_Click();
};

void MainGrapFreq_Go();
void MainGrapActu_Go();
void MainGrapPred_Go();
void MainGrapPvsA_Go();
// Computes the histogram of the active flow file and shows it.
void flow_histogram();

} // namespace qv

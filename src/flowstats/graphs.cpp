/*
 * Runs the chart commands of the Graphs menu and the logic behind their windows. A command records
 * itself, checks that the files it needs are active, and fills a form before showing it, so a
 * failed computation never opens an empty window. The option handlers leave the choice in
 * flowstats and call compute() again, which replaces the list and the chart. A form that closes
 * itself during compute() tells its caller, or the view already showing it, to stop. Print and
 * Save pass the window to capture through the shared cosmetics and geometry state.
 */
#include "flowstats/graphs.h"

#include "cosmetics/savewindow.h"
#include "flowstats/state.h"
#include "geometry/state.h"
#include "flowstats/triplength.h"
#include "mapfiles/state.h"
#include "project/logwriter.h"
#include "shell/menutree.h"
#include "shell/messages.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

namespace qv {

namespace graphs_detail {
namespace {

bool active(const std::string& path)
{
    return !trim_blanks(path).empty();
}

} // namespace
} // namespace graphs_detail

// The registered callbacks hold this, so the entry has to go before the form does. A place
// supplied by a view is left alone, since only own_place_ was added here.
ChartWindowForm::~ChartWindowForm()
{
    if (own_place_ >= 0)
        remove_capture_window(own_place_);
}

// Prefers the place set by a view. Otherwise the form registers itself at the first Print or Save
// and reuses that place afterwards, so repeated clicks add no further entries.
int ChartWindowForm::capture_window_place()
{
    if (capture_place >= 0)
        return capture_place;
    if (own_place_ < 0) {
        CaptureWindow window;
        // Read at the time of capture, so a caption or chart changed after registration is still
        // the one captured.
        window.caption = [this] { return caption; };
        window.whole = [this] { return chart_picture(); };
        window.inner = window.whole;
        window.maximised = [] { return false; };
        own_place_ = add_capture_window(window);
    }
    return own_place_;
}

void ChartWindowForm::CBprint_Click()
{
    // Quor_PrintForm() takes no arguments: the option and the window's place must be set before
    // the call.
    menubutton_dump("&Print");
    geometry.geom_option = 0;
    cosmetics.capture_form = capture_window_place();
    Quor_PrintForm();
}

void ChartWindowForm::CBsave_Click()
{
    menubutton_dump("&Save");
    geometry.geom_option = 0;
    cosmetics.capture_form = capture_window_place();
    Quor_CaptureForm();
}

QuortripstatsForm::QuortripstatsForm()
{
    caption = "Trip Length Statistics";
    MSChart1.title = "Trip Frequency Distribution";
    // One title string serves as three axis labels: the blanks push Min and Max out towards the
    // ends, with Distance between them.
    MSChart1.category_title = "Min" + std::string(62, ' ') + "Distance" + std::string(61, ' ') + "Max";
}

void QuortripstatsForm::Form_Load()
{
    TraceFrame frame("QUORTRIP:Form_Load");
    // The scale is the option index plus one, so 1 goes with Option1 = 0. Both are set before
    // compute(), which is not passed the scale.
    flowstats.tld_scale = 1;
    Option1 = 0;
    compute();
}

void QuortripstatsForm::Option1_Click(int index)
{
    TraceFrame frame("QUORTRIP:Option1_Click");
    Option1 = index;
    flowstats.tld_scale = static_cast<std::uint8_t>(index + 1);
    compute();
}

// Either step can fail, and both failures close the form. On the first load that keeps the window
// from being shown; after an option click it ends the window that is open.
void QuortripstatsForm::compute()
{
    List1.clear();
    // Kind 0 takes the observed flows and any other value the predicted ones; trip_length_window()
    // sets it before loading the form.
    const TripLengthStats stats = flowstats.tld_chart_kind == 0 ? compute_mtl_actu() : compute_mtl_pred();
    if (!stats.done) {
        close();
        return;
    }
    List1 = stats.lines;
    std::optional<ChartModel> chart = freq_distribution();
    if (!chart) {
        close();
        return;
    }
    MSChart1 = *chart;
}

void QuortripstatsForm::CBdone_Click()
{
    statusbar_change(prompt::idle);
    close();
}

QuordifftripForm::QuordifftripForm()
{
    caption = "Trip Difference Distribution";
    MSChart1.title = "Trip Difference Statistics";
    MSChart1.category_title = "Min" + std::string(49, ' ') + "Distance" + std::string(50, ' ') + "Max";
}

void QuordifftripForm::Form_Load()
{
    TraceFrame frame("QUORDIFF:Form_Load");
    flowstats.tld_scale = 1;
    flowstats.difftrip_chart_style = 0;
    Option1 = Option2 = 0;
    compute();
}

void QuordifftripForm::Option1_Click(int index)
{
    TraceFrame frame("QUORDIFF:Option1_Click");
    Option1 = index;
    flowstats.tld_scale = static_cast<std::uint8_t>(index + 1);
    compute();
}

void QuordifftripForm::Option2_Click(int index)
{
    TraceFrame frame("QUORDIFF:Option2_Click");
    Option2 = index;
    flowstats.difftrip_chart_style = static_cast<std::uint8_t>(index);
    compute();
}

// Unlike the trip length window, this one stays open when only the chart cannot be made: the
// statistics are listed and MSChart1 keeps its previous content. Failed statistics set the abort
// flag and close the form.
void QuordifftripForm::compute()
{
    List1.clear();
    const TripFitStats fit = compute_stat(mapfiles.flow_file_path, mapfiles.flow_table_path);
    if (!fit.done) {
        shell.abort_flag = -1;
        close();
        return;
    }
    List1 = fit.lines;
    if (std::optional<ChartModel> chart = freq_differences())
        MSChart1 = *chart;
}

void QuordifftripForm::CBdone_Click()
{
    statusbar_change(prompt::idle);
    close();
}

QuorhistogramForm::QuorhistogramForm()
{
    caption = "Flow Frequency Distribution";
}

void QuorhistogramForm::Close_Click()
{
    statusbar_change(prompt::idle);
    close();
}

// Does not check for an active flow file itself; MainGrapFreq_Go() does that first. Without
// classes it returns and shows nothing.
void flow_histogram()
{
    std::optional<FlowHistogram> h = flow_histogram_classes();
    if (!h)
        return;
    QuorhistogramForm form;
    form.MSChart1 = h->chart;
    form.Label1 = h->label;
    ui_driver().show_form(form);
}

void MainGrapFreq_Go()
{
    TraceFrame frame("QUORGO:MainGrapFreq_Go");
    menubutton_dump("&Frequency Distribution Flowsizes");
    if (!graphs_detail::active(mapfiles.flow_file_path)) {
        message_wait("In order to 'Display a Trip Frequency Distribution' you must at least activate a Flow File in "
                     "your project",
                     kind::at);
        return;
    }
    flow_histogram();
}

namespace graphs_detail {
namespace {

// Shared by the observed (0) and predicted (1) commands. Form_Load() is called here, ahead of the
// view, so that is_open() can tell whether there is anything to show. The abort flag is cleared at
// the end so that a failure here does not stop the next command.
void trip_length_window(std::int16_t kind)
{
    // The chart windows close with their Done button.
    statusbar_change(prompt::done_to_continue);
    flowstats.tld_chart_kind = kind;
    QuortripstatsForm form;
    form.Form_Load();
    if (form.is_open())
        ui_driver().show_form(form);
    shell.abort_flag = 0;
    statusbar_change(prompt::idle);
}

} // namespace
} // namespace graphs_detail

void MainGrapActu_Go()
{
    TraceFrame frame("QUORGO:MainGrapActu_Go");
    // Recorded before the file check, so a command refused for a missing file is recorded too.
    menubutton_dump("&Actual Trip Length Distribution ");
    if (!graphs_detail::active(mapfiles.flow_file_path) || !graphs_detail::active(mapfiles.distance_table_path)) {
        message_wait("In order to 'Display the Actual Trip Length Distribution' you must activate a Flow File AND a "
                     "Distance Table in your project!",
                     kind::at);
        return;
    }
    graphs_detail::trip_length_window(0);
}

void MainGrapPred_Go()
{
    TraceFrame frame("QUORGO:MainGrapPred_Go");
    menubutton_dump("&Predicted Trip Length Distribution");
    // The predicted flows are classed by the distance table as well.
    if (!graphs_detail::active(mapfiles.flow_file_path) || !graphs_detail::active(mapfiles.flow_table_path) ||
        !graphs_detail::active(mapfiles.distance_table_path)) {
        message_wait("In order to 'Display the Predicted Trip Length Distribution' you must activate a Flow File, a "
                     "Distance Table AND a Flow Table in your project!",
                     kind::at);
        return;
    }
    graphs_detail::trip_length_window(1);
}

void MainGrapPvsA_Go()
{
    TraceFrame frame("QUORGO:MainGrapPvsA_Go");
    menubutton_dump("Predicted &vs Actual Trip Distribution");
    if (!graphs_detail::active(mapfiles.flow_file_path) || !graphs_detail::active(mapfiles.flow_table_path) ||
        !graphs_detail::active(mapfiles.distance_table_path)) {
        message_wait("In order to 'Display the Differences between Actual and Predicted Trip Length Distributions' "
                     "you must activate a Flow File, a Distance Table AND a Flow Table in your project!",
                     kind::at);
        return;
    }
    // The chart windows close with their Done button.
    statusbar_change(prompt::done_to_continue);
    // An abort raised by this point ends the command before anything is computed. The flag and the
    // prompt are put back first, as on the normal way out.
    if (shell.abort_flag != 0) {
        statusbar_change(prompt::idle);
        shell.abort_flag = 0;
        return;
    }
    QuordifftripForm form;
    form.Form_Load();
    if (form.is_open())
        ui_driver().show_form(form);
    shell.abort_flag = 0;
    statusbar_change(prompt::idle);
}

} // namespace qv

// The QuorClean dialog's logic: set-up from the options, the enabling rules,
// and OK writing the options back.
#include "bna/cleanbna.h"

#include "bna/state.h"
#include "platform/state_registry.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"

#include <cmath>

namespace qv {

namespace cleanbna_dialog_detail {
namespace {

// Keeps the dialog's working copy of the cleaning options, apart from the record that the cleaning
// run reads. Control enters at cleanbna_ask, which fills this copy through cleanbna_init, presets
// a cancel and shows the form. The check box handlers change the copy alone; OK_Click converts it
// back into the record and clears abort_flag, while Cancel_Click leaves the record as it was. The
// copy has static storage, so a reference from view() stays valid after the form has closed.
QuorCleanView quorclean;
const bool cleanbna_dialog_registered = register_state_reset([] { quorclean = QuorCleanView{}; });

constexpr int prompt_set_options = 18;
// Indexed by option - 1, since option 0 means no snapping. The captions and OK_Click both read
// this table, so a changed divisor reaches both.
constexpr std::array<int, 5> grid_divisors = {500, 100, 50, 10, 5};

std::string dimension(const char* axis, float low, float high)
{
    // Rounds halves up: 10.2 to 25.9 is 15.7 wide and shows as 16.
    const double width = std::floor(static_cast<double>(high) - low + 0.5);
    const std::string number = width < 0 ? print_form(width) : " " + trim_blanks(print_form(width));
    return std::string(axis) + single2text(low) + " <->" + single2text(high) + " = " + number + " Mapunits";
}

std::string padded(std::string text, std::size_t width)
{
    // Cuts as well as fills: a text longer than the width loses its tail.
    text.resize(width, ' ');
    return text;
}

} // namespace
} // namespace cleanbna_dialog_detail

QuorCleanView& QuorCleanForm::view()
{
    return cleanbna_dialog_detail::quorclean;
}

void cleanbna_init()
{
    const BnaCleanOptions& o = bna.bna_clean_options;
    QuorCleanView& v = cleanbna_dialog_detail::quorclean;
    // Starting from the defaults drops what an earlier showing left behind and keeps the offsets
    // and deviations at " 0" where the record has them switched off.
    v = QuorCleanView{};
    // Form_Load: the record as it stands.
    v.swap_labels = o.swap_labels != 0;
    v.nodes_only = o.nodes_only != 0;
    // Not taken from the record: the form disables this box, so OK stores splitting as on even if
    // a loaded section said NO.
    v.split = true;
    v.unique = o.unique_labels == -1;
    v.translate = o.translate == -1;
    if (v.translate) {
        v.x_offset = single2text(o.translate_x);
        v.y_offset = single2text(o.translate_y);
    }
    v.randomise = o.randomise == -1;
    if (v.randomise) {
        v.x_deviation = single2text(o.random_x);
        v.y_deviation = single2text(o.random_y);
    }
    v.halve = o.halve_retracing == -1;
    v.translate_enabled = v.translate;
    v.randomise_enabled = v.randomise;

    // An empty hook yields zeroed facts, whose legend unit of 0 leads to the branch without
    // snapping.
    const CleanViewFacts facts = clean_view_facts ? clean_view_facts() : CleanViewFacts{};
    v.label1 = "Cleaning of BNAfile involves removal of obvious slivers and duplicate XYcoordinate pairs. Before "
               "cleaning coordinates can be snapped to fixed intervals.";
    const std::string unit = trim_blanks(facts.map_unit);
    if (!unit.empty() && unit[0] != '\0')
        v.label1 += " Map unit in project is currently set to: " + cleanbna_dialog_detail::padded(unit, 20);
    else
        v.label1 += " Map unit not (yet) set in project";
    v.file_name = to_upper(path_filename(trim_blanks(shell.input_dataset_name)));
    v.legend_unit = facts.legend_unit;
    if (facts.legend_unit > 0) {
        v.x_text = cleanbna_dialog_detail::dimension("X-dimension: ", facts.xmin, facts.xmax);
        v.y_text = cleanbna_dialog_detail::dimension("Y-cleanbna_dialog_detail::dimension: ", facts.ymin, facts.ymax);
        for (std::size_t d = 0; d < cleanbna_dialog_detail::grid_divisors.size(); ++d)
            v.option_captions[d + 1] =
                single2text(facts.legend_unit / static_cast<float>(cleanbna_dialog_detail::grid_divisors[d])) +
                " Mapunits";
    } else {
        v.x_visible = false;
        v.y_text = "Set view first for snapping options";
        for (std::size_t d = 1; d < v.option_visible.size(); ++d)
            v.option_visible[d] = false;
    }
    // A stored grid is not preselected: OK without a new choice sets snap_grid to 0.
    v.option = 0;
    statusbar_change(cleanbna_dialog_detail::prompt_set_options);
}

// The typed offsets stay in the view when the box is cleared, so ticking it again brings them
// back; OK_Click stores 0 for them while it is off.
void QuorCleanForm::ChkTrans_Click(bool checked)
{
    cleanbna_dialog_detail::quorclean.translate = checked;
    cleanbna_dialog_detail::quorclean.translate_enabled = checked;
}

void QuorCleanForm::ChkRnd_Click(bool checked)
{
    cleanbna_dialog_detail::quorclean.randomise = checked;
    cleanbna_dialog_detail::quorclean.randomise_enabled = checked;
}

void QuorCleanForm::OK_Click()
{
    const QuorCleanView& v = cleanbna_dialog_detail::quorclean;
    BnaCleanOptions& o = bna.bna_clean_options;
    shell.abort_flag = 0;
    if (v.option == 0) {
        o.snap_grid = 0;
    } else if (v.option >= 1 && v.option <= 5 && v.option_visible[static_cast<std::size_t>(v.option)]) {
        // Whole map units only: a fraction of one means no snapping.
        const auto unit = static_cast<long long>(std::nearbyint(static_cast<double>(v.legend_unit)));
        // The integer division drops the remainder: a legend unit of 120.4 becomes 120, and option
        // 3 with divisor 50 stores 2, though its caption was made from 2.408. Option 1 gives 120 /
        // 500 = 0, which is no snapping.
        o.snap_grid =
            static_cast<float>(unit / cleanbna_dialog_detail::grid_divisors[static_cast<std::size_t>(v.option - 1)]);
    }
    // Stored as 255 here but as -1 by cleanbna_load, so this flag is tested for non-zero, not for
    // -1.
    o.swap_labels = v.swap_labels ? 255 : 0;
    o.nodes_only = v.nodes_only ? -1 : 0;
    o.split_islands = v.split ? -1 : 0;
    o.translate = v.translate ? -1 : 0;
    o.translate_x = v.translate ? text2single(v.x_offset) : 0;
    o.translate_y = v.translate ? text2single(v.y_offset) : 0;
    o.randomise = v.randomise ? -1 : 0;
    o.random_x = v.randomise ? text2single(v.x_deviation) : 0;
    o.random_y = v.randomise ? text2single(v.y_deviation) : 0;
    o.halve_retracing = v.halve ? -1 : 0;
    o.unique_labels = v.unique ? -1 : 0;
    shell.abort_flag = 0;
    close();
}

void QuorCleanForm::Cancel_Click()
{
    shell.abort_flag = -1;
    close();
}

bool cleanbna_ask()
{
    cleanbna_init();
    shell.abort_flag = -1;
    QuorCleanForm form;
    ui_driver().show_form(form);
    return shell.abort_flag == 0;
}

} // namespace qv

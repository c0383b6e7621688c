// BNA cleaning: "C&lean BNAfile" cleans a BNA file into a new one. The
// options live in bna.bna_clean_options (state.h); the QuorClean dialog sets
// them, the FILE CONVERSION section carries them (cleanbna_log.h).
//
// The run reads the input object by object, drops duplicate points, repairs
// polygon rings (retraced spikes, overlapping sections, "eight" shapes),
// drops slivers and partial parts, halves or removes lines that run back
// over themselves, may split off islands, and writes the kept objects in
// ascending order of their point count, lines first. The output is built
// beside the target and replaces it only when complete.
#pragma once

#include "platform/hook.h"
#include "platform/ui_driver.h"

#include <array>
#include <functional>
#include <string>

namespace qv {

// Cleans input_dataset_name into result_file_path and reports what it did.
void cleanbna_effe();

// What the dialog shows of the project and the map window: the map unit and,
// once a view is set (legend unit above 0), the view's extent.
struct CleanViewFacts {
    std::string map_unit;
    float legend_unit = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
};
// Filled by the map window; unfilled, the dialog offers no snapping.
using CleanViewFactsSource = CleanViewFacts (*)();
extern constinit Hook<CleanViewFactsSource> clean_view_facts;

// The QuorClean dialog's controls between its set-up and OK or Cancel.
struct QuorCleanView {
    std::string label1;
    std::string file_name; // lblFile
    std::string x_text, y_text;
    bool x_visible = true;
    // Option1 ("No Snapping") and Option2..Option6; the grid sizes are the
    // legend unit / 500, 100, 50, 10 and 5.
    std::array<std::string, 6> option_captions{"No Snapping"};
    std::array<bool, 6> option_visible{true, true, true, true, true, true};
    int option = 0;
    float legend_unit = 0;
    bool swap_labels = false; // ChkLabel
    bool nodes_only = false;  // ChkVertix
    bool split = true;        // ChkSplit, checked and disabled
    bool unique = false;      // ChkUniq
    bool halve = false;       // ChkHalve
    bool translate = false;   // ChkTrans
    bool randomise = false;   // ChkRnd
    std::string x_offset = " 0", y_offset = " 0";
    std::string x_deviation = " 0", y_deviation = " 0";
    bool translate_enabled = false; // Frame2 with its boxes
    bool randomise_enabled = false; // Frame3 with its boxes
};

// Fills the view from the options and the file chosen.
void cleanbna_init();

// The dialog as the ui driver shows it (the widgets: cleanbna_form.cpp).
// Only OK clears abort_flag: closing the window any other way cancels.
class QuorCleanForm : public ModalForm {
public:
    std::string form_name() const override { return "QuorClean"; }
    QuorCleanView& view();
    void ChkTrans_Click(bool checked);
    void ChkRnd_Click(bool checked);
    void OK_Click();
    void Cancel_Click();
    void close_box() override { Cancel_Click(); }
};

// Sets up and shows the dialog; true when the user accepted it.
bool cleanbna_ask();

} // namespace qv

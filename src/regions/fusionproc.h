// Processing a Fusion Report: the first n fusion steps of a Continuous
// Zirodezi run turned into regions, written as a label field of the
// report's destination table, and the flows of its flow table aggregated
// to flows between those regions (fuselist_effe). The report alone is
// read; the tables it names need not be active. With its FUSION REPORT
// PROCESSING section.
#pragma once

#include "platform/ui_driver.h"
#include "project/logwriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* fusionproc_caption = "&Proces Zirodezi Fusion Report";

// One step line of a Fusion Report, labels trimmed.
struct FusionStep {
    std::int32_t step = 0;
    std::string dissolved;
    std::string enlarged;
};

// What the processing reads of a report: the header's table names (the
// values after their keys), whether its step header was seen, and its step
// lines read by their columns (labels of 32 characters either side of
// " -> "), so labels with blanks in them are read whole.
struct FusionReport {
    bool destination_seen = false;
    bool step_header_seen = false;
    std::string destination_table;
    std::string flow_table;
    std::vector<FusionStep> steps;
    std::int32_t last_step() const { return steps.empty() ? 0 : steps.back().step; }
};
FusionReport fusion_report_read(const std::string& path);

// The region label of each record (element 0 unused) after the first
// `steps` steps, from the upper-cased labels of the records; labels are
// compared upper-cased.
std::vector<std::string> fusion_regions(const std::vector<std::string>& labels, const FusionReport& report,
                                        std::int32_t steps);

// The question for the number of steps to process: an input box with its
// title, prompt, the typed text and OK or Cancel. Widgets in
// fusionsteps_form.cpp.
class FusionStepsForm final : public ModalForm {
public:
    std::string form_name() const override { return "FusionSteps"; }
    std::string Title;
    std::string Prompt;
    std::string Text;
    bool confirmed = false;
    void OK_Click()
    {
        confirmed = true;
        close();
    }
    void Cancel_Click()
    {
        confirmed = false;
        Text.clear();
        close();
    }
    void close_box() override { Cancel_Click(); }
};

// Draws the fusion lines of the steps from mapview.cutoff_min to
// mapview.cutoff_max (-1 for no bound) on the map: from the dissolved area as an origin to the
// enlarged one as a destination, in the current flow class. A report naming
// other origin or destination files than the project's, or none that is a
// fusion report, is refused with a message and draws nothing (abort_flag -1).
void fusionreport_draw(const std::string& path);

void AnalSpatProc_Go();
// The report dialog, its check, the number of steps and the Store dialog,
// then the run.
void fusionproc_set();
void fusionproc_effe();
// The section's head; the returned scope writes the end line.
LogSection fusionproc_dump();
void fusionproc_load();

} // namespace qv

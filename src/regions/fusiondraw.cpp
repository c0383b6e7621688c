// Fusion lines on the map: each step of a Fusion Report within the chosen
// range drawn as a flow from the dissolved area to the enlarged one, the
// header checked against the project's origin and destination files.
#include "regions/fusionproc.h"
#include "platform/plainfile.h"

#include "platform/file_lookup.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/flowdraw.h"
#include "mapview/hooks.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/hook.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>
#include <fstream>

namespace qv {

namespace fusiondraw_detail {
namespace {

// The header's word and value: the line's first word and the text after its
// last blank.
bool header_words(const std::string& line, std::string& first, std::string& last)
{
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return false;
    first = line.substr(0, blank);
    last = line.substr(line.rfind(' ') + 1);
    return true;
}

// Refuses a report whose file differs from the project's one of that kind.
bool file_matches(const std::string& named, const std::string& project_path, const std::string& kind)
{
    if (name_beside_is(named, project_path))
        return true;
    message_wait(kind + " File in Fusion Report (" + named + ") does not match " + to_lower(kind) + " file in project",
                 kind::regret);
    shell.abort_flag = -1;
    return false;
}

} // namespace
} // namespace fusiondraw_detail

void fusionreport_draw(const std::string& path)
{
    guarded("fusionreport_draw", [&] {
        PlainFileInput in(file_lookup_nocase(path));
        if (!in)
            raise_error(err::file_not_found, path);
        shell.abort_flag = 0;
        double intrazonal = -1;
        std::string line;
        while (shell.abort_flag == 0 && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            std::string first, last;
            if (!fusiondraw_detail::header_words(trim_blanks(line), first, last))
                continue;
            if (first == "Origin")
                fusiondraw_detail::file_matches(last, mapfiles.origin_file_path, "Origin");
            else if (first == "Destination")
                fusiondraw_detail::file_matches(last, mapfiles.destination_file_path, "Destination");
            else if (first == "Intrazonal") {
                intrazonal = text2single(last);
                break;
            }
        }
        if (intrazonal == -1) {
            if (shell.abort_flag == 0) {
                message_wait("File(" + path + ") is not a proper fusion report", kind::regret);
                shell.abort_flag = -1;
            }
            return;
        }
        if (shell.abort_flag != 0)
            return;
        // The steps are read by their columns, so labels with blanks draw too.
        const FusionReport report = fusion_report_read(path);

        rc_table.set_index(RcIndex::ldex);
        std::int16_t palette = mapview.palette_number;
        std::int16_t family = 2;
        CurrentPaletteEntry& cur = mapview.current_entry;
        symb2arrprop(palette, family);
        PenSettings& pen = mapview.picture.pen;
        pen.fill_style = 0;
        pen.fill_color = cur.cur_symbol_color;
        pen.fore_color = cur.cur_symbol_color;
        pen.tag = std::to_string(cur.cur_symbol_size);
        pen.draw_style = 0;
        pen.draw_width = static_cast<std::int16_t>(cur.cur_symbol_size == 0 ? 1 : std::abs(cur.cur_symbol_size));
        auto locate = [](const char* code, const std::string& label, double& x, double& y) {
            if (!rc_table.seek(SeekCompare::equal, code, label) || !rc_table.row().selectcode)
                return false;
            x = rc_table.row().xmin;
            y = rc_table.row().ymin;
            return true;
        };
        const auto count = static_cast<std::int32_t>(report.steps.size());
        std::int32_t done = 0;
        const ExportFileScope export_file;
        for (const FusionStep& step : report.steps) {
            // A bound of -1 was left inactive in the range dialog: no bound.
            const bool from = mapview.cutoff_min < 0 || step.step >= mapview.cutoff_min;
            const bool to = mapview.cutoff_max < 0 || step.step <= mapview.cutoff_max;
            if (from && to) {
                double ox, oy, dx, dy;
                if (locate(rc_code::origin, step.dissolved, ox, oy) &&
                    locate(rc_code::destination, step.enlarged, dx, dy)) {
                    symb2arrprop(palette, family);
                    flow_draw(map_target, ox, oy, dx, dy);
                }
            }
            ++done;
            progress_count(done, count);
            if (shell.abort_flag != 0)
                break;
        }
        slider_remove();
        call_if_filled(map_picture_changed_hook);
    });
}

namespace fusiondraw_detail {
namespace {
const bool fusion_draw_filled = fusion_report_draw_hook.fill(&fusionreport_draw);
} // namespace
} // namespace fusiondraw_detail

} // namespace qv

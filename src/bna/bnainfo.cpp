// The statistics of a BNA file for View File.
#include "bna/bnainfo.h"

#include "bna/bnascan.h"
#include "bna/state.h"
#include "mapfiles/fileinfo.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

namespace qv {

namespace bnainfo_detail {
namespace {
// Builds the statistics text of a BNA file from a full topology scan. The scan fills the shared
// bna.bna_stats, so the counts of an earlier scan are replaced, and the text is then put together
// from them line by line. Kinds and faults that do not occur get no line.
constexpr int context_bna_info = 200;

// Appends one line. The labels passed in are padded to the same length so that the counts stand in
// a column.
void count_line(std::string& text, const char* label, std::int32_t count)
{
    std::int32_t width = 9;
    text += label + significant2text(count, 0, width) + crlf;
}
} // namespace
} // namespace bnainfo_detail

void bnafile_info(const std::string& path, std::string& text)
{
    TraceFrame frame("bnafile_info");
    shell.error_context = bnainfo_detail::context_bna_info;
    std::string expanded = path_expand(path);
    BnaScanStats& s = bna.bna_stats;
    bnafile_scan(expanded, s);
    // Returning before the first assignment is what keeps the caller's text on a failure.
    if (shell.abort_flag != 0)
        return;
    text = "Map dimensions:";
    text += crlf;
    // Each line is a corner, x before y: the lower one first, then the upper one.
    text += single2text(s.xmin) + "  -  " + single2text(s.ymin) + crlf;
    text += single2text(s.xmax) + "  -  " + single2text(s.ymax) + crlf;
    text += crlf;
    if (s.points > 0)
        bnainfo_detail::count_line(text, "Number of point objects:   ", s.points);
    if (s.curves > 0)
        bnainfo_detail::count_line(text, "Number of curve objects:   ", s.curves);
    if (s.circles > 0)
        bnainfo_detail::count_line(text, "Number of circle objects:  ", s.circles);
    if (s.polygons > 0)
        bnainfo_detail::count_line(text, "Number of polygon objects: ", s.polygons);
    // The total is left out when one of these kinds makes up the whole file: 5 points of 5 objects
    // need no second line, 3 points and 2 curves do.
    if (s.objects != s.points && s.objects != s.curves && s.objects != s.polygons)
        bnainfo_detail::count_line(text, "Number of objects:         ", s.objects);
    bnainfo_detail::count_line(text, "Number of vertices:        ", s.vertices);
    text += crlf;
    if (s.single_point_curves > 0)
        bnainfo_detail::count_line(text, "Single point curves:       ", s.single_point_curves);
    if (s.degenerated > 0)
        bnainfo_detail::count_line(text, "Degenerated lines:         ", s.degenerated);
    if (s.slivers > 0)
        bnainfo_detail::count_line(text, "Slivers:                   ", s.slivers);
    if (s.embedded_regions > 0)
        bnainfo_detail::count_line(text, "Lakes/embedded regions:    ", s.embedded_regions);
    // A single sliver is enough for the conversion to refuse the file.
    if (s.slivers > 0) {
        text += crlf;
        text += "BNAfile cannot be converted to Quorvan";
    }
}

} // namespace qv

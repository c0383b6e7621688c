// The Zirodezi dendrogram: layout (completion, order, segments), rendering,
// repair and the framed text.
#include "regions/dendrogram.h"

#include "mapfiles/state.h"
#include "platform/index.h"
#include "regions/zirodezi.h"
#include "shell/longops.h"
#include "shell/state.h"
#include "shell/text.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv {

namespace dendrogram_detail {
namespace {

// Rounds in the current floating point mode, by default halves to the even number: 18.5 gives 18
// and 19.5 gives 20.
std::int32_t rnd(double x)
{
    return static_cast<std::int32_t>(std::nearbyint(x));
}

// Link records chain the regions left separate when the run stopped early,
// so the tree has one root.
void complete(std::vector<fusion_record>& rec)
{
    // The count is taken before links are appended, so the loop visits the original steps and not
    // the links it adds. The final step is left out because its enlarged area is the root the
    // links start from.
    const auto steps = static_cast<std::int32_t>(rec.size()) - 1;
    for (std::int32_t j = 1; j < steps; ++j) {
        const std::int32_t e = rec[at(j)].enlarged_area;
        bool dissolved = false;
        // The search runs over the grown list, so an area dissolved by an earlier link is not
        // linked a second time.
        for (const fusion_record& r : rec)
            dissolved = dissolved || r.dissolved_area == e;
        // A copy, because push_back below may move the records. The link dissolves the present
        // root into e, which makes e the new root. With steps 2 into 1 and 4 into 3, the root is
        // 3; area 1 was never dissolved, so a link 3 into 1 is added and 1 becomes the root.
        const fusion_record last = rec.back();
        if (dissolved || last.enlarged_area == e)
            continue;
        // The link keeps the interaction sums of the last record, so it sits at the same
        // percentage.
        fusion_record link = last;
        link.dissolved_area = last.enlarged_area;
        link.dissolved_label = last.enlarged_label;
        link.enlarged_area = e;
        link.enlarged_label = rec[at(j)].enlarged_label;
        link.step = last.step + 1;
        rec.push_back(link);
    }
}

} // namespace
} // namespace dendrogram_detail

DendroLayout dendrogrm_layout(const std::vector<fusion_record>& fusion, std::int32_t descend_limit, bool wide)
{
    DendroLayout out;
    out.records = fusion;
    std::vector<fusion_record>& rec = out.records;
    // With no step after the header there is no tree: the segments stay empty and dendrogrm_lines
    // returns no rows.
    if (rec.size() < 2)
        return out;
    dendrogram_detail::complete(rec);
    message_init("Determining dendrogram presentation order...");
    // Taken after the completion, so the link records count as steps from here on.
    const auto last = static_cast<std::int32_t>(rec.size()) - 1;
    std::int32_t areas = 0;
    for (const fusion_record& r : rec)
        areas = std::max({areas, r.dissolved_area, r.enlarged_area});
    // Both are indexed by area number: x holds the percentage at which the area's cluster last
    // fused, y the row its line runs on.
    std::vector<float> x(at(areas) + 1, 0.0f), y(at(areas) + 1, 0.0f);
    // One position per area, the root at 1 and one for each record's dissolved area; entry 0 is
    // not used.
    out.planned.assign(at(last) + 2, 0);

    // Depth first from the root: the areas dissolved into one follow it in
    // the order of their steps, each at once followed by its own sub-tree.
    const std::int32_t root = rec[at(last)].enlarged_area;
    y[at(root)] = 1;
    std::int32_t counter = 1;
    // An explicit stack in place of recursion. Each entry remembers the record at which the scan
    // for its target goes on once a sub-tree is finished.
    std::vector<std::pair<std::int32_t, std::int32_t>> stack = {{root, 1}}; // target, next record
    while (!stack.empty()) {
        auto& [target, next] = stack.back();
        bool descended = false;
        for (; next <= last; ++next) {
            const fusion_record& r = rec[at(next)];
            if (r.enlarged_area != target)
                continue;
            // Areas stand on the odd rows, which leaves an even row between two of them for the
            // joints. The third area gets row 5 and position (5 + 1) / 2 = 3.
            counter += 2;
            y[at(r.dissolved_area)] = static_cast<float>(counter);
            if (at((counter + 1) / 2) < out.planned.size())
                out.planned[at((counter + 1) / 2)] = next;
            // Advanced before the push, since push_back may reallocate the stack and leave target
            // and next dangling. The break below keeps them from being used afterwards.
            ++next;
            if (r.dissolved_area <= descend_limit) {
                stack.push_back({r.dissolved_area, 1});
                descended = true;
                break;
            }
        }
        if (!descended)
            stack.pop_back();
    }

    message_init("Calculating the dendrogram...");
    // The header record carries the total interaction; a step's own two parts add up to its
    // cumulative intrazonal interaction.
    const double total = rec[0].intra_part2;
    const int scale = wide ? 1 : 2;
    double previous = 0;
    std::int32_t column = 0, middle = 0;
    auto segment = [&](std::int32_t branch, std::int32_t start, std::int32_t length, std::uint8_t ch) {
        out.segments.push_back({branch, start, length, ch});
    };
    for (std::int32_t i = 1; i <= last; ++i) {
        const fusion_record& r = rec[at(i)];
        const double cum = r.intra_part1 + r.intra_part2;
        const double pct = total != 0 ? cum * 100 / total : 0;
        // Column 1 is zero percent. A step at 37 percent falls in column 38 when wide; otherwise
        // 18.5 rounds to 18 and gives column 19.
        column = dendrogram_detail::rnd(pct / scale) + 1;
        const std::int32_t d = r.dissolved_area, e = r.enlarged_area;
        const std::int32_t sd = dendrogram_detail::rnd(x[at(d)] / scale) + 1, rd = dendrogram_detail::rnd(y[at(d)]);
        const std::int32_t se = dendrogram_detail::rnd(x[at(e)] / scale) + 1, re = dendrogram_detail::rnd(y[at(e)]);
        // The joined cluster goes on from the row halfway, cut to a whole row: rows 1 and 7 meet
        // on row 4, rows 2 and 5 on row 3.
        middle = (re + rd) / 2;
        // The row step that leads from the dissolved area's line towards the enlarged one's.
        const std::int32_t dir = rd > re ? -1 : 1;
        // Each branch is extended from the column of its last fusion up to the one before the new
        // joint. Nothing is drawn when the rounded column has not moved on.
        if (column > sd)
            segment(rd, sd, column - 1, 196);
        if (column > se)
            segment(re, se, column - 1, 196);
        auto passed = [](std::int32_t row, std::int32_t step, std::int32_t bound) {
            return step > 0 ? row > bound : row < bound;
        };
        // Corner and upright are made when the cumulative value has grown, so a link record, which
        // repeats the last step's sums, adds none. This branch's upright includes the middle row.
        if (column > sd && cum > previous) {
            segment(rd, column, column, 217);
            for (std::int32_t row = rd + dir; !passed(row, dir, middle); row += dir)
                segment(row, column, column, 179);
        }
        // The other upright stops one row short of the middle so that row is drawn once. With rd =
        // 7, re = 1 and middle = 4, the first loop fills rows 6, 5 and 4 and this one rows 2 and
        // 3.
        if (column > se && cum > previous) {
            segment(re, column, column, 191);
            for (std::int32_t row = re - dir; !passed(row, -dir, middle + dir); row -= dir)
                segment(row, column, column, 179);
        }
        // Both areas take the joint's place, so whichever number a later step names continues from
        // the merged line.
        x[at(d)] = x[at(e)] = static_cast<float>(pct);
        y[at(d)] = y[at(e)] = static_cast<float>(middle);
        // When the last record's cumulative value is below the one before it, neither corner was
        // made above, and a single joint marks the root.
        if (i == last && last >= 2) {
            const fusion_record& before = rec[at(last - 1)];
            if (cum < before.intra_part1 + before.intra_part2)
                segment(middle, column, column, 195);
        }
        previous = cum;
    }
    // dendrogrm_lines walks the segments once with a single cursor and needs them by row. The sort
    // must be stable, because a later segment overwrites an earlier one in the same cell.
    std::stable_sort(out.segments.begin(), out.segments.end(), [](const DendroSegment& a, const DendroSegment& b) {
        return a.Branch != b.Branch ? a.Branch < b.Branch : a.Start < b.Start;
    });
    return out;
}

namespace dendrogram_detail {
namespace {

using CharSet = std::array<std::uint8_t, 5>;
// The sets work in pairs, position by position: the first lacks a line in one direction, the
// second holds the same character with it added. The pair a to b adds the line up and c to d the
// line down.
constexpr CharSet set_a = {218, 194, 191, 196, 32}, set_b = {195, 197, 180, 193, 179};
constexpr CharSet set_c = {192, 193, 217, 196, 32}, set_d = {195, 197, 180, 194, 179};
// The pair e to f adds the line to the left and g to h the line to the right. A blank is the last
// entry of each first set, so an empty cell can become a plain stroke.
constexpr CharSet set_e = {218, 195, 192, 179, 32}, set_f = {194, 197, 193, 180, 196};
constexpr CharSet set_g = {191, 180, 217, 179, 32}, set_h = {194, 197, 193, 195, 196};

int member(const CharSet& set, char c)
{
    // Unsigned, because these codes lie above 127 and would be negative in a signed char.
    const auto u = static_cast<std::uint8_t>(c);
    for (int k = 0; k < 5; ++k)
        if (set[static_cast<std::size_t>(k)] == u)
            return k;
    return -1;
}

// Where lines meet, the characters are joined: a character without a line
// towards a neighbour that reaches it takes the one with that line added.
void dendrogrm_postproc(std::vector<std::string>& lines, int width)
{
    const auto count = static_cast<int>(lines.size());
    // Row and column are counted from 1 here, as in the layout.
    auto ch = [&](int n, int c) -> char& {
        return lines[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(c - 1)];
    };
    // The character must be in the from set, since member's -1 would index outside the array; a
    // neighbours test on the same cell comes before each call.
    auto swap_to = [](char& c, const CharSet& from, const CharSet& to) {
        c = static_cast<char>(to[static_cast<std::size_t>(member(from, c))]);
    };
    // dendrogrm_neighbours: (n1, c1) in set 1 while (n2, c2) is not in set 2.
    auto neighbours = [&](const CharSet& s1, const CharSet& s2, int c1, int n1, int c2, int n2) {
        return member(s1, ch(n1, c1)) >= 0 && member(s2, ch(n2, c2)) < 0;
    };
    // The first and last rows and the border columns are not starting cells, so the neighbours
    // read on all four sides exist.
    for (int n = 2; n <= count - 1; ++n) {
        for (int c = 27; c <= width - 1; ++c) {
            if (neighbours(set_e, set_g, c, n, c - 1, n))
                swap_to(ch(n, c), set_e, set_f);
            if (neighbours(set_g, set_e, c, n, c + 1, n)) {
                swap_to(ch(n, c), set_g, set_h);
                // A blank that became a horizontal stroke now reaches left itself, so the cells
                // already passed on that side are joined in turn, down to column 26. The upward
                // walk below does the same for rows, down to row 3.
                for (int m = c - 1; m >= 26 && neighbours(set_g, set_e, m, n, m + 1, n); --m)
                    swap_to(ch(n, m), set_g, set_h);
            }
            if (neighbours(set_a, set_c, c, n, c, n - 1))
                swap_to(ch(n, c), set_a, set_b);
            if (n >= 3 && neighbours(set_c, set_a, c, n, c, n + 1)) {
                swap_to(ch(n, c), set_c, set_d);
                for (int m = n - 1; m >= 3 && neighbours(set_c, set_a, c, m, c, m + 1); --m)
                    swap_to(ch(m, c), set_c, set_d);
            }
        }
    }
}

} // namespace
} // namespace dendrogram_detail

std::vector<std::string> dendrogrm_lines(const DendroLayout& layout, bool wide)
{
    const int width = wide ? 131 : 79;
    std::vector<std::string> lines;
    const auto& rec = layout.records;
    if (rec.size() < 2)
        return lines;
    const auto records = static_cast<std::int32_t>(rec.size()); // header, steps and links
    message_init("Drawing the dendrogram...");
    std::size_t next = 0;
    // Three steps make four records and four areas, hence rows 1 to 7. Drawing ends earlier when
    // the segments run out.
    for (std::int32_t e = 1; e <= 2 * records - 1 && next < layout.segments.size(); ++e) {
        std::string line(static_cast<std::size_t>(width), ' ');
        if (e % 2 == 1) {
            const std::int32_t p = (e + 1) / 2;
            std::string label;
            // The root is dissolved by no record, so its label comes from the last record's
            // enlarged side.
            if (p == 1)
                label = rec.back().enlarged_label;
            else if (at(p) < layout.planned.size() && at(layout.planned[at(p)]) < rec.size())
                label = rec[at(layout.planned[at(p)])].dissolved_label;
            // The label covers columns 1 to 32 while the tree begins at column 26, so a segment
            // drawn there replaces the label's tail.
            label.resize(32, ' ');
            line.replace(0, std::min<std::size_t>(32, line.size()),
                         label.substr(0, std::min<std::size_t>(32, line.size())));
        }
        auto put = [&](std::int32_t position, std::uint8_t c) {
            if (position >= 1 && position <= width)
                line[at(position - 1)] = static_cast<char>(c);
        };
        for (; next < layout.segments.size() && layout.segments[next].Branch == e; ++next) {
            const DendroSegment& s = layout.segments[next];
            // Length is the end column, not a count: Start 5 and Length 8 put a joint in column 30
            // and strokes in 31 to 33.
            if (s.Char == 196) {
                put(s.Start + 25, 195);
                for (std::int32_t k = s.Start + 26; k <= s.Length + 25; ++k)
                    put(k, 196);
            } else {
                put(s.Start + 25, s.Char);
            }
        }
        // A stroke that runs into a joint from the left turns it into a crossing; this is done for
        // the first such pair of the row.
        const std::size_t joint = line.find("\xC4\xC3");
        if (joint != std::string::npos)
            line[joint + 1] = static_cast<char>(197);
        lines.push_back(line);
    }
    message_init("Postprocessing dendrogram...");
    dendrogram_detail::dendrogrm_postproc(lines, width);
    return lines;
}

std::string zirodezi_dendrogram_text(const std::vector<fusion_record>& fusion, std::int32_t descend_limit, bool wide)
{
    const DendroLayout layout = dendrogrm_layout(fusion, descend_limit, wide);
    std::vector<std::string> tree = dendrogrm_lines(layout, wide);
    // Ten percent takes ten columns when wide and five otherwise, as the layout's scale of 1 or 2
    // percent per column requires.
    const int step = wide ? 10 : 5, gap = step - 1;
    const std::string dash(wide ? 132 : 80, '-');
    const std::string blanks(static_cast<std::size_t>(gap), ' '), dots(static_cast<std::size_t>(gap), '.');
    // The three scale rows are read downwards, 0-3-0 for thirty percent. Their zero stands in
    // column 26, where the tree's column 1 is drawn.
    std::string hundreds = std::string(25, ' ') + "0", tens = hundreds, units = hundreds;
    std::string ticks(26, ' ');
    for (int k = 1; k <= 10; ++k) {
        hundreds += blanks + (k == 10 ? "1" : "0");
        tens += dots + std::to_string(k % 10);
        units += blanks + "0";
        ticks += blanks + ".";
    }
    // The list must hold at least the header record, even when there is no step to draw.
    const fusion_record& h = fusion.front();
    const double total = h.intra_part2, intrazonal = h.intra_part1;
    std::string out;
    auto line = [&](const std::string& text) { out += text + crlf; };
    line(dash);
    line(dash);
    line("");
    line("I N T R A M A X   A N A L Y S I S   by  Quorvan " + shell.version_text);
    line("");
    line("Origin data from:      " + mapfiles.origin_file_path);
    line("Destination data from: " + mapfiles.destination_file_path);
    line("Flow data from:        " + mapfiles.flow_file_path);
    line("");
    line("Total interaction:     " + single2column("#######0", total));
    line("Intrazonal interaction:" + single2column("#######0", intrazonal));
    line("Percentage intrazonal:" + single2column("####0.00", total != 0 ? intrazonal / (total / 100) : 0) + "%");
    line("");
    line(dash);
    line("");
    line(hundreds);
    line(tens);
    line(units);
    line(ticks);
    for (std::string& t : tree) {
        // The guide dots fill blank cells alone, so they never cut through a branch or a label.
        for (int j = 1; j <= 10; ++j) {
            const std::size_t position = static_cast<std::size_t>(26 + j * step);
            if (position <= t.size() && t[position - 1] == ' ')
                t[position - 1] = '.';
        }
        line(t);
    }
    line(ticks);
    line(hundreds);
    line(tens);
    line(units);
    line("");
    line(dash);
    line(dash);
    return out;
}

} // namespace qv

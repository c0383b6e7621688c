// The hidden work table and its save to tabdump.txt.
#include "symbols/grid.h"

#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/plainfile.h"
#include "platform/run_error.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/trace.h"

#include <algorithm>
#include <iterator>

namespace qv {

namespace grid_detail {
namespace {
// The number a grid cell's text stands for, as the grid's numeric sort reads it.
double cell_number(const std::string& text)
{
    return text2single(text);
}
} // namespace
} // namespace grid_detail

void WorkGrid::set_Rows(int rows)
{
    cells_.resize(static_cast<std::size_t>(std::max(rows, 0)),
                  std::vector<std::string>(static_cast<std::size_t>(cols_)));
    Row = std::min(Row, std::max(rows - 1, 0));
}

void WorkGrid::set_Cols(int cols)
{
    cols_ = std::max(cols, 1);
    for (auto& row : cells_)
        row.resize(static_cast<std::size_t>(cols_));
    Col = std::min(Col, cols_ - 1);
}

void WorkGrid::Clear()
{
    for (auto& row : cells_)
        std::fill(row.begin(), row.end(), std::string());
}

std::string& WorkGrid::cell(int row, int col)
{
    if (row < 0 || row >= Rows() || col < 0 || col >= cols_)
        raise_error(err::subscript_out_of_range, "Grid cell " + std::to_string(row) + ", " + std::to_string(col));
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

std::string& WorkGrid::Text()
{
    return cell(Row, Col);
}

void WorkGrid::sort_numeric_descending()
{
    const std::size_t col = static_cast<std::size_t>(Col);
    const std::size_t first = std::min(static_cast<std::size_t>(std::max(FixedRows, 0)), cells_.size());
    // Each cell is read once, not at every comparison.
    std::vector<std::pair<double, std::size_t>> keys;
    keys.reserve(cells_.size() - first);
    for (std::size_t r = first; r < cells_.size(); ++r)
        keys.emplace_back(grid_detail::cell_number(cells_[r][col]), r);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::vector<std::string>> sorted;
    sorted.reserve(keys.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(cells_[key.second]));
    std::move(sorted.begin(), sorted.end(), cells_.begin() + static_cast<std::ptrdiff_t>(first));
}

void QuorGrid::Command1_Click()
{
    guarded("QuorGrid.Command1_Click", [&] {
        const std::string path = path_expand("tabdump.txt");
        // The rows join what the file holds, and the whole replaces it, built
        // beside it; the rows before one without a value are kept.
        std::string out;
        if (PlainFileInput before(path); before)
            out.assign(std::istreambuf_iterator<char>(before), std::istreambuf_iterator<char>());
        Grid1.Col = 0;
        for (int row = 1; row < Grid1.Rows(); ++row) {
            Grid1.Row = row;
            const std::string& value = Grid1.cell(row, 0);
            if (trim_blanks(value).empty()) {
                file_replace(path, out);
                raise_error(err::type_mismatch, "Row " + std::to_string(row) + " of the grid has no value");
            }
            const float first = text2single(value);
            const float third = text2single(Grid1.cell(row, 2));
            out += general_text(first, 7, '.') + ',' + general_text(third, 7, '.') + "\r\n";
        }
        file_replace(path, out);
    });
}

} // namespace qv

// The hidden work table (Grid1 of the form QuorGrid): rows of text cells
// that the symbol executor fills and sorts by value; never shown. Its
// "&Save" appends columns 0 and 2 of rows 1.. to "tabdump.txt" in the
// workspace folder.
#pragma once

#include <string>
#include <vector>

namespace qv {

class WorkGrid {
public:
    int FixedRows = 0;
    int Row = 0;
    int Col = 0;

    int Rows() const { return static_cast<int>(cells_.size()); }
    int Cols() const { return cols_; }
    void set_Rows(int rows);
    void set_Cols(int cols);
    // Empties every cell; the size stays.
    void Clear();
    // The cell at Row, Col.
    std::string& Text();
    std::string& cell(int row, int col);
    // Numeric sort, largest first, of the rows below the fixed ones on column Col.
    void sort_numeric_descending();

private:
    int cols_ = 2;
    std::vector<std::vector<std::string>> cells_ =
        std::vector<std::vector<std::string>>(2, std::vector<std::string>(2));
};

struct QuorGrid {
    WorkGrid Grid1;
    // "&Save": appends to tabdump.txt; an empty value in column 0 stops the
    // save through the error handler, the lines before it stay.
    void Command1_Click();
};

} // namespace qv

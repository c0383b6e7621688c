/*
 * Turns a list of unit squares into a map table for the model tests. The squares are written as
 * BNA text and converted, then the resulting ROWMAP01.DBF is read whole into memory and rewritten
 * with the weight, no-go and start columns appended.
 */
#include "servicemodels/squares.h"

namespace qv::test {

void write_squares(const TempFolder& folder, const Squares& sq)
{
    std::string bna;
    for (std::size_t k = 0; k < sq.corners.size(); ++k) {
        const auto [x, y] = sq.corners[k];
        const auto xy = [](double a, double b) { return std::to_string(a) + "," + std::to_string(b) + "\r\n"; };
        // The first corner is repeated to close the ring: corner (2,0) gives 2,0 3,0 3,1 2,1 2,0.
        bna += "\"" + sq.labels[k] + "\",\"" + std::to_string(k + 1) + "\",5\r\n" + xy(x, y) + xy(x + 1, y) +
               xy(x + 1, y + 1) + xy(x, y + 1) + xy(x, y);
    }
    convert_squares(folder, bna);
    const std::string table = folder.file("ROWMAP01.DBF");
    std::vector<std::vector<dbase::Value>> rows;
    std::vector<dbase::Field> fields;
    {
        // The block ends the reader's life before the writer opens the same path.
        const dbase::Table t(table);
        fields = t.fields();
        for (std::int32_t k = 0; k < t.record_count(); ++k) {
            std::vector<dbase::Value> row;
            for (int f = 0; f < t.field_count(); ++f)
                row.push_back(t.value(k, f));
            rows.push_back(row);
        }
    }
    for (const char* name : {"POP", "NOGO", "START"})
        fields.push_back(dbase::numeric_field(name, 10, 2));
    if (sq.stray_field)
        fields.push_back(dbase::numeric_field("ZYXWVUCLIE", 10, 2));
    dbase::TableWriter w(table, fields);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::vector<dbase::Value> row = std::move(rows[k]);
        row.emplace_back(sq.pop[k]);
        row.emplace_back(sq.nogo[k]);
        row.emplace_back(sq.start[k]);
        if (sq.stray_field)
            row.emplace_back(0.0);
        w.append(row);
    }
    w.commit();
}

} // namespace qv::test

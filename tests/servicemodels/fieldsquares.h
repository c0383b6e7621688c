// A row of unit squares as a polygon map with its location table, for the
// service-location model tests: extra numeric fields by name and value per
// square, and the values of a field read back.
#pragma once

#include "bna/polygonmap.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "platform/scripted_ui.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

using Column = std::vector<double>;

// Converts `bna` into rowmap.006 of `folder`, with `folder` as the workspace
// that takes the conversion's work files, as every run of the program has.
inline void convert_squares(const TempFolder& folder, const std::string& bna)
{
    std::string in = folder.file("row.bna"), out = folder.file("rowmap.006");
    write_file(in, bna);
    struct Workspace {
        std::string kept = shell.workspace_folder;
        ~Workspace() { shell.workspace_folder = kept; }
    } workspace;
    shell.workspace_folder = folder.str();
    // Without a test's own driver the conversion's wait texts would each stay
    // up a second in the test; a scripted driver lets the time pass at once.
    struct Driver {
        ScriptedUi scripted;
        UiDriver* kept = &ui_driver();
        bool own = dynamic_cast<ScriptedUi*>(kept) == nullptr;
        Driver()
        {
            if (own)
                set_ui_driver(&scripted);
        }
        ~Driver()
        {
            if (own)
                set_ui_driver(kept);
        }
    } driver;
    BNA2QV_polygon_effe(in, out);
    for (const UiEvent& e : driver.scripted.events(UiEvent::Kind::message))
        ADD_FAILURE() << "the conversion of the squares said: " << e.title << ": " << e.text;
}

// Squares "A", "B", ... at x = 0, 1, ... (centroids 1 apart) in
// rowmap.006 with the table ROWMAP01.DBF holding `fields`.
inline void squares(const TempFolder& folder, const std::vector<std::pair<std::string, Column>>& fields,
                    const std::vector<std::pair<double, double>>& corners = {})
{
    // The squares are made anew whatever an earlier run left open: the map
    // set, and its table, which the project may hold as its places too.
    const HeldRewrite anew(folder.file("ROWMAP.006"));
    const HeldRewrite table_anew(folder.file("ROWMAP01.DBF"));
    const std::size_t n = fields.front().second.size();
    std::string bna;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = corners.empty() ? static_cast<double>(k) : corners[k].first;
        const double y = corners.empty() ? 0 : corners[k].second;
        const auto at = [](double v) { return std::to_string(v); };
        // Labels in the table's order: letters, or numbered beyond 26.
        const std::string number = std::to_string(k + 1);
        const std::string label =
            n <= 26 ? std::string(1, static_cast<char>('A' + k)) : "L" + std::string(3 - number.size(), '0') + number;
        bna += "\"" + label + "\",\"" + std::to_string(k + 1) + "\",5\r\n" + at(x) + "," + at(y) + "\r\n" + at(x + 1) +
               "," + at(y) + "\r\n" + at(x + 1) + "," + at(y + 1) + "\r\n" + at(x) + "," + at(y + 1) + "\r\n" + at(x) +
               "," + at(y) + "\r\n";
    }
    convert_squares(folder, bna);
    const std::string table = folder.file("ROWMAP01.DBF");
    std::vector<std::vector<dbase::Value>> rows;
    std::vector<dbase::Field> columns;
    {
        const dbase::Table t(table);
        columns = t.fields();
        for (std::int32_t k = 0; k < t.record_count(); ++k) {
            std::vector<dbase::Value> row;
            for (int f = 0; f < t.field_count(); ++f)
                row.push_back(t.value(k, f));
            rows.push_back(row);
        }
    }
    for (const auto& [name, values] : fields)
        columns.push_back(dbase::numeric_field(name, 14, 2));
    dbase::TableWriter w(table, columns);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        for (const auto& [name, values] : fields)
            rows[k].emplace_back(std::in_place_type<double>, values[k]);
        w.append(rows[k]);
    }
    w.commit();
}

// A field's values in stored order, nullopt for an empty cell; empty when
// the field is missing.
inline std::vector<std::optional<double>> field_values(const TempFolder& folder, const std::string& name)
{
    const dbase::Table t(folder.file("ROWMAP01.DBF"));
    std::vector<std::optional<double>> out;
    const int f = t.field_index(name);
    for (std::int32_t k = 0; f >= 0 && k < t.record_count(); ++k) {
        const dbase::Value v = t.value(k, f);
        if (const double* d = std::get_if<double>(&v))
            out.push_back(*d);
        else
            out.push_back(std::nullopt);
    }
    return out;
}

inline bool has_temporary_field(const TempFolder& folder)
{
    const dbase::Table t(folder.file("ROWMAP01.DBF"));
    for (const dbase::Field& f : t.fields())
        if (f.name.rfind("ZYXWVU", 0) == 0)
            return true;
    return false;
}

} // namespace qv::test

// What the spatial aggregation tests share: small polygon maps from BNA
// rectangles, extra numeric fields in their attribute table, and the label
// fields read back.
#pragma once

#include "mapfiles/mapfileset.h"
#include "mapfiles/openfile.h"
#include "mapfiles/records.h"
#include "mapfiles/state.h"
#include "mapview/mapview_test_support.h"
#include "platform/dbase.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

using Point = std::pair<double, double>;

inline std::string bna_area(const std::string& label, const std::vector<Point>& ring)
{
    std::string out = "\"" + label + "\",\"x\"," + std::to_string(ring.size() + 1) + "\r\n";
    auto number = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    };
    for (const Point& p : ring)
        out += number(p.first) + "," + number(p.second) + "\r\n";
    out += number(ring.front().first) + "," + number(ring.front().second) + "\r\n";
    return out;
}

inline std::string bna_rectangle(const std::string& label, double x0, double y0, double x1, double y1)
{
    return bna_area(label, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The strip of three rectangles in metres, 40, 50 and 70 km wide.
inline std::string strip_bna()
{
    return bna_rectangle("WEST", 0, 0, 40000, 50000) + bna_rectangle("MID", 40000, 0, 90000, 50000) +
           bna_rectangle("EAST", 90000, 0, 160000, 50000);
}

// A 2 x 2 grid of squares of 10: A B below, C D above.
inline std::string grid_bna()
{
    return bna_rectangle("A", 0, 0, 10, 10) + bna_rectangle("B", 10, 0, 20, 10) + bna_rectangle("C", 0, 10, 10, 20) +
           bna_rectangle("D", 10, 10, 20, 20);
}

// `side` x `side` squares of 10 labelled G000, G001, ... row by row.
inline std::string squares_bna(int side)
{
    std::string out;
    for (int k = 0; k < side * side; ++k) {
        std::string label = std::to_string(k);
        label.insert(0, 3 - label.size(), '0');
        const double x = (k % side) * 10.0, y = (k / side) * 10.0;
        out += bna_rectangle("G" + label, x, y, x + 10, y + 10);
    }
    return out;
}

// The labels of a BNA text in the order of its objects.
inline std::vector<std::string> bna_labels(const std::string& bna)
{
    std::vector<std::string> labels;
    for (std::size_t at = 0; (at = bna.find("\"", at)) != std::string::npos;) {
        const std::size_t close = bna.find('"', at + 1);
        labels.push_back(bna.substr(at + 1, close - at - 1));
        at = bna.find("\r\n", close);
    }
    return labels;
}

// Puts the areas of regions.006 and the records of its attribute table in
// the order of `labels` (the conversion numbers them by label), and adds a
// numeric POP field of two decimals when values are given, one per label.
inline void reorder_areas(const TempFolder& folder, const std::vector<std::string>& labels,
                          const std::vector<double>& pop)
{
    const std::string path = folder.file("REGIONS1.DBF");
    std::vector<dbase::Field> fields;
    std::vector<std::vector<dbase::Value>> rows(labels.size());
    {
        const dbase::Table table(path);
        fields = table.fields();
        for (std::int32_t r = 0; r < table.record_count(); ++r) {
            const std::string label = trim_blanks(std::get<std::string>(table.value(r, 0)));
            const auto k = static_cast<std::size_t>(std::find(labels.begin(), labels.end(), label) - labels.begin());
            for (int f = 0; f < table.field_count(); ++f)
                rows[k].push_back(table.value(r, f));
            dbase::Value extra;
            if (k < pop.size())
                extra = pop[k];
            if (!pop.empty())
                rows[k].push_back(extra);
        }
    }
    if (!pop.empty())
        fields.push_back(dbase::numeric_field("POP", 12, 2));
    {
        dbase::TableWriter w(path, fields);
        for (const auto& row : rows)
            w.append(row);
        w.commit();
    }
    mapfile_open(folder.file("regions.006"), mapfile_mode::read);
    std::vector<AreaRecord> areas;
    for (std::int32_t a = 1; a <= static_cast<std::int32_t>(labels.size()); ++a)
        areas.push_back(area_get(a));
    for (const AreaRecord& area : areas) {
        const std::string label = trim_blanks(area.label);
        const auto k = std::find(labels.begin(), labels.end(), label) - labels.begin();
        area_put(static_cast<std::int32_t>(k) + 1, area);
    }
    mapfile_close();
}

// regions.006 in `folder` from `bna`, its areas in the order of the BNA,
// with a POP field when values are given.
inline void aggregation_files(const TempFolder& folder, const std::string& bna, const std::vector<double>& pop = {})
{
    convert_regions(folder, bna);
    reorder_areas(folder, bna_labels(bna), pop);
}

// The same, opened as the project's map.
inline void aggregation_map(const TempFolder& folder, const std::string& bna, const std::vector<double>& pop = {})
{
    aggregation_files(folder, bna, pop);
    shell.abort_flag = 0;
    shell.current_command = to_lower(open_title::map);
    shell.input_dataset_name = folder.file("regions.006");
    openfile_effe();
}

// The values of a text field, trimmed, in record order.
inline std::vector<std::string> field_texts(const std::string& path, const std::string& name)
{
    const dbase::Table table(path);
    const int field = table.field_index(name);
    std::vector<std::string> out;
    if (field < 0)
        return out;
    for (std::int32_t r = 0; r < table.record_count(); ++r) {
        const dbase::Value v = table.value(r, field);
        out.push_back(dbase::is_null(v) ? std::string() : trim_blanks(std::get<std::string>(v)));
    }
    return out;
}

} // namespace qv::test

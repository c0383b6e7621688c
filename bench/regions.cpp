// Continuous Zirodezi from the menu command to the written Fusion Report:
// dense random flows between 500 and 1,000 areas, and 5,000 areas of a
// 50 x 100 grid map with flows between neighbours only, joined under the
// contiguity constraint.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "mapfiles/openfile.h"
#include "regions/quorimxt.h"
#include "regions/state.h"
#include "shell/menutree.h"
#include "shell/text.h"
#include "tables/quorsave.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <string>

namespace {

// Opens a file as the menu would: the title, in lower case, is the current command that tells
// openfile_effe what the file is for. The abort flag is cleared first, so that an earlier failure
// does not carry over.
void open_as(const std::string& title, const std::string& path)
{
    qv::shell.abort_flag = 0;
    qv::shell.current_command = qv::to_lower(title);
    qv::shell.input_dataset_name = path;
    qv::openfile_effe();
}

std::string label_of(int k)
{
    return "Z" + std::to_string(k);
}

// Writes one record per flow. The labels come from label_of, as do those of the area table and the
// grid map, and the flows find their areas only while the three agree.
void write_flows(const std::string& path, const std::vector<std::tuple<int, int, double>>& flows)
{
    qv::dbase::TableWriter w(path, {qv::dbase::character_field("ORIGIN", 10), qv::dbase::character_field("DESTIN", 10),
                                    qv::dbase::numeric_field("FLOW", 12, 0)});
    for (const auto& [o, d, v] : flows)
        w.append({label_of(o), label_of(d), v});
    w.commit();
}

// One run from the menu with the dialogs answered; false when it failed.
bool run(qv::ScriptedUi& ui, bool contiguity)
{
    // The form is answered when the command shows it, so the choice is captured by value. The
    // second button of the pair is the one set when contiguity is wanted.
    ui.queue_form("QuorImxT", [contiguity](qv::ModalForm& f) {
        auto& form = static_cast<qv::QuorImxTForm&>(f);
        form.RByesno = {!contiguity, contiguity};
        form.CBXok_Click();
    });
    ui.queue_form("QuorSave", [](qv::ModalForm& f) {
        auto& form = static_cast<qv::QuorSaveForm&>(f);
        form.rows[0].Store = true;
        // report_steps opens the report under this same name; change both together.
        form.rows[0].CBXfiname.text = "IMfus001.txt";
        form.Command1_Click();
    });
    qv::menu_click(qv::menu_position("AnalIntrCont"));
    // Drops what the driver recorded of this run, so that it does not pile up over repeated runs.
    ui.clear_transcript();
    return qv::shell.abort_flag == 0;
}

// The step lines of the report the last run wrote.
int report_steps(const qv::bench::BenchFolder& folder)
{
    std::ifstream in(folder.file("IMfus001.txt"));
    int steps = 0;
    // The comparison adds 1 or 0, so a line counts once however many arrows it holds. A report
    // that cannot be opened gives 0 steps.
    for (std::string line; std::getline(in, line);)
        steps += line.find(" -> ") != std::string::npos;
    return steps;
}

void BM_ZirodeziDense(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const qv::bench::BenchFolder folder("zirodezi-dense");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    {
        // The block ends the writer's life before the table is opened below. The areas lie on a
        // line, Z1 at (1, 0), Z2 at (2, 0) and so on.
        qv::dbase::TableWriter w(folder.file("AREAS001.DBF"),
                                 {qv::dbase::character_field("LABEL", 32), qv::dbase::character_field("XCOORD", 13),
                                  qv::dbase::character_field("YCOORD", 13)});
        for (int k = 1; k <= n; ++k)
            w.append({label_of(k), std::to_string(k), "0"});
        w.commit();
    }
    // The fixed seed gives the same flows on every run, which keeps timings and step counts
    // comparable.
    std::mt19937 random(54);
    std::uniform_int_distribution<int> size(1, 1000);
    std::vector<std::tuple<int, int, double>> flows;
    // Every ordered pair gets a flow, an area with itself included: 1,000 areas make 1,000,000
    // records.
    for (int o = 1; o <= n; ++o)
        for (int d = 1; d <= n; ++d)
            flows.emplace_back(o, d, size(random));
    write_flows(folder.file("FLOWS001.DBF"), flows);
    open_as(qv::open_title::origin, folder.file("AREAS001.DBF"));
    open_as(qv::open_title::destination, folder.file("AREAS001.DBF"));
    open_as(qv::open_title::flow, folder.file("FLOWS001.DBF"));
    for (auto _ : state)
        if (!run(ui, false))
            state.SkipWithError("the run failed");
    state.counters["areas"] = n;
    state.counters["steps"] = report_steps(folder);
    state.counters["flows"] = static_cast<double>(flows.size());
}
BENCHMARK(BM_ZirodeziDense)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ZirodeziGridContiguity(benchmark::State& state)
{
    constexpr int columns = 100, rows = 50;
    const qv::bench::BenchFolder folder("zirodezi-grid");
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    std::string bna = folder.file("grid.bna"), map = folder.file("grid.006");
    {
        // The inner block closes the stream, so the whole file is on disk before the conversion
        // reads it.
        std::ofstream out(bna, std::ios::binary);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                const int x = c * 10, y = r * 10;
                // Five points make a closed square, the last repeating the first. Row 1, column 0
                // is Z101 with corners (0,10), (10,10), (10,20) and (0,20), so neighbours share an
                // edge exactly, as the contiguity constraint needs.
                out << "\"" << label_of(r * columns + c + 1) << "\",\"1\",5\r\n"
                    << x << "," << y << "\r\n"
                    << x + 10 << "," << y << "\r\n"
                    << x + 10 << "," << y + 10 << "\r\n"
                    << x << "," << y + 10 << "\r\n"
                    << x << "," << y << "\r\n";
            }
    }
    qv::BNA2QV_polygon_effe(bna, map);
    // Resets again so that the opens below do not start from state the conversion left behind.
    qv::bench::program_reset(ui, folder);
    std::mt19937 random(56);
    std::uniform_int_distribution<int> size(1, 1000);
    std::vector<std::tuple<int, int, double>> flows;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Each cell sends flows to itself, to the right and to the next row, k + 100, never
            // back. That makes 5,000 + 4,950 + 4,900 = 14,850 flows.
            const int k = r * columns + c + 1;
            flows.emplace_back(k, k, size(random));
            if (c + 1 < columns)
                flows.emplace_back(k, k + 1, size(random));
            if (r + 1 < rows)
                flows.emplace_back(k, k + columns, size(random));
        }
    write_flows(folder.file("FLOWS001.DBF"), flows);
    open_as(qv::open_title::map, map);
    // Nothing here writes this table by name; it has to come from the conversion of the grid.
    open_as(qv::open_title::origin, folder.file("GRID0001.DBF"));
    open_as(qv::open_title::destination, folder.file("GRID0001.DBF"));
    open_as(qv::open_title::flow, folder.file("FLOWS001.DBF"));
    for (auto _ : state)
        if (!run(ui, true))
            state.SkipWithError("the run failed");
    state.counters["areas"] = rows * columns;
    state.counters["steps"] = report_steps(folder);
    state.counters["flows"] = static_cast<double>(flows.size());
}
BENCHMARK(BM_ZirodeziGridContiguity)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();

// Longitudes and latitudes projected onto the plane, and a map written back
// as BNA: a BNA file of 10,000 lines of 100 points in degrees (1,000,000
// points), with gdaltransform doing the same projection as a ratio when it
// is installed; and the export of a polygon map of about 1,000,000 vertices.
#include "bench_support.h"
#include "bna/polygonmap.h"
#include "convert/convert.h"
#include "convert/state.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "project/state.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Both counts shape the input and the total behind points_per_second, so changing one changes the
// work and the counter together.
constexpr int objects = 10000;
constexpr int points = 100;

// Writes the same degrees twice, as BNA and as bare "x y" lines that gdaltransform can read from
// its standard input, then times each program on its own copy.
void BM_LatLonToPlane(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("latlon");
    {
        std::FILE* bna = std::fopen(folder.file("deg.bna").c_str(), "wb");
        std::FILE* plain = std::fopen(folder.file("deg.txt").c_str(), "wb");
        for (int k = 0; k < objects; ++k) {
            // A negative count marks an open line in BNA; a positive one would make the 100 points
            // a polygon.
            std::fprintf(bna, "\"line %d\",%d\r\n", k, -points);
            // The lines start on a 100 x 100 lattice: k = 1234 starts at longitude 3.0 + 0.04 * 34
            // = 4.36 and latitude 50.5 + 0.03 * 12 = 50.86. A line spans 0.0297 by 0.0198 degrees,
            // less than the lattice step, so neighbours do not overlap.
            const double x0 = 3.0 + 0.04 * (k % 100), y0 = 50.5 + 0.03 * (k / 100);
            for (int i = 0; i < points; ++i) {
                std::fprintf(bna, "%.6f,%.6f\r\n", x0 + 0.0003 * i, y0 + 0.0002 * i);
                std::fprintf(plain, "%.6f %.6f\n", x0 + 0.0003 * i, y0 + 0.0002 * i);
            }
        }
        // Both files have to be closed here, since they are read again by name and the buffered
        // tail would otherwise be missing.
        std::fclose(bna);
        std::fclose(plain);
    }
    qv::ScriptedUi ui;
    // Sums the seconds of all passes; the ratio to gdaltransform needs plain seconds, which the
    // benchmark's own timer does not hand out.
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The settings follow the reset, so that it cannot undo them, and the timer is paused for
        // both.
        qv::bench::program_reset(ui, folder);
        qv::project.batch_file_number = 1; // the centre and unit from the "log"
        qv::convert.conversion_unit = 7;
        qv::convert.command_real_value = 5;
        qv::convert.centre_latitude = 52;
        qv::shell.input_file_path = qv::shell.input_dataset_name = folder.file("deg.bna");
        qv::shell.output_file_path = qv::shell.result_file_path = folder.file("plane.bna");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        qv::conv_degr2coord_effe();
        ours += qv::bench::seconds_since(start);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the projection failed");
        // The batch number lives in global state, so it is put back before anything else runs.
        qv::project.batch_file_number = 0;
    }
    const double total = static_cast<double>(objects) * points;
    state.counters["points_per_second"] =
        benchmark::Counter(total * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (std::system("command -v gdaltransform >/dev/null 2>&1") == 0) {
        const auto start = std::chrono::steady_clock::now();
        // The centre 5, 52 must stay equal to the values given to qv::convert above, or the two
        // programs project differently. The single quotes keep the shell from splitting the
        // projection strings and the paths.
        const std::string command = "gdaltransform -output_xy -s_srs '+proj=longlat +R=6366197.7 +no_defs' -t_srs "
                                    "'+proj=laea +lat_0=52 +lon_0=5 +R=6366197.7 +no_defs' < '" +
                                    folder.file("deg.txt") + "' > '" + folder.file("gdal.txt") + "'";
        // A failed gdaltransform leaves both of its counters out instead of reporting a false
        // ratio.
        if (std::system(command.c_str()) == 0) {
            const double theirs = qv::bench::seconds_since(start);
            state.counters["gdaltransform_seconds"] = theirs;
            // Mean seconds per pass over gdaltransform's single run: 1.5 s in 3 passes against 2 s
            // gives 0.25.
            state.counters["time_ratio_to_gdaltransform"] = ours / static_cast<double>(state.iterations()) / theirs;
        }
    }
}
BENCHMARK(BM_LatLonToPlane)->Unit(benchmark::kMillisecond)->Iterations(3);

// The map set is made once from the generated BNA file, outside the timing; a timed pass covers
// the export alone.
void BM_PolygonMapToBna(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("mapexport");
    std::string bna = folder.file("grid.bna"), map = folder.file("grid.006");
    const long long vertices = qv::bench::write_polygon_grid(bna);
    qv::ScriptedUi ui;
    qv::bench::program_reset(ui, folder);
    qv::BNA2QV_polygon_effe(bna, map);
    // The set is opened just to count its areas and closed again, as the export is given the map
    // by its path.
    qv::mapfile_open(map, qv::mapfile_mode::read);
    const std::int32_t areas = qv::member_record_count(qv::mapfile_number::areas);
    qv::mapfile_close();
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        // Every area loaded and selected, as an open map without a subset.
        qv::TB_init();
        // Areas are numbered from 1, and Iorder ties the table row to its area.
        for (std::int32_t k = 1; k <= areas; ++k) {
            qv::RcRow row;
            row.Label = "cell " + std::to_string(k);
            row.RCcode = qv::rc_code::polygon;
            row.Iorder = k;
            row.selectcode = true;
            qv::rc_table.add(row);
        }
        qv::mapfiles.map_kind = qv::map_kind_code::area;
        qv::mapfiles.map_file_path = map;
        qv::shell.result_file_path = folder.file("out.bna");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        qv::convMap2BNAeffe();
        ours += qv::bench::seconds_since(start);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the export failed");
    }
    state.counters["vertices_per_second"] = benchmark::Counter(
        static_cast<double>(vertices) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The size is that of the last pass's out.bna; the mean export time is then set against
    // writing the same number of bytes.
    const std::int64_t bytes = static_cast<std::int64_t>(std::filesystem::file_size(folder.file("out.bna")));
    state.counters["time_ratio_to_writing_the_bytes"] =
        ours / static_cast<double>(state.iterations()) / qv::bench::write_same_bytes(folder.file("same.bin"), bytes);
}
BENCHMARK(BM_PolygonMapToBna)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

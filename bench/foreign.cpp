// Conversions of foreign files to BNA: a generated shapefile set of 10,000
// polygons of 100 vertices (1,000,000 vertices), and a generated MOSS file
// of 10,000 objects of 100 coordinate lines (1,000,000 lines). Reports
// vertices (lines) per second; the shapefile run also times ogr2ogr turning
// the same set into CSV with WKT geometry, when it is installed, and reports
// our time as a ratio of it.
#include "bench_support.h"
#include "convert/convert.h"
#include "convert/state.h"
#include "platform/dbase.h"
#include "project/state.h"
#include "shell/state.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Generates large input files in two foreign formats and times their conversion to BNA. The
// shapefile set is put together byte by byte in memory by the put_ helpers and written by
// write_shapefile; the MOSS text is printed straight to disk. Each file is made once, before the
// loop, while the program state and paths are set again for each pass with the clock paused. The
// shapefile benchmark also keeps its own stopwatch, because it needs the elapsed seconds for the
// comparison with ogr2ogr.
constexpr int objects = 10000;
constexpr int vertices = 100; // per object, the closing one included

// Appends the highest byte first, as the shapefile format wants for file codes, lengths and record
// numbers. The value is made unsigned before shifting so that no sign bits are drawn in. 9994 is
// 0x270A and becomes 00 00 27 0A.
void put_be(std::string& out, std::int32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out += static_cast<char>((static_cast<std::uint32_t>(v) >> s) & 0xFF);
}
// The reverse order, used for shape types, counts and part starts: 1000 is 0x3E8 and becomes E8 03
// 00 00.
void put_le(std::string& out, std::int32_t v)
{
    for (int s = 0; s <= 24; s += 8)
        out += static_cast<char>((static_cast<std::uint32_t>(v) >> s) & 0xFF);
}
// Copies the bytes in the machine's own order. Shapefile doubles are little-endian, so the output
// is valid on a little-endian machine.
void put_double(std::string& out, double v)
{
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    out.append(bytes, 8);
}

// Rings of `vertices` points on a circle, one per cell of a 100 x 100 grid.
void write_shapefile(const qv::bench::BenchFolder& folder)
{
    std::string records, index;
    // The byte position of the next record in the .shp file. It starts at 100, the length of the
    // file header.
    std::int32_t offset = 100;
    for (int k = 0; k < objects; ++k) {
        std::string content;
        // A polygon record holds its type (4 bytes), box (32), part count, point count and part
        // start (12), then 100 points of 16 bytes: 1,648 bytes in all.
        put_le(content, 5);
        const double cx = 250000.0 + 1000.0 * (k % 100), cy = 460000.0 + 1000.0 * (k / 100);
        for (double v : {cx - 400, cy - 400, cx + 400, cy + 400})
            put_double(content, v);
        put_le(content, 1);
        put_le(content, vertices);
        put_le(content, 0);
        for (int i = 0; i < vertices; ++i) {
            // The remainder takes the last vertex, i = 99, back to angle 0, so it repeats the
            // first one exactly and closes the ring. The minus sign turns the ring clockwise,
            // which marks an outer ring in a shapefile.
            const double a = -6.283185307179586 * (i % (vertices - 1)) / (vertices - 1); // clockwise
            put_double(content, cx + 400 * std::cos(a));
            put_double(content, cy + 400 * std::sin(a));
        }
        put_be(records, k + 1);
        put_be(records, static_cast<std::int32_t>(content.size() / 2));
        records += content;
        // Offsets and lengths are counted in 16-bit words. The first record is at 100 / 2 = 50;
        // the second at (100 + 8 + 1648) / 2 = 878, the 8 being the record's own header.
        put_be(index, offset / 2);
        put_be(index, static_cast<std::int32_t>(content.size() / 2));
        offset += 8 + static_cast<std::int32_t>(content.size());
    }
    const auto header = [](std::size_t length) {
        std::string h;
        put_be(h, 9994);
        for (int i = 0; i < 5; ++i)
            put_be(h, 0);
        put_be(h, static_cast<std::int32_t>(length / 2));
        put_le(h, 1000);
        put_le(h, 5);
        // The box of the whole grid: the centres run from 250000 to 349000 and from 460000 to
        // 559000, and each ring reaches 400 beyond its centre. It must be changed along with the
        // grid.
        for (double v : {249600.0, 459600.0, 349400.0, 559400.0, 0.0, 0.0, 0.0, 0.0})
            put_double(h, v);
        return h;
    };
    const auto write = [](const std::string& path, const std::string& bytes) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    };
    write(folder.file("grid.shp"), header(100 + records.size()) + records);
    write(folder.file("grid.shx"), header(100 + index.size()) + index);
    qv::dbase::TableWriter table(folder.file("grid.dbf"), {qv::dbase::character_field("NAME", 12)});
    // One table row per shape, in the same order, since a shapefile ties attributes to shapes by
    // position.
    for (int k = 0; k < objects; ++k)
        table.append({qv::dbase::Value(std::string("cell ") + std::to_string(k))});
    table.commit();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ShapefileToBna(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("shape");
    write_shapefile(folder);
    qv::ScriptedUi ui;
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        qv::project.batch_file_number = 1; // the label column from the "log"
        qv::convert.field_choice_name = "NAME            T        ";
        qv::shell.input_file_path = qv::shell.input_dataset_name = folder.file("grid.shp");
        qv::shell.output_file_path = qv::shell.result_file_path = folder.file("grid.bna");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        qv::conv_Shape2BNA_effe();
        // Adds up over all passes; it is divided by the number of passes further down, before the
        // comparison.
        ours += seconds_since(start);
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the conversion failed");
        // Still reached after a failed conversion, because SkipWithError does not leave the loop
        // body.
        qv::project.batch_file_number = 0;
    }
    const double total = static_cast<double>(objects) * vertices;
    state.counters["vertices_per_second"] =
        benchmark::Counter(total * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (std::system("command -v ogr2ogr >/dev/null 2>&1") == 0) {
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "ogr2ogr -f CSV '" + folder.file("grid.csv") + "' '" + folder.file("grid.shp") +
                                    "' -lco GEOMETRY=AS_WKT >/dev/null 2>&1";
        // The counters are set only if the command succeeds, so without a working ogr2ogr they are
        // missing from the report. It runs once, against our mean time per pass; a ratio below 1
        // means our conversion took less time.
        if (std::system(command.c_str()) == 0) {
            const double theirs = seconds_since(start);
            state.counters["ogr2ogr_csv_seconds"] = theirs;
            state.counters["time_ratio_to_ogr2ogr"] = ours / static_cast<double>(state.iterations()) / theirs;
        }
    }
}
BENCHMARK(BM_ShapefileToBna)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MossToBna(benchmark::State& state)
{
    const qv::bench::BenchFolder folder("moss");
    {
        std::FILE* out = std::fopen(folder.file("grid.ee").c_str(), "wb");
        for (int k = 0; k < objects; ++k) {
            // The number runs from -1 to -9999 and then starts again, so it always fits its five
            // columns. Object 9999 gets -1 like object 0, but the names stay distinct.
            std::fprintf(out, "%5d%-10s%-32s%8d\r\n", -1 - k % 9999, "", ("object " + std::to_string(k)).c_str(),
                         vertices);
            const double cx = 250000.0 + 1000.0 * (k % 100), cy = 460000.0 + 1000.0 * (k / 100);
            // Each point lies 4 right of and 3 above the last, a distance of 5, so a line ends 396
            // and 297 from its start and never closes.
            for (int i = 0; i < vertices; ++i) // open lines
                std::fprintf(out, "%12.1f%12.1f 0\r\n", cx + 4 * i, cy + 3 * i);
        }
        std::fclose(out);
    }
    qv::ScriptedUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::bench::program_reset(ui, folder);
        qv::shell.input_file_path = qv::shell.input_dataset_name = folder.file("grid.ee");
        qv::shell.output_file_path = qv::shell.result_file_path = folder.file("grid.bna");
        state.ResumeTiming();
        qv::conv_Moss2BNA_effe();
        if (qv::shell.abort_flag != 0)
            state.SkipWithError("the conversion failed");
    }
    state.counters["lines_per_second"] = benchmark::Counter(
        static_cast<double>(objects) * vertices * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MossToBna)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();

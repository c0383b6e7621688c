// What the benchmarks start from: a folder of their own, removed at the end,
// and the program's start state with a scripted driver that never waits.
#pragma once

#include "platform/dbase.h"
#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/recordsink.h"
#include "shell/state.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace qv::bench {

class BenchFolder {
public:
    explicit BenchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("quorvan-bench-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Closes every file and resets the program's state, with `ui` as driver and
// `folder` as workspace, application and program folder, in interactive mode.
inline void program_reset(ScriptedUi& ui, const BenchFolder& folder)
{
    file_close_all();
    reset_program_state();
    set_ui_driver(&ui);
    record_sink_connect(); // messages and questions go to the driver, as in the program
    ui.clear_transcript();
    shell.workspace_folder = shell.application_folder = shell.program_folder = folder.str();
    shell.io_mode = io::interactive;
}

// The polygon benchmarks' BNA file: a grid of 100 x 100 square cells whose
// sides are cut into 25 segments each and shared with the neighbours, 101
// points per cell, about 1,010,000 vertices. Returns the number of vertices.
inline long long write_polygon_grid(const std::string& path)
{
    constexpr int cells = 100;   // per side
    constexpr int segments = 25; // per cell side
    constexpr int step = 4;      // map units per segment
    std::FILE* out = std::fopen(path.c_str(), "wb");
    long long vertices = 0;
    const auto point = [&](int i, int j) {
        std::fprintf(out, "%d,%d\r\n", 250000 + i * step, 460000 + j * step);
        ++vertices;
    };
    for (int r = 0; r < cells; ++r) {
        for (int c = 0; c < cells; ++c) {
            std::fprintf(out, "\"cell %d-%d\",\"%d\",%d\r\n", r, c, r * cells + c, 4 * segments + 1);
            const int i0 = c * segments, j0 = r * segments;
            for (int k = 0; k < segments; ++k)
                point(i0 + k, j0);
            for (int k = 0; k < segments; ++k)
                point(i0 + segments, j0 + k);
            for (int k = 0; k < segments; ++k)
                point(i0 + segments - k, j0 + segments);
            for (int k = 0; k <= segments; ++k)
                point(i0, j0 + segments - k);
        }
    }
    std::fclose(out);
    return vertices;
}

// The distance benchmarks' location file: n points labelled L0, L1, ...
// spread over about 10,000 by 10,000 map units.
inline void write_locations(const std::string& path, int n)
{
    dbase::TableWriter w(
        path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 12, 3), dbase::numeric_field("Y", 12, 3)});
    for (int k = 0; k < n; ++k)
        w.append({std::string("L") + std::to_string(k), double((k * 7919) % 10007), double((k * 104729) % 9973)});
    w.commit();
}

inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time of writing `bytes` bytes to `path` (removed again), the measure
// a file-writing command is held against.
inline double write_same_bytes(const std::string& path, std::int64_t bytes)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> row(1 << 20, 'x');
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(row.size()))
        out.write(row.data(), static_cast<std::streamsize>(std::min<std::int64_t>(row.size(), bytes - done)));
    out.close();
    std::remove(path.c_str());
    return seconds_since(start);
}

} // namespace qv::bench

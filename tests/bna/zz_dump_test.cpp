// TEMPORARY (not committed): converts large generated inputs and copies the outputs to $H4OUT.
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "support/test_env.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace qv {
namespace {
// Builds large BNA inputs from formulas and seeded random numbers, converts them and copies the
// resulting map files to the folder named by the environment variable H4OUT. Without that variable
// the test skips itself before generating anything. Each input gets a folder of its own inside the
// workspace, which is also made the program's workspace folder, so copying picks up the files of
// one conversion. The one thing checked here is that no conversion sets the abort flag.
class Dump : public test::ProgramTest {};

std::string streets()
{
    std::string s;
    char buf[200];
    int id = 0;
    const int grid = 150, ppl = 23;
    auto line = [&](double x0, double y0, double x1, double y1) {
        std::snprintf(buf, sizeof buf, "\"street %d\",\"%d\",%d\r\n", id / 7, id, -ppl);
        s += buf;
        ++id;
        for (int i = 0; i < ppl; ++i) {
            const double t = double(i) / (ppl - 1);
            // Odd points step 3 units sideways while the two ends stay put, so streets that meet
            // at a grid corner share the exact position.
            const double bend = (i == 0 || i == ppl - 1) ? 0.0 : 3.0 * (i % 2);
            std::snprintf(buf, sizeof buf, "%.7g,%.7g\r\n", x0 + (x1 - x0) * t + (y1 != y0 ? bend : 0.0),
                          y0 + (y1 - y0) * t + (x1 != x0 ? bend : 0.0));
            s += buf;
        }
    };
    for (int r = 0; r < grid; ++r)
        for (int c = 0; c < grid; ++c) {
            const double x = 250000.0 + c * 100, y = 460000.0 + r * 100;
            if (c + 1 < grid) line(x, y, x + 100, y);
            if (r + 1 < grid) line(x, y, x, y + 100);
        }
    // lines returning to their start mid-way, loops, crossings
    std::mt19937 rng(7);
    for (int k = 0; k < 3000; ++k) {
        const int n = 2 + int(rng() % 8);
        // The count covers the start, n free points, the return to the start and one point beyond
        // it: n + 3, negative for a line. With n = 2 the header says -5.
        std::snprintf(buf, sizeof buf, "\"r%d\",%d\r\n", k, -n - 3);
        s += buf;
        int x0 = 250000 + int(rng() % 300) * 50, y0 = 460000 + int(rng() % 300) * 50;
        std::snprintf(buf, sizeof buf, "%d,%d\r\n", x0, y0); s += buf;
        for (int i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, "%d,%d\r\n", 250000 + int(rng() % 300) * 50, 460000 + int(rng() % 300) * 50);
            s += buf;
        }
        std::snprintf(buf, sizeof buf, "%d,%d\r\n", x0, y0); s += buf;
        std::snprintf(buf, sizeof buf, "%d,%d\r\n", 250000 + int(rng() % 300) * 50, 460000 + int(rng() % 300) * 50);
        s += buf;
    }
    return s;
}

// With labels at 1 every square is called L0, so thousands of rings fall under a single label. The
// number is used as a divisor and must not be 0.
std::string parts(unsigned seed, int count, int labels)
{
    std::string s;
    char buf[200];
    std::mt19937 rng(seed);
    for (int k = 0; k < count; ++k) {
        // Every fiftieth square, beginning with the first, may have sides up to 400, the others up
        // to 20, so a big one can cover many small ones.
        const int x = int(rng() % 2000), y = int(rng() % 2000), w = 1 + int(rng() % (k % 50 == 0 ? 400 : 20));
        std::snprintf(buf, sizeof buf, "\"L%d\",5\r\n%d,%d\r\n%d,%d\r\n%d,%d\r\n%d,%d\r\n%d,%d\r\n", int(rng() % labels), x, y,
                      x + w, y, x + w, y + w, x, y + w, x, y);
        s += buf;
    }
    return s;
}

void copy_out(const std::string& stem, const std::string& dir, const std::string& tag)
{
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(stem).parent_path())) {
        const std::string name = entry.path().filename().string();
        // Names are matched by their beginning, so in.bna stays behind; the tag keeps the cases
        // apart in the common folder.
        if (name.find("out") == 0 || name.find("OUT") == 0)
            std::filesystem::copy_file(entry.path(), dir + "/" + tag + "-" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(Dump, All)
{
    const char* dir = std::getenv("H4OUT");
    if (!dir) GTEST_SKIP();
    struct Case { std::string tag, text; bool lines; };
    std::vector<Case> cases = {{"streets", streets(), true}, {"partsA", parts(1, 20000, 1), false},
                               {"partsB", parts(2, 20000, 3), false}, {"partsC", parts(3, 3000, 1), false}};
    for (auto& c : cases) {
        std::filesystem::path sub = workspace.path() / c.tag;
        std::filesystem::create_directories(sub);
        shell.workspace_folder = sub.string();
        std::string in = (sub / "in.bna").string(), out = (sub / "out.006").string();
        test::write_file(in, c.text);
        // The answers have to be waiting before the call, since the conversion runs to its end
        // before the test goes on.
        for (int i = 0; i < 5; ++i) ui.queue_reply(reply::yes);
        if (c.lines) BNA2QV_line_effe(in, out); else BNA2QV_polygon_effe(in, out);
        EXPECT_EQ(shell.abort_flag, 0) << c.tag;
        copy_out(out, dir, c.tag);
        ui.clear_transcript();
    }
}
}
}

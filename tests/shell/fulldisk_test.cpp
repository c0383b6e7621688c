// Unattended runs whose files cannot grow past a size (a file size limit
// stands in for a full disk): the run fails, and what it could not write
// whole is not left behind: no empty report, no project file or
// recent-projects list it made.
#include "support/test_env.h"

#include <csignal>
#include <filesystem>
#include <map>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Starts `args` with every file it writes limited to `bytes`; the exit status.
int run_limited(const test::TempFolder& folder, const std::vector<std::string>& args, rlim_t bytes)
{
    test::program_path(folder); // made before the limit holds
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // A write past the limit fails with EFBIG instead of ending the program.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limited{bytes, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limited);
    const int pid = test::spawn_quorvan(args, folder, "run");
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, handler);
    EXPECT_GT(pid, 0);
    return test::wait_status(pid);
}

std::string disk_key(const std::string& name, const std::string& value)
{
    return "     # " + name + "\r\n        " + value + "\r\n";
}

TEST(FullDisk, AFailedRunLeavesNoEmptyOrNewFile)
{
#if defined(__SANITIZE_THREAD__)
    // The sanitizer's runtime cannot start in a program whose files may not
    // grow past a few KiB: the program would end before its first line.
    GTEST_SKIP() << "no file size limit under ThreadSanitizer";
#endif
    const struct {
        const char* name;
        rlim_t limit;
        bool report; // whether the report could be written
    } cases[] = {
        {"no byte fits: no report", 0, false},
        {"the project file does not fit", 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const std::string batch = folder.file("x.flg");
        test::write_file(batch, std::string(test::full_log_header) + "# BEGIN PROJECT SECTION\r\n" +
                                    disk_key("PROJECT RESET:", "YES") + disk_key("PROJECT FILE:", folder.file("region.fpf")) +
                                    disk_key("PROJECT FILE VERSION:", "7.4") +
                                    disk_key("DATABASE MANAGEMENT SYTEM:", "dBASE III;") +
                                    disk_key("DATABASE FILE EXTENSION:", "DBF") + disk_key("PROJECT WORK SPACE:", folder.str()) +
                                    disk_key("MAP FILE:", "[None]") + disk_key("MAP MEASUREMENT UNIT:", "Kilometers") +
                                    "# END PROJECT SECTION\r\n");
        EXPECT_EQ(run_limited(folder, {"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, c.limit), 1);
        std::map<std::string, std::uintmax_t> left;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.is_regular_file())
                left[entry.path().filename().string()] = entry.file_size();
        for (const char* own : {"x.flg", "run.out", "run.err"})
            left.erase(own);
        if (c.report) {
            ASSERT_EQ(left.count("x_run.txt"), 1u);
            EXPECT_NE(test::read_file(folder.file("x_run.txt")).find("61 - Disk full: " + folder.file("region.fpf")),
                      std::string::npos)
                << test::read_file(folder.file("x_run.txt"));
            left.erase("x_run.txt");
        }
        for (const auto& [name, size] : left)
            ADD_FAILURE() << name << " (" << size << " bytes) is left behind";
    }
}

} // namespace
} // namespace qv

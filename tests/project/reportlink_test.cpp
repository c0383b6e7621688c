// The report of an unattended run is an output like any other: a link at its
// name is replaced by the report, and the file the link points to, or would
// create, is never written.
#include "support/test_env.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

class ReportLink : public test::ProgramTest {};

TEST_F(ReportLink, ALinkAtTheReportsNameIsReplacedNotFollowed)
{
    fs::create_directory(workspace.path() / "elsewhere");
    test::write_file(workspace.file("elsewhere/kept.txt"), "kept\n");
    const std::string log = test::read_file(test::fixture_path("logs/replay_ok.flg"));
    const struct {
        const char* name;
        const char* points_to;
    } links[] = {
        {"existing", "elsewhere/kept.txt"},
        {"dangling", "elsewhere/missing.txt"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        const std::string report = workspace.file(std::string(link.name) + "_run.txt");
        fs::create_symlink(workspace.file(link.points_to), report);
        EXPECT_EQ(test::replay_program(workspace, std::string(link.name) + ".flg", log), 0)
            << test::read_file(workspace.file("run.err"));
        EXPECT_FALSE(fs::is_symlink(report));
        EXPECT_NE(test::read_file(report).find("processed successfully!"), std::string::npos);
        EXPECT_EQ(test::read_file(workspace.file("elsewhere/kept.txt")), "kept\n");
        EXPECT_FALSE(fs::exists(workspace.file("elsewhere/missing.txt")));
    }
}

} // namespace
} // namespace qv

// Files the real program replaces keep their mode, a table's backup takes the
// table's, and one that may not be written is refused by its own name:
// replays of the sample project.
#include "platform/dbase.h"
#include "support/test_env.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

// The sample project in `folder`, made by replaying its log.
::testing::AssertionResult sample_project(const test::TempFolder& folder)
{
    test::sample_copy(folder);
    if (test::replay_program(folder, "sample.flg", test::read_file(folder.file("region.flg"))) != 0)
        return ::testing::AssertionFailure() << test::read_file(folder.file("sample_run.txt"));
    for (const char* name : {"sample.flg", "sample_run.txt", "run.out", "run.err"})
        fs::remove(folder.file(name));
    return ::testing::AssertionSuccess();
}

// Of the sample's log, the zones project, its airline table and its first service
// model, whose result field is named `field`.
std::string zones_model_log(const std::string& log, const std::string& field)
{
    const std::size_t from = log.rfind("# BEGIN PROJECT SECTION");
    const std::string end = "# END SERVICE LOCATION MODEL SECTION";
    const std::size_t to = log.find(end, from);
    std::string part = log.substr(from, to + end.size() - from) + "\n";
    const std::size_t at = part.find("RANK14");
    return std::string(test::full_log_header) + part.replace(at, 6, field);
}

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST(ReplacedModes, AModelAndARebuildKeepTheModesOfTheFilesTheyReplace)
{
    const test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string table = folder.file("REGION01.DBF");
    ASSERT_EQ(::chmod(table.c_str(), 0600), 0);
    // Root may give the table any group; another user only one of its own.
    const gid_t group = ::geteuid() == 0 ? 1 : ::getegid();
    ASSERT_EQ(::chown(table.c_str(), static_cast<uid_t>(-1), group), 0);
    for (const char* member : {"ZONES.011", "ZONES.014", "ZONES.015"})
        ASSERT_EQ(::chmod(folder.file(member).c_str(), 0640), 0);
    // An older backup open to all: the new one is the private table's copy.
    const std::string backup = folder.file("REGION01.BAK"), before = test::read_file(table);
    test::write_file(backup, "an older backup");
    ASSERT_EQ(::chmod(backup.c_str(), 0666), 0);

    ASSERT_EQ(test::replay_program(folder, "model.flg", zones_model_log(test::read_file(folder.file("region.flg")), "RANKX1")), 0)
        << test::read_file(folder.file("model_run.txt"));
    EXPECT_GE(dbase::Table(table).field_index("RANKX1"), 0) << "the model wrote its field";
    EXPECT_EQ(mode_of(table), 0600u);
    struct stat st {};
    ASSERT_EQ(::stat(table.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(test::read_file(backup), before);
    EXPECT_EQ(mode_of(backup), 0600u);
    ASSERT_EQ(::stat(backup.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, group);
    for (const char* member : {"ZONES.011", "ZONES.014", "ZONES.015"})
        EXPECT_EQ(mode_of(folder.file(member)), 0640u) << member;
}

// An output, a table's .BAK, the project's symbology file or a member of a
// distance table that may not be written stops the replay at the command
// that would replace it, with the write-protected message naming that
// file, never the run's report; the file keeps its bytes and mode.
TEST(ReplacedModes, AFileThatMayNotBeWrittenIsRefusedByItsOwnName)
{
    const test::TempFolder base;
    ASSERT_TRUE(sample_project(base));
    const struct {
        const char* file;
        mode_t mode;
    } cases[] = {{"PAIRS.DBF", 0444},    {"REGION01.BAK", 0444}, {"ZONES.011", 0444},
                 {"ROADSGEN.bna", 0444}, {"region.fsf", 0},      {"CIRCLES1.DBF", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const test::TempFolder folder;
        for (const auto& entry : fs::directory_iterator(base.path()))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), folder.path() / entry.path().filename());
        const std::string path = folder.file(c.file);
        const std::string bytes = test::read_file(path);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        EXPECT_EQ(test::replay_program(folder, "case.flg", test::read_file(folder.file("region.flg"))), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        EXPECT_NE(report.find("Either drive " + folder.str() + " is WRITE-protected, or file\r\n" + path +
                              " is in use by another application"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("case_run.txt is in use"), std::string::npos) << report;
        EXPECT_EQ(mode_of(path), c.mode);
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(test::read_file(path), bytes);
    }
}

} // namespace
} // namespace qv

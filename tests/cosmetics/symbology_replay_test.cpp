// A Full log that edits Flow class 3, saves the symbology within a project,
// resets the Flow family, saves again, returns to the built-in palettes and
// saves once more, replayed through the real executable: twice, with the
// same bytes; a save into a folder that is not there fails the run.
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

std::string bytes_at(const std::string& bytes, std::size_t at, std::size_t n)
{
    return bytes.size() >= at + n ? bytes.substr(at, n) : std::string();
}

class SymbologyReplay : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        log = test::fixture_log("symbology_replay.flg", workspace);
    }
    int run() { return test::replay_program(workspace, "symbology_replay.flg", log); }
    std::string report() const { return test::read_file(workspace.file("symbology_replay_run.txt")); }
    std::string file(const char* name) const { return test::read_file(workspace.file(name)); }

    std::string log;
};

TEST_F(SymbologyReplay, EditSaveResetAndDefaultReplayToTheSameFiles)
{
    ASSERT_EQ(run(), 0) << test::read_file(workspace.file("run.err")) << report();
    const std::string edited = file("edited.fsf");
    ASSERT_EQ(edited.size(), 3840u);
    EXPECT_EQ(bytes_at(edited, 780, 4), std::string("\xc8\x10\x20\x00", 4));  // Flow 3 colour (200, 16, 32)
    EXPECT_EQ(bytes_at(edited, 1292, 4), std::string("\xf9\xff\xff\xff", 4)); // Flow 3 size -7
    // Within a project the saved file is what a reset returns to.
    EXPECT_EQ(file("after_reset.fsf"), edited);
    // After the default the built-in palettes.
    EXPECT_TRUE(test::matches_golden(file("default.fsf"), "cosmetics/builtin.fsf"));
    EXPECT_NE(report().find("processed successfully!"), std::string::npos) << report();

    for (const char* name : {"edited.fsf", "after_reset.fsf", "default.fsf"})
        std::filesystem::remove(workspace.file(name));
    ASSERT_EQ(run(), 0) << report();
    EXPECT_EQ(file("edited.fsf"), edited);
    EXPECT_EQ(file("after_reset.fsf"), edited);
    EXPECT_TRUE(test::matches_golden(file("default.fsf"), "cosmetics/builtin.fsf"));
}

TEST_F(SymbologyReplay, ASaveIntoAMissingFolderFailsTheRun)
{
    const std::string folder =
        "SAVE IN FOLDER:\n        " + workspace.str() + "/\n     # SAVE AS FILE:\n        edited";
    const std::size_t at = log.find(folder);
    ASSERT_NE(at, std::string::npos);
    log.replace(at, folder.size(),
                "SAVE IN FOLDER:\n        " + workspace.str() + "/nowhere/\n     # SAVE AS FILE:\n        edited");
    EXPECT_EQ(run(), 1);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("nowhere")));
    EXPECT_FALSE(std::filesystem::exists(workspace.file("after_reset.fsf")));
    EXPECT_EQ(report().find("processed successfully!"), std::string::npos) << report();
}

} // namespace
} // namespace qv

// Continuous Zirodezi end to end: the real program replays a Full log that
// opens the four areas and their flows and runs the ZIRODEZI section; two
// runs in two folders write the same report but for the folder names.
#include "fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qv {
namespace {

class ZirodeziReplay : public test::ProgramTest {
protected:
    int run(const test::TempFolder& folder, const std::vector<test::Flow>& rows = test::four_area_flows)
    {
        test::locations(folder.file("AREAS001.DBF"), {"A", "B", "C", "D"});
        test::flows(folder.file("FLOWS001.DBF"), rows);
        return test::replay_program(folder, "zirodezi.flg", test::fixture_log("zirodezi_replay.flg", folder));
    }

    static std::string without_folder(std::string text, const std::string& folder)
    {
        for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
            text.replace(at, folder.size(), "@WORKSPACE@");
        return text;
    }
};

TEST_F(ZirodeziReplay, FullLogWritesTheFusionReportAlikeTwice)
{
    test::TempFolder first, second;
    ASSERT_EQ(run(first), 0) << test::read_file(first.file("run.err"));
    ASSERT_EQ(run(second), 0);
    const std::string report = test::read_file(first.file("IMfus001.txt"));
    EXPECT_EQ(test::report_steps(report), (std::vector<std::string>{"D -> C 165", "B -> A 195", "C -> A 225"}));
    EXPECT_EQ(without_folder(report, first.path().string()),
              without_folder(test::read_file(second.file("IMfus001.txt")), second.path().string()));
}

TEST_F(ZirodeziReplay, ADuplicatePairFailsTheRunAndWritesNothing)
{
    std::vector<test::Flow> rows = test::four_area_flows;
    rows.push_back({"A", "B", 3});
    EXPECT_NE(run(workspace, rows), 0);
    EXPECT_FALSE(std::filesystem::exists(workspace.file("IMfus001.txt")));
}

} // namespace
} // namespace qv

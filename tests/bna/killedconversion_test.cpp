// A conversion killed over the output of an earlier one: a map file set
// (polygons and lines) or a location table. Every file that was there stays
// byte for byte until the new output is committed; a kill after the commit
// point leaves a journal that the next open of the set finishes.
#include "bna/bnaconvert.h"

#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "bna/state.h"
#include "mapfiles/mapsetbuild.h"
#include "platform/dbase.h"
#include "platform/journal.h"
#include "project/questions.h"
#include "shell/finale.h"
#include "shell/state.h"
#include "fan.h"
#include "support/kill_points.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string squares(int count, int offset)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string x0 = std::to_string(i + offset), x1 = std::to_string(i + offset + 1);
        text += "\"C" + std::to_string(i) + "\",5\r\n" + x0 + ",0\r\n" + x1 + ",0\r\n" + x1 + ",1\r\n" + x0 +
                ",1\r\n" + x0 + ",0\r\n";
    }
    return text;
}

std::string numbered_lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\"L" + std::to_string(i) + "\",-2\r\n" + std::to_string(i) + ",0\r\n" + std::to_string(i) + ",1\r\n";
    return text;
}

std::string points(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\"P" + std::to_string(i) + "\",1\r\n" + std::to_string(i) + ",0.5\r\n";
    return text;
}

class KilledConversion : public test::ProgramTest {
protected:
    std::map<std::string, std::string> files() { return test::user_files(workspace); }
    void restore(const std::map<std::string, std::string>& wanted) { test::restore_files(workspace, wanted); }
    void expect_no_work_files() { test::expect_no_work_files(workspace); }
};

TEST_F(KilledConversion, AMapConversionKilledAnywhereLosesNothing)
{
    const struct {
        const char* name;
        std::string small, large;
        void (*convert)(std::string&, std::string&);
    } kinds[] = {
        {"polygons", squares(3, 0), squares(150, 5), BNA2QV_polygon_effe},
        {"lines", numbered_lines(3), numbered_lines(400), BNA2QV_line_effe},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        restore({});
        const auto convert = [&](const std::string& text) {
            test::write_file(workspace.file("in.bna"), text);
            std::string input = workspace.file("in.bna"), output = workspace.file("map.006");
            kind.convert(input, output);
        };
        convert(kind.small);
        ASSERT_EQ(shell.abort_flag, 0);
        auto before = files();
        before.erase("in.bna");
        ASSERT_EQ(before.count("map.006"), 1u);
        const auto with_input = [&](std::map<std::string, std::string> set) {
            set["in.bna"] = kind.large;
            return set;
        };
        restore(with_input(before));
        ASSERT_FALSE(test::killed_at(FaultPoint::progress, 0, [&] { convert(kind.large); }));
        const auto after = files();
        ASSERT_NE(after.at("map.006"), before.at("map.006"));

        const struct {
            FaultPoint where;
            long nth;
            bool committed;
        } kills[] = {
            {FaultPoint::progress, 1, false},       {FaultPoint::progress, 25, false},
            {FaultPoint::progress, 80, false},      {FaultPoint::record_write, 1, false},
            {FaultPoint::record_write, 700, false}, {FaultPoint::commit_rename, 1, false},
            {FaultPoint::commit_rename, 2, true},   {FaultPoint::commit_rename, 4, true},
        };
        for (const auto& kill : kills) {
            SCOPED_TRACE(std::to_string(static_cast<int>(kill.where)) + " #" + std::to_string(kill.nth));
            restore(with_input(before));
            ASSERT_TRUE(test::killed_at(kill.where, kill.nth, [&] { convert(kind.large); }));
            if (kill.committed) {
                mapfile_recover(workspace.file("map.006"));
                EXPECT_EQ(files(), after);
            } else {
                EXPECT_EQ(files(), with_input(before));
            }
            // The next conversion removes whatever the killed one left.
            convert(kind.large);
            EXPECT_EQ(shell.abort_flag, 0);
            expect_no_work_files();
        }
    }
}

TEST_F(KilledConversion, AFullDiskKeepsTheSetBefore)
{
    test::write_file(workspace.file("in.bna"), squares(3, 0));
    std::string input = workspace.file("in.bna"), output = workspace.file("map.006");
    BNA2QV_polygon_effe(input, output);
    ASSERT_EQ(shell.abort_flag, 0);
    const auto before = files();
    test::write_file(workspace.file("in.bna"), squares(40, 5));
    dbase::inject_write_failure(1); // the first table write finds the disk full
    BNA2QV_polygon_effe(input, output);
    dbase::inject_write_failure(0);
    EXPECT_EQ(shell.abort_flag, -1);
    // Told as a full disk, never as a problem of the map's topology.
    const auto shown = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().text.find("No more storage capacity"), std::string::npos) << shown.back().text;
    EXPECT_EQ(shown.back().text.find("Topological"), std::string::npos) << shown.back().text;
    auto after = files();
    after["in.bna"] = before.at("in.bna");
    EXPECT_EQ(after, before);
    expect_no_work_files();
}

// A figure eight at x: a boundary that touches itself at (x+1, 1), which the
// conversion reports as a loop.
std::string eight(int x)
{
    const auto p = [](int px, int py) { return std::to_string(px) + "," + std::to_string(py) + "\r\n"; };
    return "\"Eight\",7\r\n" + p(x, 0) + p(x + 2, 0) + p(x + 1, 1) + p(x + 2, 2) + p(x, 2) + p(x + 1, 1) + p(x, 0);
}

// The error report and display file of the last conversion are replaced as
// a pair, as the map file set is: a kill anywhere leaves the old pair or,
// once the next start finishes the journal, the new one, never neither.
TEST_F(KilledConversion, AKillKeepsTheLastErrorReportOrTheNew)
{
    std::string input = workspace.file("in.bna"), output = workspace.file("map.006");
    const auto convert = [&](const std::string& text) {
        test::write_file(input, text);
        ui.queue_reply(reply::yes); // continue regardless of the errors
        BNA2QV_polygon_effe(input, output);
    };
    const auto pair = [&] {
        auto found = files();
        return std::pair{found.count("in.err") ? found.at("in.err") : "(none)",
                         found.count("in_Err.bna") ? found.at("in_Err.bna") : "(none)"};
    };
    convert(eight(0));
    ASSERT_EQ(shell.abort_flag, 0);
    const auto before = files();
    const auto old_pair = pair();
    ASSERT_NE(old_pair.first, "(none)");
    const std::string large = squares(150, 5) + eight(300) + eight(310);
    convert(large);
    ASSERT_EQ(shell.abort_flag, 0);
    const auto new_pair = pair();
    ASSERT_NE(new_pair, old_pair);
    // The loops are found from about the 230th progress step to the 270th.
    for (const auto& [where, nth] : {std::pair{FaultPoint::progress, 1L}, {FaultPoint::progress, 100L},
                                     {FaultPoint::progress, 235L}, {FaultPoint::progress, 250L},
                                     {FaultPoint::progress, 265L}, {FaultPoint::progress, 290L},
                                     {FaultPoint::record_write, 300L},
                                     {FaultPoint::commit_rename, 1L}, {FaultPoint::commit_rename, 2L},
                                     {FaultPoint::commit_rename, 3L}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(where)) + " #" + std::to_string(nth));
        restore(before);
        EXPECT_TRUE(test::killed_at(where, nth, [&] { convert(large); }));
        journal_settle_folder(workspace.str());
        const auto got = pair();
        EXPECT_TRUE(got == old_pair || got == new_pair) << got.first << "\n" << got.second;
    }
}

// The work files of the error report and display file that a kill leaves
// are the program's work files: the sweep at the end of the next run in the
// folder takes them, whether or not that conversion runs again.
TEST_F(KilledConversion, AKilledConversionsErrorWorkFilesGoWithTheNextSweep)
{
    std::string input = workspace.file("in.bna"), output = workspace.file("map.006");
    test::write_file(input, squares(150, 5) + eight(300) + eight(310));
    // Between the loops found and the pair put in place.
    ASSERT_TRUE(test::killed_at(FaultPoint::progress, 290, [&] {
        ui.queue_reply(reply::yes);
        BNA2QV_polygon_effe(input, output);
    }));
    journal_settle_folder(workspace.str());
    std::vector<std::string> left;
    for (const auto& [name, bytes] : test::folder_files(workspace.str()))
        if (name.starts_with(".~") && name.find("in") != std::string::npos)
            left.push_back(name);
    ASSERT_FALSE(left.empty()) << "the kill came before the error files were begun";
    filelist_kill(workspace.str() + "/*.tyd");
    for (const std::string& name : left)
        EXPECT_FALSE(fs::exists(workspace.file(name))) << "left by the kill: " << name;
}

// A conversion that finds no error removes the pair the last one left.
TEST_F(KilledConversion, AConversionWithoutErrorsRemovesTheLastErrorReport)
{
    std::string input = workspace.file("in.bna"), output = workspace.file("map.006");
    test::write_file(input, squares(4, 5) + eight(300));
    ui.queue_reply(reply::yes); // continue regardless of the errors
    BNA2QV_polygon_effe(input, output);
    ASSERT_EQ(shell.abort_flag, 0);
    ASSERT_TRUE(files().count("in.err"));
    ASSERT_TRUE(files().count("in_Err.bna"));
    test::write_file(input, squares(4, 5));
    BNA2QV_polygon_effe(input, output);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_FALSE(files().count("in.err"));
    EXPECT_FALSE(files().count("in_Err.bna"));
    expect_no_work_files();
}

TEST_F(KilledConversion, APointConversionKilledAnywhereKeepsTheOldTable)
{
    const auto convert = [&](const std::string& text) {
        test::write_file(workspace.file("in.bna"), text);
        shell.input_dataset_name = shell.input_file_path = workspace.file("in.bna");
        shell.result_file_path = workspace.file("stops.dbf");
        conv_BNA2QV_effe();
    };
    convert(points(3));
    ASSERT_EQ(shell.abort_flag, 0);
    const std::string old_table = test::read_file(workspace.file("STOPS001.DBF"));
    const std::string large = points(3000);
    for (const auto& [where, nth] : {std::pair{FaultPoint::progress, 1L}, {FaultPoint::progress, 40L},
                                     {FaultPoint::progress, 90L}, {FaultPoint::record_write, 1L}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(where)) + " #" + std::to_string(nth));
        ASSERT_TRUE(test::killed_at(where, nth, [&] { convert(large); }));
        EXPECT_EQ(test::read_file(workspace.file("STOPS001.DBF")), old_table);
    }

    // A file that breaks off after its scan: the old table stays too.
    convert(points(3) + "\"P9\",1\r\n");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(test::read_file(workspace.file("STOPS001.DBF")), old_table);
}

TEST_F(KilledConversion, ARefusedReplayLeavesTheSetBefore)
{
    test::write_file(workspace.file("old.bna"), squares(3, 0));
    std::string input = workspace.file("old.bna"), output = workspace.file("map.006");
    BNA2QV_polygon_effe(input, output);
    ASSERT_EQ(shell.abort_flag, 0);
    const auto before = files();
    // 511 triangles meet at one position, more than it may hold: found after the scan.
    test::write_file(workspace.file("fan.bna"), test::fan(511));
    const std::string log = std::string(test::full_log_header) +
                            "# BEGIN FILE CONVERSION SECTION\r\n     # CONVERT OPTION:\r\n        bna -> quorvan\r\n"
                            "     # INPUT FOLDER:\r\n        " +
                            workspace.str() + "/\r\n     # INPUT FILE:\r\n        fan.bna\r\n     # OUTPUT FOLDER:\r\n        " +
                            workspace.str() +
                            "/\r\n     # OUTPUT FILE:\r\n        map.006\r\n     # OUTPUT FILE MODE:\r\n        Overwrite\r\n"
                            "     # OBJECT TYPE:\r\n        polygon\r\n# END FILE CONVERSION SECTION\r\n";
    EXPECT_NE(test::replay_program(workspace, "convert.flg", log), 0);
    const auto after = test::folder_files(workspace.str());
    for (const auto& [name, bytes] : before) {
        ASSERT_EQ(after.count(name), 1u) << name;
        EXPECT_EQ(after.at(name), bytes) << name;
    }
    expect_no_work_files();
}

} // namespace
} // namespace qv

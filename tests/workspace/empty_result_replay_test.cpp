// Replayed commands that were asked for an output and produced none: the
// unattended run fails (exit 1), its report says why, and nothing is
// written in the output's place.
#include "platform/dbase.h"
#include "workspace_test_support.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// A location table whose groups (field GRP) are `groups`, one point each.
void group_table(const std::string& path, const std::vector<const char*>& groups)
{
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 32), dbase::character_field("XCOORD", 13),
                                dbase::character_field("YCOORD", 13), dbase::character_field("GRP", 20)});
    int n = 0;
    for (const char* group : groups) {
        ++n;
        dbase::Value value = std::monostate{};
        if (group)
            value = std::string(group);
        w.append({"L" + std::to_string(n), std::to_string(n), std::to_string(n * n), value});
    }
    w.commit();
}

// A project made on a machine where its files lay in /gone/place.
void moved_project(const test::TempFolder& ws)
{
    ProjectRecord record = test::default_record();
    record_store(record.work_space, "/gone/place/");
    record_store(record.map_file, "/gone/place/roads.006");
    record_store(record.map_extent_reference, "/gone/place/roads.006\r\n");
    test::write_file(ws.file("moved.fpf"), test::record_bytes(record));
}

TEST(EmptyResultReplay, TheRunFailsWithTheCommandsMessage)
{
    const struct {
        const char* log;
        const char* output; // must not appear
        const char* reason;
    } cases[] = {
        // Two groups of fewer than three points: no hull.
        {"empty_hull.flg", "Hull.BNA", "No Hull produced because no valid records were found"},
        // Only locations without a group: no circle.
        {"empty_circle.flg", "MBC00001.DBF", "No MBC produced because no valid records were found"},
        // The workspace it names is gone and nobody answers: nothing loads.
        {"moved_project.flg", nullptr, "was not opened:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        test::TempFolder ws;
        group_table(ws.file("PAIRS001.DBF"), {"A", "B", "A", nullptr, "No Allocation"});
        group_table(ws.file("UNSET001.DBF"), {nullptr, "No Allocation"});
        moved_project(ws);
        const std::string moved = test::read_file(ws.file("moved.fpf"));
        EXPECT_EQ(test::replay_program(ws, "run.flg", test::fixture_log(c.log, ws)), 1);
        const std::string report = test::read_file(ws.file("run_run.txt"));
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
        EXPECT_EQ(report.find("processed successfully!"), std::string::npos) << report;
        if (c.output) {
            EXPECT_FALSE(fs::exists(ws.file(c.output)));
        }
        EXPECT_EQ(test::read_file(ws.file("moved.fpf")), moved) << "a project not opened is left as it was";
    }
}

} // namespace
} // namespace qv

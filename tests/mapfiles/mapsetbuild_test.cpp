// A map file set built beside its target: the old set stays byte for byte
// until the commit, the commit replaces every member and the table and
// removes what the new set lacks, a refused commit renames nothing, and a
// kill leaves either the old set (with work files the next build removes)
// or a journal that the next open finishes.
#include "mapfiles/mapsetbuild.h"

#include "mapfiles/mapfileset.h"
#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "platform/dbase.h"
#include "platform/run_error.h"
#include "shell/state.h"
#include "support/kill_points.h"

#include <filesystem>
#include <set>

namespace qv {
namespace {

namespace fs = std::filesystem;

class MapSetBuilding : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_map_set(workspace, "square", "123456");
        test::write_file(workspace.file("square.00A"), "backup of an upgrade");
        test::write_file(workspace.file("SQUARE01.DBF"), "the old table");
        test::write_file(workspace.file("squares.006"), "another set");
    }
    // A line set of `edges` edges in place of square, with its table.
    void build_lines(int edges)
    {
        MapSetBuild build(workspace.file("square.006"), false);
        vertex_put(3, {7.4f, 2.0f});
        for (int i = 1; i <= edges; ++i) {
            vertex_put(2 + 2 * i, {float(i), 0});
            vertex_put(3 + 2 * i, {float(i), 1});
            EdgeRecord edge;
            edge.start_vertex = 2 + 2 * i;
            edge.end_vertex = 3 + 2 * i;
            edge_put(i, edge);
            edge_ref_put(i, i);
        }
        test::write_file(build.table_path(false), "the new line table");
        build.commit();
    }
    std::map<std::string, std::string> files() { return test::folder_files(workspace.str()); }
    void restore(const std::map<std::string, std::string>& wanted) { test::restore_files(workspace, wanted); }
};

TEST_F(MapSetBuilding, UntilTheCommitTheOldSetStaysAsItWas)
{
    const auto before = files();
    {
        MapSetBuild build(workspace.file("SQUARE.006"), true);
        vertex_put(1, {5, 5});
        test::write_file(build.table_path(true), "half a table");
        EXPECT_EQ(MapSetBuild::current(), &build);
        EXPECT_EQ(map_set_table_path(workspace.file("square.006"), true), build.table_path(true));
        EXPECT_EQ(files().at("square.006"), before.at("square.006"));
    }
    EXPECT_EQ(MapSetBuild::current(), nullptr);
    EXPECT_EQ(files(), before) << "no work file is left";
    EXPECT_EQ(map_set_table_path(workspace.file("square.006"), true), workspace.file("SQUARE01.DBF"));
}

TEST_F(MapSetBuilding, TheCommitReplacesTheWholeSet)
{
    // The old members in capitals: the new set takes their names, no twins.
    for (char d : std::string("123456"))
        fs::rename(workspace.file(std::string("square.00") + d), workspace.file(std::string("SQUARE.00") + d));
    build_lines(3);
    auto after = files();
    EXPECT_EQ(after.count("SQUARE.001") + after.count("SQUARE.002") + after.count("square.00A"), 0u)
        << "the area members and the backups of the old set are gone";
    EXPECT_EQ(after.at("SQUARE01.DBF"), "the old table") << "the table of the other kind stays";
    EXPECT_EQ(after.at("SQUARE03.DBF"), "the new line table");
    EXPECT_EQ(after.at("squares.006"), "another set");
    EXPECT_EQ(after.size(), 7u) << "the four members, two tables, the other set; no work file or journal";
    mapfile_open(workspace.file("square.006"), mapfile_mode::read);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_LT(mapfiles.map_file_version, 0);
    EXPECT_EQ(mapfiles.map_object_count, 3);
    mapfile_close();
}

TEST_F(MapSetBuilding, ARefusedCommitRenamesNothing)
{
    fs::permissions(workspace.file("square.005"), fs::perms::owner_read);
    const auto before = files();
    try {
        build_lines(2);
        ADD_FAILURE() << "a read-only member was replaced";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::permission_denied);
    }
    EXPECT_EQ(files(), before);
}

TEST_F(MapSetBuilding, AKillLeavesTheOldSetOrAJournalTheNextOpenFinishes)
{
    const auto before = files();
    ASSERT_FALSE(test::killed_at(FaultPoint::record_write, 0, [&] { build_lines(200); }));
    const auto built = files();
    const auto without_work_files = [](std::map<std::string, std::string> found) {
        std::erase_if(found, [](const auto& entry) { return entry.first.starts_with(".~"); });
        return found;
    };
    const struct {
        FaultPoint where;
        long nth;
        bool committed;
    } kills[] = {
        {FaultPoint::record_write, 1, false},  {FaultPoint::record_write, 500, false},
        {FaultPoint::commit_rename, 1, false}, {FaultPoint::commit_rename, 2, true},
        {FaultPoint::commit_rename, 4, true},  {FaultPoint::commit_rename, 6, true},
    };
    for (const auto& kill : kills) {
        SCOPED_TRACE(std::to_string(static_cast<int>(kill.where)) + " #" + std::to_string(kill.nth));
        restore(before);
        ASSERT_TRUE(test::killed_at(kill.where, kill.nth, [&] { build_lines(200); }));
        const auto left = files();
        if (!kill.committed) {
            EXPECT_EQ(without_work_files(left), before);
            EXPECT_NE(left, before) << "the killed run's work files";
        } else {
            mapfile_open(workspace.file("SQUARE.006"), mapfile_mode::read);
            mapfile_close();
            EXPECT_EQ(files(), built);
        }
        // The next build of the set removes what a killed one left.
        { MapSetBuild next(workspace.file("square.006"), true); }
        EXPECT_EQ(files(), kill.committed ? built : before);
    }
}

// A journal lost after a kill (`rm .~*`, or a copy that skips hidden files)
// leaves each file whole, old or new, and the set as the kill left it: the
// members carry no prints of each other or of the table, so a new table
// beside the old members opens as it stands, and a mix of members opens
// unless their records no longer fit. A build of the set mends it.
TEST_F(MapSetBuilding, AJournalLostAfterAKillLeavesEachFileOldOrNewUntilTheNextBuild)
{
    const auto before = files();
    build_lines(200);
    const auto built = files();
    const auto value = [](const std::map<std::string, std::string>& set, const std::string& name) {
        const auto found = set.find(name);
        return found == set.end() ? std::string("(absent)") : found->second;
    };
    // The journal, then the line table, .003, .004, .005 and .006: a kill
    // before the table's rename leaves the old set whole.
    const struct {
        long nth;
        bool opens;
    } kills[] = {{3, true}, {4, true}, {5, false}, {6, false}};
    for (const auto& kill : kills) {
        SCOPED_TRACE("kill before rename " + std::to_string(kill.nth));
        restore(before);
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, kill.nth, [&] { build_lines(200); }));
        for (const auto& [name, bytes] : files())
            if (name.starts_with(".~"))
                fs::remove(workspace.file(name));
        const auto left = files();
        EXPECT_NE(left, before);
        EXPECT_NE(left, built);
        std::set<std::string> names;
        for (const auto* set : {&before, &built, &left})
            for (const auto& entry : *set)
                names.insert(entry.first);
        for (const std::string& name : names)
            EXPECT_TRUE(value(left, name) == value(before, name) || value(left, name) == value(built, name))
                << name << " is neither the old file nor the new one";

        mapfile_open(workspace.file("square.006"), mapfile_mode::read);
        mapfile_close();
        EXPECT_EQ(shell.abort_flag == 0, kill.opens);
        shell.abort_flag = 0;
        EXPECT_EQ(files(), left) << "the open changes nothing";

        build_lines(200);
        EXPECT_EQ(files(), built);
    }
}

TEST_F(MapSetBuilding, TheNextBuildRemovesAKilledTableWriterToo)
{
    const auto before = files();
    // Killed while the table engine writes the set's work table.
    ASSERT_TRUE(test::killed_at(FaultPoint::progress, 0, [&] {
        MapSetBuild build(workspace.file("square.006"), true);
        dbase::TableWriter table(build.table_path(true), {dbase::character_field("LABEL", 32)});
        table.append({std::string("A")});
        ::kill(::getpid(), SIGKILL);
    }));
    EXPECT_NE(files(), before);
    { MapSetBuild next(workspace.file("square.006"), true); }
    EXPECT_EQ(files(), before);
}

} // namespace
} // namespace qv

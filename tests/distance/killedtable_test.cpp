// A distance table is one result: a build killed over an older table leaves
// the old members byte for byte until its journal is in place, and after
// that the next open of the table finishes the renames. A table whose
// members come from two builds is refused by the model that would read it.
#include "access/frame.h"
#include "distance/disttable.h"
#include "models/kernel.h"
#include "models/models.h"
#include "support/kill_points.h"
#include "fixture.h"

#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

class KilledTable : public test::DistanceTest {
protected:
    // The table's members and anything else of the user's.
    std::map<std::string, std::string> files() { return test::user_files(workspace); }
    // The journal lies at the marker of its first target, the ".011".
    bool journal_left() { return fs::exists(workspace.file(".~OD.011.commit")); }
    void build_new() { build("ORIGS001.DBF", "NEWDS001.DBF", "OD.010", reply::no); }
};

TEST_F(KilledTable, AKillAtEveryRenameLeavesTheOldTableOrTheNew)
{
    test::locations(workspace.file("NEWDS001.DBF"), {{6, 8}, {0, 0}, {3, 0}});
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0);
    const auto before = files();
    build_new();
    ASSERT_EQ(shell.abort_flag, 0);
    const auto after = files();
    for (const char* member : {"OD.010", "OD.011", "OD.014", "OD.015"})
        ASSERT_NE(after.at(member), before.at(member)) << member;

    // The journal, then .011, .015, .014 and the header .010.
    for (long nth = 1; nth <= 5; ++nth) {
        SCOPED_TRACE("kill before rename " + std::to_string(nth));
        test::restore_files(workspace, before);
        ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { build_new(); }));
        // Before the journal nothing changed; from it on the table is
        // committed, whatever part of the renames was done.
        EXPECT_EQ(journal_left(), nth > 1);
        if (nth <= 2) {
            EXPECT_EQ(files(), before);
        }
        // Any open of a member finishes what the kill left.
        distfile::header_read(workspace.file("OD.010"));
        EXPECT_FALSE(journal_left());
        EXPECT_EQ(files(), nth == 1 ? before : after);
        // The next build removes the killed one's work files.
        build_new();
        EXPECT_EQ(shell.abort_flag, 0);
        EXPECT_EQ(files(), after);
        test::expect_no_work_files(workspace);
    }
    test::restore_files(workspace, before);
    ASSERT_FALSE(test::killed_at(FaultPoint::commit_rename, 6, [&] { build_new(); }));
    EXPECT_EQ(files(), after);
}

TEST_F(KilledTable, AReadOnlyMemberIsRefusedBeforeAnythingIsRenamed)
{
    test::locations(workspace.file("NEWDS001.DBF"), {{6, 8}, {0, 0}, {3, 0}});
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::no);
    fs::permissions(workspace.file("OD.014"), fs::perms::owner_read);
    const auto before = files();
    build_new();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(files(), before);
    EXPECT_NE(last_message().find("OD.014"), std::string::npos) << last_message();
    fs::permissions(workspace.file("OD.014"), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(KilledTable, MembersOfTwoBuildsAreRefusedNamingTheTable)
{
    test::locations(workspace.file("NEWDS001.DBF"), {{6, 8}, {0, 0}, {3, 0}});
    build("ORIGS001.DBF", "DESTS001.DBF", "OD.010", reply::no);
    const std::map<std::string, std::string> old_members = {{"OD.014", bytes("OD.014")}, {"OD.015", bytes("OD.015")}};
    build_new();
    ASSERT_EQ(shell.abort_flag, 0);
    models_defaults();
    mapfiles.origin_count = 2;
    mapfiles.destination_count = 3;
    distance.disttable_base_path = workspace.file("OD");
    distance.disttable_extension = ".011";
    for (const bool by_columns : {false, true}) {
        SCOPED_TRACE(by_columns ? "centres are the destinations" : "centres are the origins");
        model.target_table_path = by_columns ? "DESTS001.DBF" : "ORIGS001.DBF";
        mapfiles.origin_file_path = "ORIGS001.DBF";
        mapfiles.destination_file_path = "DESTS001.DBF";
        model.providers_travel_flag = 0;
        model.run_col_count = by_columns ? 3 : 2;
        model.run_row_count = by_columns ? 2 : 3;
        const std::string index = by_columns ? "OD.014" : "OD.015";
        // The whole table's lists agree.
        EXPECT_NO_THROW(CentreLists{});
        // The old build's index beside the new matrix.
        test::write_file(workspace.file(index), old_members.at(index));
        try {
            CentreLists lists;
            ADD_FAILURE() << "a torn table was read";
        } catch (const RunError& e) {
            EXPECT_EQ(e.number(), err::unreadable_table);
            EXPECT_NE(std::string(e.what()).find("OD.011"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(index), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace qv

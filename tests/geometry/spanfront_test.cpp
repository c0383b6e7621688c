// The minimum spanning tree from its menu item: the method dialog, the save
// dialog and the refusals of the front end.
#include "geometry/quorgeneral.h"
#include "geometry/spanfront.h"

#include "network/fixture.h"
#include "tables/state.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Drives the spanning tree command from its menu entry, with a queued form handler choosing the
// method and a queued file giving the output name. The set-up supplies a distance table for three
// places, and the refusals are provoked by changing the shared mapfiles paths between calls.
class SpanFront : public test::NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // Read in rows of three, places 1 and 2 are 1 apart and place 3 is 5 from both.
        test::square_table(workspace, 3, {0, 1, 5, 1, 0, 5, 5, 5, 0});
    }
};

TEST_F(SpanFront, TheMethodAndTheNameChosenMakeTheTree)
{
    std::string shown;
    ui.queue_form("QuorGeneral", [&](ModalForm& form) {
        auto& f = static_cast<QuorGeneralForm&>(form);
        shown = f.caption + "|" + f["Option1_0"].text + "|" + f["Label_info"].text;
        f.Option_Click(1);
        f.OK_Click();
    });
    ui.queue_file(workspace.file("NEAR0002.DBF"));
    MainCreaSpan_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(shown, "Create miminum spanning tree|Full Tree|Create full minimum spanning tree in BNAfile or FlowFile "
                     "format");
    EXPECT_EQ(tables.option_text, "nearest neighbors");
    dbase::Table t(workspace.file("NEAR0002.DBF"));
    // A tree joining three places needs two links, which matches the two records.
    EXPECT_EQ(t.record_count(), 2);
}

TEST_F(SpanFront, CancelOrMissingFilesWriteNothing)
{
    ui.queue_form("QuorGeneral", [](ModalForm& form) { static_cast<QuorGeneralForm&>(form).Cancel_Click(); });
    MainCreaSpan_Go();
    // Cancel is no error, so the abort flag stays 0.
    EXPECT_EQ(shell.abort_flag, 0);
    mapfiles.distance_table_path.clear();
    MainCreaSpan_Go();
    EXPECT_EQ(last_message(),
              "In order to create a minimum spanning tree you must activate a Distance Table in your project!");
    // The distance table path is still empty here, yet the last message must name the differing
    // location files.
    mapfiles.destination_file_path = workspace.file("OTHER001.DBF");
    MainCreaSpan_Go();
    EXPECT_EQ(last_message(), "In order to create a minimum spanning tree the Origin File and the Destination File "
                              "in your project must be identical!");
    for (const auto& entry : fs::directory_iterator(workspace.file(".")))
        EXPECT_NE(entry.path().extension(), ".BNA") << entry.path();
}

} // namespace
} // namespace qv

// flow_calc_stat over the four towns and seven trips of the fixtures, worked
// out by hand:
//   Alpha>Bravo 7, Alpha>Alpha 3 (intrazonal), Bravo>Charlie 2.5,
//   Charlie>Bravo 9, Echo>Alpha 50 (no such origin), Delta>Alpha 0,
//   Bravo>Alpha 9.
#include "mapfiles/loaders.h"

#include "mapfiles/longop.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapfiles_test_support.h"
#include "platform/dbase.h"
#include "platform/state_registry.h"
#include "shell/state.h"

#include <array>
#include <filesystem>
#include <vector>

namespace qv {
namespace {

// Loads one town file as both origins and destinations, points the program state at a flow file
// and checks what flow_calc_stat leaves behind. SetUp fills rc_table and the flow settings; the
// helpers then change the file, the selection or an option before the scan, which puts its totals
// into the shared mapfiles state. A refused scan shows as -1 in shell.abort_flag and as the last
// message recorded by ui. Before another scan the flag has to be cleared and the file settings
// given again, since a refusal can empty them.
class FlowScan : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        test::copy_fixtures(workspace, {"TOWNS001.DBF", "TRIPS002.DBF"});
        // A named string is needed because the loader takes the path by reference and can empty
        // it.
        std::string towns = "TOWNS001.DBF";
        dbf1file_load("R", towns, mapfiles.origin_count);
        dbf1file_load("C", towns, mapfiles.destination_count);
        ASSERT_EQ(shell.abort_flag, 0);
        use_flow_file("TRIPS002.DBF");
    }
    // Only sets names and opens nothing, so a test may name a missing or unreadable file. All the
    // settings are written each time because a refused scan empties some of them.
    void use_flow_file(const std::string& name)
    {
        mapfiles.flow_file_path = name;
        mapfiles.flow_origin_field = "ORIG";
        mapfiles.flow_destination_field = "DEST";
        mapfiles.flow_size_field = "FLOW";
    }
    // Gives every row of one kind the same selectcode and leaves the other kinds alone, so passing
    // false deselects that whole kind. Each row is changed as a copy and written back through
    // update; ldex stays the active index.
    void select_only(const char* code, bool selected)
    {
        rc_table.set_index(RcIndex::ldex);
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            if (rc_table.row().RCcode != code)
                continue;
            RcRow row = rc_table.row();
            row.selectcode = selected;
            rc_table.update(row);
        }
    }
    // Takes 0, 1 or 2 and makes that entry the only true one of the three. Entry 4, which excludes
    // intrazonal flows, keeps its value.
    void choose(int option)
    {
        auto& o = mapfiles.flow_selection_options_edit;
        o[0] = o[1] = o[2] = false;
        o[option] = true;
    }
    // The placeholder avoids calling back() on an empty list and makes a failed comparison
    // readable.
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST_F(FlowScan, StatisticsOfAllFlows)
{
    flow_calc_stat();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const MapfilesState& m = mapfiles;
    // 7 + 3 + 2.5 + 9 + 0 + 9 = 30.5; the 50 from Echo is left out because no origin has that
    // name.
    EXPECT_FLOAT_EQ(m.flow_total, 30.5f);
    EXPECT_FLOAT_EQ(m.flow_size_max, 9);
    EXPECT_FLOAT_EQ(m.flow_size_min, 0) << "Delta>Alpha is the smallest considered flow";
    EXPECT_FLOAT_EQ(m.flow_width_reference, 9);
    // Origin x and y, then destination x and y: Charlie at (3, 6.5) and Bravo at (4.5, -1). Had
    // the later flow of 9 replaced the first, the array would start with Bravo.
    EXPECT_EQ(m.reference_flow_points, (std::array<float, 4>{3, 6.5f, 4.5f, -1}))
        << "of the two flows of 9, Charlie>Bravo came first";
    EXPECT_FLOAT_EQ(m.intrazonal_flow_total, 3);
    EXPECT_FLOAT_EQ(m.intrazonal_flow_min, 3);
    EXPECT_FLOAT_EQ(m.intrazonal_flow_max, 3);
    // The runner-up is Alpha with 7 + 3 = 10, so the intrazonal flow counts in the row sums too.
    EXPECT_FLOAT_EQ(m.origin_total_max, 11.5f) << "Bravo sends 2.5 + 9";
    EXPECT_FLOAT_EQ(m.destination_total_max, 16) << "Bravo receives 7 + 9";
    EXPECT_EQ(m.reference_flow_length, -1);
    EXPECT_EQ(m.flow_file_path, "TRIPS002.DBF");

    rc_table.set_index(RcIndex::ldex);
    // Freshly loaded rows have no total, and value_or(-1) would turn that into a failure, so the
    // scan must have stored a zero in each row.
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
        EXPECT_EQ(rc_table.row().total.value_or(-1), 0.0) << "row sums are discarded";
    EXPECT_EQ(rc_table.index(), RcIndex::ldex);
}

TEST_F(FlowScan, ExcludedIntrazonalFlowsCountNowhere)
{
    // Entry 4 drops Alpha>Alpha, which takes the total from 30.5 to 27.5. Alpha falls from 10 to 7
    // as origin and from 12 to 9 as destination, but held neither maximum, so both stay.
    mapfiles.flow_selection_options_edit[4] = true;
    flow_calc_stat();
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_FLOAT_EQ(mapfiles.flow_total, 27.5f);
    // -1 means that no intrazonal flow was counted, as distinct from a sum of 0.
    EXPECT_EQ(mapfiles.intrazonal_flow_total, -1);
    EXPECT_FLOAT_EQ(mapfiles.origin_total_max, 11.5f);
    EXPECT_FLOAT_EQ(mapfiles.destination_total_max, 16);
}

TEST_F(FlowScan, RowTotalsCountForSelectedRowsOnly)
{
    select_only("R", false);
    flow_calc_stat();
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_FLOAT_EQ(mapfiles.flow_total, 30.5f) << "flows from any tripend still count";
    // With no origin row selected there is no sum to take a maximum of, so it stays 0, while the
    // destinations are still selected and Bravo keeps its 16.
    EXPECT_EQ(mapfiles.origin_total_max, 0);
    EXPECT_FLOAT_EQ(mapfiles.destination_total_max, 16);

    choose(1); // to or from selected tripends: every destination is selected
    flow_calc_stat();
    EXPECT_FLOAT_EQ(mapfiles.flow_total, 30.5f);

    // This case comes last because the refusal empties the flow settings. A selection that leaves
    // no flow is reported just like a file whose names match nothing.
    choose(2); // between selected tripends: no origin is selected
    flow_calc_stat();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message(), "Flow file TRIPS002.DBF does not match\r\neither Origin or Destination File.\r\n\r\n"
                              "File will be removed from project");
    EXPECT_EQ(mapfiles.flow_file_path, "");
    EXPECT_EQ(mapfiles.flow_size_field, "");
}

TEST_F(FlowScan, OneInterzonalAndOneIntrazonalFlow)
{
    dbase::TableWriter writer(
        workspace.file("PAIR0002.DBF"),
        {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10), dbase::character_field("FLOW", 8)});
    writer.append({std::string("Alpha"), std::string("Bravo"), std::string("7")});
    writer.append({std::string("Delta"), std::string("Delta"), std::string("3,0")});
    writer.commit();
    use_flow_file("PAIR0002.DBF");
    // 2 is smaller than both flows, so it would survive as the minimum if the scan did not start
    // afresh.
    mapfiles.flow_size_min = 2; // from an earlier scan
    flow_calc_stat();
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_FLOAT_EQ(mapfiles.flow_total, 10);
    EXPECT_FLOAT_EQ(mapfiles.flow_size_max, 7);
    // The minimum comes from Delta>Delta, so intrazonal flows take part in it.
    EXPECT_FLOAT_EQ(mapfiles.flow_size_min, 3) << "sizes stored as text read with either separator";
    EXPECT_FLOAT_EQ(mapfiles.flow_width_reference, 7);
    EXPECT_FLOAT_EQ(mapfiles.intrazonal_flow_total, 3);
    EXPECT_FLOAT_EQ(mapfiles.intrazonal_flow_max, 3);
}

TEST_F(FlowScan, FlowFilesThatDoNotFit)
{
    dbase::TableWriter writer(
        workspace.file("NONE0002.DBF"),
        {dbase::character_field("ORIG", 10), dbase::character_field("DEST", 10), dbase::numeric_field("FLOW", 8, 1)});
    // Neither record can count: Echo is no origin, and Alpha>Bravo has known ends but a negative
    // size. A size of 0 is accepted, as Delta>Alpha shows in the fixture.
    writer.append({std::string("Echo"), std::string("Alpha"), 5.0});
    writer.append({std::string("Alpha"), std::string("Bravo"), -1.0});
    writer.commit();
    use_flow_file("NONE0002.DBF");
    flow_calc_stat();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Flow file NONE0002.DBF does not match"), std::string::npos);
    EXPECT_EQ(mapfiles.flow_file_path, "");

    // Cleared so that the -1 checked below can only come from the next scan.
    shell.abort_flag = 0;
    use_flow_file("GONE0002.DBF");
    flow_calc_stat();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(last_message(), "Flow File contains no valid records:\r\nGONE0002.DBF\r\n\r\n"
                              "File will be removed from project");

    shell.abort_flag = 0;
    use_flow_file("TRIPS002.DBF");
    // Must follow use_flow_file, which sets the size field back to FLOW.
    mapfiles.flow_size_field = "VOLUME";
    flow_calc_stat();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_NE(last_message().find("Field VOLUME does not exist in flow file TRIPS002.DBF"), std::string::npos)
        << last_message();
}

TEST_F(FlowScan, UnreadableFlowFilesAreReportedAsWhatTheyAre)
{
    // Neither can be read, not even by root.
    std::filesystem::create_directory(workspace.file("DIRS0002.DBF"));
    // A link that points to itself can never be resolved, so opening it fails although the name
    // exists.
    std::filesystem::create_symlink(workspace.file("LOOP0002.DBF"), workspace.file("LOOP0002.DBF"));
    for (const std::string name : {"DIRS0002.DBF", "LOOP0002.DBF"}) {
        SCOPED_TRACE(name);
        shell.abort_flag = 0;
        use_flow_file(name);
        flow_calc_stat();
        EXPECT_EQ(shell.abort_flag, -1);
        const std::string shown = last_message();
        // That text is what a missing file gets; these names exist, so the access error and the
        // full path must be shown instead.
        EXPECT_EQ(shown.find("no valid records"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Path/File access error"), std::string::npos) << shown;
        EXPECT_NE(shown.find(workspace.file(name)), std::string::npos) << shown;
    }
}

TEST_F(FlowScan, ProgramResetLeavesNoDisplayOrInjectedFaultBehind)
{
    loader_display::begin("Scanning TRIPS002.DBF...");
    dbase::inject_write_failure(1);
    reset_program_state();

    // Set after the reset so that only loader_display::end could change it.
    shell.quormain.menus_enabled = false;
    loader_display::end();
    EXPECT_FALSE(shell.quormain.menus_enabled) << "a display left open before the reset is not closed after it";
    // An armed write failure that outlived the reset would make this table creation throw.
    EXPECT_NO_THROW(dbase::create_table(workspace.file("AFTER.DBF"), {dbase::numeric_field("X", 5, 0)}));
}

} // namespace
} // namespace qv

// The Store Model Results dialog: the rows every command gets (descriptions,
// proposed names, lists, decimals, stored rows), and its OK and Cancel as a
// user drives them through the scripted driver: new and existing names, the
// overwrite questions and what they leave for unselected records, refused
// entries that keep the dialog open and the slots as they were.
#include "tables/quorsave.h"
#include "table_fixtures.h"
#include "platform/run_error.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <functional>

namespace qv {
namespace {

using dbase::Value;

// Every table the recipes name, each with a key field of its own, so that a
// row's list shows which table it came from.
struct Files {
    // Full paths inside the test's workspace, filled by SetUp, so a test can put a table's path
    // into an expected message or point another slot of the program state at it.
    std::string netw, flows, target, source, origin, destination, centres;
};

// What the dialog is told about the project's origin, destination, flow and map files. It is a
// global because the hook takes a plain function, which can't capture the fixture; a test changes
// it before it prepares the dialog.
ResultFilesView files_now;
// Returns a copy of files_now as it stands at the call, so a change made between two runs in one
// test is seen by the second run.
ResultFilesView test_files()
{
    return files_now;
}

// Fixture for the dialog tests: SetUp writes one small table per role and points the program state
// at them, command() picks the menu command, and run() opens the dialog with a scripted user.
// Tests of the proposals alone call command() and quorsave_init() instead and read the form
// through quorsave_form().
class QuorSaveTest : public test::ProgramTest {
protected:
    // The base class goes first, since the tables below are written into its workspace and the
    // paths are then put into the program state.
    void SetUp() override
    {
        test::ProgramTest::SetUp();
        // The global outlives a test, so counts, subset flags and map settings left by an earlier
        // one are cleared before the paths are filled in.
        files_now = {};
        // Writes one table and returns its full path. The default is a single row with a single
        // value, which fits the tables that have just a key field; a table with a second column
        // passes rows of its own so that each row has a value for each field.
        auto one = [&](const std::string& name, std::vector<dbase::Field> fields,
                       std::vector<std::vector<Value>> rows = {{std::string("a")}}) {
            const std::string path = workspace.file(name);
            test::make_table(path, fields, rows);
            return path;
        };
        // FAANYDIR1 is already a column here, which is why the any-direction flow row is expected
        // to propose FAanydir2 while its two neighbours still propose number 1.
        f.netw = one("NETW1.DBF", {dbase::character_field("NETKEY", 4), dbase::numeric_field("FAANYDIR1", 8, 2)},
                     {{std::string("a"), 1.0}});
        f.flows = one("TRIPS002.DBF", {dbase::character_field("FLOWKEY", 4)});
        // CADEMAND1 serves several tests: it moves the proposed demand name on to CAdemand2, it is
        // the existing field the overwrite questions are about, and its three decimals differ from
        // the two a demand row starts with.
        f.target = one("CENTRES1.DBF", {dbase::character_field("CENTKEY", 4), dbase::numeric_field("CADEMAND1", 9, 3)},
                       {{std::string("a"), 1.125}, {std::string("b"), 2.5}});
        f.source = one("CLIENTS1.DBF", {dbase::character_field("CLIKEY", 4)});
        // POP is a second column, so the list of an origin row can be told from a list that holds
        // the key alone.
        f.origin = one("ORIGS1.DBF", {dbase::character_field("ORIGKEY", 4), dbase::numeric_field("POP", 8, 0)},
                       {{std::string("a"), 10.0}});
        f.destination = one("DESTS1.DBF", {dbase::character_field("DESTKEY", 4)});
        f.centres = one("POTC1.DBF", {dbase::character_field("POTKEY", 4)});
        // The two files below take the first numbers of their series, so the expected proposals
        // are IMfus002.txt and GvViz022.DBF. They also appear in the lists of the file rows. Their
        // contents are not a real report or table; the tests use no more than their names.
        test::write_file(workspace.file("IMfus001.txt"), "report");
        test::write_file(workspace.file("GvViz012.DBF"), "x");

        // The dialog finds its tables in two places: network, centre, client and potential centre
        // paths come from the shell and tables state, while origin, destination and flow paths
        // come through the hook. Both have to be filled before a form is prepared.
        shell.input_dataset_name = f.netw;
        shell.target_table_path = f.target;
        tables.field_source_file = f.source;
        tables.potential_centre_file = f.centres;
        files_now.origin_file_path = f.origin;
        files_now.destination_file_path = f.destination;
        files_now.flow_file_path = f.flows;
    }

    // The running command as the menu records it.
    static void command(const char* caption) { shell.current_command = caption2command(std::string_view(caption)); }

    // Prepares the dialog for `caption` and has the scripted user act on it.
    bool run(const char* caption, std::function<void(QuorSaveForm&)> script)
    {
        // The command has to be recorded before quorsave_ask, because the form's rows are chosen
        // by it.
        command(caption);
        // The script is copied into the queued lambda. The cast is to a reference, so a form of
        // another class under this name throws std::bad_cast instead of handing the script a null
        // pointer.
        ui.queue_form("QuorSave", [script](ModalForm& form) { script(dynamic_cast<QuorSaveForm&>(form)); });
        // True when OK was accepted, false when the dialog was cancelled or closed by its box.
        return quorsave_ask();
    }

    // The texts of one kind of event, in the order the transcript holds them, so front() is the
    // earliest since the last clear_transcript and back() the latest.
    std::vector<std::string> texts(UiEvent::Kind kind) const
    {
        std::vector<std::string> out;
        for (const auto& e : ui.events(kind))
            out.push_back(e.text);
        return out;
    }

    // Named f in the fixture; some script lambdas below use f for their form parameter instead,
    // which hides this one.
    Files f;
    // A member rather than a local in SetUp, so that the replaced source stays in force for the
    // whole test body.
    HookOverride<ResultFilesSource> source{result_files_hook(), &test_files};
};

// What one row of the dialog should look like after quorsave_init.
struct Row {
    // Index into the form's rows, and not the position in the expected list: the potential model
    // with model type 3 is expected to fill slot 1 and leave slot 0 hidden.
    int slot;
    std::string topic;
    std::string name;
    std::string decimals; // "" hidden
    // Checked against both the tick and the enabled state, as a row that is not stored is shown
    // greyed.
    bool stored;
    std::string first_listed; // first entry of the name list, "" none
};

// One expected dialog, shared by the captions that produce it. A caption can stand in several
// entries when the model type changes its rows.
struct Entry {
    std::vector<const char*> captions;
    std::string dialog_caption;
    std::vector<Row> rows;
    // Left at 0 except for the potential models, where 5 is expected to give the origin row, 3 the
    // destination row and 4 no row at all.
    std::int16_t model_type = 0;
};

// Prepares the form for each caption in turn without showing it and compares it with the table.
// The form is prepared again and again in one test, so a row left over from the previous command
// would be caught as well.
TEST_F(QuorSaveTest, EveryCommandGetsItsRows)
{
    const std::string any = "Store Model Results";
    // Slots missing from an entry are expected to be hidden and not stored, so an entry with an
    // empty row list, such as the one for an unknown or empty caption, asserts a dialog with the
    // general title and nothing in it.
    const std::vector<Entry> entries = {
        {{"&Flow Assignment to Network"},
         "Store Flow Assignment Results",
         {{0, "Flows in any direction in NETW1.DBF", "FAanydir2", "2", true, "NETKEY"},
          {1, "Flows in positive direction in NETW1.DBF", "FAposdir1", "2", false, "NETKEY"},
          {2, "Flows in negative direction in NETW1.DBF", "FAnegdir1", "2", false, "NETKEY"}}},
        {{"Trip &End Ranking"},
         "Store Trip End Ranking Results",
         {{0, "Trip End Distance in TRIPS002.DBF", "TEactdis1", "7", false, "FLOWKEY"},
          {1, "Trip End Rank in TRIPS002.DBF", "TEactrnk1", "", true, "FLOWKEY"},
          {2, "Closest Alternative Distance in TRIPS002.DBF", "TEclsdis1", "7", false, "FLOWKEY"},
          {3, "Label of Closest Alternative in TRIPS002.DBF", "TEclslab1", "", false, "FLOWKEY"}}},
        {{"&Transport Network Analysis"},
         "Store Transport Network Analysis Results",
         {{0, "Distance to Centre as new column in NETW1.DBF", "NAdistan1", "7", true, "NETKEY"},
          {1, "Centre Label as new column in NETW1.DBF", "NAcentre1", "", true, "NETKEY"},
          {2, "Path from Client to Centre as new column in NETW1.DBF", "NAonpath1", "2", true, "NETKEY"}}},
        {{"&Continuous Zirodezi Analysis"},
         any,
         {{0, "Step by step fusion report as text file", "IMfus002.txt", "", true, "IMfus001.txt"},
          {1, "Fusion dendrogram as text file", "IMdend01.txt", "", true, "IMfus001.txt"}}},
        {{"New Variable &Origin File", "New Variable &Destination File", "New Variable &Map File", "&Calculate Field"},
         "Store New Field",
         {{0, "Calculation Results as new column in CENTRES1.DBF", "NewField1", "2", true, "CENTKEY"}}},
        {{"&Proces Zirodezi Fusion Report"},
         "Store New Field/File",
         {{0, "Fusion Results as new column in CENTRES1.DBF", "FR_s001_25", "2", true, "CENTKEY"},
          {1, "Aggregated flows as new dBASE file", "AgViz012.DBF", "2", true, "GvViz012.DBF"}}},
        {{"&Multi Modal"},
         "Store Multi Modal Accessibility Measure",
         {{0, "Calculation Results as new column in CLIENTS1.DBF", "MultMode1", "2", true, "ORIGKEY"}}},
        {{"&Minimum Sum Method"},
         "Store Spatial Aggregation",
         {{0, "Aggregation Results as new column in CLIENTS1.DBF", "MinimSum1", "", true, "CLIKEY"}}},
        {{"&Regular Proximity Count"},
         "Store Proximity Count Results",
         {{0, "Proximity Count scores as new column in CENTRES1.DBF", "PrxCount1", "2", true, "CENTKEY"}}},
        {{"&Pareto Cover Set"},
         "Store Pareto Cover Set",
         {{0, "Pareto Dominance as new column in CENTRES1.DBF", "ParCDomi1", "2", true, "CENTKEY"},
          {1, "Pareto Equality as new column in CENTRES1.DBF", "ParCEqua1", "2", true, "CENTKEY"}}},
        {{"&Proximity Count in Competition"},
         "Store Proximity Count in Competition Results",
         {{0, "Proximity Count scores as new column in CENTRES1.DBF", "PCntComp1", "2", true, "CENTKEY"}}},
        {{"Pro&ximity Coefficient in Competition"},
         "Store Proximity Coefficient in Competition Results",
         {{0, "Proximity Coefficient scores as new column in CENTRES1.DBF", "PCoefComp1", "2", true, "CENTKEY"}}},
        {{"&Average Distance in Competition"},
         "Store Average Distance in Competition Results",
         {{0, "Average Distance scores as new column in CENTRES1.DBF", "AvDstComp1", "7", true, "CENTKEY"}}},
        {{"&Worst Case Distance in Competition"},
         "Store Worst Case Distance in Competition Results",
         {{0, "Worst Case Distance scores as new column in CENTRES1.DBF", "WcDstComp1", "7", true, "CENTKEY"}}},
        {{"&Regular Threshold Distance"},
         "Store Threshold Distances",
         {{0, "Threshold Distances as new column in CENTRES1.DBF", "Thrsdist1", "7", true, "CENTKEY"}}},
        {{"&Average Threshold Distance"},
         "Store Average Distances",
         {{0, "Average Distances as new column in CENTRES1.DBF", "Avrgdist1", "7", true, "CENTKEY"}}},
        {{"&Threshold Distance in Competition"},
         "Store Threshold Distances in Competition",
         {{0, "Threshold Distances as new column in CENTRES1.DBF", "Thrscomp1", "7", true, "CENTKEY"}}},
        {{"Proximity &Coefficients"},
         "Store results Proximity Coefficient calculation",
         {{0, "Proximity Coefficient scores as new column in CENTRES1.DBF", "PrxCoeff1", "2", true, "CENTKEY"}}},
        {{"&Gravity Surface"},
         "Store results Gravity Surface calculation",
         {{0, "Gravity Surface scores as new column in POTC1.DBF", "Gravsurf1", "2", true, "POTKEY"}}},
        {{"&Origin Constrained Potential Model", "&Destination Constrained Potential Model"},
         "Store Potential modelling results",
         {{0, "Potential Score per origin as new column in ORIGS1.DBF", "PotOrign1", "2", true, "ORIGKEY"}},
         5},
        {{"&Destination Constrained Potential Model"},
         "Store Potential modelling results",
         {{1, "Potential Score per destination as new column in DESTS1.DBF", "PotDestn1", "2", true, "DESTKEY"}},
         3},
        {{"&Origin Constrained Potential Model"}, "Store Potential modelling results", {}, 4},
        {{"Integrated &Gravity Model (Garin-Lowry)"},
         any,
         {{0, "Allocated Population per origin as new column in ORIGS1.DBF", "Populati1", "2", true, "ORIGKEY"},
          {1, "Allocated Service Emplyment per destination as new column in DESTS1.DBF", "ServEmpl1", "2", true,
           "DESTKEY"}}},
        {{"&Unconstrained Gravity Model"},
         any,
         {{0, "Summed interaction per origin as new column in ORIGS1.DBF", "GravOrig1", "2", true, "ORIGKEY"},
          {1, "Summed interaction per destination as new column in DESTS1.DBF", "Gravdest1", "2", true, "DESTKEY"},
          {2, "Interaction matrix as new dBASE file", "GvViz022.DBF", "2", false, "GvViz012.DBF"},
          {3, "Interaction matrix as new Quorvan *.010/013 file", "GrvViz01.013", "", false, ""}}},
        {{"&Origin Constrained Gravity Model"},
         any,
         {{0, "Attraction estimation per origin as new column in ORIGS1.DBF", "AttrOrig1", "2", false, "ORIGKEY"},
          {1, "Summed interaction per destination as new column in DESTS1.DBF", "Gravdest1", "2", true, "DESTKEY"},
          {2, "Interaction matrix as new dBASE file", "GvViz022.DBF", "2", false, "GvViz012.DBF"},
          {3, "Interaction matrix as new Quorvan *.010/013 file", "GrvViz01.013", "", false, ""}}},
        {{"&Destination Constrained Gravity Model"},
         any,
         {{0, "Summed interaction per origin as new column in ORIGS1.DBF", "GravOrig1", "2", true, "ORIGKEY"},
          {1, "Attraction estimation per destination as new column in DESTS1.DBF", "Attrdest1", "2", false, "DESTKEY"},
          {2, "Interaction matrix as new dBASE file", "GvViz022.DBF", "2", false, "GvViz012.DBF"},
          {3, "Interaction matrix as new Quorvan *.010/013 file", "GrvViz01.013", "", false, ""}}},
        {{"Dou&bly Constrained Gravity Model"},
         any,
         {{0, "Attraction estimation per origin as new column in ORIGS1.DBF", "AttrOrig1", "2", false, "ORIGKEY"},
          {1, "Attraction estimation per destination as new column in DESTS1.DBF", "Attrdest1", "2", false, "DESTKEY"},
          {2, "Interaction matrix as new dBASE file", "GvViz022.DBF", "2", true, "GvViz012.DBF"},
          {3, "Interaction matrix as new Quorvan *.010/013 file", "GrvViz01.013", "", false, ""}}},
        {{"&Sum Selected Row/Column Totals"},
         "Store Interaction Summation",
         {{0, "Interaction summed by origin as new column in ORIGS1.DBF", "Orignsum1", "2", true, "ORIGKEY"},
          {1, "Interaction summed by destination as new column in DESTS1.DBF", "Destnsum1", "2", true, "DESTKEY"},
          {2, "Intrazonal Interaction by origin as new column in ORIGS1.DBF", "OrigIntra1", "2", false, "ORIGKEY"},
          {3, "Intrazonal Interaction by destination as new column in DESTS1.DBF", "DestIntra1", "2", false,
           "DESTKEY"}}},
        {{"&Location Profiles (Individual)", "No Such Command", ""}, any, {}},
        {{"&Regular Catchment Areas"},
         "Store results Catchment Area Analysis",
         {{0, "Sum of Allocated Demand as new column in CENTRES1.DBF", "CAdemand2", "2", true, "CENTKEY"},
          {1, "Allocation Centre Label as new column in CLIENTS1.DBF", "CAcentre1", "", true, "CLIKEY"},
          {2, "Allocation Centre Distance as new column in CLIENTS1.DBF", "CAdistan1", "7", true, "CLIKEY"},
          {3, "Remaining (Unsatisfied) Demand as new column in CLIENTS1.DBF", "CAremain1", "2", true, "CLIKEY"},
          {4, "Proximity Coefficient as new column in CENTRES1.DBF", "CApxcoef1", "2", true, "CENTKEY"},
          {5, "Threshold Distance as new column in CENTRES1.DBF", "CAthdist1", "7", true, "CENTKEY"}}},
        {{"Catchment Areas with Linear &Optimization"},
         "Store results Catchment Area Linear Optimization",
         {{0, "Sum of Allocated Demand as new column in CENTRES1.DBF", "COdemand1", "2", true, "CENTKEY"},
          {1, "Allocation Centre Label as new column in CLIENTS1.DBF", "COcentre1", "", true, "CLIKEY"},
          {2, "Allocation Centre Distance as new column in CLIENTS1.DBF", "COdistan1", "7", true, "CLIKEY"},
          {3, "Shadow Prices per Centre as new column in CENTRES1.DBF", "COcrpric1", "2", true, "CENTKEY"},
          {4, "Shadow Prices per Client as new column in CLIENTS1.DBF", "COclpric1", "2", true, "CLIKEY"}}},
        {{"&Lowest Mean Trip Cost Alternate "},
         "Store 'best' location per Catchment Area ",
         {{0, "Total Trip Cost per Catchment Area (all locations) in CENTRES1.DBF", "COallTTL1", "2", true, "CLIKEY"},
          {1, "Mean Trip Cost per Catchment Area (all locations) in CLIENTS1.DBF", "COallMTL1", "2", true, "CLIKEY"},
          {2, "Mean Trip Cost per Catchment Area (best location only) in CLIENTS1.DBF", "CObstMTL1", "2", true,
           "CLIKEY"},
          {3, "Mean Trip Cost per Catchment Area (worst location only) in CLIENTS1.DBF", "COwstMTL1", "2", true,
           "CLIKEY"}}},
        {{"&Lowest Worst Case Cost Alternate "},
         "Store 'worst' location per Catchment Area ",
         {{0, "Total Trip Cost per Catchment Area (all locations) in CENTRES1.DBF", "COallTTC1", "2", true, "CLIKEY"},
          {1, "Highest Trip Cost per Catchment Area (all locations) in CLIENTS1.DBF", "COallHTC1", "2", true, "CLIKEY"},
          {2, "Highest Trip Cost per Catchment Area (best location only) in CLIENTS1.DBF", "CObstHTC1", "2", true,
           "CLIKEY"},
          {3, "Highest Trip Cost per Catchment Area (worst location only) in CLIENTS1.DBF", "COwstHTC1", "2", true,
           "CLIKEY"}}},
        {{"Second Best Catchment &Distance"},
         "Store results Second Best Catchment Area Analysis",
         {{0, "Best Allocation Centre Label as new column in CLIENTS1.DBF", "FBcentre1", "", true, "CLIKEY"},
          {1, "Best Catchment Distance as new column in CLIENTS1.DBF", "FBdistan1", "7", true, "CLIKEY"},
          {2, "Second Best Allocation Centre Label as new column in CLIENTS1.DBF", "SBcentre1", "", true, "CLIKEY"},
          {3, "Second Best Catchment Distance as new column in CLIENTS1.DBF", "SBdistan1", "7", true, "CLIKEY"}}},
        {{"Second Best Catchment &Statistics"},
         "Store Second Best Catchment Statistics",
         {{0, "Average Second Best Distance as new column in CLIENTS1.DBF", "SBAvrDis1", "7", true, "CLIKEY"},
          {1, "Worst Case Second Best Distance as new column in CLIENTS1.DBF", "SBWCsDis1", "7", true, "CLIKEY"},
          {2, "Unique Allocated Demand as new column in CLIENTS1.DBF", "SBUniDem1", "2", true, "CLIKEY"}}},
        {{"Add Polygon Label to D&estination Locations"},
         "Store Polygon Label",
         {{0, "Polygon Label as new column in CENTRES1.DBF", "PIPlabel1", "", true, "CENTKEY"}}},
        {{"Add Polygon Label to O&rigin Locations "},
         "Store Polygon Label",
         {{0, "Polygon Label as new column in CLIENTS1.DBF", "PIPlabel1", "", true, "CLIKEY"}}},
        {{"&Longest Distance to Boundary from Gravity Points", "Longest Distance to Boundary from &MBR Center Points"},
         "Store Longest Distance to Boundary",
         {{0, "Longest Distance to Boundary as new column in CLIENTS1.DBF", "LongDist1", "7", true, "CLIKEY"}}},
    };

    // The report's name and the step count make the proposed fusion field: the last four
    // characters of IMfus001 and the 25 steps give FR_s001_25, which fills the ten characters of a
    // field name exactly.
    shell.input_file_path = workspace.file("IMfus001.txt");
    tables.fusion_step_count = 25;
    tables.model_kind_text = "potential model";
    for (const Entry& entry : entries) {
        for (const char* caption : entry.captions) {
            SCOPED_TRACE(caption);
            // Set again for each caption, so that the type of a potential model entry does not
            // carry over to the commands after it.
            tables.model_type = entry.model_type;
            command(caption);
            quorsave_init();
            const QuorSaveForm* form = quorsave_form();
            // An ASSERT, because the checks below dereference the form and a null pointer would
            // end the whole test program.
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->Caption, entry.dialog_caption);
            // Notes which slots the entry describes; the second loop checks the remaining ones.
            std::array<bool, result_slot_count> used{};
            for (const Row& want : entry.rows) {
                SCOPED_TRACE("row " + std::to_string(want.slot));
                used[static_cast<std::size_t>(want.slot)] = true;
                const QuorSaveRow& got = form->rows[static_cast<std::size_t>(want.slot)];
                EXPECT_TRUE(got.visible);
                EXPECT_EQ(got.Topic, want.topic);
                EXPECT_EQ(got.CBXfiname.text, want.name);
                // A hidden decimals box is compared as an empty text, so a single check covers
                // both its visibility and its number.
                EXPECT_EQ(got.decimals_visible ? got.Decimals : "", want.decimals);
                EXPECT_EQ(got.Store, want.stored);
                EXPECT_EQ(got.enabled, want.stored); // unchecked rows stay greyed
                // An empty list is compared as an empty text too, which avoids calling front() on
                // it. The matrix row for a *.010/013 file is expected to have no list.
                EXPECT_EQ(got.CBXfiname.items.empty() ? "" : got.CBXfiname.items.front(), want.first_listed);
                // The limit follows the kind of name: 10 characters for a dBASE field, 12 for a
                // file name of eight, a dot and three, and 100 for a text file. The .txt test has
                // to come first, since those names contain a dot as well and would otherwise be
                // given 12.
                EXPECT_EQ(got.name_limit, ends_with(want.name, ".txt")               ? 100
                                          : want.name.find('.') != std::string::npos ? 12
                                                                                     : 10);
            }
            // Hidden is not enough for a slot that is not described: it must also be unticked, or
            // a result the user can't see would count as one to store.
            for (int i = 0; i < result_slot_count; ++i) {
                if (used[static_cast<std::size_t>(i)])
                    continue;
                const QuorSaveRow& got = form->rows[static_cast<std::size_t>(i)];
                EXPECT_FALSE(got.visible) << "row " << i;
                EXPECT_FALSE(got.Store) << "row " << i;
            }
            // Preparing the form must leave the flag lowered and the pointer normal again,
            // whatever the command was, an unknown one included.
            EXPECT_EQ(tables.decimals_detection_flag, 0);
            EXPECT_FALSE(shell.quormain.busy_pointer);
        }
    }
}

// Covers proposals that depend on more than the command: the cluster name option, which can take
// away the dendrogram row, and the report name and step count, which together make the name of the
// fusion field.
TEST_F(QuorSaveTest, SuggestionsFollowTheWorkspaceAndTheZirodeziOptions)
{
    // Cluster names inherited from the largest sum of flows: no dendrogram.
    tables.cluster_name_option = 255;
    // The option has to be set before the form is prepared, as the rows are settled in
    // quorsave_init.
    command("&Continuous Zirodezi Analysis");
    quorsave_init();
    EXPECT_TRUE(quorsave_form()->rows[0].visible);
    EXPECT_FALSE(quorsave_form()->rows[1].visible);
    EXPECT_FALSE(quorsave_form()->rows[1].Store);

    struct Case {
        std::string report;
        float steps;
        std::string name;
    };
    // The name is FR_, the end of the report's base name, an underscore and the steps, in ten
    // characters at most. The steps keep their place and the report gives way: 125 leaves room for
    // 001, 8 leaves room for us001, and the short name ab fits whole. With 1234567 nothing is left
    // for the report, and the eleven characters of FR__1234567 are cut to FR__123456.
    for (const Case& c : std::vector<Case>{{"IMfus001.txt", 125, "FR_001_125"},
                                           {"IMfus001.txt", 8, "FR_us001_8"},
                                           {"ab.txt", 25, "FR_ab_25"},
                                           {"IMfus001.txt", 2.5f, "FR_us001_2"},
                                           {"IMfus001.txt", 1234567, "FR__123456"}}) {
        // The path and the step count are read when the form is prepared, so both are set before
        // quorsave_init in each pass.
        shell.input_file_path = workspace.file(c.report);
        tables.fusion_step_count = c.steps;
        command("&Proces Zirodezi Fusion Report");
        quorsave_init();
        EXPECT_EQ(quorsave_form()->rows[0].CBXfiname.text, c.name) << c.report << " " << c.steps;
    }
}

// A table that can't be opened must cost no more than the list of the row that needs it; the other
// rows and their names are still prepared.
TEST_F(QuorSaveTest, AnUnreadableTableEmptiesOnlyItsOwnRow)
{
    // This file is never created, so reading the centre table's fields fails while the client
    // table is still there.
    shell.target_table_path = workspace.file("MISSING1.DBF");
    command("&Regular Catchment Areas");
    quorsave_init();
    const QuorSaveForm& form = *quorsave_form();
    EXPECT_TRUE(form.rows[0].CBXfiname.items.empty());
    // Number 1 and not 2: without the table's fields there is no CADEMAND1 to avoid.
    EXPECT_EQ(form.rows[0].CBXfiname.text, "CAdemand1");
    // The next row draws on the client table and has that table's one field in its list.
    EXPECT_EQ(form.rows[1].CBXfiname.items, std::vector<std::string>{"CLIKEY"});
    // The failed read leaves its mark in the abort flag although the form itself is there to be
    // used.
    EXPECT_EQ(shell.abort_flag, -1);
    // The flag has to be lowered on the failing path as well, not just after a successful read.
    EXPECT_EQ(tables.decimals_detection_flag, 0);
}

// The plain way through OK: new names are taken without a question, the ticked rows reach the
// slots and the unticked ones are flagged 0.
TEST_F(QuorSaveTest, OkWithANewNameStoresTheCheckedRows)
{
    const bool confirmed = run("&Sum Selected Row/Column Totals", [](QuorSaveForm& form) {
        form.rows[0].CBXfiname.text = "Outflow";
        form.rows[0].Decimals = "0";
        // Unticked by the user: the property is changed first and then the handler is called, as a
        // click on the box would do.
        form.rows[1].Store = false;
        form.Store_Click(1);
        // Ticked without calling the handler, which shows that OK goes by the tick itself. Its
        // name is left as proposed.
        form.rows[2].Store = true;
        form.rows[2].Decimals = "2.5"; // halves to the even number
        form.Command1_Click();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(shell.abort_flag, 0);
    // A stored slot is -1 and one that is not stored is 0. Slot 0 was ticked from the start, slot
    // 1 was unticked and slot 2 was ticked in the script.
    EXPECT_EQ(tables.result_field_flags, (std::array<std::int16_t, 6>{-1, 0, -1, 0, 0, 0}));
    EXPECT_EQ(tables.result_field_names[0], "Outflow");
    EXPECT_EQ(tables.result_field_names[2], "OrigIntra1");
    // The typed 0 replaces the proposed 2 decimals, so zero is an entry like another and not taken
    // for a missing one.
    EXPECT_EQ(tables.result_field_decimals[0], 0);
    EXPECT_EQ(tables.result_field_decimals[2], 2);
    // None of these names exists in the origin or destination table, so there is nothing to ask.
    EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty());
    EXPECT_EQ(quorsave_form(), nullptr); // unloaded
}

// The ten characters of a field name must not be applied to a text file: long names, and names
// with blanks in them, reach the slots unchanged.
TEST_F(QuorSaveTest, OutputFileNamesAreKeptAsTyped)
{
    const std::string report = "IMfus001_regional_analysis.txt";
    const bool confirmed = run("&Continuous Zirodezi Analysis", [&](QuorSaveForm& form) {
        form.rows[0].CBXfiname.text = report;
        form.rows[1].CBXfiname.text = "A dendrogram name of thirty.txt";
        form.Command1_Click();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(tables.result_field_names[0], report);
    EXPECT_EQ(tables.result_field_names[1], "A dendrogram name of thirty.txt");
}

// The same name is confirmed twice, once refused and once agreed to. The slot is given a
// recognisable value first, so that a write made before the answer would show.
TEST_F(QuorSaveTest, AnExistingFieldIsOverwrittenOnlyWhenTheUserAgrees)
{
    tables.result_field_flags[0] = -1;
    tables.result_field_names[0] = "Before";
    // Replies are used in the order they are queued: the first OK is answered with no, the second
    // with yes.
    ui.queue_reply(reply::no);
    ui.queue_reply(reply::yes);
    bool refused_stayed_open = false;
    const bool confirmed = run("&Regular Catchment Areas", [&](QuorSaveForm& form) {
        // The first ten characters decide, in any letter case.
        form.rows[0].CBXfiname.text = "cademand1";
        form.Command1_Click();
        // Looked at inside the script, because the form is gone once run() returns. A refusal must
        // leave the dialog open, the focus on the row in question and the slot untouched.
        refused_stayed_open = form.is_open() && form.focus_row == 0 && tables.result_field_names[0] == "Before";
        // The name was not changed, so the question comes a second time and now gets the yes.
        form.Command1_Click();
    });
    EXPECT_TRUE(refused_stayed_open);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(tables.result_field_names[0], "cademand1");
    const auto questions = ui.events(UiEvent::Kind::question);
    // Two questions for two OKs: the refusal is not remembered, and the agreement is not assumed.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].title, "For your convenience");
    EXPECT_EQ(questions[0].style, reply::style_yes_no);
    // The name is quoted as the user typed it, and not in the table's capitals.
    EXPECT_EQ(questions[0].text, "Fieldname cademand1 already exists.\r\nDo you want to overwrite this field?");
}

// The calculator's reply decides what records outside the selection get.
TEST_F(QuorSaveTest, TheCalculatorsReplyDecidesTheUnselectedRecords)
{
    // One use of the calculator: whether a selection is active, the name entered, the reply given,
    // and what should follow.
    struct Case {
        const char* caption;
        bool subset;
        const char* name;
        int answer; // 0: no question expected
        bool closes;
        // The expected select_method, or null where the dialog stays open and there is no outcome
        // to check.
        const char* method;
    };
    // Without a selection a no means choosing another name, so the dialog stays open. With a
    // selection the question has three answers: yes retains the old values of the unselected
    // records, no still overwrites but sets them to [NULL], and cancel is the one that goes back
    // to the dialog. A new field has no old values and gets [NULL] without a question.
    const std::vector<Case> cases = {
        {"&Calculate Field", false, "Brandnew", 0, true, "[NULL]"},
        {"&Calculate Field", false, "CADEMAND1", reply::yes, true, "RETAIN"},
        {"&Calculate Field", false, "CADEMAND1", reply::no, false, nullptr},
        {"New Variable &Origin File", true, "Brandnew", 0, true, "[NULL]"},
        {"New Variable &Origin File", true, "CADEMAND1", reply::yes, true, "RETAIN"},
        {"New Variable &Origin File", true, "CADEMAND1", reply::no, true, "[NULL]"},
        {"New Variable &Origin File", true, "CADEMAND1", reply::cancel, false, nullptr},
        {"New Variable &Destination File", false, "CADEMAND1", reply::yes, true, "RETAIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + c.name + " " + std::to_string(c.answer));
        // The transcript runs on through the test, so it is emptied to make the question count
        // below that of this case alone.
        ui.clear_transcript();
        files_now.subset_flags = {};
        // One flag out of the set is raised, which is enough to count as a selection. The whole
        // set is cleared above, so the state comes from this case alone.
        files_now.subset_flags[2] = c.subset ? -1 : 0;
        // Queued just where a question is expected, so that no reply is left over to answer the
        // question of a later case.
        if (c.answer != 0)
            ui.queue_reply(c.answer);
        bool stayed_open = false;
        const bool confirmed = run(c.caption, [&](QuorSaveForm& form) {
            form.rows[0].CBXfiname.text = c.name;
            form.Command1_Click();
            stayed_open = form.is_open();
            // The script is the one user there is, so a dialog that OK did not close has to be
            // cancelled here. That also makes run() return false for these cases.
            if (stayed_open)
                form.Cancel_Click();
        });
        EXPECT_EQ(confirmed, c.closes);
        EXPECT_EQ(stayed_open, !c.closes);
        // The select method and the flag for unselected records are compared after a completed OK;
        // after a refusal the case makes no claim about them.
        if (c.method) {
            EXPECT_EQ(tables.select_method, c.method);
            // This flag follows the selection and not the reply: with a selection it is -1 for
            // both yes and no, and the reply shows in select_method.
            EXPECT_EQ(tables.store_unselected_flag, c.subset ? -1 : 0);
        }
        const auto questions = ui.events(UiEvent::Kind::question);
        ASSERT_EQ(questions.size(), c.answer != 0 ? 1u : 0u);
        if (c.answer != 0) {
            // The third button is offered just with a selection, since without one there are no
            // unselected records to decide about.
            EXPECT_EQ(questions[0].style, c.subset ? reply::style_yes_no_cancel : reply::style_yes_no);
        }
    }
}

// Entries that OK must turn down: the dialog stays open with a message, and none of the slots is
// written, not even those of valid rows that come before the bad one.
TEST_F(QuorSaveTest, RefusedEntriesKeepTheDialogOpenAndTheSlots)
{
    struct Case {
        const char* what;
        std::function<void(QuorSaveForm&)> entry;
        // Part of the message that is expected, since some of the texts name the entry and others
        // are given in full.
        std::string message;
    };
    const std::vector<Case> cases = {
        {"blank name", [](QuorSaveForm& f) { f.rows[0].CBXfiname.text = "   "; },
         "No valid Fieldname entered. Please try again."},
        // A name the log reader would refuse on replay.
        {"name of a number", [](QuorSaveForm& f) { f.rows[0].CBXfiname.text = "2.5"; },
         "No valid Fieldname entered: 2.5: a dBASE field name begins with a letter. Please try again."},
        {"name of another letter", [](QuorSaveForm& f) { f.rows[0].CBXfiname.text = "\xc4RGER"; },
         "a dBASE field name begins with a letter"},
        {"nothing stored",
         [](QuorSaveForm& f) {
             // Goes through all slots, hidden ones too, and calls the handler after each change as
             // a click would.
             for (int i = 0; i < result_slot_count; ++i) {
                 f.rows[static_cast<std::size_t>(i)].Store = false;
                 f.Store_Click(i);
             }
         },
         "Pointless to continue when no results are stored"},
        // A later row's bad number leaves the earlier rows unwritten too.
        {"decimals no number", [](QuorSaveForm& f) { f.rows[3].Decimals = "two"; }, "two"},
        {"decimals out of range", [](QuorSaveForm& f) { f.rows[3].Decimals = "40000"; }, "40000"},
        // A result field holds 0 to 15 decimals.
        {"decimals below 0", [](QuorSaveForm& f) { f.rows[3].Decimals = "-1"; },
         "Number of decimals -1 is out of range: a result is written with a whole number of 0 to 15 decimals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.clear_transcript();
        // Values that a premature write would change: flags of -1 for slots a refused OK might
        // clear, and a name that none of the proposals equals.
        tables.result_field_flags = {-1, -1, -1, -1, -1, -1};
        tables.result_field_names[0] = "Before";
        bool stayed_open = false;
        const bool confirmed = run("&Regular Catchment Areas", [&](QuorSaveForm& form) {
            c.entry(form);
            form.Command1_Click();
            // Noted between OK and Cancel, as the form is closed after that and could no longer
            // tell which of the two did it.
            stayed_open = form.is_open();
            form.Cancel_Click();
        });
        EXPECT_TRUE(stayed_open);
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(tables.result_field_names[0], "Before");
        EXPECT_EQ(tables.result_field_flags, (std::array<std::int16_t, 6>{-1, -1, -1, -1, -1, -1}));
        const auto messages = texts(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        // The latest message is the one OK gave. It is searched rather than compared, because the
        // expected text may be a part of it.
        EXPECT_NE(messages.back().find(c.message), std::string::npos) << messages.back();
        // A mistake in what was typed has to be explained as such, and not be reported as an
        // internal error of the program.
        EXPECT_EQ(messages.back().find("Programming error"), std::string::npos) << messages.back();
    }
}

// Two results under one name would leave one of them: OK says which two
// and stays open, before any overwrite question; a name of its own for
// each then stores them.
TEST_F(QuorSaveTest, ANameGivenToTwoResultsKeepsTheDialogOpen)
{
    tables.cluster_name_option = 0; // the dendrogram row is offered
    // The names in each case differ in letter case, or by a blank against an underscore, or not at
    // all, and must be seen as one name. The pairs are in rows that write to the same table, or to
    // files.
    const struct {
        const char* caption;
        int first, second;
        // The first name goes to the first row and the second to the other; the message quotes
        // both spellings when they differ.
        const char *name, *again;
        const char* says;
        // The name that settles the clash. The default suits a field; the report and dendrogram
        // case gives one that ends in .txt.
        const char* other = "Other1";
        // Makes the destination path equal to the origin path, so that rows which normally write
        // to two tables meet in one.
        bool one_location_table = false;
    } cases[] = {
        {"&Regular Catchment Areas", 1, 2, "SAME1", "SAME1", "SAME1 is given to two results as the name of one field:"},
        {"&Sum Selected Row/Column Totals", 0, 2, "DUP1", "dup1", "DUP1 and dup1 name one field:"},
        // The origins' and the destinations' results, in one table.
        {"Dou&bly Constrained Gravity Model", 0, 1, "Grav", "GRAV", "Grav and GRAV name one field:", "Other1", true},
        // A blank is the "_" the table writes.
        {"&Flow Assignment to Network", 1, 2, "Flow a", "FLOW_A", "Flow a and FLOW_A name one field:"},
        {"&Continuous Zirodezi Analysis", 0, 1, "steps.txt", "STEPS.TXT",
         "steps.txt and STEPS.TXT name one file:", "Other1.txt"},
    };
    // Kept aside because a case may overwrite the path in files_now, and the cases after it need
    // the real one again.
    const std::string destinations = files_now.destination_file_path;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ui.clear_transcript();
        files_now.destination_file_path = c.one_location_table ? files_now.origin_file_path : destinations;
        tables.result_field_flags = {};
        tables.result_field_names = {};
        std::string topics;
        bool stayed_open = false;
        int focus = -1;
        const bool confirmed = run(c.caption, [&](QuorSaveForm& form) {
            // Some of these rows are not ticked when the dialog opens, such as the two directions
            // of flow, and two names can clash just when both results are to be stored.
            for (int slot : {c.first, c.second}) {
                form.rows[static_cast<std::size_t>(slot)].Store = true;
                form.Store_Click(slot);
            }
            form.rows[static_cast<std::size_t>(c.first)].CBXfiname.text = c.name;
            form.rows[static_cast<std::size_t>(c.second)].CBXfiname.text = c.again;
            // Built from the form itself, in row order, since the message names the two results by
            // their descriptions.
            topics = form.rows[static_cast<std::size_t>(c.first)].Topic + "\r\n" +
                     form.rows[static_cast<std::size_t>(c.second)].Topic;
            form.Command1_Click();
            stayed_open = form.is_open();
            // Read before the second OK, while it still shows where the refusal put it: on the
            // later of the two rows.
            focus = form.focus_row;
            // Changing the second row alone is enough; the first keeps the name it was refused
            // with, which is free once it stands by itself.
            form.rows[static_cast<std::size_t>(c.second)].CBXfiname.text = c.other;
            form.Command1_Click();
        });
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(focus, c.second);
        const auto messages = texts(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        // The whole text is compared: the clash, both descriptions, and the advice.
        EXPECT_EQ(messages.front(), std::string(c.says) + "\r\n" + topics +
                                        "\r\n\r\nOne of them would be lost: please give each result a name of its own");
        // Counted over both OKs. None of the names exists yet, and a clash is reported before the
        // tables are asked about.
        EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty()) << "refused before any question";
        EXPECT_TRUE(confirmed) << "a name of its own for each is taken";
        // Compared without surrounding blanks, so padding in the stored slot would not matter
        // here.
        EXPECT_EQ(trim_blanks(tables.result_field_names[static_cast<std::size_t>(c.second)]), c.other);
    }
}

// One name for two results is two fields when they go to two tables: the
// centre table's demand and the client table's distance; in one table, by
// another of its names, they clash. A replay's slots are held alike.
TEST_F(QuorSaveTest, OneNameInTwoTablesIsTwoFields)
{
    const std::string centres = f.target;
    // The same two names each time; what changes is the table that the centre row writes to.
    const struct {
        const char* label;
        std::string target;
        bool clash;
    } cases[] = {{"centres and clients", centres, false},
                 {"clients as the centres too", workspace.file("clients1.dbf"), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ui.clear_transcript();
        // In the second case this is the client table under a lower case file name, so the two
        // paths have to be recognised as one table although their letters differ.
        shell.target_table_path = c.target;
        tables.result_field_names = {};
        bool stayed_open = false;
        const bool confirmed = run("&Regular Catchment Areas", [&](QuorSaveForm& form) {
            // Row 0 writes to the centre table and row 2 to the client table, so with the normal
            // paths these are two separate fields.
            form.rows[0].CBXfiname.text = "SAME1";
            form.rows[2].CBXfiname.text = "same1";
            form.Command1_Click();
            stayed_open = form.is_open();
            if (stayed_open)
                form.Cancel_Click();
        });
        EXPECT_EQ(confirmed, !c.clash);
        EXPECT_EQ(stayed_open, c.clash);
        const auto messages = texts(UiEvent::Kind::message);
        // Looks for the clash message in particular, so that a message about something else is not
        // mistaken for it.
        EXPECT_EQ(!messages.empty() && messages.front().find("would be lost") != std::string::npos, c.clash);
        // Filled by hand, as when no dialog has been shown. The command and the table paths of the
        // run above are still in force, and the check on the slots must come to the same verdict
        // as the dialog did.
        tables.result_field_flags = {-1, 0, -1, 0, 0, 0};
        tables.result_field_names[0] = "SAME1";
        tables.result_field_names[2] = "same1";
        // The check returns its complaint as text, and an empty text means that the names can
        // stand together.
        EXPECT_EQ(result_slots_clash().empty(), !c.clash) << result_slots_clash();
    }
}

// The label field of the open origin table is named as such before it is
// overwritten; another table's first field is not.
TEST_F(QuorSaveTest, TheOriginsLabelFieldIsNamedInTheOverwriteQuestion)
{
    // One reply for each of the two commands below; with both declined, neither name is accepted.
    ui.queue_reply(reply::no);
    ui.queue_reply(reply::no);
    for (const char* caption : {"&Sum Selected Row/Column Totals", "&Regular Catchment Areas"}) {
        run(caption, [&](QuorSaveForm& form) {
            // Row 0 belongs to the origin table for the first command and to the centre table for
            // the second. Both names are the first field of their table, but just the first table
            // is the project's Origin File.
            form.rows[0].CBXfiname.text = std::string(caption) == "&Regular Catchment Areas" ? "centkey" : "origkey";
            form.Command1_Click();
            form.Cancel_Click();
        });
    }
    const auto questions = texts(UiEvent::Kind::question);
    ASSERT_EQ(questions.size(), 2u);
    // The extra sentence stands between the usual notice and the usual question, and the second
    // text shows the notice without it.
    EXPECT_EQ(questions[0], "Fieldname origkey already exists.\r\nIt is the label field of the project's Origin File: "
                            "the labels its locations are known by would be overwritten.\r\n"
                            "Do you want to overwrite this field?");
    EXPECT_EQ(questions[1], "Fieldname centkey already exists.\r\nDo you want to overwrite this field?");
}

// Minimum Sum writes into the map's attribute table: a name of its label
// field (a polygon map's first, a line map's LABEL second) is asked about
// and named as such; declined, nothing is stored.
TEST_F(QuorSaveTest, TheMapsLabelFieldIsAskedAboutAndNamed)
{
    // A polygon case with the client table, whose first field is CLIKEY, and a line case with the
    // network table, whose second field is FAANYDIR1. The label is found by its place, since
    // neither field is called LABEL, and the lower case name shows that letter case is ignored.
    const struct {
        bool lines;
        std::string table;
        const char* name;
    } cases[] = {{false, f.source, "CLIKEY"}, {true, f.netw, "faanydir1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear_transcript();
        // The map's table and the table that the result is written to have to be the same one, or
        // the name would not be that of the map's label field.
        files_now.map_table_path = c.table;
        files_now.map_lines = c.lines;
        tables.field_source_file = c.table;
        tables.result_field_names[0] = "Before";
        ui.queue_reply(reply::no);
        const bool confirmed = run("&Minimum Sum Method", [&](QuorSaveForm& form) {
            form.rows[0].CBXfiname.text = c.name;
            form.Command1_Click();
            // The reply was no, so the dialog is expected to be open still. The test allows for a
            // closed one, to let the checks below report it.
            if (form.is_open())
                form.Cancel_Click();
        });
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(tables.result_field_names[0], "Before");
        const auto questions = texts(UiEvent::Kind::question);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Fieldname " + std::string(c.name) +
                                    " already exists.\r\nIt is the label field of the project's Map File: the labels "
                                    "its map objects are known by would be overwritten.\r\n"
                                    "Do you want to overwrite this field?");
    }
}

// A field picked from the list gives its row that field's decimals; the
// overwrite declined, the row has its own again, and the name chosen next is
// written with them. No other row's decimals change.
TEST_F(QuorSaveTest, ADeclinedOverwriteGivesTheRowItsDecimalsBack)
{
    // A single reply is enough, because the name tried after the refusal is new and raises no
    // question.
    ui.queue_reply(reply::no);
    std::string after_decline;
    std::array<std::string, 6> others;
    const bool confirmed = run("&Regular Catchment Areas", [&](QuorSaveForm& form) {
        // The proposed decimals of all six rows, taken before anything is picked, to compare with
        // later.
        for (std::size_t k = 0; k < others.size(); ++k)
            others[k] = form.rows[k].Decimals;
        auto& combo = form.rows[0].CBXfiname;
        // Picking from a list is imitated in three steps: the index, the text that goes with it,
        // and then the click handler, which takes over the decimals of the field.
        combo.list_index = 1; // CADEMAND1, three decimals in the table
        combo.text = combo.items[1];
        form.CBXfiname_Click(0);
        // Inside a lambda an ASSERT leaves the lambda alone and not the test, so the checks after
        // run() are still carried out.
        ASSERT_EQ(form.rows[0].Decimals, "3");
        form.Command1_Click();
        ASSERT_TRUE(form.is_open());
        after_decline = form.rows[0].Decimals;
        // Starts at 1, as row 0 is the one that was changed and given back; its value is checked
        // after the run.
        for (std::size_t k = 1; k < others.size(); ++k)
            EXPECT_EQ(form.rows[k].Decimals, others[k]) << k;
        // No list entry is chosen any more: the name is typed, so the row must rely on its own
        // decimals.
        combo.list_index = -1;
        combo.text = "Fresh1";
        form.Command1_Click();
    });
    EXPECT_EQ(after_decline, others[0]);
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(trim_blanks(tables.result_field_names[0]), "Fresh1");
    // The slot must hold the row's own 2 decimals and not the 3 of the field that was picked and
    // then declined.
    EXPECT_EQ(std::to_string(tables.result_field_decimals[0]), others[0]);
}

// Both ways of leaving without OK have to do the same: return false, raise the abort flag and
// discard what was typed.
TEST_F(QuorSaveTest, CancelAndTheCloseBoxStopTheCommand)
{
    for (bool close_box : {false, true}) {
        // Lowered for each pass, since the first one leaves it at -1 and the second could then not
        // show that it raises the flag itself.
        shell.abort_flag = 0;
        tables.result_field_names[0] = "Before";
        const bool confirmed = run("&Calculate Field", [&](QuorSaveForm& form) {
            // A change that is valid in itself, so that its absence from the slot below is due to
            // the cancelling and not to a refusal.
            form.rows[0].CBXfiname.text = "Other";
            if (close_box)
                form.close_box();
            else
                form.Cancel_Click();
        });
        EXPECT_FALSE(confirmed);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_EQ(tables.result_field_names[0], "Before");
    }
}

// Drives the handlers on a prepared form without showing it, since neither OK nor Cancel is
// involved.
TEST_F(QuorSaveTest, PickingAnExistingFieldTakesItsDecimals)
{
    command("&Regular Catchment Areas");
    quorsave_init();
    QuorSaveForm& form = *quorsave_form();
    auto& combo = form.rows[0].CBXfiname;
    combo.list_index = 1; // CADEMAND1, three decimals in the table
    combo.text = combo.items[1];
    form.CBXfiname_Click(0);
    EXPECT_EQ(form.rows[0].Decimals, "3");
    // A character field has no decimals, so picking one brings the row from 2 down to 0.
    form.rows[3].CBXfiname.list_index = 0; // CLIKEY, a text field
    form.CBXfiname_Click(3);
    EXPECT_EQ(form.rows[3].Decimals, "0");
    // A typed name picks no entry and changes nothing.
    form.rows[5].CBXfiname.text = "CADEMAND1";
    // The typed name is that of a field with three decimals, yet the row keeps its 7, because
    // decimals are taken over when a list entry is picked and not when a name happens to match.
    form.CBXfiname_Change(5);
    EXPECT_EQ(form.rows[5].Decimals, "7");
}

// A global for the same reason as files_now: the hook takes a plain function. It is set back to 0
// for each case.
int cutoff_dialogs = 0;
// Counts the calls and sets the lower cut-off alone, so that the test can tell the value chosen in
// the dialog from one that was set before it.
void count_cutoff_dialog()
{
    ++cutoff_dialogs;
    tables.cutoff_min = 1.0f;
}

// A large matrix leads to a further dialog for cut-offs, but just when it is to be stored as a
// table. The values left by an earlier run must not survive in either case.
TEST_F(QuorSaveTest, LargeInteractionMatricesAskForCutOffs)
{
    HookOverride<CutoffDialog> dialog(cutoff_dialog_hook(), &count_cutoff_dialog);
    struct Case {
        // Location counts whose product is the size of the matrix; they are 32 bits wide, so that
        // product has to be formed in a wider type.
        std::int32_t origins, destinations;
        bool matrix;
        int dialogs;
    };
    // 400 x 300 makes 120000 cells and is stored without asking, 401 x 300 makes 120300 and asks.
    // The same size with the matrix row unticked does not ask. 60000 x 60000 makes 3600000000,
    // beyond the 2147483647 of a signed 32-bit number; wrapped around it would be negative and
    // pass for a small matrix.
    for (const Case& c :
         std::vector<Case>{{400, 300, true, 0}, {401, 300, true, 1}, {401, 300, false, 0}, {60000, 60000, true, 1}}) {
        SCOPED_TRACE(std::to_string(c.origins) + " x " + std::to_string(c.destinations));
        cutoff_dialogs = 0;
        // Neither of the values expected below, so an old cut-off that was simply left in place
        // would be noticed.
        tables.cutoff_min = tables.cutoff_max = 5.0f;
        files_now.origin_count = c.origins;
        files_now.destination_count = c.destinations;
        const bool confirmed = run("Dou&bly Constrained Gravity Model", [&](QuorSaveForm& form) {
            // The matrix is the one row ticked by default here. With it unticked, OK would refuse
            // for want of anything to store, so another row is ticked to let the third case
            // through.
            form.rows[0].Store = true;
            form.rows[2].Store = c.matrix;
            form.Command1_Click();
        });
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(cutoff_dialogs, c.dialogs);
        // With the dialog the lower cut-off is the 1 it set, otherwise -1. The upper one is -1 in
        // both cases, although the dialog never touches it, so both are reset before the dialog is
        // called and not after.
        EXPECT_EQ(tables.cutoff_min, c.dialogs ? 1.0f : -1.0f);
        EXPECT_EQ(tables.cutoff_max, -1.0f);
    }
}

// A result file the output rule refuses (the model's own origin table, the
// distance table as the matrix) is said at OK and named again: the dialog
// stays open and the slots stay as they were; a free name is taken.
TEST_F(QuorSaveTest, AResultFileTheOutputRuleRefusesKeepsTheDialogOpen)
{
    // Both files of the pair are needed: the name zones leads to ZONES.010, while the project
    // holds the table by its ZONES.011 path.
    for (const char* name : {"ZONES.010", "ZONES.011"})
        test::write_file(workspace.file(name), "cells");
    files_now.distance_table_path = workspace.file("ZONES.011");
    // Tells the output rule which files the project has open, with the role that the message will
    // name. The lambda captures nothing, as files_now is a global, and the override lasts to the
    // end of the test, so the run with free names is checked against the same files.
    const HookOverride<HeldFilesSource> held(held_files_hook, [] {
        return HeldFiles{{"Origin File", files_now.origin_file_path},
                         {"Distance Table", files_now.distance_table_path}};
    });
    // The first case compares the full refusal. The second leaves out the extension and the
    // capitals and must still arrive at the origin table. The third names the matrix file without
    // an extension and is refused because of the other half of the pair.
    const struct {
        int slot;
        const char* name;
        std::string says;
    } cases[] = {
        {2, "ORIGS1.DBF",
         "Can't write " + f.origin + ":\r\nit would replace " + f.origin +
             ", the project's open Origin File\r\n\r\nPlease select different file name"},
        {2, "origs1", "it would replace " + f.origin + ", the project's open Origin File"},
        {3, "zones", "it would replace " + workspace.file("ZONES.010") + ", the project's open Distance Table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear_transcript();
        tables.result_field_flags = {};
        // Both matrix slots are marked, so the preset does not depend on which slot the case uses.
        tables.result_field_names[2] = tables.result_field_names[3] = "Before";
        bool stayed_open = false;
        const bool confirmed = run("Dou&bly Constrained Gravity Model", [&](QuorSaveForm& form) {
            // The *.010/013 row is not ticked when the dialog opens, and the name of a row that is
            // not stored would not be put to the test.
            form.rows[static_cast<std::size_t>(c.slot)].Store = true;
            form.Store_Click(c.slot);
            form.rows[static_cast<std::size_t>(c.slot)].CBXfiname.text = c.name;
            form.Command1_Click();
            stayed_open = form.is_open();
            // Checked before Cancel, while the form exists. The focus must be on the refused row,
            // so that the user can type another name at once.
            EXPECT_EQ(form.focus_row, c.slot);
            form.Cancel_Click();
        });
        EXPECT_TRUE(stayed_open);
        EXPECT_FALSE(confirmed);
        // All zero, including the slot of the dBASE matrix, which is valid and ticked in the case
        // where the other matrix row is refused.
        EXPECT_EQ(tables.result_field_flags, (std::array<std::int16_t, 6>{}));
        EXPECT_EQ(tables.result_field_names[2], "Before");
        const auto messages = texts(UiEvent::Kind::message);
        ASSERT_FALSE(messages.empty());
        EXPECT_NE(messages.back().find(c.says), std::string::npos) << messages.back();
    }
    // The same command with the same files still held: names that touch none of them are accepted
    // for both matrix rows, so the refusals above were due to the names.
    const bool confirmed = run("Dou&bly Constrained Gravity Model", [](QuorSaveForm& form) {
        form.rows[2].Store = form.rows[3].Store = true;
        form.rows[2].CBXfiname.text = "FREE0002.DBF";
        form.rows[3].CBXfiname.text = "free";
        form.Command1_Click();
    });
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(tables.result_field_names[2], "FREE0002.DBF");
}

} // namespace
} // namespace qv

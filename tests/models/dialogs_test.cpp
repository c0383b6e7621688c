// The gravity and potential dialog and the Garin-Lowry dialog on the
// scripted driver: their layout for each kind of command, their refusals in
// order, and a run chosen in the dialogs whose log replays to the same files.
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "models/models.h"
#include "models/oclm.h"
#include "models/quormodelling.h"
#include "platform/dbase.h"
#include "platform/outputpass.h"
#include "platform/printer.h"
#include "project/batchfile.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "support/widgets_app.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Drives the gravity and Garin-Lowry dialogs without a screen, over one small project of four
// zones that the fixture writes to disk afresh for each test. A test sets a box's text, calls the
// handler a user's action would raise, then reads back the controls, the recorded messages and the
// shared state in model, lowry, distance and mapfiles. The two tests of whole runs go further: one
// clicks the menu with forms queued in advance, logs the run and replays the log, the other
// replays a written script and aborts it. The shared state must be filled before a form is
// prepared or loaded, because the form takes its start values from it.
class Dialogs : public test::ProgramTest {
protected:
    // Leaves a closed zone table and distance matrix in the workspace and points the shared state
    // at them. Tests change that state freely, so what they rely on is set here again each time.
    void SetUp() override
    {
        // The base set-up comes first, since the lines below already use the workspace.
        ProgramTest::SetUp();
        {
            // The inner block ends the lives of the writer and the matrix file before a test opens
            // the same files by path.
            dbase::TableWriter w(workspace.file("ZONES001.DBF"),
                                 {dbase::character_field("LABEL", 8), dbase::numeric_field("O", 8, 0),
                                  dbase::numeric_field("D", 8, 0), dbase::numeric_field("SERV", 8, 0)});
            // The columns are O, D and SERV. O and D both add up to 274, so a doubly constrained
            // model can balance them, and SERV adds up to 26, which the Garin-Lowry test reads
            // from a label.
            const double v[4][3] = {{90, 89, 5}, {80, 78, 6}, {60, 64, 7}, {44, 43, 8}};
            const char* labels[] = {"A", "B", "C", "D"};
            for (int k = 0; k < 4; ++k)
                w.append({std::string(labels[k]), v[k][0], v[k][1], v[k][2]});
            w.commit();
            // The zones at (0,0), (3,0), (0,4), (6,8), intrazonal 1.
            const double p[4][2] = {{0, 0}, {3, 0}, {0, 4}, {6, 8}};
            const HeldRewrite m_as_another_program(workspace.file("ZONES.011"));
            distfile::MatrixFile m(workspace.file("ZONES.011"), distfile::RecordFile::create, false);
            // Records 1 and 2 hold the row and column counts, and the cells follow at the places
            // cell_record gives.
            m.put(1, 4);
            m.put(2, 4);
            // Cells are straight-line distances, for example 5 between the second and third zone.
            // The diagonal is 1 instead of 0.
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    m.put(distfile::cell_record(i + 1, j + 1, 4),
                          i == j ? 1.f : static_cast<float>(std::hypot(p[i][0] - p[j][0], p[i][1] - p[j][1])));
        }
        mapfiles.origin_file_path = mapfiles.destination_file_path = workspace.file("ZONES001.DBF");
        mapfiles.origin_count = mapfiles.destination_count = 4;
        mapfiles.distance_table_path = workspace.file("ZONES.011");
        distance.matrix_is_single = 0;
        // These two must agree with the matrix just written: 1 is the diagonal, the shortest cell,
        // and 10 is the distance from (0,0) to (6,8), the longest.
        distance.disttable_minimum = 1;
        distance.disttable_diameter = 10;
        model.target_mtl = 2.9072f;
        model.target_ln_mtl = std::log(2.9072f);
        // The criterion is held as ten times what the box shows: a typed 0.1 is stored as 1, so 10
        // stands for 1.0.
        model.convergence_criterion = 10;
    }
    // The gravity dialog prepared for a command, as it shows.
    void prepare(const char* caption, QuorModellingForm& f)
    {
        // The current command is set before gravity_prepare, which is handed only the form and so
        // has to learn the model from shared state.
        shell.current_command = caption2command(std::string_view(caption));
        shell.progress_start_time = 0;
        ModelCommand& row = model_command(caption);
        // The flag is written in both cases, so that an exploration command prepared earlier in
        // the same test does not leave its 255 behind.
        model.model_flags[1] = row.exploration == ExplorationFlag::exploration ? 255 : 0;
        gravity_prepare(f);
    }
    // Side 0 is the origin box and side 1 the destination box. Text first, then the click handler,
    // which finds the new field name in the box.
    static void choose(QuorModellingForm& f, int side, const char* field)
    {
        f["CBXattr_" + std::to_string(side)].text = field;
        f.CBXattr_Click(side);
    }
    // Gives an empty string when there has been no message. The transcript keeps growing within a
    // test, so a loop must clear it, or expect a different text each time, to be sure the message
    // is its own.
    std::string last_message() const
    {
        const auto m = ui.events(UiEvent::Kind::message);
        return m.empty() ? "" : m.back().text;
    }
};

// Which of the named controls are enabled, as a string of 0 and 1.
std::string enabled(QuorModellingForm& f, std::initializer_list<const char*> names)
{
    std::string s;
    // The digits follow the order of the names given: "0110" over the four decay options means
    // only the second and third can be chosen.
    for (const char* n : names)
        s += f[n].enabled ? '1' : '0';
    return s;
}

TEST_F(Dialogs, GravityDialogLaysItselfOutForEachKindOfCommand)
{
    // One expected layout per command. Power is enabled even at a shortest distance of 1, where
    // Exponential is preselected; with a minimum of 2 the preselection moves to Power. The refusal
    // of Power comes only when it is chosen, as the end of the test shows.
    struct Row {
        const char* caption;
        float minimum;
        const char* decay_enabled; // Neutral, Power, Exponential, Tanner
        int selected;
        const char* beta_frame; // FrmBParam, FixedBeta, CalibBeta
        bool fixed;
        const char* boxes; // txtMTL, txtlnMTL, txtInitBeta, txtCrit
        const char* scale; // Check1, TBScalVal
        std::string scale_text, check_caption, calib_caption, init_beta, beta_label;
    } rows[] = {
        {"&Unconstrained Gravity Model", 1, "1110", 2, "111", false, "1011", "11", "100", "Scale Total Score",
         "Calibrate to MTL", "", "Initial Beta Value:"},
        {"Dou&bly Constrained Gravity Model", 1, "1110", 2, "111", false, "1011", "00", "100", "Scale Highest Score",
         "Calibrate to MTL", "", "Initial Beta Value:"},
        {"Exploration &Unconstrained Model", 1, "0110", 2, "000", false, "0001", "00", "[]", "Scale Total Score",
         "Explore", "-", "Initial Beta Value:"},
        {"&Origin Constrained Potential Model", 2, "0110", 1, "000", true, "0010", "11", "100", "Scale Highest Score",
         "Calibrate to lnMTL", "2", "Fixed Beta Value:"},
        {"&Destination Constrained Potential Model", 1, "0110", 2, "000", true, "0010", "11", "100",
         "Scale Highest Score", "Calibrate to MTL", "", "Initial Beta Value:"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        // Set before the form is prepared, because the preselected decay function depends on it.
        distance.disttable_minimum = r.minimum;
        QuorModellingForm f;
        prepare(r.caption, f);
        EXPECT_EQ(enabled(f, {"Option1_0", "Option1_1", "Option1_2", "Option1_3"}), r.decay_enabled);
        EXPECT_TRUE(f["Option1_" + std::to_string(r.selected)].value);
        EXPECT_EQ(enabled(f, {"FrmBParam", "FixedBeta", "CalibBeta"}), r.beta_frame);
        EXPECT_EQ(f["FixedBeta"].value, r.fixed);
        EXPECT_EQ(enabled(f, {"txtMTL", "txtlnMTL", "txtInitBeta", "txtCrit"}), r.boxes);
        EXPECT_EQ(enabled(f, {"Check1", "TBScalVal"}), r.scale);
        EXPECT_EQ(f["TBScalVal"].text, r.scale_text);
        EXPECT_EQ(f["Check1"].text, r.check_caption);
        EXPECT_EQ(f["CalibBeta"].text, r.calib_caption);
        // An empty init_beta in the table means the start value is not checked for that row, not
        // that the box must be empty.
        if (!r.init_beta.empty()) {
            EXPECT_EQ(f["txtInitBeta"].text, r.init_beta);
        }
        EXPECT_EQ(f["Label1_10"].text, r.beta_label);
        // LABEL is missing from the list because it is a character field; the numeric fields keep
        // their order in the table.
        EXPECT_EQ(f["CBXattr_0"].items, (std::vector<std::string>{"O", "D", "SERV"}));
    }
    // Power on a table whose shortest distance is 1 is refused.
    distance.disttable_minimum = 1;
    QuorModellingForm f;
    prepare("Dou&bly Constrained Gravity Model", f);
    // set_value acts as the user's choice, so the refusal runs inside it. Afterwards the selection
    // is back on Exponential and Power is disabled, which keeps the same refusal from being met
    // twice.
    f.set_value("Option1_1", true);
    EXPECT_EQ(last_message(), "Shortest distance in distance table must exceed 1 to allow usage of Power function");
    EXPECT_TRUE(f["Option1_2"].value);
    EXPECT_FALSE(f["Option1_1"].enabled);
}

// Checks the limits Ok applies, each from both sides. A refusal keeps the form open and a pass
// closes it, so is_open tells the outcome.
TEST_F(Dialogs, GravityDialogRefusesInOrder)
{
    // Scale values of the unconstrained model.
    for (const auto& [typed, passes] : std::vector<std::pair<const char*, bool>>{
             {"99.9", false}, {"100", true}, {"1000000", true}, {"1000001", false}}) {
        SCOPED_TRACE(typed);
        // Without this a refusal from the case before could be taken for this one's message.
        ui.clear_transcript();
        QuorModellingForm f;
        prepare("&Unconstrained Gravity Model", f);
        choose(f, 0, "O");
        choose(f, 1, "D");
        f["TBScalVal"].text = typed;
        f.TBScalVal_Change();
        f.OK_Click();
        // The limits themselves are accepted: 100 and 1000000 pass, 99.9 and 1000001 do not.
        EXPECT_EQ(f.is_open(), !passes) << last_message();
        if (!passes) {
            EXPECT_EQ(last_message(), "Scaling factor out of range.  Please re-enter scalling factor.");
            EXPECT_EQ(f.focus, "TBScalVal");
        } else {
            EXPECT_EQ(model.scale_value, text2single(typed));
        }
    }
    // A criterion of 0.04 shows as "0.0" at once and is refused.
    {
        QuorModellingForm f;
        prepare("Dou&bly Constrained Gravity Model", f);
        choose(f, 0, "O");
        choose(f, 1, "D");
        f["txtCrit"].text = "0.04";
        f.txtCrit_Change();
        // The box keeps one decimal, so 0.04 is cut to 0.0 and Ok sees a zero, which is below the
        // range.
        EXPECT_EQ(f["txtCrit"].text, "0.0");
        f.OK_Click();
        EXPECT_TRUE(f.is_open());
        EXPECT_EQ(last_message(), "Convergence Criterion value out of range.  Please re-enter.");
        // The same form is used again after its refusal. No Change handler is called here, so Ok
        // must take the value from the box itself.
        f["txtCrit"].text = "0.1";
        f.OK_Click();
        EXPECT_FALSE(f.is_open()) << last_message();
        EXPECT_EQ(model.convergence_criterion, 1);
    }
    // The doubly constrained totals against the criterion over 100 origins.
    mapfiles.origin_count = 100;
    // With the criterion at 1 and 100 origins, a difference of 0.2 between the totals is too much
    // and 0.05 is accepted. The 100 is only the count in the shared state; the table still has
    // four records.
    for (const auto& [destinations, passes] : std::vector<std::pair<double, bool>>{{1000.2, false}, {1000.05, true}}) {
        SCOPED_TRACE(destinations);
        ui.clear_transcript();
        QuorModellingForm f;
        prepare("Dou&bly Constrained Gravity Model", f);
        choose(f, 0, "O");
        choose(f, 1, "D");
        // The totals are put in after the fields are chosen, so that nothing the choice works out
        // can replace them.
        model.origin_field_total = 1000;
        model.destination_field_total = destinations;
        f["txtCrit"].text = "1";
        f.txtCrit_Change();
        f.OK_Click();
        EXPECT_EQ(f.is_open(), !passes);
        if (!passes) {
            // Only the first 38 characters, the length of the expected text, are compared; the
            // wording after them may change freely.
            EXPECT_EQ(last_message().substr(0, 38), "Doubly Constrained Model cannot be run");
        }
    }
}

TEST_F(Dialogs, AMissingFieldIsNamedAsItsBoxIsCaptioned)
{
    // With no field chosen both boxes are empty and the origin is the one named, so the origin is
    // checked first. The wording follows the model: a constrained side asks for a Constraint
    // Value, the unconstrained model for Attraction Values.
    struct Case {
        const char* caption;
        int chosen_side; // the side given a field; -1 none
        const char* message;
        const char* focus;
    } cases[] = {
        {"&Unconstrained Gravity Model", -1, "Please select an Origin Attraction Value variable", "CBXattr_0"},
        {"&Unconstrained Gravity Model", 0, "Please select a Destination Attraction Value variable", "CBXattr_1"},
        {"Dou&bly Constrained Gravity Model", -1, "Please select an Origin Constraint Value variable", "CBXattr_0"},
        {"Dou&bly Constrained Gravity Model", 0, "Please select a Destination Constraint Value variable", "CBXattr_1"},
        {"&Origin Constrained Gravity Model", -1, "Please select an Origin Constraint Value variable", "CBXattr_0"},
        {"&Destination Constrained Gravity Model", 0, "Please select a Destination Constraint Value variable",
         "CBXattr_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.caption) + " " + std::to_string(c.chosen_side));
        QuorModellingForm f;
        prepare(c.caption, f);
        if (c.chosen_side >= 0)
            choose(f, c.chosen_side, c.chosen_side == 0 ? "O" : "D");
        f.OK_Click();
        EXPECT_TRUE(f.is_open());
        // The transcript is not cleared between cases, but neighbouring cases expect different
        // messages, so an old one cannot satisfy the check.
        EXPECT_EQ(last_message(), c.message);
        EXPECT_EQ(f.focus, c.focus);
    }

    // A table without a numeric field: the refusal says so.
    dbase::TableWriter w(workspace.file("NAMES001.DBF"), {dbase::character_field("LABEL", 8)});
    // Four records again, to match the origin count the fixture set.
    for (const char* label : {"A", "B", "C", "D"})
        w.append({std::string(label)});
    w.commit();
    // Only the origin side moves to the new table; the destination still has its numeric fields.
    mapfiles.origin_file_path = workspace.file("NAMES001.DBF");
    QuorModellingForm f;
    prepare("Dou&bly Constrained Gravity Model", f);
    EXPECT_TRUE(f["CBXattr_0"].items.empty());
    f.OK_Click();
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(last_message(), "NAMES001.DBF has no numeric field for the Origin Constraint Value.");
}

// The text field SIZE is listed among the numeric fields; one of words is
// refused by name, type and table as it is chosen, and is no choice for Ok.
TEST_F(Dialogs, ASizeFieldOfWordsIsRefusedAsItIsChosen)
{
    dbase::TableWriter w(workspace.file("WORDS001.DBF"),
                         {dbase::character_field("LABEL", 8), dbase::character_field("SIZE", 16)});
    for (const char* label : {"A", "B", "C", "D"})
        w.append({std::string(label), std::string("large")});
    w.commit();
    mapfiles.origin_file_path = workspace.file("WORDS001.DBF");
    QuorModellingForm f;
    prepare("Dou&bly Constrained Gravity Model", f);
    // An assertion that ends the test, since the choice below means nothing unless SIZE is
    // offered.
    ASSERT_EQ(f["CBXattr_0"].items, std::vector<std::string>{"SIZE"});
    choose(f, 0, "SIZE");
    EXPECT_NE(last_message().find("Field SIZE of WORDS001.DBF is of type Text and holds no numbers"), std::string::npos)
        << last_message();
    // The refusal empties the box, and that is why Ok later treats the field as not chosen.
    EXPECT_EQ(f["CBXattr_0"].text, "");
    EXPECT_EQ(f["LBLinfo_0"].text, "");
    // With the destination filled, the missing origin is the only thing left for Ok to refuse.
    choose(f, 1, "D");
    f.OK_Click();
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(last_message(), "Please select an Origin Constraint Value variable");

    // The Garin-Lowry dialog alike.
    ui.clear_transcript();
    shell.progress_start_time = 0;
    QuorlowryForm lowry;
    lowry.Form_Load();
    lowry.Form_Activate();
    // The residential box reads the origin file, which is still the table of words, and its
    // information label is LBLinfo_1.
    lowry["CBXresi"].text = "SIZE";
    lowry.CBXresi_Click();
    EXPECT_NE(last_message().find("Field SIZE of WORDS001.DBF is of type Text"), std::string::npos) << last_message();
    EXPECT_EQ(lowry["CBXresi"].text, "");
    EXPECT_EQ(lowry["LBLinfo_1"].text, "");
}

TEST_F(Dialogs, MeanTripLengthBoxesFollowEachOther)
{
    QuorModellingForm f;
    prepare("Dou&bly Constrained Gravity Model", f);
    f["txtlnMTL"].enabled = true;
    f["txtMTL"].text = "5";
    f.txtMTL_Change();
    // The logarithm is compared after a trip through the box's text, so the text must carry enough
    // digits to give back the same float: ln 5 is about 1.609.
    EXPECT_EQ(text2single(f["txtlnMTL"].text), static_cast<float>(std::log(5.0)));
    // The start beta is the inverse of the mean trip length, 1 / 5 = 0.2.
    EXPECT_EQ(text2single(f["txtInitBeta"].text), .2f);
    f["txtMTL"].text = "50";
    f.txtMTL_Change();
    // 50 lies beyond the table's longest distance of 10. Had the box been followed, beta would
    // have become 1 / 50 = 0.02.
    EXPECT_EQ(text2single(f["txtInitBeta"].text), .2f) << "out of range changes nothing else";
}

TEST_F(Dialogs, ClosingTheGravityDialogByItsBoxIsCancel)
{
    shell.current_command = caption2command(std::string_view("Dou&bly Constrained Gravity Model"));
    bool ran = false;
    ModelCommand& row = model_command("Dou&bly Constrained Gravity Model");
    // model_command returns a reference into the shared command table, so the stub set below would
    // outlive this test. It also captures a local by reference, so the real executor has to be
    // back before the test returns.
    const auto saved = row.executor;
    row.executor = [&] { ran = true; };
    // Queued before models_set, which opens the dialog and needs the scripted answer to be
    // waiting.
    ui.queue_form("QuorModelling", [](ModalForm& f) { f.close_box(); });
    models_set();
    row.executor = saved;
    EXPECT_FALSE(ran);
}

TEST_F(Dialogs, GarinLowryDialog)
{
    shell.progress_start_time = 0;
    QuorlowryForm f;
    f.Form_Load();
    f.Form_Activate();
    // Its start values, from the table's shortest and longest distance.
    EXPECT_TRUE(f["Exponential"].value);
    EXPECT_TRUE(f["CalibBeta"].value);
    EXPECT_TRUE(f["Percentage"].value);
    EXPECT_EQ(f["BasModPR"].text, "2.9");
    EXPECT_EQ(f["SrvModSR"].text, ".25");
    EXPECT_EQ(f["BasmodCC"].text, "1.");
    EXPECT_EQ(f["StopValue"].text, "1");
    // A quarter of the sum of the shortest and longest distance: (1 + 10) / 4 = 2.75. The beta
    // checked next is its inverse, 4 / 11.
    EXPECT_EQ(text2single(f["BasModMTL"].text), 2.75f);
    EXPECT_FLOAT_EQ(text2single(f["BasModBeta"].text), static_cast<float>(4 / 11.0));
    // Typing 12.5 as residential MTL sets the beta box.
    f["BasModMTL"].text = "12.5";
    f.box_Change("BasModMTL");
    // 1 / 12.5 = 0.08. The expected text goes through the same formatting function, so the test
    // does not depend on how a leading zero is shown.
    EXPECT_EQ(f["BasModBeta"].text, significant2text(0.08, -9));
    // Back to the start value, so that the Ok clicks below are judged by the ratios alone.
    f["BasModMTL"].text = "2.75";
    f.box_Change("BasModMTL");

    f["CBXempl"].text = "D";
    f.CBXempl_Click();
    f["CBXresi"].text = "O";
    f.CBXresi_Click();
    f["CBXserv"].text = "SERV";
    f.CBXserv_Click();
    // Taken from the SERV column 5, 6, 7, 8: least, greatest and sum.
    EXPECT_EQ(f["LBLinfo_2"].text, "5 <= Actual Values <= 8. Sum: 26");
    // The product of the two ratios must stay below 1: 2.0 x 0.5 = 1.0 is refused and 1.0 x 0.99
    // passes. 0.9 x 0.5 is refused although its product is 0.45, because the population ratio has
    // a lower limit of its own. A null refusal marks the passing case, which must be last because
    // it closes the form they all share.
    struct Ratios {
        const char* population;
        const char* service;
        const char* stop;
        const char* refusal;
    } cases[] = {
        {"2.0", "0.5", "1", "Please try again: Lowry model can't converge with current ratio settings"},
        {"0.9", "0.5", "1", "Please try again: Population Ratio must be 1.0 or larger"},
        {"1.0", "0.99", "0", "Please try again: Stop value must be larger than 0"},
        {"1.0", "0.99", "1", nullptr},
    };
    for (const Ratios& c : cases) {
        SCOPED_TRACE(c.population + std::string(" x ") + c.service);
        f["BasModPR"].text = c.population;
        f["SrvModSR"].text = c.service;
        f["StopValue"].text = c.stop;
        f.OK_Click();
        EXPECT_EQ(f.is_open(), c.refusal != nullptr);
        if (c.refusal) {
            EXPECT_EQ(last_message(), c.refusal);
        }
    }
    EXPECT_EQ(lowry.lowry_service_ratio, .99f);
    // The box showed "1." and the stored value is ten times that, as in the gravity dialog.
    EXPECT_EQ(lowry.lowry_base_criterion, 10);
    EXPECT_EQ(model.decay_function, 'E');
    EXPECT_EQ(model.model_third_field, "SERV");

    // Power on a table whose shortest and longest distances add up to 4.
    distance.disttable_minimum = 1;
    // By the same quarter of the sum the start mean trip length would be (1 + 3) / 4 = 1, whose
    // logarithm is 0. On such a table Power is refused and Exponential stays selected.
    distance.disttable_diameter = 3;
    QuorlowryForm g;
    g.Form_Load();
    g.set_value("Power", true);
    EXPECT_TRUE(g["Exponential"].value);
    EXPECT_FALSE(g["Power"].enabled);
}

// Follows a run from the menu through three dialogs to its files, then repeats it from the log
// alone. Equal bytes show that the log holds every choice that shapes the output.
TEST_F(Dialogs, ARunChosenInTheDialogsReplaysToTheSameFiles)
{
    ui.queue_form("QuorModelling", [](ModalForm& base) {
        // The cast is unchecked, so the name the form is queued under must match the type used
        // here.
        auto& f = static_cast<QuorModellingForm&>(base);
        choose(f, 0, "O");
        choose(f, 1, "D");
        f["txtMTL"].text = "2.9072";
        f.txtMTL_Change();
        // Typed after the mean trip length, whose Change handler rewrites this box with the
        // inverse, about 0.344.
        f["txtInitBeta"].text = ".5";
        f.txtInitBeta_Change();
        f["txtCrit"].text = ".1";
        f.txtCrit_Change();
        f.OK_Click();
    });
    ui.queue_form("QuorSave", [](ModalForm& base) {
        auto& f = static_cast<QuorSaveForm&>(base);
        // Row 2 is switched off and row 3 on, each followed by its handler. The name given to row
        // 3 becomes CALIB.010 and CALIB.013.
        f.rows[2].Store = false;
        f.Store_Click(2);
        f.rows[3].Store = true;
        f.Store_Click(3);
        f.rows[3].CBXfiname.text = "CALIB";
        f.CBXfiname_Change(3);
        f.Command1_Click();
    });
    ui.queue_form("QuorOCLM", [this](ModalForm& base) {
        auto& w = static_cast<QuorOCLMForm&>(base);
        w.Form_Activate();
        // The window's buttons change their meaning with the state of the run: here the one
        // handled by Cancel_Click saves the report and the one handled by Finish_Click prints it.
        EXPECT_EQ(w.cancel_caption, "&Save");
        EXPECT_TRUE(w.ok_visible);
        EXPECT_EQ(w.finish_caption, "&Print");
        // Print goes to the current printer without its dialog.
        test::application();
        printer_choose(pdf_printer_name);
        w.Finish_Click();
        EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text,
                  "Report was sent to printer: Quorvan PDF\r\nFile: " + workspace.file("QVprt001.pdf"));
        EXPECT_EQ(test::read_file(workspace.file("QVprt001.pdf")).substr(0, 5), "%PDF-");
        // Save writes the caption, date and time, an empty line and the list.
        ui.queue_file(workspace.file("report.txt"));
        w.Cancel_Click();
        const std::string saved = test::read_file(workspace.file("report.txt"));
        EXPECT_EQ(saved.substr(0, saved.find("\r\n")), "doubly constrained gravity model");
        EXPECT_NE(saved.find("\r\n\r\nModel parameters:\r\n"), std::string::npos) << saved;
        EXPECT_NE(saved.find("Calibration completed successfully!\r\n"), std::string::npos);
        w.OK_Click();
    });
    log_open();
    menu_click(menu_position("GravGravDoub"));
    const std::string log = log_close();
    // No form may be left in the queue; a leftover would mean that one of the three dialogs was
    // never opened.
    ASSERT_FALSE(ui.forms_pending());
    ASSERT_TRUE(fs::exists(workspace.file("CALIB.013"))) << log << report_text();
    EXPECT_NE(log.find("     # BEGIN CALIBRATION REPORT\r\n          Model parameters:\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("          Calibration completed successfully!\r\n"), std::string::npos);
    // The report's block closes before the export's messages, inside the section.
    const std::size_t block_end = log.find("     # END CALIBRATION REPORT\r\n");
    ASSERT_NE(block_end, std::string::npos) << log;
    // Both searches start at the end of the report block, so the same words earlier in the log
    // cannot satisfy them.
    EXPECT_NE(log.find("Writing of ", block_end), std::string::npos) << log;
    EXPECT_NE(log.find("# END MODEL SECTION", block_end), std::string::npos) << log;
    const std::string header = test::read_file(workspace.file("CALIB.010"));
    const std::string matrix = test::read_file(workspace.file("CALIB.013"));
    // The first run's files are read and then removed, so whatever is compared below can only have
    // been written by the replay.
    fs::remove(workspace.file("CALIB.010"));
    fs::remove(workspace.file("CALIB.013"));
    // No forms are queued any more: the replay has to take its choices from the log.
    replay_from_menu(log);
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::read_file(workspace.file("CALIB.010")), header);
    EXPECT_EQ(test::read_file(workspace.file("CALIB.013")), matrix);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(Dialogs, TheReportWindowsAbortStopsAReplayedRun)
{
    // Abort is pressed at the first yield once the run has begun.
    for (int k = 1; k <= 2000; ++k)
        ui.at_yield(k, [] {
            // The action is registered for each of the first 2000 yields, because the yield at
            // which the run begins is not known beforehand. It does nothing until the report has a
            // line, so the abort falls inside the run and not in the reading of the script.
            if (!model.report.empty())
                shell.abort_flag = -1;
        });
    // The same model and values as the run chosen in the dialogs, without a start beta.
    replay_from_menu("# BEGIN MODEL SECTION\r\n     # MODEL OPTION:\r\n        doubly constrained gravity model\r\n"
                     "     # FIELD NAME ORIGIN CONSTRAINTS:\r\n        O\r\n"
                     "     # FIELD NAME DESTINATION CONSTRAINTS:\r\n        D\r\n"
                     "     # DISTANCE DECAY FUNCTION:\r\n        EXPONENTIAL\r\n"
                     "     # MEAN TRIP LENGTH:\r\n        2.9072\r\n     # CONVERGENCE CRITERION:\r\n        .1\r\n"
                     "     # QUORVAN TABLE MODEL RESULTS:\r\n        CALIB\r\n# END MODEL SECTION\r\n");
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("User aborted calibration processing"), std::string::npos) << report_text();
    // The script names CALIB for its results, but an aborted run must leave no matrix under that
    // name.
    EXPECT_FALSE(fs::exists(workspace.file("CALIB.013")));
}

} // namespace
} // namespace qv

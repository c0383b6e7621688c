// Multi-modal accessibility: the measure worked by hand, a mode table that
// does not fit the active one, the dialog's refusals and a run logged from
// the dialog replayed by the real program twice.
#include "access/multimodal.h"
#include "platform/outputpass.h"
#include "access/state.h"
#include "distance/disttable.h"
#include "fixture.h"
#include "models/models.h"
#include "project/logwriter.h"
#include "shell/menutree.h"
#include "shell/numtext.h"
#include "tables/quorsave.h"

#include <gmock/gmock.h>

#include <cmath>
#include <filesystem>

namespace qv {
namespace {

// Clients with DEMAND and a larger DEMAND2, centres with CAP.
void demand_tables(const std::string& origins, const std::string& destinations)
{
    const HeldRewrite o_as_another_program(origins);
    dbase::TableWriter o(origins, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 10, 3),
                                   dbase::numeric_field("Y", 10, 3), dbase::numeric_field("DEMAND", 10, 2),
                                   dbase::numeric_field("DEMAND2", 10, 2)});
    // DEMAND2 is three times DEMAND in each row, so a run that takes it for the second mode is
    // checked against expected_measure with a factor of 3.
    for (const test::Place& p : test::origins3)
        o.append({p.label, p.x, 0.0, p.value, 3 * p.value});
    o.commit();
    test::place_table(destinations, test::destinations3, "CAP");
}

// SetUp writes the location files and sets their paths before line_table, because a distance table
// remembers which origins file it was built from. Tests that change the locations have to keep
// that order and build CATCH again.
class MultiModal : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        demand_tables(workspace.file("ORIGS001.DBF"), workspace.file("DESTS001.DBF"));
        mapfiles.origin_file_path = workspace.file("ORIGS001.DBF");
        mapfiles.destination_file_path = workspace.file("DESTS001.DBF");
        test::line_table(workspace, test::origins3, test::destinations3, "CATCH");
        shell.current_command = caption2command(std::string_view("&Multi Modal"));
        models_defaults();
    }
    // Two modes over the active table: exponential 0.2 with `base` demand,
    // power 1 with `second` demand; supply CAP.
    static void two_modes(const std::string& base, const std::string& second)
    {
        // The last index counts from 0, so 1 means two modes and the last two slots stay unused.
        // In the exponential flags -1 picks exponential and 0 power. Both modes share one table,
        // so they differ only in decay and demand.
        AccessState& a = accessibility;
        a.mode_last_index = 1;
        a.mode_distance_table = {"CATCH.011", "CATCH.011", "", ""};
        a.mode_decay_exponential = {-1, 0, 0, 0};
        a.mode_decay_parameter = {.2f, 1, 0, 0};
        a.mode_demand_field = {base, second, "", ""};
        a.total_supply_field = "CAP";
    }
    std::string last_message()
    {
        // back() on an empty list is undefined, so a run that showed no message yields a text that
        // the substring checks reject and print.
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

// V(i) = sum over k of P(k) (exp(-0.2 d) + 1 / d), A(j) = sum over i of
// CAP(i) exp(-0.2 d(j, i)) / V(i), on the line fixture's distances.
double expected_measure(int j, double second_factor)
{
    // Rows are origins and columns destinations. For the first destination and a factor of 1, v is
    // 10 exp(-.4) + 20 exp(-.6) + 30 exp(-2.4) = 20.40 plus 10/2 + 20/3 + 30/12 = 14.17, together
    // 34.57.
    const double d[3][3] = {{2, 6, 15}, {3, 1, 10}, {12, 8, 1}};
    const double p[3] = {10, 20, 30}, s[3] = {15, 10, 25};
    double a = 0;
    for (int i = 0; i < 3; ++i) {
        double v = 0;
        for (int k = 0; k < 3; ++k)
            v += p[k] * std::exp(-.2 * d[k][i]) + second_factor * p[k] / d[k][i];
        // Only the base mode's decay carries supply back to the origin; the second mode counts
        // solely through the demand in v.
        a += s[i] * std::exp(-.2 * d[j][i]) / v;
    }
    return a;
}

TEST_F(MultiModal, TheSupplyIsWeighedByTheDemandOfAllModes)
{
    two_modes("DEMAND", "DEMAND");
    // Each mode's decay is its own: the model's settings stay as they were.
    model.beta = 1.5f;
    model.decay_function = 'T';
    std::vector<double> a;
    // Starts at a value the run must not return, so the 0 expected below shows that the call
    // itself set it.
    int left_out = -1;
    ASSERT_TRUE(multimodal_accessibility(a, left_out));
    EXPECT_EQ(model.beta, 1.5f);
    EXPECT_EQ(model.decay_function, 'T');
    EXPECT_EQ(left_out, 0);
    // Results start at index 1, in step with the origins, and slot 0 is extra; expected_measure
    // counts from 0, hence the shifts by one.
    ASSERT_EQ(a.size(), 4u);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(a[static_cast<std::size_t>(j) + 1], expected_measure(j, 1), 1E-5) << j;
    // More demand over the second mode lowers every origin's measure.
    two_modes("DEMAND", "DEMAND2");
    std::vector<double> lower;
    ASSERT_TRUE(multimodal_accessibility(lower, left_out));
    // Tripling the second mode's demand raises every v, the first from 34.57 to 62.90, while the
    // supply terms stay the same, so each measure must be strictly lower.
    for (int j = 1; j <= 3; ++j) {
        EXPECT_LT(lower[static_cast<std::size_t>(j)], a[static_cast<std::size_t>(j)]);
        EXPECT_NEAR(lower[static_cast<std::size_t>(j)], expected_measure(j - 1, 3), 1E-5);
    }
}

TEST_F(MultiModal, OneOriginOneDestinationTwoEqualModes)
{
    test::place_table(workspace.file("ORIGS001.DBF"), {{"O", 0, 1}}, "DEMAND");
    test::place_table(workspace.file("DESTS001.DBF"), {{"D", 4, 10}}, "CAP");
    test::line_table(workspace, {{"O", 0, 1}}, {{"D", 4, 10}}, "CATCH");
    two_modes("DEMAND", "DEMAND");
    accessibility.mode_decay_exponential = {-1, -1, 0, 0};
    accessibility.mode_decay_parameter = {.2f, .2f, 0, 0};
    std::vector<double> a;
    int left_out = 0;
    ASSERT_TRUE(multimodal_accessibility(a, left_out));
    // With equal modes the decay cancels: 10 exp(-.8) / (2 exp(-.8)) = 5, whatever the distance.
    EXPECT_NEAR(a[1], 5, 1E-5);
}

TEST_F(MultiModal, DestinationsWithoutDemandAreLeftOutAndOtherTablesRefused)
{
    // A destination no origin reaches: left out and counted, not a division by 0.
    test::line_table(workspace, test::origins3, test::destinations3, "CATCH");
    {
        // The inner block closes the table before the measure reads it.
        distfile::MatrixFile m(workspace.file("CATCH.011"), distfile::RecordFile::update, false);
        // Cells follow the two counts at positions 1 and 2, row by row, so these are positions 5,
        // 8 and 11: the third destination in each origin's row. The value -11 marks a pair that is
        // not reached.
        for (std::int64_t k = 0; k < 3; ++k)
            m.put(3 + k * 3 + 2, -11.0f);
    }
    two_modes("DEMAND", "DEMAND");
    std::vector<double> a;
    int left_out = 0;
    ASSERT_TRUE(multimodal_accessibility(a, left_out));
    EXPECT_EQ(left_out, 1);
    // A division by a demand of 0 would show here as infinity or NaN.
    for (double v : a)
        EXPECT_TRUE(std::isfinite(v));
    // A mode table of other counts is refused before anything is read from it.
    test::place_table(workspace.file("TWO.DBF"), {{"O", 0, 1}, {"P", 1, 1}}, "DEMAND");
    // OTHER has to be built while the origins path names TWO.DBF, since the refusal quotes that
    // file. The path is put back before CATCH is built again with its three origins.
    const std::string origins = mapfiles.origin_file_path;
    mapfiles.origin_file_path = workspace.file("TWO.DBF");
    test::line_table(workspace, {{"O", 0, 1}, {"P", 1, 1}}, test::destinations3, "OTHER");
    mapfiles.origin_file_path = origins;
    test::line_table(workspace, test::origins3, test::destinations3, "CATCH");
    accessibility.mode_distance_table[1] = "OTHER.011";
    shell.abort_flag = 0;
    EXPECT_FALSE(multimodal_accessibility(a, left_out));
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_THAT(last_message(), testing::HasSubstr("OTHER.011 of mode 2 does not fit the location table"));
    EXPECT_THAT(last_message(), testing::HasSubstr("OTHER.011 was built from the origins in TWO.DBF"));
    // A refused run must not leave a mode's parameter, .2 or 1, in the model's settings.
    EXPECT_EQ(model.beta, 0.0f);
    // A mode table whose origins were reordered since it was built is
    // refused by the same check.
    accessibility.mode_distance_table[1] = "CATCH.011";
    // These records must be taken before ORIGS001.DBF is rewritten; taken afterwards they would
    // describe the new order and the check would find no difference.
    distfile::header_append(workspace.file("CATCH.010"),
                            location_records(mapfiles.origin_file_path, mapfiles.destination_file_path));
    // The first two origins change places while path and count stay the same, so only the recorded
    // contents can give the change away.
    test::place_table(workspace.file("ORIGS001.DBF"), {test::origins3[1], test::origins3[0], test::origins3[2]},
                      "DEMAND");
    shell.abort_flag = 0;
    EXPECT_FALSE(multimodal_accessibility(a, left_out));
    EXPECT_THAT(last_message(), testing::HasSubstr("CATCH.011 was not built from the origins ORIGS001.DBF holds now"));
}

TEST_F(MultiModal, TheDialogRefusesWhatTheRunCannotUse)
{
    // Each case spoils one entry of an otherwise complete form. Control names count modes from 0,
    // so suffix _0 is the Base Mode and _1 is Mode 2 in the messages.
    struct Case {
        const char* control;
        const char* text;
        const char* message;
    } cases[] = {
        {"CBXdistab_1", "", "Please select the Distance Table of the Mode 2 Data."},
        {"TBXdispar_0", "one", "Please enter the Distance Decay Parameter of the Base Mode Data."},
        {"TBXdispar_1", "-7", "Please enter the Distance Decay Parameter of the Mode 2 Data."},
        {"CBXdemand_1", "", "Please select the Demand for Opportunities of the Mode 2 Data."},
        {"CBXtotsup", "NONE", "Please select the Total Supply."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        QuorShenForm f;
        f.Form_Load();
        EXPECT_EQ(f["CBXdistab_0"].text, "CATCH.011");
        EXPECT_FALSE(f["CBXdemand_2"].enabled);
        for (const char* box : {"CBXdemand_0", "CBXdemand_1"})
            f[box].text = "DEMAND";
        f["CBXtotsup"].text = "CAP";
        // The bad entry goes in last; set earlier, the empty CBXdemand_1 and the NONE in CBXtotsup
        // would be overwritten by the valid texts.
        f[c.control].text = c.text;
        f.CbOK_Click();
        EXPECT_TRUE(f.is_open());
        EXPECT_EQ(f.focus, c.control);
        EXPECT_THAT(last_message(), testing::HasSubstr(c.message));
    }
    QuorShenForm f;
    f.Form_Load();
    f.close_box();
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(MultiModal, ARunLoggedFromTheDialogReplaysToTheSameFieldsTwice)
{
    // Both forms are queued before the menu click, because the click opens them and returns only
    // when the run is over. The entries match two_modes("DEMAND", "DEMAND"), so expected_measure
    // with a factor of 1 applies to the result.
    ui.queue_form("QuorShen", [](ModalForm& base) {
        auto& f = static_cast<QuorShenForm&>(base);
        f["CBXdemand_0"].text = "DEMAND";
        f["TBXdispar_0"].text = ".2";
        f["RBexpo_1"].value = false;
        f["RBpow_1"].value = true;
        f["TBXdispar_1"].text = "1";
        f["CBXdemand_1"].text = "DEMAND";
        f["CBXtotsup"].text = "CAP";
        f.CbOK_Click();
    });
    ui.queue_form("QuorSave", [](ModalForm& base) { static_cast<QuorSaveForm&>(base).Command1_Click(); });
    log_open();
    menu_click(menu_position("AnalAcceMode"));
    const std::string log = log_close();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    const auto begin = log.find("# BEGIN MODEL SECTION");
    ASSERT_NE(begin, std::string::npos) << log;
    EXPECT_THAT(log, testing::HasSubstr("     # MODE 2 DISTANCE DECAY FUNCTION:\r\n        POWER\r\n"));
    // Searching backwards from the model section finds the menu line that started this run, so the
    // replayed text holds the command along with its settings.
    const std::string section = log.substr(log.rfind("# MENU BUTTON", begin));

    // The same run replayed after the files are opened and their table made.
    test::TempFolder folder;
    std::string head = test::fixture_log("catchment_replay.flg", folder);
    // Keeps the part of the fixture's log that comes before its own catchment run, and the logged
    // section takes that run's place.
    head = head.substr(0, head.find("# MENU BUTTON: regular catchment areas"));
    const auto check = [&] {
        dbase::Table origins(folder.file("ORIGS001.DBF"));
        const int f = origins.field_index("MULTMODE1");
        // A failed assertion leaves only this lambda, which is enough to keep a field index of -1
        // from reaching value(). The tolerance below leaves room for rounding to two decimals.
        ASSERT_GE(f, 0);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(std::get<double>(origins.value(j, f)), expected_measure(j, 1), .0051);
    };
    // The fixture's location files are replaced by ones holding DEMAND and CAP, the fields the
    // logged section names.
    test::replay_twice(folder, "modes.flg", head + section,
                       [&] { demand_tables(folder.file("ORIGS001.DBF"), folder.file("DESTS001.DBF")); }, check,
                       {"ORIGS001.DBF"});

    // A decay no measure can be written with stops the run with every file
    // as it was, the backup the run before left too.
    ASSERT_TRUE(std::filesystem::exists(folder.file("ORIGS001.BAK")));
    std::string steep = section;
    const std::string parameter = "     # MODE 1 DISTANCE DECAY PARAMETER:\r\n        ";
    const std::size_t at = steep.find(parameter);
    ASSERT_NE(at, std::string::npos) << steep;
    // Replaces whatever value stands between the heading and the line end. The dialog refuses -7,
    // but an edited log gets past it; exp(7 d) then grows with distance, to about 4E45 at 15.
    steep.replace(at + parameter.size(), steep.find("\r\n", at + parameter.size()) - at - parameter.size(), "-7");
    auto before = test::folder_files(folder.str());
    // The program's own output files change with each run, so they are not compared.
    before.erase("run.out");
    before.erase("run.err");
    EXPECT_EQ(test::replay_program(folder, "steep.flg", head + steep), 1);
    const auto after = test::folder_files(folder.str());
    // Only files present before the run are checked, so the new steep.flg does not count, and a
    // deleted file shows as a mismatch.
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", bytes) << name;
}

} // namespace
} // namespace qv

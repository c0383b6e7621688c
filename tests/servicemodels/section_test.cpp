// The SERVICE LOCATION MODEL section as the report header writes it: which
// label lines a model type has, "[NONE]" for an unlimited range, the stop
// criterion as its report text (labelled keys keep their trailing blank),
// and the log kept quiet afterwards.
#include "distance/state.h"
#include "distance/testdist.h"
#include "models/kernel.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"
#include "shell/text.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "servicemodels/squares.h"
#include "support/test_env.h"

#include <cstring>

#include <gmock/gmock.h>

#include <array>

namespace qv {
namespace {

using testing::HasSubstr;
using testing::Not;

// Carries the model settings through the log in both directions. dump() sets the type and
// category, lets run_model_dump write the section between log_open and log_close, and returns the
// text; the reading tests pass such text to replay_from_menu and compare the state that
// run_model_read leaves. Settings travel through the shared service, model, distance, shell and
// project state, so a test fills these before it calls dump(). The later tests replay whole logs
// on a small row of squares and look at the exit status, the report and the table.
class ServiceSection : public test::ProgramTest {
protected:
    // The type code stands first in model_selection and the category second, as in {15, 2}. The
    // label lines are looked up by the type's name, so a type decides which lines appear, whatever
    // values the state holds.
    std::string dump(int type, int category)
    {
        service.model_selection = {static_cast<std::int16_t>(type), static_cast<std::int16_t>(category)};
        log_open();
        run_model_dump(category_name(category), model_type_name(type), parameter_labels(model_type_name(type)));
        // Read before the reset below, as this is the one place where a test can see what
        // run_model_dump left in the flag. The reset keeps that value from reaching log_close or
        // the next dump of a test that dumps in a loop.
        quiet_after = project.log_quiet;
        project.log_quiet = 0;
        return log_close();
    }
    std::int16_t quiet_after = 0;
};

// The field names are set in lower case and expected in upper case. Fixed locations are not set
// and still get a line with "[NONE]", while the no-go line is missing altogether: an empty value
// and a label the type lacks are two different things.
TEST_F(ServiceSection, AReductionModelWritesItsLabelsAndTheConditionAsText)
{
    distance.disttable_diameter = 4;
    // A range at or beyond the table's diameter counts as unlimited: 5 against a diameter of 4 is
    // written as "[NONE]", whereas 2.5 against 4, in the Pareto test, is written as "2.5".
    model.maximum_distance = 5;
    model.model_location_field = "start";
    service.model_weight_field = "pop";
    // The code is three letters followed by its number: "MPC5" becomes "Proximity Coefficient
    // remains at least 5". Tie rule 2 below becomes the "FIRST (ALPHABETICALLY) FROM LIST" line.
    service.stop_criterion = "MPC5";
    service.model_tie_rule = 2;
    service.model_result_field = "rank9";
    const std::string log = dump(9, 4);
    EXPECT_THAT(log, HasSubstr("# BEGIN SERVICE LOCATION MODEL SECTION\r\n"
                               "     # MODEL CATEGORY:\r\n        REDUCTION\r\n"
                               "     # MODEL TYPE:\r\n        REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE\r\n"
                               "     # FIXED LOCATIONS: \r\n        [NONE]\r\n"
                               "     # START LOCATIONS: \r\n        START\r\n"
                               "     # WEIGHT:\r\n        POP\r\n"
                               "     # DISTANCE RANGE:\r\n        [NONE]\r\n"
                               "     # SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):\r\n"
                               "        FIRST (ALPHABETICALLY) FROM LIST\r\n"
                               "     # SOLUTION CONDITION: \r\n        Proximity Coefficient remains at least 5\r\n"
                               "     # RESULT FIELD:\r\n        RANK9\r\n"
                               "     # RUN MODE:\r\n        NOT VISUAL\r\n"
                               "# END SERVICE LOCATION MODEL SECTION\r\n"));
    EXPECT_THAT(log, Not(HasSubstr("NO-GO")));
    EXPECT_EQ(quiet_after, -1) << "the model's inner commands log nothing";
}

// A weight and a stop code are set on purpose, so that their lines are missing because the type
// has no such labels and not because the values are empty.
TEST_F(ServiceSection, ParetoHasNoWeightFixedNoGoOrStopLinesButItsMethod)
{
    distance.disttable_diameter = 4;
    model.maximum_distance = 2.5f;
    service.model_weight_field = "pop";
    service.stop_criterion = "0";
    const std::string log = dump(1, 1);
    for (const char* key : {"# WEIGHT:", "FIXED", "NO-GO", "STOP", "CONDITION"})
        EXPECT_THAT(log, Not(HasSubstr(key))) << key;
    EXPECT_THAT(log, HasSubstr("     # DISTANCE RANGE:\r\n        2.5\r\n"));
    EXPECT_THAT(log, HasSubstr("     # SOLUTION METHOD:\r\n        WIDTH FIRST\r\n"));
}

// Stop code "0" has no number to show and is written as the word FULL. The reader turns FULL back
// into "0".
TEST_F(ServiceSection, AFullCoverageStopIsLoggedAsFull)
{
    distance.disttable_diameter = 4;
    service.stop_criterion = "0";
    EXPECT_THAT(dump(14, 2), HasSubstr("     # STOP CRITERION: \r\n        FULL\r\n"));
}

// What the reader leaves, as the runner would see it.
struct Block {
    // Type code first, then category, in the order of service.model_selection. block_now fills the
    // members by position, so a member added or moved here has to be added or moved there as well.
    std::array<std::int16_t, 2> selection;
    std::string location, fixed, excluded, weight, result, stop;
    std::int16_t tie;
    float reach, capacity;
    std::int16_t providers, mode;
    // Compares member by member, the floats exactly. That works for the ranges and capacities used
    // here (2.5, 3, 4 and 35), which a float holds without rounding, so a round trip through text
    // must give the very same number.
    bool operator==(const Block&) const = default;
};

// Names are trimmed and put in upper case because the section writes them so; "start" before the
// dump and "START" after the read must count as equal. The stop code is only trimmed.
Block block_now()
{
    return {service.model_selection,
            to_upper(trim_blanks(model.model_location_field)),
            to_upper(trim_blanks(service.model_fixed_field)),
            to_upper(trim_blanks(model.model_excluded_field)),
            to_upper(trim_blanks(service.model_weight_field)),
            to_upper(trim_blanks(service.model_result_field)),
            trim_blanks(service.stop_criterion),
            service.model_tie_rule,
            model.maximum_distance,
            model.threshold_capacity,
            model.providers_travel_flag,
            shell.io_mode};
}

// Filled by the lambda handed to SectionOverride in place of a model run. It stands at namespace
// scope because that lambda captures nothing. It keeps the block of the last section read until
// the next one is read.
Block read_back;

// For each case the state is filled, noted as `written`, dumped to a log and replayed, and the
// block seen after reading must equal the noted one. Fields are left empty by remainders of the
// type code (3 for the location, 4 for the result, 2 for no-go), so that names and "[NONE]" both
// make the trip.
TEST_F(ServiceSection, EveryTypeCodeAndCategoryReadsBackAsWritten)
{
    struct Case {
        int type;
        const char* stop;
        int tie;
        float reach;
    };
    // Odd types get a range of 2.5 and even ones 0, which stands for unlimited. Type 1 has no stop
    // label and so no stop code, and it takes tie rule 1 where the other types take 3.
    std::vector<Case> cases;
    // Every type once, then the stop codes of each category.
    for (int type = 1; type <= 25; ++type)
        cases.push_back({type, type == 1 ? "" : "TOP3", type == 1 ? 1 : 3, type % 2 ? 2.5f : 0});
    for (const char* stop : {"PER75", "MXD3", "PXC40", "TVL100", "USL50", "0"})
        cases.push_back({14, stop, 1, 0});
    for (const char* stop : {"PER75", "MXD3", "THR5", "MPC5", "0"})
        cases.push_back({12, stop, 2, 3});
    for (const char* stop : {"PER60", "PXC4", "0"})
        cases.push_back({22, stop, 2, 0});
    distance.disttable_diameter = 4;
    SectionOverride reader("SERVICE LOCATION MODEL", &run_model_read, [] { read_back = block_now(); });
    // The whole list runs twice, without and with /Devel on the command line; the section must
    // read back the same either way.
    for (bool devel : {false, true}) {
        shell.command_line = devel ? "/Devel" : "";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + " " + c.stop + (devel ? " /Devel" : ""));
            // The table is in order of type code, and codes start at 1, so type 14 is entry 13.
            // Its category comes from there and is not repeated in the cases.
            const int category = service_model_types()[static_cast<std::size_t>(c.type - 1)].category;
            const ParameterLabels labels = parameter_labels(model_type_name(c.type));
            service.model_selection = {static_cast<std::int16_t>(c.type), static_cast<std::int16_t>(category)};
            model.model_location_field = c.type % 3 ? "START" : "";
            // A value is set only where the type has a label for it. Without a line in the log it
            // could not come back, and the comparison would fail for a setting the type does not
            // use.
            service.model_fixed_field = labels.fixed.empty() ? "" : "FIXED";
            model.model_excluded_field = labels.nogo.empty() || c.type % 2 ? "" : "NOGO";
            service.model_weight_field = labels.weight.empty() ? "" : "POP";
            service.model_result_field = c.type % 4 ? "RESULT" : "";
            service.stop_criterion = labels.stop.empty() ? "" : c.stop;
            service.model_tie_rule = static_cast<std::int16_t>(c.tie);
            // Unlimited is held as the diameter itself and not as 0: a reach of 0 sets 4 here, is
            // logged as "[NONE]" and must be read back as 4.
            model.maximum_distance = c.reach > 0 ? c.reach : distance.disttable_diameter;
            const int type = c.type;
            // The types that carry a threshold capacity. The others are given 0, which is also
            // what must be found after reading a section of theirs.
            const bool capacity = type == 6 || type == 7 || type == 12 || type == 13 || type == 18 || type == 19 ||
                                  type == 24 || type == 25;
            model.threshold_capacity = capacity ? 35 : 0;
            model.providers_travel_flag = static_cast<std::int16_t>(c.type % 5 == 0 ? -1 : 0);
            // Mode 0 is logged as "NOT VISUAL", and the reader sets 11 for that text. The mode is
            // therefore the one member whose expected value differs from the state dumped for all
            // types, and it is put right in `written` below.
            shell.io_mode = 0;
            Block written = block_now();
            written.mode = 11;
            if (category == 3)
                written.tie = 0; // the relocation models have no selection method
            const std::string log = dump(c.type, category);
            // The replay starts from the interactive mode, so the 11 found afterwards comes from
            // the section's RUN MODE line. Only the text from the section's first line on is
            // replayed, without whatever log_open wrote before it.
            shell.io_mode = io::interactive;
            replay_from_menu(log.substr(log.find("# BEGIN SERVICE")));
            EXPECT_EQ(read_back, written) << log;
        }
    }
    // The second pass leaves /Devel in the shared shell state, which would otherwise outlast this
    // test.
    shell.command_line.clear();
}

// Accepts "STOP CRITERIUM", keys with a trailing blank, and a section that leaves out lines such
// as the weight and the range. "[NONE]" reads as an empty name, FULL as stop code "0", and VISUAL
// as mode 12 where NOT VISUAL gives 11.
TEST_F(ServiceSection, OtherSpellingsOfTheSectionRead)
{
    SectionOverride reader("SERVICE LOCATION MODEL", &run_model_read, [] { read_back = block_now(); });
    shell.io_mode = io::interactive;
    replay_from_menu("# BEGIN SERVICE LOCATION MODEL SECTION\r\n"
                     "     # MODEL CATEGORY:\r\n        RELOCATION\r\n"
                     "     # MODEL TYPE:\r\n        MAXIMISE COVERAGE\r\n"
                     "     # MOVABLE LOCATIONS: \r\n        [NONE]\r\n"
                     "     # STOP CRITERIUM: \r\n        FULL\r\n"
                     "     # RESULT FIELD:\r\n        [NONE]\r\n"
                     "     # RUN MODE:\r\n        VISUAL\r\n"
                     "# END SERVICE LOCATION MODEL SECTION\r\n");
    EXPECT_EQ(read_back.selection, (std::array<std::int16_t, 2>{2, 3}));
    EXPECT_EQ(read_back.stop, "0");
    EXPECT_EQ(read_back.location, "");
    EXPECT_EQ(read_back.mode, 12);
}

// A run from the wizard with the log open (mode 9) writes its section and
// its progress report; replaying that log gives the same ranking.
TEST_F(ServiceSection, ARunLoggedInModeNineReplaysToTheSameField)
{
    test::row_of_squares(workspace);
    const std::string head = test::head_of_log(workspace);
    // Replaying the head, from its first menu button on, opens the project that the settings below
    // rely on. It has to succeed before the mode is switched to 9.
    replay_from_menu(head.substr(head.find("# MENU BUTTON")));
    ASSERT_TRUE(batch_succeeded()) << report_text();
    shell.io_mode = 9;
    service.model_selection = {15, 2};
    model.model_excluded_field = "NOGO";
    service.model_weight_field = "POP";
    service.model_result_field = "M9";
    service.stop_criterion = "TOP2";
    service.model_tie_rule = 2;
    model.maximum_distance = distance.disttable_diameter;
    log_open();
    // As the runner's front end: the distance table checked, and every
    // command of the run on the batch path.
    testdist();
    ASSERT_EQ(shell.abort_flag, 0);
    // Set only around the run and put back to 0 before the log is closed, so the closing is no
    // longer on the batch path.
    project.batch_file_number = 1;
    runmodel_effe();
    project.batch_file_number = 0;
    const std::string logged = log_close();
    EXPECT_EQ(shell.abort_flag, 0) << report_text();
    EXPECT_THAT(logged, HasSubstr("# BEGIN MODEL PROGRESS REPORT\r\n"));
    EXPECT_THAT(logged, HasSubstr("   Improvement in average distance: 0.6875->0.375\r\n"));
    const auto ranked = test::field_values(workspace, "M9");
    // One entry per record, in table order: the number is the order of choice, so the fourth place
    // was chosen first and the second place next, as TOP2 asks. Places not chosen hold no value.
    EXPECT_EQ(ranked, (std::vector<std::optional<double>>{std::nullopt, 2.0, std::nullopt, 1.0, std::nullopt}));

    // A fresh folder has no M9 field from the first run, so the ranking compared below can only
    // come from the replayed log.
    test::TempFolder again;
    test::row_of_squares(again);
    ASSERT_EQ(test::replay_program(again, "mode9.flg", test::head_of_log(again) + logged), 0)
        << test::read_file(again.file("mode9_run.txt"));
    EXPECT_EQ(test::field_values(again, "M9"), ranked);
}

// A number of sites that is no whole number of at least 1 halts the replay
// at its section, and the report and the halt name the key and the value.
// Each value replays in a test of its own, none of them long under load.
class SitesBelowOne : public testing::TestWithParam<const char*> {};

// The message has to give both bounds, 1 and the table's 5 locations, along with the value as it
// was spelt in the log. The general "Batch file incomplete" must not appear beside it, and no RANK
// field may have been made.
TEST_P(SitesBelowOne, ANumberOfSitesBelowOneIsNamedInTheReport)
{
    // Lays out a key and its value as the log does: the key after five blanks and "# ", the value
    // on the next line after eight blanks, both ended by CR LF.
    const auto key = [](const char* k, const std::string& v) {
        return std::string("     # ") + k + "\r\n        " + v + "\r\n";
    };
    {
        const char* sites = GetParam();
        SCOPED_TRACE(sites);
        test::TempFolder folder;
        test::row_of_squares(folder);
        const std::string section =
            "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key("MODEL CATEGORY:", "EXPANSION") +
            key("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE") +
            key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("PARTIAL SOLUTION:", "[NONE]") +
            key("WEIGHT:", "POP") + key("DISTANCE RANGE:", "[NONE]") +
            key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
            key("STOP CRITERION:", std::string("Number of identified sites reaches ") + sites) +
            key("RESULT FIELD:", "RANK") + key("RUN MODE:", "NOT VISUAL") +
            "# END SERVICE LOCATION MODEL SECTION\r\n";
        EXPECT_EQ(test::replay_program(folder, "sites.flg", test::head_of_log(folder) + section), 1);
        const std::string report = test::read_file(folder.file("sites_run.txt"));
        EXPECT_THAT(report, HasSubstr(std::string("STOP CRITERION in SERVICE LOCATION MODEL SECTION: the number of "
                                                  "sites must be a whole number of at least 1 and at most the 5 "
                                                  "locations of ROWMAP01.DBF, not ") +
                                      sites));
        EXPECT_THAT(report, HasSubstr("Halted in: SERVICE LOCATION MODEL SECTION"));
        EXPECT_THAT(report, HasSubstr(std::string("Invalid number in batch file:\r\n# STOP CRITERION: Number of "
                                                  "identified sites reaches ") +
                                      sites + " in SERVICE LOCATION MODEL SECTION: the number of sites must be"));
        EXPECT_THAT(report, Not(HasSubstr("Batch file incomplete")));
        // An empty list means that the table has no such field; a field without ranks would still
        // give one empty entry for each record.
        EXPECT_EQ(test::field_values(folder, "RANK"), std::vector<std::optional<double>>{});
    }
}

// "6" is just above the 5 locations and "0" just below the lowest number allowed; "2.5" and "nan"
// are not whole numbers, and 1e30 and 1e308 lie far beyond any integer type.
INSTANTIATE_TEST_SUITE_P(ServiceSectionReplay, SitesBelowOne,
                         testing::Values("-1", "0", "2.5", "nan", "1e308", "1e30", "6"));

// Weights beyond a Single's seven digits: the demand a site gathers, and the
// demand of all the places, is the sum of the numbers the table holds
// (13986556200), not that sum read back as a Single (13986555904), in every
// model that shows one.
TEST(ServiceSectionReplay, ADemandShareIsTheSumOfTheNumbersTheTableHolds)
{
    const std::vector<double> pop = {4662185400, 4662185400, 4662185400, 100, 100};
    const auto held = static_cast<long long>(pop[0] + pop[1] + pop[2]);
    // The two weights of 100 bring the total to 13986556400. Singles of this size lie 1024 apart,
    // so this total and `held` would both become 13986555904, and the report could not tell them
    // apart.
    const auto all = held + 200;
    const auto expansion = [](const char* category, const char* type) {
        return test::model_section({{"MODEL CATEGORY:", category},
                                    {"MODEL TYPE:", type},
                                    {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                    {"PARTIAL SOLUTION:", "[NONE]"},
                                    {"WEIGHT:", "POP"},
                                    {"DISTANCE RANGE:", "1"},
                                    {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):",
                                     "FIRST (ALPHABETICALLY) FROM LIST"},
                                    {"STOP CRITERION:", "Number of identified sites reaches 1"},
                                    {"RESULT FIELD:", "RANK"},
                                    {"RUN MODE:", "NOT VISUAL"}});
    };
    struct Case {
        const char* what;
        std::string section;
        // The threshold case must end with 1: its two centres ask for 14000000000 together, which
        // is 13443600 more than the whole demand of 13986556400.
        int exit;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"greedy coverage", expansion("EXPANSION", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE"), 0,
         "Demand share new supply location: " + std::to_string(held) + "\r\n"},
        {"combination coverage", expansion("COMBINATION", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE"), 0,
         "Demand share new supply location: " + std::to_string(held) + "\r\n"},
        // Two movable centres of 7E+09 each need more than all the demand.
        {"threshold distance",
         test::model_section({{"MODEL CATEGORY:", "RELOCATION"},
                              {"MODEL TYPE:", "THRESHOLD DISTANCE OPTIMISATION"},
                              {"FIXED LOCATIONS: ", "[NONE]"},
                              {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                              {"MOVABLE LOCATIONS: ", "MOVE"},
                              {"WEIGHT:", "POP"},
                              {"THRESHOLD CAPACITY:", "7E+09"},
                              {"DISTANCE RANGE:", "[NONE]"},
                              {"RESULT FIELD:", "RANK"},
                              {"RUN MODE:", "NOT VISUAL"}}),
         1,
         "Insufficient demand (" + std::to_string(all) +
             ") for succesful threshold distance model run\r\n"
             "Demand should at least equal \"number of service centers * threshold capacity\" (14000000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        test::squares(folder, {{"POP", pop}, {"MOVE", {1, 0, 0, 0, 1}}});
        // The fixture's log is cut just before its own model section, so that its opening part is
        // kept and the case's section runs in its place.
        std::string head = test::fixture_log("relocation_replay.flg", folder);
        head = head.substr(0, head.find("# BEGIN SERVICE LOCATION MODEL SECTION"));
        EXPECT_EQ(test::replay_program(folder, "share.flg", head + c.section), c.exit)
            << test::read_file(folder.file("share_run.txt"));
        EXPECT_THAT(test::read_file(folder.file("share_run.txt")), HasSubstr(c.line));
        // B reaches A, B and C.
        if (c.exit == 0) {
            EXPECT_EQ(test::field_values(folder, "RANK")[1], 1.0);
        }
    }
}

// A weight field the table does not hold as numbers, and a result field no
// dBASE field name holds, halt the replay naming the field, the table and why;
// the table is left as it was.
struct FieldCase {
    const char* weight;
    const char* result;
    const char* says;
    char retype = 0; // the weight field's type letter made this
};

// Built on the first call and shared by the tests and the instantiation below, so a case added
// here gets its own test without a count to keep up to date.
const std::vector<FieldCase>& field_cases()
{
    static const std::vector<FieldCase> cases = {
        {"LABEL", "RANK",
         "Wrong Data Type in batchfile for Field LABEL of ROWMAP01.DBF: a weight field holds numbers, not text (type C)"},
        // A logical field reads as no weights at all.
        {"NOGO", "RANK",
         "Wrong Data Type in batchfile for Field NOGO of ROWMAP01.DBF: a weight field holds numbers, not logical values "
         "(type L)",
         'L'},
        {"NOSUCH", "RANK", "Field does not exist:\r\nNOSUCH of ROWMAP01.DBF"},
        {"POP", "RANKOFSITES", "Result field RANKOFSITES: a dBASE field name holds at most 10 characters; it would be "
                               "cut to RANKOFSITE."},
    };
    return cases;
}

// Each field replays in a test of its own, none of them long under load.
class FieldTheTableCannotTake : public testing::TestWithParam<std::size_t> {};

TEST_P(FieldTheTableCannotTake, AWeightOrResultFieldTheTableCannotTakeIsNamed)
{
    const auto key = [](const char* k, const std::string& v) {
        return std::string("     # ") + k + "\r\n        " + v + "\r\n";
    };
    {
        const FieldCase& c = field_cases()[GetParam()];
        SCOPED_TRACE(c.says);
        test::TempFolder folder;
        test::row_of_squares(folder);
        if (c.retype) {
            std::string bytes = test::read_file(folder.file("ROWMAP01.DBF"));
            // Finds the field's descriptor in the dBASE header, where a name takes 11 bytes padded
            // with zeros; "NOGO" is searched for with seven zeros after it, so that a longer name
            // or a label in the records does not match. The type letter follows at byte 11, and
            // the decimal count, cleared for the new type, is at byte 17.
            const std::size_t at = bytes.find(std::string(c.weight) + std::string(11 - std::strlen(c.weight), '\0'));
            ASSERT_NE(at, std::string::npos);
            bytes[at + 11] = c.retype;
            bytes[at + 17] = '\0';
            test::write_file(folder.file("ROWMAP01.DBF"), bytes);
        }
        // Taken after the type letter was changed, so the last comparison shows, byte for byte,
        // that the replay itself wrote nothing to the table.
        const std::string table = test::read_file(folder.file("ROWMAP01.DBF"));
        const std::string section =
            "# BEGIN SERVICE LOCATION MODEL SECTION\r\n" + key("MODEL CATEGORY:", "EXPANSION") +
            key("MODEL TYPE:", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE") +
            key("NO-GO LOCATIONS FIELD NAME:", "[NONE]") + key("PARTIAL SOLUTION:", "[NONE]") +
            key("WEIGHT:", c.weight) + key("DISTANCE RANGE:", "[NONE]") +
            key("SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST") +
            key("STOP CRITERION:", "Number of identified sites reaches 2") + key("RESULT FIELD:", c.result) +
            key("RUN MODE:", "NOT VISUAL") + "# END SERVICE LOCATION MODEL SECTION\r\n";
        EXPECT_EQ(test::replay_program(folder, "fields.flg", test::head_of_log(folder) + section), 1);
        const std::string report = test::read_file(folder.file("fields_run.txt"));
        EXPECT_THAT(report, HasSubstr(c.says));
        // Text or logical values taken as weights would all count as nothing; the halt must name
        // the field's type and not complain about its values.
        EXPECT_THAT(report, Not(HasSubstr("contains no positive values")));
        EXPECT_THAT(report, Not(HasSubstr("Programming error")));
        EXPECT_EQ(test::read_file(folder.file("ROWMAP01.DBF")), table);
    }
}

// The range leaves out its end, so the indexes run from 0 to the last case. The prefix is also the
// name of the demand share test's suite, so the filter ServiceSectionReplay* selects that test and
// both parameterised ones.
INSTANTIATE_TEST_SUITE_P(ServiceSectionReplay, FieldTheTableCannotTake,
                         testing::Range<std::size_t>(0, field_cases().size()));

} // namespace
} // namespace qv

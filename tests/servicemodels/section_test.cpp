// The SERVICE LOCATION MODEL section as the report header writes it: which
// label lines a model type has, "[NONE]" for an unlimited range, the stop
// criterion as its report text (labelled keys keep their trailing blank),
// and the log kept quiet afterwards.
#include "distance/state.h"
#include "models/kernel.h"
#include "project/state.h"
#include "servicewizard/servicemodel.h"
#include "shell/state.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

namespace qv {
namespace {

using testing::HasSubstr;
using testing::Not;

class ServiceSection : public test::ProgramTest {
protected:
    std::string dump(int type, int category)
    {
        service.model_selection = {static_cast<std::int16_t>(type), static_cast<std::int16_t>(category)};
        log_open();
        run_model_dump(category_name(category), model_type_name(type), parameter_labels(model_type_name(type)));
        quiet_after = project.log_quiet;
        project.log_quiet = 0;
        return log_close();
    }
    std::int16_t quiet_after = 0;
};

TEST_F(ServiceSection, AReductionModelWritesItsLabelsAndTheConditionAsText)
{
    distance.disttable_diameter = 4;
    model.maximum_distance = 5;
    model.model_location_field = "start";
    service.model_weight_field = "pop";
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

TEST_F(ServiceSection, AFullCoverageStopIsLoggedAsFull)
{
    distance.disttable_diameter = 4;
    service.stop_criterion = "0";
    EXPECT_THAT(dump(14, 2), HasSubstr("     # STOP CRITERION: \r\n        FULL\r\n"));
}

} // namespace
} // namespace qv

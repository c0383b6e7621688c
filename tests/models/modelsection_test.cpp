// The MODEL SECTION: every branch written and read back to the same block,
// the reader's refusals stopping the replay before anything runs, and a
// Full log of two doubly constrained runs replayed by the real program.
#include "access/state.h"
#include "distance/disttable.h"
#include "distance/state.h"
#include "mapfiles/distancefile.h"
#include "mapfiles/state.h"
#include "models/kernel.h"
#include "models/lowry.h"
#include "models/models.h"
#include "models/modelsection.h"
#include "platform/dbase.h"
#include "project/batchfile.h"
#include "project/sections.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "shell/text.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <cmath>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace qv {
namespace {

// What a section carries, as the reader leaves it.
struct Block {
    std::string command;
    int type;
    // Taken from the model's flag bytes, where 255 is on and 0 is off.
    int calibrate, explore;
    char decay;
    float beta, mtl, ln_mtl, criterion, scale;
    std::string origin_field, destination_field, third_field, location_field, excluded_field;
    std::string client, centre;
    float maximum_distance, capacity;
    // These two use -1 for on, unlike the 255 of calibrate and explore.
    int option, providers;
    std::string origin_ref, destination_ref;
    float base_beta, base_crit, base_mtl, pop_ratio, srv_beta, srv_crit, srv_mtl, srv_ratio, stop;
    bool stop_percentage;
    // Six result slots, whose meaning depends on the command: slot 1 is the destination attraction
    // for a destination constrained gravity model, the potential for a potential model and the
    // service employment for Garin-Lowry.
    std::array<int, 6> flags;
    std::array<std::string, 6> names;
    std::array<int, 6> decimals;
    float cut_min, cut_max;
    // Compares member by member and floats exactly, so a number has to come back from its text in
    // the log as the same float.
    bool operator==(const Block&) const = default;
};

// Gathers the values of a section from the globals shell, model, tables and lowry, over which they
// are spread. The round trip calls it once before the replay and once from within it, and compares
// the two copies.
Block block_now()
{
    Block b{};
    // Names are trimmed throughout, as the log may pad them: "ORIG" is written there with six
    // blanks after it.
    b.command = trim_blanks(shell.current_command);
    b.type = model.model_type;
    b.calibrate = model.model_flags[0];
    b.explore = model.model_flags[1];
    b.decay = model.decay_function;
    b.beta = model.beta;
    b.mtl = model.target_mtl;
    b.ln_mtl = model.target_ln_mtl;
    b.criterion = model.convergence_criterion;
    b.scale = model.scale_value;
    // The first two field names live in tables, the next three in model.
    b.origin_field = trim_blanks(tables.model_origin_field);
    b.destination_field = trim_blanks(tables.model_destination_field);
    b.third_field = trim_blanks(model.model_third_field);
    b.location_field = trim_blanks(model.model_location_field);
    b.excluded_field = trim_blanks(model.model_excluded_field);
    b.client = trim_blanks(tables.field_source_file);
    b.centre = trim_blanks(model.target_table_path);
    b.maximum_distance = model.maximum_distance;
    b.capacity = model.threshold_capacity;
    b.option = model.model_option_flag;
    b.providers = model.providers_travel_flag;
    b.origin_ref = trim_blanks(model.origin_ref_field);
    b.destination_ref = trim_blanks(model.destination_ref_field);
    b.base_beta = lowry.lowry_base_beta;
    b.base_crit = lowry.lowry_base_criterion;
    b.base_mtl = lowry.lowry_base_mtl;
    b.pop_ratio = lowry.lowry_population_ratio;
    b.srv_beta = lowry.lowry_service_beta;
    b.srv_crit = lowry.lowry_service_criterion;
    b.srv_mtl = lowry.lowry_service_mtl;
    b.srv_ratio = lowry.lowry_service_ratio;
    b.stop = lowry.lowry_stop_value;
    b.stop_percentage = lowry.lowry_stop_is_percentage;
    for (std::size_t k = 0; k < 6; ++k) {
        b.flags[k] = tables.result_field_flags[k];
        // In a slot that is off, name and decimals carry no meaning. They are set to "" and 2
        // here, so that leftovers in such a slot do not count as a difference.
        b.names[k] = b.flags[k] ? trim_blanks(tables.result_field_names[k]) : "";
        b.decimals[k] = b.flags[k] ? tables.result_field_decimals[k] : 2;
    }
    b.cut_min = tables.cutoff_min;
    b.cut_max = tables.cutoff_max;
    return b;
}

// Four zones at (0,0), (3,0), (0,4), (6,8) with the margins O and D of a
// known flow table and a service attraction.
void zones(const std::string& path)
{
    // X and Y put A and D 10 apart, the largest distance between two zones, which the fixture sets
    // as the diameter. O and D both add up to 274, as a doubly constrained model needs margins
    // with the same total.
    dbase::TableWriter w(path, {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                                dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                                dbase::numeric_field("D", 8, 0), dbase::numeric_field("SERV", 8, 0)});
    const double p[4][5] = {{0, 0, 90, 89, 5}, {3, 0, 80, 78, 6}, {0, 4, 60, 64, 7}, {6, 8, 44, 43, 8}};
    const char* labels[] = {"A", "B", "C", "D"};
    for (int k = 0; k < 4; ++k)
        w.append({std::string(labels[k]), p[k][0], p[k][1], p[k][2], p[k][3], p[k][4]});
    w.commit();
}

// The members that differ, for the failure message.
std::string differences(const Block& a, const Block& b)
{
    std::string out;
    // Takes members of any comparable type and adds a line when they differ. Related members are
    // passed joined together, so a line may name a group, such as "refs" or "lowry", instead of a
    // single member.
    auto cmp = [&](const char* name, const auto& x, const auto& y) {
        if (!(x == y))
            out += std::string(name) + " differs\n";
    };
    cmp("command", a.command, b.command);
    cmp("type", a.type, b.type);
    cmp("calibrate", a.calibrate, b.calibrate);
    cmp("explore", a.explore, b.explore);
    cmp("decay", a.decay, b.decay);
    cmp("beta", a.beta, b.beta);
    cmp("mtl", a.mtl, b.mtl);
    cmp("ln_mtl", a.ln_mtl, b.ln_mtl);
    cmp("criterion", a.criterion, b.criterion);
    cmp("scale", a.scale, b.scale);
    cmp("fields", a.origin_field + a.destination_field + a.third_field + a.location_field + a.excluded_field,
        b.origin_field + b.destination_field + b.third_field + b.location_field + b.excluded_field);
    cmp("client", a.client, b.client);
    cmp("centre", a.centre, b.centre);
    cmp("maximum_distance", a.maximum_distance, b.maximum_distance);
    cmp("capacity", a.capacity, b.capacity);
    cmp("option", a.option, b.option);
    cmp("providers", a.providers, b.providers);
    cmp("refs", a.origin_ref + a.destination_ref, b.origin_ref + b.destination_ref);
    cmp("lowry",
        std::vector<float>{a.base_beta, a.base_crit, a.base_mtl, a.pop_ratio, a.srv_beta, a.srv_crit, a.srv_mtl,
                           a.srv_ratio, a.stop},
        std::vector<float>{b.base_beta, b.base_crit, b.base_mtl, b.pop_ratio, b.srv_beta, b.srv_crit, b.srv_mtl,
                           b.srv_ratio, b.stop});
    cmp("stop_percentage", a.stop_percentage, b.stop_percentage);
    cmp("flags", a.flags, b.flags);
    cmp("names", a.names, b.names);
    cmp("decimals", a.decimals, b.decimals);
    cmp("cutoffs", a.cut_min + 1000 * a.cut_max, b.cut_min + 1000 * b.cut_max);
    return out;
}

// Holds the two halves of a round trip: written() turns the current globals into the text of a
// section, and replayed() reads such a text back into them. Both build on the zones table, the
// paths and the counts that SetUp prepares, since field names in a section are looked up in that
// table.
class ModelSection : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        zones(workspace.file("ZONES001.DBF"));
        // One file serves as origins and as destinations, so both counts are its 4 zones.
        mapfiles.origin_file_path = mapfiles.destination_file_path = workspace.file("ZONES001.DBF");
        mapfiles.origin_count = mapfiles.destination_count = 4;
        mapfiles.distance_table_path = workspace.file("ZONES.011");
        // The distance from A at (0,0) to D at (6,8). A maximum distance of this size is logged as
        // [None], and the reader turns [None] back into a number by means of this value.
        distance.disttable_diameter = 10;
        distance.disttable_minimum = 1;
        // The header of the active table, which the gravity surface reads.
        distfile::header_write(workspace.file("ZONES.010"), {{"originfile$", workspace.file("ZONES001.DBF")},
                                                             {"destinationfile$", workspace.file("ZONES001.DBF")}});
    }
    // The block as the reader's reset leaves it, for a command.
    void reset_for(const char* caption)
    {
        // The command has to be set first, since the kind applied below is derived from it.
        shell.current_command = caption2command(std::string_view(caption));
        models_defaults();
        model_kind_apply(shell.current_command);
        // Cleared one by one, so that the reference fields and Lowry parameters of an earlier case
        // cannot turn up in the next one.
        model.origin_ref_field.clear();
        model.destination_ref_field.clear();
        lowry = LowryParameters{};
    }
    // Writes the head of the section and returns the log's text.
    std::string written()
    {
        log_open();
        {
            // The section is closed when this object goes out of scope, which must happen before
            // log_close takes the text; hence the inner block.
            LogSection section = models_dump();
        }
        return log_close();
    }
    // Replays `section` with the section's executor replaced; whether the
    // executor ran.
    bool replayed(const std::string& section, Block* read = nullptr)
    {
        // Static, so that the lambda below can reach them without a capture. They are set afresh
        // on each call.
        static Block* target;
        static bool ran;
        target = read;
        ran = false;
        // models_load stays the reader, while the lambda takes the place of the real model run.
        // The block is copied at that moment, when the reader has finished and no model has
        // changed its result. A refused section does not get this far and leaves `ran` false.
        SectionOverride row("MODEL", &models_load, [] {
            ran = true;
            if (target)
                *target = block_now();
        });
        replay_from_menu(section);
        return ran;
    }
};

// One branch of the writer. `set` fills the globals after the reset for `caption`, `written` lists
// runs of lines to be found in the log, and `absent` lists keys that must not occur in it.
struct Case {
    const char* name;
    const char* caption;
    std::function<void()> set;
    std::vector<std::string> written; // lines that must stand in this order
    std::vector<std::string> absent;
};

// For each command, resets the globals, lets the case fill them, writes the section, checks its
// lines and replays it; the blocks before and after must be equal. A new branch of the writer is
// covered by adding a case here.
TEST_F(ModelSection, EveryBranchReadsBackTheBlockItWrote)
{
    const std::string zones = workspace.file("ZONES001.DBF");
    const Case cases[] = {
        {"fixed power",
         "Dou&bly Constrained Gravity Model",
         [] {
             tables.model_origin_field = "O";
             tables.model_destination_field = "D";
             model.decay_function = 'P';
             model.beta = 2;
             // 0 is written as FIXED. The reset leaves 255, which comes out as CALIBRATE in the
             // cases that do not touch the flag.
             model.model_flags[0] = 0;
             // The criterion is held in tenths: 10 is written as 1, and the 5 of the next case as
             // .5.
             model.convergence_criterion = 10;
             // For the gravity models slot 3 is the Quorvan table and slot 2 the database table;
             // -1 marks a slot as in use.
             tables.result_field_flags[3] = -1;
             tables.result_field_names[3] = "GRVVIZ";
         },
         {test::crlf_lines({"     # DISTANCE DECAY FUNCTION:", "        POWER", "     # DISTANCE DECAY PARAMETER:",
                            "        2", "     # BETA VALUE OPTION:", "        FIXED", "     # CONVERGENCE CRITERION:",
                            "        1", "     # QUORVAN TABLE MODEL RESULTS:", "        GRVVIZ"})},
         {"SCALE VALUE"}},
        {"calibrated power",
         "&Origin Constrained Gravity Model",
         [] {
             tables.model_origin_field = "O";
             tables.model_destination_field = "D";
             model.decay_function = 'P';
             // Expected twice in the log: once as the parameter itself and once more after
             // CALIBRATE, next to the mean trip length.
             model.beta = .5f;
             // With the power function it is the log of the mean trip length that goes with the
             // calibration, so this target is written under its own key.
             model.target_ln_mtl = 1.25f;
             model.convergence_criterion = 5;
             tables.result_field_flags[0] = -1;
             tables.result_field_names[0] = "AttrOrig";
             tables.result_field_decimals[0] = 3;
             // No decimals are given for this slot, so the log must show the default of 2, while
             // slot 0 shows its own 3.
             tables.result_field_flags[2] = -1;
             tables.result_field_names[2] = "GvViz";
             // The lower cutoff alone is set. The upper one stays at its default and must leave no
             // line.
             tables.cutoff_min = 10;
         },
         {test::crlf_lines({"     # FIELD NAME ORIGIN CONSTRAINTS:",
                            "        O",
                            "     # FIELD NAME DESTINATION ATTRACTIONS:",
                            "        D",
                            "     # DISTANCE DECAY FUNCTION:",
                            "        POWER",
                            "     # DISTANCE DECAY PARAMETER:",
                            "        .5",
                            "     # BETA VALUE OPTION:",
                            "        CALIBRATE",
                            "     # DISTANCE DECAY PARAMETER:",
                            "        .5",
                            "     # LOG MEAN TRIP LENGTH:",
                            "        1.25",
                            "     # CONVERGENCE CRITERION:",
                            "        .5",
                            "     # ORIGIN FIELD NAME ATTRACTION ESTIMATION:",
                            "        AttrOrig",
                            "     # ORIGIN FIELD DECIMALS ATTRACTION ESTIMATION:",
                            "        3",
                            "     # DATABASE TABLE MODEL RESULTS:",
                            "        GvViz",
                            "     # DATABASE TABLE MODEL DECIMALS:",
                            "        2",
                            "     # MIMIMUM FLOWSIZE FOR STORAGE:",
                            "        10"})},
         {"MAXIMUM FLOWSIZE"}},
        {"scaled unconstrained exploration",
         "Exploration &Unconstrained Model",
         [] {
             tables.model_origin_field = "O";
             tables.model_destination_field = "D";
             model.decay_function = 'E';
             // With the exploration flag on, neither a parameter nor the choice between fixed and
             // calibrated is written, although the exponential function is named.
             model.model_flags[1] = 255;
             model.scale_value = 500;
             model.convergence_criterion = 10;
         },
         {test::crlf_lines(
             {"     # DISTANCE DECAY FUNCTION:", "        EXPONENTIAL", "     # SCALE VALUE:", "        500"})},
         {"DISTANCE DECAY PARAMETER", "BETA VALUE OPTION"}},
        {"neutral destination constrained",
         "&Destination Constrained Gravity Model",
         [] {
             tables.model_origin_field = "O";
             tables.model_destination_field = "D";
             // The neutral function has no parameter, so the section goes straight from the
             // function to the criterion.
             model.decay_function = 'N';
             model.convergence_criterion = 10;
             // The counterpart of slot 0 in the origin constrained case: here the estimated
             // attraction belongs to the destinations.
             tables.result_field_flags[1] = -1;
             tables.result_field_names[1] = "AttrDest";
         },
         {test::crlf_lines({"     # DISTANCE DECAY FUNCTION:", "        NEUTRAL", "     # CONVERGENCE CRITERION:",
                            "        1", "     # DESTINATION FIELD NAME ATTRACTION ESTIMATION:", "        AttrDest"})},
         {"DISTANCE DECAY PARAMETER", "SCALE VALUE"}},
        {"origin constrained potential model",
         "&Origin Constrained Potential Model",
         [] {
             // This potential model names a single field, and the log puts the scale value before
             // it, unlike the order in which they are set here.
             tables.model_origin_field = "O";
             model.decay_function = 'P';
             model.beta = 2;
             model.model_flags[0] = 0;
             model.scale_value = 100;
             // For this command slot 1 is written under the general heading of model results, not
             // as a destination attraction.
             tables.result_field_flags[1] = -1;
             tables.result_field_names[1] = "Potent";
             tables.result_field_decimals[1] = 1;
         },
         {test::crlf_lines({"     # SCALE VALUE:", "        100", "     # FIELD NAME ORIGIN CONSTRAINTS:", "        O",
                            "     # FIELD NAME MODEL RESULTS:", "        Potent",
                            "     # FIELD DECIMALS MODEL RESULTS:", "        1"})},
         {}},
        {"Garin-Lowry",
         "Integrated &Gravity Model (Garin-Lowry)",
         [] {
             // The origin field carries the residential attraction and the destination field the
             // basic employment, which the log names first. Swapping the two would still give a
             // readable section, but another model.
             tables.model_origin_field = "O";
             tables.model_destination_field = "D";
             model.model_third_field = "SERV";
             model.decay_function = 'E';
             // The base and the service model each have a parameter and a mean trip length of
             // their own. The values differ, .4 against .3 and 3.5 against 2.5, so that mixing up
             // the two models would show.
             lowry.lowry_base_beta = .4f;
             lowry.lowry_service_beta = .3f;
             lowry.lowry_base_mtl = 3.5f;
             lowry.lowry_service_mtl = 2.5f;
             lowry.lowry_population_ratio = 2.9f;
             lowry.lowry_service_ratio = .25f;
             lowry.lowry_base_criterion = lowry.lowry_service_criterion = 10;
             lowry.lowry_stop_value = 1;
             // The log keeps the kind of stop and its value in separate entries, so 1 is written
             // under STOP VALUE and PERCENTAGE under STOP CRITERION.
             lowry.lowry_stop_is_percentage = true;
             tables.result_field_flags[0] = tables.result_field_flags[1] = -1;
             tables.result_field_names[0] = "Populati";
             tables.result_field_names[1] = "ServEmpl";
         },
         {test::crlf_lines({"     # FIELD NAME BASIC EMPLOYMENT:",
                            "        D",
                            "     # FIELD NAME RESIDENTIAL ATTRACTION:",
                            "        O",
                            "     # FIELD NAME SERVICE ATTRACTION:",
                            "        SERV",
                            "     # DISTANCE DECAY FUNCTION:",
                            "        EXPONENTIAL",
                            "     # DISTANCE DECAY PARAMETER BASE MODEL:",
                            "        .4",
                            "     # DISTANCE DECAY PARAMETER SERVICE MODEL:",
                            "        .3",
                            "     # MEAN TRIP LENGTH BASE MODEL:",
                            "        3.5",
                            "     # MEAN TRIP LENGTH SERVICE MODEL:",
                            "        2.5",
                            "     # BETA VALUE OPTION:",
                            "        CALIBRATE",
                            "     # POPULATION RATIO:",
                            "        2.9",
                            "     # SERVICE RATIO:",
                            "        .25",
                            "     # CONVERGENCE CRITERION BASE MODEL:",
                            "        1",
                            "     # CONVERGENCE CRITERION SERVICE MODEL:",
                            "        1",
                            "     # STOP CRITERION:",
                            "        PERCENTAGE",
                            "     # STOP VALUE:",
                            "        1",
                            "     # FIELD NAME ALLOCATED POPULATION:",
                            "        Populati"})},
         {}},
        {"proximity count without weights",
         "&Regular Proximity Count",
         [] {
             // As large as the diameter, so it excludes no zone and is written as [None]. With no
             // origin field named there is nothing to weigh by, and the count option is FREQUENCY.
             model.maximum_distance = 10;
             tables.result_field_flags[0] = -1;
             tables.result_field_names[0] = "Count";
         },
         {test::crlf_lines({"     # COUNT OPTION:", "        FREQUENCY"}),
          test::crlf_lines(
              {"     # MAXIMUM DISTANCE:", "       [None]", "     # FIELD NAME MODEL RESULTS:", "        Count"})},
         {"WEIGHT FIELD NAME"}},
        {"threshold in competition",
         "&Threshold Distance in Competition",
         [] {
             // Naming this field turns the count option from FREQUENCY into WEIGHT and adds the
             // line with the field's name.
             tables.model_origin_field = "O";
             model.model_third_field = "SERV";
             model.threshold_capacity = 12.5f;
         },
         {test::crlf_lines({"     # COUNT OPTION:", "        WEIGHT", "     # WEIGHT FIELD NAME:", "        O"}),
          test::crlf_lines(
              {"     # COMPETITION DISTANCE FIELD NAME:", "        SERV", "     # CAPACITY:", "        12.5"})},
         {}},
        {"catchment areas with two results",
         "&Regular Catchment Areas",
         [] {
             tables.model_destination_field = "D";
             // Below the diameter of 10, so the number itself is written and not [None].
             model.maximum_distance = 7.5f;
             // Slots 0 and 2 are on with slot 1 off between them, which checks that a result left
             // out does not shift the ones after it.
             tables.result_field_flags[0] = tables.result_field_flags[2] = -1;
             tables.result_field_names[0] = "Demand";
             tables.result_field_names[2] = "AllocDis";
         },
         {test::crlf_lines({"     # CAPACITY FIELD NAME:", "        D", "     # MAXIMUM DISTANCE:", "        7.5",
                            "     # FIELD NAME ALLOCATED DEMAND:", "        Demand",
                            "     # FIELD DECIMALS ALLOCATED DEMAND:", "        2",
                            "     # FIELD NAME ALLOCATION DISTANCE:", "        AllocDis"})},
         {"ALLOCATION CENTRE:", "REMAINING"}},
        {"alternates with no-go locations",
         "&Lowest Mean Trip Cost Alternate ",
         [] {
             model.model_third_field = "SERV";
             // In lower case on purpose: the log has the name in upper case, and the loop below
             // does the same to the block before it compares.
             model.model_excluded_field = "o";
             tables.result_field_flags[3] = -1;
             tables.result_field_names[3] = "MeanBest";
         },
         {test::crlf_lines({"     # ALLOCATION CENTRE FIELD NAME:", "        SERV",
                            "     # NO-GO LOCATIONS FIELD NAME:", "        O",
                            "     # FIELD NAME MEAN TRIP LENGTH (BEST):", "        MeanBest"})},
         {"ORIGINAL CAPACITY"}},
        {"pareto cover set",
         "&Pareto Cover Set",
         [] {
             model.model_option_flag = -1;
             // Beyond the diameter of 10. Where the log has [None] for it, the loop below expects
             // 10 back and not 11, as this command is not among the wider ones.
             model.maximum_distance = 11;
         },
         {test::crlf_lines({"     # RETAIN ALL DOMINATING DUPLICATES:", "        TRUE"})},
         {}},
        {"second best statistics",
         "Second Best Catchment &Statistics",
         [] {
             // Three fields kept in three different places: the third field is the original
             // centre, the destination field the first best distance and the location field the
             // second best.
             model.model_third_field = "SERV";
             tables.model_destination_field = "D";
             model.model_location_field = "X";
             tables.result_field_flags[1] = -1;
             tables.result_field_names[1] = "Worst";
         },
         {test::crlf_lines({"     # ORIGINAL ALLOCATION CENTRE FIELD NAME:", "        SERV",
                            "     # FIRST BEST ALLOCATION DISTANCE FIELD NAME:", "        D",
                            "     # SECOND BEST ALLOCATION DISTANCE FIELD NAME:", "        X"})},
         {"CENTRE FILE NAME"}},
        {"trip end ranking",
         "Trip &End Ranking",
         [] {
             // Written padded with blanks to ten characters. block_now trims both copies, so the
             // padding does not count as a difference.
             model.origin_ref_field = "ORIG";
             model.destination_ref_field = "DEST";
             tables.model_destination_field = "D";
             tables.result_field_flags[3] = -1;
             tables.result_field_names[3] = "Nearest";
         },
         {test::crlf_lines({"     # NAME ORIGIN REFERENCE FIELD:", "        ORIG      ",
                            "     # NAME DESTINATION REFERENCE FIELD:", "        DEST      ",
                            "     # CAPACITY FIELD NAME:", "        D",
                            "     # FIELD NAME NEAREST ALTERNATIVE:", "        Nearest"})},
         {}},
        {"gravity surface",
         "&Gravity Surface",
         [] {
             // The reader checks the header of a table named here against the active origin file.
             // SetUp wrote ZONES.010 with a header that agrees.
             model.current_distance_table = "ZONES.010";
             model.potential_distance_table = "ZONES.010";
             // Clients are weighted by the origin field and current services by the destination
             // field. No field is set for the potential services, hence their FREQUENCY.
             tables.model_origin_field = "O";
             tables.model_destination_field = "D";
             model.decay_function = 'P';
             model.beta = 2;
             tables.result_field_flags[0] = -1;
             tables.result_field_names[0] = "Surface";
         },
         {test::crlf_lines({"     # CURRENT CLIENT-SERVICE DISTANCE TABLE:",
                            "        ZONES.010",
                            "     # POTENTIAL CLIENT-SERVICE DISTANCE TABLE:",
                            "        ZONES.010",
                            "     # CURRENT SERVICE COUNT OPTION:",
                            "        WEIGHT",
                            "     # CURRENT SERVICE WEIGHT FIELD NAME:",
                            "        D",
                            "     # CLIENT COUNT OPTION:",
                            "        WEIGHT",
                            "     # CLIENT WEIGHT FIELD NAME:",
                            "        O",
                            "     # POTENTIAL SERVICE COUNT OPTION:",
                            "        FREQUENCY",
                            "     # DISTANCE DECAY FUNCTION:",
                            "        POWER",
                            "     # DISTANCE DECAY PARAMETER:",
                            "        2",
                            "     # FIELD NAME MODEL RESULTS:",
                            "        Surface"})},
         {"BETA VALUE OPTION"}},
        {"multi modal with providers travelling",
         "&Multi Modal",
         [] {
             // This flag decides the line on the focus of the analysis. Two of the four slots
             // below are filled, so the log must count 2 modes and have entries for mode 2.
             model.providers_travel_flag = -1;
             // What the dialog takes: a table and a demand field for each mode.
             accessibility.mode_distance_table = {"ZONES.011", "ZONES.011", "", ""};
             accessibility.mode_demand_field = {"O", "D", "", ""};
             accessibility.total_supply_field = "D";
         },
         {test::crlf_lines({"     # MODEL OPTION:", "        multi modal", "     # ANALYSIS FOCUSSING ON:",
                            "        service providers travelling towards client locations",
                            "     # NUMBER OF MODES:", "        2"}),
          test::crlf_lines({"     # MODE 2 DEMAND FIELD NAME:"}), test::crlf_lines({"# END MODEL SECTION"})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before the case's own settings, so a case states just what differs from
        // the defaults.
        reset_for(c.caption);
        c.set();
        const std::string log = written();
        // The reader reads "[None]" as the diameter, as 1.1 times it for the
        // catchment commands; the no-go field stands in upper case.
        const bool wider = c.caption == std::string("Second Best Catchment &Statistics") ||
                           c.caption == std::string("Second Best Catchment &Distance") ||
                           c.caption == std::string("&Regular Catchment Areas");
        // Must follow written(), which needs the value the case chose. A 10 becomes [None] in the
        // log and 10 again on reading, or 10 * 1.1 = 11 for the wider commands.
        if (log.find("[None]") != std::string::npos)
            model.maximum_distance =
                wider ? static_cast<float>(distance.disttable_diameter * 1.1) : distance.disttable_diameter;
        model.model_excluded_field = to_upper(model.model_excluded_field);
        // Taken after both adjustments, so it is the block the reader should produce, which need
        // not be quite the one that was written.
        const Block before = block_now();
        std::size_t at = 0;
        for (const std::string& part : c.written) {
            // The search goes on from the end of the last part found, and this is what makes the
            // order count. After a miss `at` stays where it was, so the later parts are still
            // looked for.
            const std::size_t found = log.find(part, at);
            EXPECT_NE(found, std::string::npos) << part << "\nin\n" << log;
            if (found != std::string::npos)
                at = found + part.size();
        }
        for (const std::string& key : c.absent)
            EXPECT_EQ(log.find(key), std::string::npos) << key << "\nin\n" << log;
        Block after{};
        // Fatal, because after a halt the executor has not run, `after` is still empty and
        // comparing it would tell nothing.
        ASSERT_TRUE(replayed(log, &after)) << report_text();
        EXPECT_TRUE(after == before) << differences(before, after) << log;
    }
}

TEST_F(ModelSection, AGravitySurfaceTableOfAnotherOriginFileStopsTheReplay)
{
    // This header names ELSEWHERE.DBF as its origin file, while ZONES001.DBF is the active one.
    distfile::header_write(workspace.file("OTHER.010"), {{"originfile$", workspace.file("ELSEWHERE.DBF")},
                                                         {"destinationfile$", workspace.file("ZONES001.DBF")}});
    EXPECT_FALSE(replayed(test::crlf_lines({"# BEGIN MODEL SECTION", "     # MODEL OPTION:", "        gravity surface",
                                            "     # CURRENT CLIENT-SERVICE DISTANCE TABLE:", "        OTHER.010",
                                            "# END MODEL SECTION"})));
    EXPECT_FALSE(batch_succeeded());
    // The same code as for a client file that is not opened, one of the refusals tested below.
    EXPECT_EQ(project.batch_error_code, 3001);
}

// Feeds the reader a section written by hand: another name for the option, the spelling CRITERIUM,
// a field name in lower case and an embedded calibration report. The report must be skipped up to
// its own END line, although it contains a BEGIN that is never ended.
TEST_F(ModelSection, ReaderForms)
{
    Block read{};
    ASSERT_TRUE(replayed(
        test::crlf_lines({"# BEGIN MODEL SECTION", "     # MODEL OPTION:", "        Run Garin-Lowry Model",
                          "     # FIELD NAME BASIC EMPLOYMENT:", "        d", "     # DISTANCE DECAY FUNCTION:",
                          "        NEUTRAL", "     # CONVERGENCE CRITERIUM:", "        0.5",
                          "     # BEGIN CALIBRATION REPORT", "          # BEGIN NOTHING", "          anything",
                          "     # END CALIBRATION REPORT", "# END MODEL SECTION"}),
        &read))
        << report_text();
    // The option line said "Run Garin-Lowry Model"; it has to arrive as the command the menu would
    // set.
    EXPECT_EQ(read.command, "integrated gravity model (garin-lowry)");
    EXPECT_EQ(read.type, 7);
    EXPECT_EQ(model.model_type_text, "Lowry");
    // 0.5 * 10, in the tenths the model holds.
    EXPECT_EQ(read.criterion, 5);
    // Accepted as the table's field D, but kept in the case in which it was typed.
    EXPECT_EQ(read.destination_field, "d");
    EXPECT_EQ(read.calibrate, 255) << "a neutral section leaves the calibrate flag of the reset";
}

// Puts one bad entry at a time between a head and a tail that stay the same, so a halt can be
// traced to that entry. The executor must not run, and the error code, the detail and the report
// must all tell of the halt.
TEST_F(ModelSection, RefusalsStopTheReplayBeforeAnythingRuns)
{
    const std::string head =
        test::crlf_lines({"# BEGIN MODEL SECTION", "     # MODEL OPTION:", "        doubly constrained gravity model"});
    const std::string tail =
        test::crlf_lines({"     # DISTANCE DECAY FUNCTION:", "        EXPONENTIAL", "# END MODEL SECTION"});
    struct Refusal {
        const char* name;
        std::string body;
        int code;
        // Left empty where the code alone is checked.
        std::string detail;
    } refusals[] = {
        {"misspelt key", test::crlf_lines({"     # FIELD NAME ORIGIN CONSTRAINT:", "        O"}), 10, ""},
        {"break", test::crlf_lines({"# BREAK"}), 10, ""},
        {"unknown decay word", test::crlf_lines({"     # DISTANCE DECAY FUNCTION:", "        GAUSS"}),
         halt::value_refused,
         "# DISTANCE DECAY FUNCTION: GAUSS in MODEL SECTION: a distance decay function is POWER, EXPONENTIAL, NEUTRAL "
         "or TANNER"},
        {"missing field", test::crlf_lines({"     # FIELD NAME ORIGIN CONSTRAINTS:", "        POP"}), 2002,
         "POP in " + workspace.file("ZONES001.DBF")},
        {"client file not opened", test::crlf_lines({"     # CLIENT FILE NAME:", "        elsewhere.dbf"}), 3001,
         "elsewhere.dbf must be opened as origin or destination file!"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(replayed(head + r.body + tail));
        EXPECT_FALSE(batch_succeeded());
        EXPECT_EQ(project.batch_error_code, r.code);
        if (!r.detail.empty()) {
            EXPECT_EQ(project.batch_error_detail, r.detail);
        }
        // A halt text may run over several lines, and its first line is enough to find it in the
        // report. Without a '\r' the find gives npos, and substr then takes the whole text.
        const std::string halt = batch_error_text(r.code);
        EXPECT_NE(report_text().find(halt.substr(0, halt.find('\r'))), std::string::npos) << report_text();
    }
}

TEST_F(ModelSection, ACommandNotBuiltHaltsTheReplay)
{
    // A command whose row has no executor, whichever commands are built.
    ModelCommand& row = model_command("&Pareto Cover Set");
    // The command table is shared with the other tests, so the executor is put back right after
    // the replay, before anything is checked.
    const auto saved = row.executor;
    row.executor = nullptr;
    replay_from_menu(test::crlf_lines(
        {"# BEGIN MODEL SECTION", "     # MODEL OPTION:", "        pareto cover set", "# END MODEL SECTION"}));
    row.executor = saved;
    EXPECT_FALSE(batch_succeeded());
    EXPECT_EQ(project.batch_error_code, halt::command_not_built);
}

// Although the log is open, a run of the sum command must leave it empty.
TEST_F(ModelSection, NoSectionWithoutALogOrForASum)
{
    reset_for("&Sum Selected Row/Column Totals");
    log_open();
    {
        ModelCommand& row = model_command("&Sum Selected Row/Column Totals");
        const auto saved = row.executor;
        // An empty executor lets models_effe go through the whole run without computing anything,
        // so that whatever the log held would come from models_effe itself.
        row.executor = [] {};
        models_effe();
        row.executor = saved;
    }
    EXPECT_EQ(log_close(), "");
}

// The reset leaves the decay function blank, and models_effe has to turn the run down before it
// opens the section. Otherwise the log would hold the section of a run that never took place.
TEST_F(ModelSection, ARunWithoutDecayIsRefusedBeforeItsSection)
{
    reset_for("Dou&bly Constrained Gravity Model");
    tables.model_origin_field = "O";
    tables.model_destination_field = "D";
    log_open();
    models_effe();
    EXPECT_EQ(log_close().find("MODEL SECTION"), std::string::npos);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(ui.events(UiEvent::Kind::message).back().text, "Please select type of Distance Decay Function");
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Looks for the key on a line of its own and reads the line after it. The 4 skips the line ends
// before and after the key: for "modpar.beta", 11 characters long, the number starts 15 past the
// match. A missing key gives NAN, which fails a comparison with any number.
float header_number(const std::string& header, const std::string& key)
{
    const std::size_t at = header.find("\r\n" + key + "\r\n");
    if (at == std::string::npos)
        return NAN;
    const std::size_t start = at + key.size() + 4;
    return text2single(header.substr(start, header.find("\r\n", start) - start));
}

// Runs the real program twice in one folder on the same log. Each run is checked against values
// known beforehand, and the files of the second must equal those of the first byte for byte.
TEST(ModelReplay, TheProgramReplaysAFixedAndACalibratedRunAlike)
{
    test::TempFolder folder;
    const std::string log = test::fixture_log("models_replay.flg", folder);
    std::string first;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Written again for the second run, because the first has added its result fields to this
        // table and both must start from the same input.
        zones(folder.file("ZONES001.DBF"));
        const int status = test::replay_program(folder, "models.flg", log);
        ASSERT_EQ(status, 0) << test::read_file(folder.file("run.err"))
                             << test::read_file(folder.file("models_run.txt"));
        const std::string fixed = test::read_file(folder.file("FIXED.010"));
        const std::string calibrated = test::read_file(folder.file("CALIB.010"));
        // .25 has an exact binary form, so equality holds here. The calibrated value is the
        // outcome of a search and gets a tolerance instead.
        EXPECT_EQ(header_number(fixed, "modpar.beta"), .25f) << fixed;
        EXPECT_NEAR(header_number(calibrated, "modpar.beta"), 0.2420001, 0.00062) << calibrated;
        EXPECT_NE(fixed.find("type\r\n 13\r\n"), std::string::npos);
        {
            // The pairs table: origin by origin, each pair's flow as the
            // matrix holds it with two decimals and the two places' labels.
            const dbase::Table pairs(folder.file("FIXEDF.DBF"));
            // The cell size is asked of matrix_cellsize and not assumed, so the file is read with
            // the size that function gives for a 4 by 4 matrix.
            const distfile::MatrixFile flows(folder.file("FIXED.013"), distfile::RecordFile::read_only,
                                             matrix_cellsize(4, 4) == 4);
            ASSERT_EQ(pairs.record_count(), 16);
            const char* labels[] = {"A", "B", "C", "D"};
            for (int k = 0; k < 16; ++k) {
                SCOPED_TRACE(k);
                // Zones count from 1: k = 6 is origin 6 / 4 + 1 = 2 and destination 6 % 4 + 1 = 3.
                const float flow = flows.get(distfile::cell_record(k / 4 + 1, k % 4 + 1, 4));
                // Rounding to two decimals moves a flow by up to 0.005; the last 0.0001 leaves
                // room for float arithmetic.
                EXPECT_NEAR(std::stod(std::get<std::string>(pairs.value(k, 0))), flow, 0.0051);
                EXPECT_EQ(std::get<std::string>(pairs.value(k, 1)), labels[k / 4]);
                EXPECT_EQ(std::get<std::string>(pairs.value(k, 2)), labels[k % 4]);
            }
        }
        std::string all;
        // The Garin-Lowry run stores population and service employment:
        // 274 jobs times 2.9 / (1 - 0.725) in all, over the cycles run.
        dbase::Table zones(folder.file("ZONES001.DBF"));
        double population = 0;
        for (int k = 0; k < 4; ++k)
            population += std::get<double>(zones.value(k, zones.field_index("POPULATI")));
        // The first cycle alone gives 274 * 2.9 = 794.6, and the endless series would reach 794.6
        // / 0.275, about 2889. A run that stops after some cycles has to lie between the two; the
        // 0.99 leaves room at the lower end.
        EXPECT_GT(population, 274 * 2.9 * 0.99);
        EXPECT_LT(population, 274 * 2.9 / (1 - 0.725));
        // The unconstrained model scaled to 1000 in all.
        double scaled = 0;
        for (int k = 0; k < 4; ++k)
            scaled += std::get<double>(zones.value(k, zones.field_index("GRAVORIG")));
        EXPECT_NEAR(scaled, 1000, 0.01);
        for (const char* member :
             {"FIXED.010", "FIXED.013", "CALIB.010", "CALIB.013", "ZONES.011", "FIXEDF.DBF", "ZONES001.DBF"})
            all += test::read_file(folder.file(member));
        // The first run sets the standard and the second is held against it. The files are joined
        // in a fixed order, so a difference in any one of them shows.
        if (run == 1)
            first = all;
        else
            EXPECT_EQ(all, first);
    }
    const std::string report = test::read_file(folder.file("models_run.txt"));
    EXPECT_NE(report.find("Calibration completed successfully!"), std::string::npos) << report;
    EXPECT_NE(report.find("Beta * Mean Trip Length:"), std::string::npos) << report;
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Drops the last letter from a key in the fixture log and follows the refusal through the real
// program, from the reader to the exit status.
TEST(ModelReplay, ARefusedSectionEndsTheProgramWithAFailure)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("models_replay.flg", folder);
    const std::string key = "# FIELD NAME ORIGIN CONSTRAINTS:";
    // Replaces the first occurrence alone; later sections that name the same key keep the right
    // spelling.
    log.replace(log.find(key), key.size(), "# FIELD NAME ORIGIN CONSTRAINT:");
    zones(folder.file("ZONES001.DBF"));
    EXPECT_NE(test::replay_program(folder, "models.flg", log), 0);
    EXPECT_FALSE(fs::exists(folder.file("FIXED.013")));
    // The file of the calibrated run must be missing too: a halt ends the whole replay and not
    // just the section it occurs in.
    EXPECT_FALSE(fs::exists(folder.file("CALIB.013")));
    const std::string report = test::read_file(folder.file("models_run.txt"));
    EXPECT_NE(report.find("# FIELD NAME ORIGIN CONSTRAINT:"), std::string::npos) << report;
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// A constraint field the numeric lists offer but that holds no number (the
// text field SIZE of words) stops the replay naming field, type and table,
// not the network.
TEST(ModelReplay, ASizeFieldOfWordsHaltsTheRunByName)
{
    test::TempFolder folder;
    std::string log = test::fixture_log("models_replay.flg", folder);
    const std::string key = "# FIELD NAME ORIGIN CONSTRAINTS:\r\n        O";
    const auto at = log.find(key);
    // replace would throw for npos, so a fixture log without this entry fails here with a clear
    // cause.
    ASSERT_NE(at, std::string::npos);
    log.replace(at, key.size(), "# FIELD NAME ORIGIN CONSTRAINTS:\r\n        SIZE");
    zones(folder.file("ZONES001.DBF"));
    {
        // The same zones with a SIZE of words after their fields.
        dbase::Table t(folder.file("ZONES001.DBF"));
        // The field list is copied and extended first, because the writer takes all its fields
        // when it is created. Each row below then needs one value more, in the same place at the
        // end.
        std::vector<dbase::Field> fields = t.fields();
        fields.push_back(dbase::character_field("SIZE", 16));
        std::vector<std::vector<dbase::Value>> rows;
        for (int k = 0; k < t.record_count(); ++k) {
            rows.emplace_back();
            for (int f = 0; f < static_cast<int>(t.fields().size()); ++f)
                rows.back().push_back(t.value(k, f));
            rows.back().push_back(std::string("large"));
        }
        // Goes to a second file, because the first is still open for reading. The end of the block
        // ends the life of both the table and the writer before the rename puts the new file in
        // place of the old one.
        dbase::TableWriter w(folder.file("ZONES002.DBF"), fields);
        for (const auto& row : rows)
            w.append(row);
        w.commit();
    }
    fs::rename(folder.file("ZONES002.DBF"), folder.file("ZONES001.DBF"));
    EXPECT_EQ(test::replay_program(folder, "models.flg", log), 1);
    EXPECT_FALSE(fs::exists(folder.file("FIXED.013")));
    const std::string report = test::read_file(folder.file("models_run.txt"));
    EXPECT_NE(report.find("Field SIZE of ZONES001.DBF is of type Text and holds no numbers"), std::string::npos)
        << report;
    // Neither a failed calibration nor a success may be reported, as the halt has to come before
    // the model starts on the numbers.
    EXPECT_EQ(report.find("Calibration impossible"), std::string::npos) << report;
    EXPECT_EQ(report.find("processed successfully!"), std::string::npos) << report;
}

// A number in a log that is not one, or beyond any range a command takes,
// stops the run at its section, naming key and value, before the model
// takes it for 0 or runs with it.
TEST(ModelReplay, ANumberThatIsNoneOrOutOfRangeHaltsTheRun)
{
    const std::string key = "# DISTANCE DECAY PARAMETER:\r\n        .25";
    // In turn: not a number, infinite, two values that fit a double but lie far beyond a float's
    // 3.4e38, and one beyond a double as well.
    for (const char* value : {"nan", "-inf", "1e308", "-1e308", "1e999"}) {
        SCOPED_TRACE(value);
        // A new folder for each value, so that a file or report from an earlier pass cannot be
        // taken for one of this pass.
        test::TempFolder folder;
        std::string log = test::fixture_log("models_replay.flg", folder);
        // The text searched for includes the old value .25, so key and value are replaced
        // together.
        const auto at = log.find(key);
        ASSERT_NE(at, std::string::npos);
        log.replace(at, key.size(), std::string("# DISTANCE DECAY PARAMETER:\r\n        ") + value);
        zones(folder.file("ZONES001.DBF"));
        EXPECT_EQ(test::replay_program(folder, "models.flg", log), 1);
        EXPECT_FALSE(fs::exists(folder.file("FIXED.013")));
        const std::string report = test::read_file(folder.file("models_run.txt"));
        EXPECT_NE(report.find("Halted in: MODEL SECTION"), std::string::npos) << report;
        // The value must be quoted as it was typed, such as 1e999, and not as the number it was
        // read as.
        EXPECT_NE(report.find(std::string("Invalid number in batch file:\r\n# DISTANCE DECAY PARAMETER: ") + value +
                              " in MODEL SECTION"),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("processed successfully!"), std::string::npos) << report;
    }
}

// The numbers of a per-location array from element 1.
std::vector<double> numbers(const std::vector<dbase::Value>& a, std::size_t n)
{
    // An element that holds no number comes out as -1, which none of the expected lists contains.
    // An array with fewer than n such elements gives a shorter list, so it fails the comparison
    // and is not read past its end.
    std::vector<double> out;
    for (std::size_t k = 1; k <= n && k < a.size(); ++k)
        out.push_back(std::holds_alternative<double>(a[k]) ? std::get<double>(a[k]) : -1);
    return out;
}

// Calls modelsfields_load directly and checks which column of the zones table ends up in which
// array. The origin field fills A and the total weight, the location field B and the destination
// field C, but whether the location or third field is loaded depends on the command.
TEST_F(ModelSection, InputFieldsOfARunWithoutItsDialog)
{
    using V = std::vector<double>;
    // Kept as a float on purpose: the lists are compared exactly, and the double 3.402823e38 is
    // not the same number as this float widened to a double.
    const float none = 3.402823e38f;
    struct Case {
        const char* name;
        const char* caption;
        const char* origin;
        const char* destination;
        const char* third;
        const char* location;
        // Where no field is loaded, A holds 1 for each zone, B holds 0 and C holds `none`. The
        // names "serv " and "x" check that case and a trailing blank do not matter. The first case
        // names X as well, but its command does not load a location field, so B stays 0.
        V a, b, c;
        // The sum of the origin field, 90 + 80 + 60 + 44 = 274. Without such a field it is 0, even
        // though A is then filled with ones.
        double weight;
    } cases[] = {
        {"no field named", "&Regular Proximity Count", "", "", "", "X", V(4, 1), V(4, 0), V(4, none), 0},
        {"competition: capacity from the clients, replaced by the third field",
         "&Proximity Count in Competition",
         "O",
         "D",
         "serv ",
         "",
         {90, 80, 60, 44},
         V(4, 0),
         {5, 6, 7, 8},
         274},
        {"second best statistics loads its location field",
         "Second Best Catchment &Statistics",
         "",
         "D",
         "",
         "x",
         V(4, 1),
         {0, 3, 0, 6},
         {89, 78, 64, 43},
         0},
        {"Garin-Lowry looks the service field up but does not load it",
         "Integrated &Gravity Model (Garin-Lowry)",
         "O",
         "D",
         "SERV",
         "",
         {90, 80, 60, 44},
         V(4, 0),
         {89, 78, 64, 43},
         274},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the arrays back to their defaults too, so that values loaded by the previous case
        // cannot pass for those of this one.
        reset_for(c.caption);
        tables.model_origin_field = c.origin;
        tables.model_destination_field = c.destination;
        model.model_third_field = c.third;
        model.model_location_field = c.location;
        // Cleared so that the check after the call sees an error of this call and not an older
        // one.
        project.batch_error_code = 0;
        modelsfields_load();
        EXPECT_EQ(project.batch_error_code, 0) << project.batch_error_detail;
        EXPECT_EQ(numbers(model.loc_array_a, 4), c.a);
        EXPECT_EQ(numbers(model.loc_array_b, 4), c.b);
        EXPECT_EQ(numbers(model.loc_array_c, 4), (V(c.c.begin(), c.c.end())));
        EXPECT_EQ(model.total_weight, c.weight);
    }
    // The first missing field ends the check.
    reset_for("&Regular Proximity Count");
    // The zones table has neither POP nor ZZZ. The error must name POP, the origin field, which
    // shows that the destination field is not reported over it.
    tables.model_origin_field = "POP";
    tables.model_destination_field = "ZZZ";
    modelsfields_load();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_EQ(project.batch_error_code, 2002);
    EXPECT_EQ(project.batch_error_detail, "POP in " + workspace.file("ZONES001.DBF"));
}

} // namespace
} // namespace qv

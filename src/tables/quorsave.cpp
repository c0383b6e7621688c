// Store Model Results: the recipes of every result-producing command, the
// set-up that fills the dialog from them, and the dialog's handlers.
#include "tables/quorsave.h"
#include "tables/modeltype.h"

#include "platform/filekey.h"
#include "platform/run_error.h"
#include "platform/state_registry.h"
#include "project/batchfile.h"
#include "project/questions.h"
#include "shell/errors.h"
#include "shell/frame.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/quorextend.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/dbtable.h"
#include "tables/resultfield.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qv {

namespace quorsave_detail {
namespace {

// The table a row names, or lists and makes its name unique against.
enum class Table { none, input_dataset, flow, target, source, origin, destination, potential_centre };
// "design" keeps the text the form's row starts with, "seven" puts 7 there, and "hidden" takes the
// decimals box out of sight.
enum class Decimals { design, seven, hidden };
// Says how the proposed name is made and also what the result is: a numbered_file row is a file,
// the other two are fields of a table. Only unique_field is made to differ from the names already
// in the table.
enum class Name { unique_field, fusion_result, numbered_file };
// The condition under which a row is offered at all; row_wanted holds the test for each.
enum class When { always, destination_potential, origin_potential, dendrogram };

// A dBASE field name has at most ten characters, so checkfieldname compares names over this length
// and fusion_result_name cuts to it.
constexpr int field_name_limit = 10;
constexpr int text_file_limit = 100;
constexpr int table_file_limit = 12;

// One result of a command. The slot is the index of the row in the dialog and of the result's
// name, decimals and flag in the shared tables, so it must stay below result_slot_count. The
// recipes fill the members by position: a new member belongs at the end, with a default, or the
// existing lists shift.
struct RowRecipe {
    int slot;
    const char* description;
    Table shown;  // whose file name follows the description; none for a file row
    Table listed; // whose fields are listed and make the name unique
    const char* base;
    bool stored;
    Decimals decimals;
    Name name = Name::unique_field;
    // File rows: the list pattern, the suffix that makes a number taken and
    // the suffix of the name; "{db}" stands for the dBASE extension.
    const char* pattern = nullptr;
    // File rows only. The recipes give "2.{db}" here, so that a number counts as taken when a file
    // with that ending exists.
    const char* match = nullptr;
    const char* suffix = nullptr;
    int limit = field_name_limit;
    When when = When::always;
};

// A menu caption and, for the calculator's variants, the active-file slot
// whose selection restricts the results.
struct Command {
    const char* caption;
    int subset_slot = 0;
};

// "own" takes the recipe's text, "kept" leaves the form's caption as it is, and "model_kind"
// builds one from the kind of the model.
enum class Caption { own, kept, model_kind };

// What one command, or a group of commands with the same results, can store. With the rules "kept"
// and "model_kind" the caption is null and must not be read.
struct Recipe {
    std::vector<Command> commands;
    Caption caption_rule;
    const char* caption;
    std::vector<RowRecipe> rows;
    bool calculator = false; // the overwrite reply decides select_method
    bool gravity = false;    // the interaction matrix may need cut-offs
};

constexpr Table T = Table::target;
constexpr Table F = Table::source;
constexpr Table O = Table::origin;
constexpr Table D = Table::destination;
constexpr Table N = Table::none;
constexpr Decimals two = Decimals::design;
constexpr Decimals seven = Decimals::seven;
constexpr Decimals hidden = Decimals::hidden;

// A file belongs to no table, so both table members are "none" and path_of gives an empty path for
// them.
RowRecipe file_row(int slot, const char* description, const char* prefix, bool stored, Decimals decimals,
                   const char* pattern, const char* match, const char* suffix, int limit, When when = When::always)
{
    return {slot,    description, N,      N,     prefix, stored, decimals, Name::numbered_file,
            pattern, match,       suffix, limit, when};
}

// The flag picks the wording, the base name and whether the row starts ticked: a summed
// interaction is stored by default, an attraction estimation is merely offered.
RowRecipe gravity_origin(bool summed)
{
    return summed ? RowRecipe{0, "Summed interaction per origin as new column in ", O, O, "GravOrig", true, two}
                  : RowRecipe{0, "Attraction estimation per origin as new column in ", O, O, "AttrOrig", false, two};
}

RowRecipe gravity_destination(bool summed)
{
    return summed
               ? RowRecipe{1, "Summed interaction per destination as new column in ", D, D, "Gravdest", true, two}
               : RowRecipe{1, "Attraction estimation per destination as new column in ", D, D, "Attrdest", false, two};
}

// The four gravity models differ in these flags alone. The doubly constrained one starts with the
// dBASE matrix ticked and both estimations unticked; the others have the matrix unticked. Slots 2
// and 3 are fixed: Command1_Click looks at row 2 for the cut-offs, and result_file_target treats
// slot 3 as the *.010/013 file.
Recipe gravity(const char* caption, bool summed_origin, bool summed_destination, bool doubly)
{
    return {{{caption}},
            Caption::kept,
            nullptr,
            {gravity_origin(summed_origin), gravity_destination(summed_destination),
             file_row(2, "Interaction matrix as new dBASE file", "GvViz", doubly, two, "???????2.{db}", "2.{db}",
                      "2.{db}", table_file_limit),
             file_row(3, "Interaction matrix as new Quorvan *.010/013 file", "GrvViz", false, hidden, "*.010", ".010",
                      ".013", table_file_limit)},
            false,
            true};
}

// For commands with a single result: slot 0, stored in the target table and ticked from the start.
Recipe one_row(const char* caption, const char* dialog_caption, const char* description, const char* base,
               Decimals decimals)
{
    return {{{caption}}, Caption::own, dialog_caption, {{0, description, T, T, base, true, decimals}}};
}

// In the order of comparison: the first recipe with a caption equal to the
// running command fills the dialog.
const std::vector<Recipe>& recipes()
{
    // Built at the first call and kept until the program ends, so pointers to recipes and rows
    // stay valid for the callers that hold them.
    static const std::vector<Recipe> table = {
        {{{"&Flow Assignment to Network"}},
         Caption::own,
         "Store Flow Assignment Results",
         {{0, "Flows in any direction in ", Table::input_dataset, Table::input_dataset, "FAanydir", true, two},
          {1, "Flows in positive direction in ", Table::input_dataset, Table::input_dataset, "FAposdir", false, two},
          {2, "Flows in negative direction in ", Table::input_dataset, Table::input_dataset, "FAnegdir", false, two}}},
        {{{"Trip &End Ranking"}},
         Caption::own,
         "Store Trip End Ranking Results",
         {{0, "Trip End Distance in ", Table::flow, Table::flow, "TEactdis", false, seven},
          {1, "Trip End Rank in ", Table::flow, Table::flow, "TEactrnk", true, hidden},
          {2, "Closest Alternative Distance in ", Table::flow, Table::flow, "TEclsdis", false, seven},
          {3, "Label of Closest Alternative in ", Table::flow, Table::flow, "TEclslab", false, hidden}}},
        {{{"&Transport Network Analysis"}},
         Caption::own,
         "Store Transport Network Analysis Results",
         {{0, "Distance to Centre as new column in ", Table::input_dataset, Table::input_dataset, "NAdistan", true,
           seven},
          {1, "Centre Label as new column in ", Table::input_dataset, Table::input_dataset, "NAcentre", true, hidden},
          {2, "Path from Client to Centre as new column in ", Table::input_dataset, Table::input_dataset, "NAonpath",
           true, two}}},
        {{{"&Continuous Zirodezi Analysis"}},
         Caption::kept,
         nullptr,
         {file_row(0, "Step by step fusion report as text file", "IMfus", true, hidden, "*.txt", ".txt", ".txt",
                   text_file_limit),
          file_row(1, "Fusion dendrogram as text file", "IMdend", true, hidden, "*.txt", ".txt", ".txt",
                   text_file_limit, When::dendrogram)}},
        {{{"New Variable &Origin File", 2},
          {"New Variable &Destination File", 3},
          {"New Variable &Map File", 1},
          {"&Calculate Field"}},
         Caption::own,
         "Store New Field",
         {{0, "Calculation Results as new column in ", T, T, "NewField", true, two}},
         true},
        {{{"&Proces Zirodezi Fusion Report"}},
         Caption::own,
         "Store New Field/File",
         {{0, "Fusion Results as new column in ", T, T, "FR", true, two, Name::fusion_result},
          file_row(1, "Aggregated flows as new dBASE file", "AgViz", true, two, "???????2.{db}", "2.{db}", "2.{db}",
                   table_file_limit)}},
        {{{"&Multi Modal"}},
         Caption::own,
         "Store Multi Modal Accessibility Measure",
         {{0, "Calculation Results as new column in ", F, O, "MultMode", true, two}}},
        {{{"&Minimum Sum Method"}},
         Caption::own,
         "Store Spatial Aggregation",
         {{0, "Aggregation Results as new column in ", F, F, "MinimSum", true, hidden}}},
        one_row("&Regular Proximity Count", "Store Proximity Count Results", "Proximity Count scores as new column in ",
                "PrxCount", two),
        {{{"&Pareto Cover Set"}},
         Caption::own,
         "Store Pareto Cover Set",
         {{0, "Pareto Dominance as new column in ", T, T, "ParCDomi", true, two},
          {1, "Pareto Equality as new column in ", T, T, "ParCEqua", true, two}}},
        one_row("&Proximity Count in Competition", "Store Proximity Count in Competition Results",
                "Proximity Count scores as new column in ", "PCntComp", two),
        one_row("Pro&ximity Coefficient in Competition", "Store Proximity Coefficient in Competition Results",
                "Proximity Coefficient scores as new column in ", "PCoefComp", two),
        one_row("&Average Distance in Competition", "Store Average Distance in Competition Results",
                "Average Distance scores as new column in ", "AvDstComp", seven),
        one_row("&Worst Case Distance in Competition", "Store Worst Case Distance in Competition Results",
                "Worst Case Distance scores as new column in ", "WcDstComp", seven),
        one_row("&Regular Threshold Distance", "Store Threshold Distances", "Threshold Distances as new column in ",
                "Thrsdist", seven),
        one_row("&Average Threshold Distance", "Store Average Distances", "Average Distances as new column in ",
                "Avrgdist", seven),
        one_row("&Threshold Distance in Competition", "Store Threshold Distances in Competition",
                "Threshold Distances as new column in ", "Thrscomp", seven),
        one_row("Proximity &Coefficients", "Store results Proximity Coefficient calculation",
                "Proximity Coefficient scores as new column in ", "PrxCoeff", two),
        {{{"&Gravity Surface"}},
         Caption::own,
         "Store results Gravity Surface calculation",
         {{0, "Gravity Surface scores as new column in ", Table::potential_centre, Table::potential_centre, "Gravsurf",
           true, two}}},
        {{{"&Origin Constrained Potential Model"}, {"&Destination Constrained Potential Model"}},
         Caption::model_kind,
         nullptr,
         {{0, "Potential Score per origin as new column in ", O, O, "PotOrign", true, two, Name::unique_field, nullptr,
           nullptr, nullptr, field_name_limit, When::destination_potential},
          {1, "Potential Score per destination as new column in ", D, D, "PotDestn", true, two, Name::unique_field,
           nullptr, nullptr, nullptr, field_name_limit, When::origin_potential}}},
        {{{"Integrated &Gravity Model (Garin-Lowry)"}},
         Caption::kept,
         nullptr,
         {{0, "Allocated Population per origin as new column in ", O, O, "Populati", true, two},
          {1, "Allocated Service Emplyment per destination as new column in ", D, D, "ServEmpl", true, two}}},
        gravity("&Unconstrained Gravity Model", true, true, false),
        gravity("&Origin Constrained Gravity Model", false, true, false),
        gravity("&Destination Constrained Gravity Model", true, false, false),
        gravity("Dou&bly Constrained Gravity Model", false, false, true),
        {{{"&Sum Selected Row/Column Totals"}},
         Caption::own,
         "Store Interaction Summation",
         {{0, "Interaction summed by origin as new column in ", O, O, "Orignsum", true, two},
          {1, "Interaction summed by destination as new column in ", D, D, "Destnsum", true, two},
          {2, "Intrazonal Interaction by origin as new column in ", O, O, "OrigIntra", false, two},
          {3, "Intrazonal Interaction by destination as new column in ", D, D, "DestIntra", false, two}}},
        {{{"&Location Profiles (Individual)"}}, Caption::kept, nullptr, {}},
        {{{"&Regular Catchment Areas"}},
         Caption::own,
         "Store results Catchment Area Analysis",
         {{0, "Sum of Allocated Demand as new column in ", T, T, "CAdemand", true, two},
          {1, "Allocation Centre Label as new column in ", F, F, "CAcentre", true, hidden},
          {2, "Allocation Centre Distance as new column in ", F, F, "CAdistan", true, seven},
          {3, "Remaining (Unsatisfied) Demand as new column in ", F, F, "CAremain", true, two},
          {4, "Proximity Coefficient as new column in ", T, T, "CApxcoef", true, two},
          {5, "Threshold Distance as new column in ", T, T, "CAthdist", true, seven}}},
        {{{"Catchment Areas with Linear &Optimization"}},
         Caption::own,
         "Store results Catchment Area Linear Optimization",
         {{0, "Sum of Allocated Demand as new column in ", T, T, "COdemand", true, two},
          {1, "Allocation Centre Label as new column in ", F, F, "COcentre", true, hidden},
          {2, "Allocation Centre Distance as new column in ", F, F, "COdistan", true, seven},
          {3, "Shadow Prices per Centre as new column in ", T, T, "COcrpric", true, two},
          {4, "Shadow Prices per Client as new column in ", F, F, "COclpric", true, two}}},
        {{{"&Lowest Mean Trip Cost Alternate "}},
         Caption::own,
         "Store 'best' location per Catchment Area ",
         {{0, "Total Trip Cost per Catchment Area (all locations) in ", T, F, "COallTTL", true, two},
          {1, "Mean Trip Cost per Catchment Area (all locations) in ", F, F, "COallMTL", true, two},
          {2, "Mean Trip Cost per Catchment Area (best location only) in ", F, F, "CObstMTL", true, two},
          {3, "Mean Trip Cost per Catchment Area (worst location only) in ", F, F, "COwstMTL", true, two}}},
        {{{"&Lowest Worst Case Cost Alternate "}},
         Caption::own,
         "Store 'worst' location per Catchment Area ",
         {{0, "Total Trip Cost per Catchment Area (all locations) in ", T, F, "COallTTC", true, two},
          {1, "Highest Trip Cost per Catchment Area (all locations) in ", F, F, "COallHTC", true, two},
          {2, "Highest Trip Cost per Catchment Area (best location only) in ", F, F, "CObstHTC", true, two},
          {3, "Highest Trip Cost per Catchment Area (worst location only) in ", F, F, "COwstHTC", true, two}}},
        {{{"Second Best Catchment &Distance"}},
         Caption::own,
         "Store results Second Best Catchment Area Analysis",
         {{0, "Best Allocation Centre Label as new column in ", F, F, "FBcentre", true, hidden},
          {1, "Best Catchment Distance as new column in ", F, F, "FBdistan", true, seven},
          {2, "Second Best Allocation Centre Label as new column in ", F, F, "SBcentre", true, hidden},
          {3, "Second Best Catchment Distance as new column in ", F, F, "SBdistan", true, seven}}},
        {{{"Second Best Catchment &Statistics"}},
         Caption::own,
         "Store Second Best Catchment Statistics",
         {{0, "Average Second Best Distance as new column in ", F, F, "SBAvrDis", true, seven},
          {1, "Worst Case Second Best Distance as new column in ", F, F, "SBWCsDis", true, seven},
          {2, "Unique Allocated Demand as new column in ", F, F, "SBUniDem", true, two}}},
        {{{"Add Polygon Label to D&estination Locations"}},
         Caption::own,
         "Store Polygon Label",
         {{0, "Polygon Label as new column in ", T, T, "PIPlabel", true, hidden}}},
        {{{"Add Polygon Label to O&rigin Locations "}},
         Caption::own,
         "Store Polygon Label",
         {{0, "Polygon Label as new column in ", F, F, "PIPlabel", true, hidden}}},
        {{{"&Longest Distance to Boundary from Gravity Points"},
          {"Longest Distance to Boundary from &MBR Center Points"}},
         Caption::own,
         "Store Longest Distance to Boundary",
         {{0, "Longest Distance to Boundary as new column in ", F, F, "LongDist", true, seven}}},
    };
    return table;
}

// The running command's recipe and its entry, or nullptr.
const Recipe* recipe_of_command(const Command** matched = nullptr)
{
    // Both sides are compared as command names: the running one is trimmed and put in lower case
    // here, the menu captions go through caption2command.
    const std::string command = to_lower(trim_blanks(shell.current_command));
    if (command.empty())
        return nullptr;
    for (const Recipe& recipe : recipes()) {
        for (const Command& c : recipe.commands) {
            if (caption2command(std::string_view(c.caption)) == command) {
                // Written on a match only; a caller that passes a pointer has to set it to null
                // first, as Command1_Click does.
                if (matched)
                    *matched = &c;
                return &recipe;
            }
        }
    }
    return nullptr;
}

// Holds the one form between quorsave_init, which fills it, and quorsave_show, which takes it
// away. It is null at other times.
std::unique_ptr<QuorSaveForm>& loaded_form()
{
    static std::unique_ptr<QuorSaveForm> form;
    return form;
}

// A state reset drops a form that was prepared but never shown, so that it cannot turn up under a
// later command.
const bool form_reset = register_state_reset([] { loaded_form().reset(); });

// Turns a table's role into its current path, without surrounding blanks. The flow, origin and
// destination paths come from the caller's view of the active files, the rest from shared state.
// An empty result means there is no table or none is named.
std::string path_of(Table table, const ResultFilesView& files)
{
    switch (table) {
    case Table::none: return {};
    case Table::input_dataset: return trim_blanks(shell.input_dataset_name);
    case Table::flow: return trim_blanks(files.flow_file_path);
    case Table::target: return trim_blanks(shell.target_table_path);
    case Table::source: return trim_blanks(tables.field_source_file);
    case Table::origin: return trim_blanks(files.origin_file_path);
    case Table::destination: return trim_blanks(files.destination_file_path);
    case Table::potential_centre: return trim_blanks(tables.potential_centre_file);
    }
    return {};
}

std::string with_db(const char* text)
{
    std::string s(text);
    const auto at = s.find("{db}");
    if (at != std::string::npos)
        s.replace(at, 4, tables.db_extension);
    return s;
}

// The two potential models share one recipe with a row for origins and a row for destinations; the
// model type lets at most one of them through.
bool row_wanted(When when)
{
    switch (when) {
    case When::always: return true;
    case When::destination_potential: return tables.model_type == model_type_code::destination_potential;
    case When::origin_potential: return tables.model_type == model_type_code::origin_potential;
    case When::dendrogram: return tables.cluster_name_option != 255;
    }
    return false;
}

// The row of `slot` that the running command stores, as OK reads it.
const RowRecipe* stored_row(const Recipe* recipe, int slot)
{
    if (!recipe)
        return nullptr;
    for (const RowRecipe& row : recipe->rows)
        if (row.slot == slot && row_wanted(row.when))
            return &row;
    return nullptr;
}

// "FR_" + the end of the fusion report's stem + "_" + the number of steps:
// the same report and steps give the same name, as the user expects to find
// it again.
std::string fusion_result_name()
{
    const std::string stem = extension_strip(path_filename(trim_blanks(shell.input_file_path)));
    const double steps = std::nearbyint(static_cast<double>(tables.fusion_step_count));
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", steps);
    const std::string count = digits;
    // "FR_" and the second "_" take four of the ten characters, and the steps and the stem share
    // the other six. With stem "IMfus12" and 25 steps there is room for 4, which gives
    // "FR_us12_25". Six digits or more leave no room for the stem.
    const std::size_t room = count.size() < 6 ? 6 - count.size() : 0;
    const std::string tail = stem.size() > room ? stem.substr(stem.size() - room) : stem;
    std::string name = "FR_" + tail + "_" + count;
    // Needed from seven digits on: "FR__1234567" has eleven characters and loses its last digit.
    if (name.size() > field_name_limit)
        name.resize(field_name_limit);
    return name;
}

// LoadFileCombo: the workspace files that match the pattern, by name as a
// file list shows them (the folder's own order is arbitrary here).
void LoadFileCombo(ListControl& combo, const std::string& pattern)
{
    combo.clear();
    QuorExtend.FLbox1.set_path(shell.workspace_folder);
    QuorExtend.FLbox1.set_pattern(pattern);
    QuorExtend.FLbox1.refresh();
    for (int i = 0; i < QuorExtend.FLbox1.list_count(); ++i)
        combo.add(QuorExtend.FLbox1.list(i));
    // Upper and lower case sort alike; names that differ in case alone keep the order the file
    // list gave them.
    std::stable_sort(combo.items.begin(), combo.items.end(),
                     [](const std::string& a, const std::string& b) { return to_lower(a) < to_lower(b); });
}

// Fills row i from its recipe; true when its table could be read.
bool fill_row(QuorSaveForm& form, const RowRecipe& recipe, const ResultFilesView& files)
{
    QuorSaveRow& row = form.rows[static_cast<std::size_t>(recipe.slot)];
    // The same number starts the key under which CBXfiname_Change looks up a picked field's
    // decimals.
    row.CBXfiname.index = recipe.slot;
    bool readable = true;
    if (recipe.name == Name::numbered_file) {
        row.Topic = recipe.description;
        LoadFileCombo(row.CBXfiname, with_db(recipe.pattern));
        // The proposal is the base name with a number that is still free among the files with the
        // matching suffix.
        row.CBXfiname.text = numbered_filename_next(recipe.base, with_db(recipe.match), with_db(recipe.suffix));
    } else {
        const std::string listed = path_of(recipe.listed, files);
        row.Topic = std::string(recipe.description) + path_filename(path_of(recipe.shown, files));
        // A table that cannot be read leaves its own list empty, not the next row's.
        shell.abort_flag = 0;
        LoadVarCombo(listed, row.CBXfiname, 0, tables.table_record_count, tables.table_field_count);
        readable = shell.abort_flag == 0;
        // The fusion name is not made unique on purpose of its rule: the same report and steps
        // must meet the existing field, and checkfieldname then asks before it is overwritten.
        row.CBXfiname.text =
            recipe.name == Name::fusion_result ? fusion_result_name() : unique_field_name(recipe.base, listed);
    }
    row.name_limit = recipe.limit;
    if (recipe.decimals == Decimals::seven)
        row.Decimals = "7";
    row.decimals_visible = recipe.decimals != Decimals::hidden;
    if (recipe.stored) {
        row.Store = true;
        // Ticking Store does not by itself enable the row; this call brings the two together as a
        // click would.
        form.Store_Click(recipe.slot);
    }
    return readable;
}

// The ending is glued to the kind, which therefore has to end in "model": "potential model"
// becomes "Store Potential modelling results". An empty kind skips the capital, as there is no
// first character to change.
std::string model_kind_caption()
{
    std::string kind = tables.model_kind_text;
    if (!kind.empty())
        kind[0] = to_upper(kind.substr(0, 1))[0];
    return "Store " + kind + "ling results";
}

// The decimals text as an Integer: whole numbers rounded half to even.
std::int16_t decimals_value(const std::string& text)
{
    const std::optional<double> number = text_number(text);
    const double value = number.value_or(0);
    if (!number || !std::isfinite(value))
        raise_condition("Number of decimals \"" + trim_blanks(text) + "\" is no number", context::none);
    const double whole = std::nearbyint(value);
    // The rule is applied to the rounded value, the one that would be stored, and before it is
    // narrowed to 16 bits.
    if (const std::string why = result_decimals_refusal(whole); !why.empty())
        raise_condition("Number of decimals " + trim_blanks(text) + " is out of range: " + why, context::none);
    return static_cast<std::int16_t>(whole);
}

} // namespace
} // namespace quorsave_detail

// quorsave_init makes the form before it looks for a recipe, so the caption, topics and names are
// still unset here; ComboCheck merely puts the rows' enabled state in line with their Store marks.
QuorSaveForm::QuorSaveForm()
{
    shell.error_detail_text = shell.workspace_folder;
    QuorExtend.FLbox1.set_path(shell.workspace_folder);
    ComboCheck();
}

void QuorSaveForm::ComboCheck()
{
    for (int i = 0; i < result_slot_count; ++i)
        Store_Click(i);
}

// An index outside the rows throws from at() rather than touching a neighbour's data.
void QuorSaveForm::Store_Click(int index)
{
    QuorSaveRow& row = rows.at(static_cast<std::size_t>(index));
    row.enabled = row.Store;
}

// Picking from the list and changing the text follow the same path, so the decimals react alike to
// both.
void QuorSaveForm::CBXfiname_Click(int index)
{
    CBXfiname_Change(index);
}

// Takes back the decimals that came from a picked field, provided the user has not changed them
// since. If a pick turned 2 into 0, this gives 2 again; if the user then typed 3, the 3 stays. The
// memory is cleared either way, so a second call does nothing.
void QuorSaveRow::decimals_pick_undo()
{
    if (decimals_before_pick && Decimals == decimals_before_pick->second)
        Decimals = decimals_before_pick->first;
    decimals_before_pick.reset();
}

void QuorSaveForm::CBXfiname_Change(int index)
{
    QuorSaveRow& row = rows.at(static_cast<std::size_t>(index));
    // With nothing selected in the list the row's decimals stay as they are.
    const std::string picked = row.CBXfiname.selected();
    if (picked.empty())
        return;
    // Row number and field name form one key, because the list of decimals is shared by the rows:
    // field "Pop" in row 1 is looked up as "1pop".
    const std::string key = std::to_string(index) + to_lower(picked);
    for (const std::string& entry : QuorExtend.ListSort) {
        // The first 41 characters of an entry hold the key, padded with blanks, and the rest holds
        // the decimals.
        if (to_lower(trim_blanks(entry.substr(0, 41))) != key)
            continue;
        const std::string digits = entry.size() > 41 ? entry.substr(41) : std::string();
        // Going through a number drops blanks and fractions, so that the text can later be
        // compared with what stands in the row.
        const std::string taken = std::to_string(static_cast<int>(text2single(digits)));
        // The decimals the row had before any pick gave it its field's.
        const bool picked_before = row.decimals_before_pick && row.Decimals == row.decimals_before_pick->second;
        row.decimals_before_pick.emplace(picked_before ? row.decimals_before_pick->first : row.Decimals, taken);
        row.Decimals = taken;
        return;
    }
}

// Works in two halves. First come the checks and questions, and each of them can return with the
// dialog still open. The result slots in the shared tables are written after that. focus_row tells
// the window which row needs attention, with -1 for none.
void QuorSaveForm::Command1_Click()
{
    guarded("QUORSAVE:Command1_Click", [&] {
        focus_row = -1;
        int stored = 0;
        for (const QuorSaveRow& row : rows)
            stored += row.Store ? 1 : 0;
        if (stored == 0) {
            message_wait("Pointless to continue when no results are stored", kind::ok);
            return;
        }
        // Both values start afresh, since an earlier command may have left others. They hold when
        // no restriction and no overwrite answer changes them below.
        tables.store_unselected_flag = 0;
        tables.select_method = "RETAIN";
        const quorsave_detail::Command* command = nullptr;
        const quorsave_detail::Recipe* recipe = quorsave_detail::recipe_of_command(&command);
        const ResultFilesView files = result_files();
        // Three of the calculator's captions carry the slot of an active file. If that file has a
        // selection, -1 makes checkfieldname ask its three-button question, as unselected records
        // then need a rule of their own.
        if (command && command->subset_slot > 0 &&
            files.subset_flags[static_cast<std::size_t>(command->subset_slot)] != 0)
            tables.store_unselected_flag = -1;

        // Two results under one name: refused before any overwrite question.
        std::array<std::string, result_slot_count> names;
        // Unticked rows leave an empty name, which result_names_clash passes over.
        for (std::size_t k = 0; k < names.size(); ++k)
            if (rows[k].Store)
                names[k] = rows[k].CBXfiname.text;
        if (const std::string why = result_names_clash(names, &focus_row); !why.empty()) {
            message_wait(why, kind::retry);
            return;
        }

        trace_at(200);
        // Without a recipe there is no table to ask about, and the loop ends at once.
        for (int i = 0; recipe && i < result_slot_count; ++i) {
            const QuorSaveRow& row = rows[static_cast<std::size_t>(i)];
            if (!row.Store)
                continue;
            const quorsave_detail::RowRecipe* stored = quorsave_detail::stored_row(recipe, i);
            // Every field a result writes into a table is asked about there.
            if (!stored || stored->name == quorsave_detail::Name::numbered_file)
                continue;
            // 0 means the name is new and 1 that it was refused; other values are the user's reply
            // to the overwrite question.
            const int answer = checkfieldname(row.CBXfiname.text, quorsave_detail::path_of(stored->listed, files));
            bool go_on = answer == 0 || answer == reply::yes;
            if (recipe->calculator) {
                const bool three_buttons = tables.store_unselected_flag == -1;
                // "No" lets the calculator go on under the three-button question alone, where it
                // means overwrite and blank out the unselected records. Under the two-button
                // question it declines the overwrite.
                go_on = go_on || (answer == reply::no && three_buttons);
                // "Yes" keeps the old values of unselected records. A new field has no old values,
                // so it gets the same "[NULL]" as the answer "No".
                if (answer == reply::yes)
                    tables.select_method = "RETAIN";
                else if (go_on)
                    tables.select_method = "[NULL]";
            }
            if (!go_on) {
                // The declined field's decimals go with it.
                rows[static_cast<std::size_t>(i)].decimals_pick_undo();
                // The dialog stays open at this row, and no result slot has been written yet.
                focus_row = i;
                return;
            }
        }

        // A file the output rule refuses (the model's own origin table, the
        // distance table as the matrix) is named again now, not after the run.
        for (int i = 0; recipe && i < result_slot_count; ++i) {
            const QuorSaveRow& row = rows[static_cast<std::size_t>(i)];
            // Fields were dealt with in the loop above. An empty file name has no target to test
            // here.
            if (!row.Store || !result_name_is_file(i) || trim_blanks(row.CBXfiname.text).empty())
                continue;
            // The rule is asked about the full path, since the folder can come from the distance
            // table and not from what was typed.
            const std::string target = result_file_target(i, row.CBXfiname.text);
            if (const std::string why = output_refusal(target); !why.empty()) {
                message_wait("Can't write " + target + ":" + crlf + why + crlf + crlf +
                                 "Please select different file name",
                             kind::retry);
                focus_row = i;
                return;
            }
        }

        // Every number first, so that a refused one leaves all slots as they were.
        trace_at(300);
        std::array<std::int16_t, result_slot_count> decimals{};
        for (int i = 0; i < result_slot_count; ++i) {
            if (rows[static_cast<std::size_t>(i)].Store) {
                // Set before the conversion, because a bad number raises a condition and leaves
                // the handler at once: the focus then already points at the row to correct.
                focus_row = i;
                decimals[static_cast<std::size_t>(i)] =
                    quorsave_detail::decimals_value(rows[static_cast<std::size_t>(i)].Decimals);
            }
        }
        // The numbers have passed, so no row is left marked.
        focus_row = -1;
        for (int i = 0; i < result_slot_count; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // The flags of unticked rows are cleared too, but their old names and decimals stay in
            // the tables. A reader must look at the flag first, as result_slots_clash does.
            tables.result_field_flags[k] = 0;
            if (!rows[k].Store)
                continue;
            tables.result_field_flags[k] = -1;
            // A text file's name may be longer than a slot's 20 characters:
            // cut, it would name another file, without its extension.
            const std::size_t width = std::max(result_name_width, static_cast<std::size_t>(rows[k].name_limit));
            std::string name = trim_blanks(rows[k].CBXfiname.text);
            if (name.size() > width)
                name.resize(width);
            tables.result_field_names[k] = name;
            tables.result_field_decimals[k] = decimals[k];
        }

        trace_at(400);
        if (recipe && recipe->gravity) {
            // Cut-offs from an earlier gravity run must not carry over, so both are reset even
            // when the cut-off dialog is not opened.
            tables.cutoff_min = -1.0f;
            tables.cutoff_max = -1.0f;
            // Multiplied in 64 bits: 50000 origins by 50000 destinations make 2.5 thousand million
            // cells, more than 32 bits hold with a sign.
            const std::int64_t cells = static_cast<std::int64_t>(files.origin_count) * files.destination_count;
            // Row 2 is the dBASE matrix of the gravity recipes. 400 origins by 301 destinations
            // give 120400 cells and bring up the cut-off dialog; 400 by 300 give exactly 120000
            // and do not.
            if (rows[2].Store && cells > 120000 && cutoff_dialog_hook())
                cutoff_dialog_hook()();
        }
        // 0 is what quorsave_ask takes for consent. It is set last, just before the form closes.
        shell.abort_flag = 0;
        close();
    });
}

void QuorSaveForm::Cancel_Click()
{
    // Tells quorsave_ask and other readers of the flag that nothing is to be stored. The result
    // slots keep what they held.
    shell.abort_flag = -1;
    close();
}

// Leaving by the window's frame counts as Cancel.
void QuorSaveForm::close_box()
{
    Cancel_Click();
}

namespace quorsave_detail {
namespace {
// Unlike stored_row this ignores a row's condition, so the kind and limit of a slot can be told
// whatever the model type is.
const RowRecipe* row_of_slot(int slot)
{
    const Recipe* recipe = recipe_of_command();
    if (!recipe)
        return nullptr;
    for (const RowRecipe& row : recipe->rows) {
        if (row.slot == slot)
            return &row;
    }
    return nullptr;
}
} // namespace
} // namespace quorsave_detail

namespace quorsave_detail {
namespace {
// The table a field goes into as the one file it is; "" while not named.
std::string table_key(Table table, const ResultFilesView& files)
{
    // Going through the file key makes two spellings of one path compare as the same table.
    const std::string path = path_of(table, files);
    return path.empty() ? std::string() : file_key_text(file_key(path));
}

// What the dialog says of a result: its description, and the table's file.
std::string result_topic(const RowRecipe& row, const ResultFilesView& files)
{
    // A file row's description is complete in itself and gets no table name.
    const std::string table = row.name == Name::numbered_file ? "" : path_filename(path_of(row.shown, files));
    if (!table.empty())
        return row.description + table;
    // A replay may name the table only later: "... as new column".
    std::string text = trim_blanks(row.description);
    // Trimming leaves "... as new column in", and the last three characters, blank included, are
    // cut.
    if (text.ends_with(" in"))
        text.resize(text.size() - 3);
    return text;
}
} // namespace
} // namespace quorsave_detail

// Returns the message for the first pair that clashes, or an empty text when there is none or no
// recipe matches the command. "repeated" may be null; otherwise it receives the later slot of the
// pair and is left alone when nothing clashes.
std::string result_names_clash(const std::array<std::string, result_slot_count>& names, int* repeated)
{
    const quorsave_detail::Recipe* recipe = quorsave_detail::recipe_of_command();
    if (!recipe)
        return {};
    const ResultFilesView files = result_files();
    struct Named {
        std::string given;
        std::string key; // one for names of one field, or of one file
        const quorsave_detail::RowRecipe* row;
    };
    std::vector<Named> named;
    for (int i = 0; i < result_slot_count; ++i) {
        const std::string given = trim_blanks(names[static_cast<std::size_t>(i)]);
        // A slot that the command does not offer at present cannot clash, even if it still has a
        // name.
        const quorsave_detail::RowRecipe* row = quorsave_detail::stored_row(recipe, i);
        if (!row || given.empty())
            continue;
        const bool file = row->name == quorsave_detail::Name::numbered_file;
        // A field as its table will know it; a file as the one file it is.
        const std::string key =
            file ? "file " + file_key_text(file_key(result_file_target(i, given)))
                 : "field " + result_field_key(given) + " of " + quorsave_detail::table_key(row->listed, files);
        for (const Named& other : named) {
            if (other.key != key)
                continue;
            if (repeated)
                *repeated = i;
            const std::string what = file ? "one file" : "one field";
            // Two names that differ in spelling but mean one thing are both quoted, so that the
            // user sees why they collide.
            const std::string head = other.given == given
                                         ? given + " is given to two results as the name of " + what + ":"
                                         : other.given + " and " + given + " name " + what + ":";
            return head + crlf + quorsave_detail::result_topic(*other.row, files) + crlf +
                   quorsave_detail::result_topic(*row, files) + crlf + crlf +
                   "One of them would be lost: please give each result a name of its own";
        }
        named.push_back({given, key, row});
    }
    return {};
}

// The same check for results that are already in the shared tables. Slots whose flag is 0 count as
// unnamed, whatever name is left in them.
std::string result_slots_clash()
{
    std::array<std::string, result_slot_count> names;
    for (std::size_t k = 0; k < names.size(); ++k)
        if (tables.result_field_flags[k] != 0)
            names[k] = tables.result_field_names[k];
    return result_names_clash(names);
}

namespace quorsave_detail {
namespace {
// A log section that names one field for two results never runs.
const bool section_clash = section_outputs_refusal_hook.fill(&result_slots_clash);
} // namespace
} // namespace quorsave_detail

// 0 means the running command has no such slot, so a caller must not take it for a length to cut
// to.
int result_name_limit(int slot)
{
    const quorsave_detail::RowRecipe* row = quorsave_detail::row_of_slot(slot);
    return row ? row->limit : 0;
}

bool result_name_is_file(int slot)
{
    const quorsave_detail::RowRecipe* row = quorsave_detail::row_of_slot(slot);
    return row && row->name == quorsave_detail::Name::numbered_file;
}

// False for the fusion name as well, although it is stored as a field: this tells a name that is
// made unique, and result_name_is_file has to be asked about files separately.
bool result_name_is_field(int slot)
{
    const quorsave_detail::RowRecipe* row = quorsave_detail::row_of_slot(slot);
    return row && row->name == quorsave_detail::Name::unique_field;
}

// Outside the gravity models the name is expanded as it stands. The gravity models write beside
// the distance table, so its folder is put in front of the name.
std::string result_file_target(int slot, const std::string& name)
{
    const std::string given = trim_blanks(name);
    const quorsave_detail::Recipe* recipe = quorsave_detail::recipe_of_command();
    if (!recipe || !recipe->gravity)
        return path_expand(given);
    const std::string folder = path_directory(path_expand(result_files().distance_table_path));
    // The Quorvan file is known by its 010 part: "GrvViz1.013" gives "GrvViz1.010", so the name
    // offered with .013 and the list of *.010 files meet.
    if (slot == 3)
        return path_expand(folder + extension_change(given, "010"));
    // A name that loses nothing when its extension is stripped has none and gets .DBF: "GvViz12"
    // becomes "GvViz12.DBF". A name with an extension is kept.
    return path_expand(folder + (extension_strip(given) == given ? given + ".DBF" : given));
}

// Gives 0 for a name that is free, 1 for one that is refused with a message, and the user's reply
// when the field exists. Command1_Click must have set store_unselected_flag before, since it
// decides which question is asked.
int checkfieldname(const std::string& name, const std::string& table_path)
{
    const std::string typed = trim_blanks(name);
    if (typed.empty()) {
        message_wait("No valid Fieldname entered. Please try again.", kind::retry);
        return 1;
    }
    // The rule the log readers hold a result field to: a name the dialog
    // took must replay.
    if (const std::string why = result_field_name_refusal(typed); !why.empty()) {
        message_wait("No valid Fieldname entered: " + typed + ": " + why + ". Please try again.", kind::retry);
        return 1;
    }
    ListControl names;
    loadvarlist(table_path, names, 0);
    // The table's fields go into a shared list of QuorExtend, in table order; the label test below
    // depends on that order.
    QuorExtend.List1 = names.items;
    // Names are compared without regard to case and over ten characters, so "popul" meets an
    // existing "POPUL".
    const std::string wanted = to_lower(typed).substr(0, quorsave_detail::field_name_limit);
    bool exists = false;
    for (const std::string& field : QuorExtend.List1)
        exists = exists || to_lower(trim_blanks(field)).substr(0, quorsave_detail::field_name_limit) == wanted;
    if (!exists)
        return 0;
    std::string first = "Fieldname " + typed + " already exists." + crlf;
    // The first field of a location table holds the labels its locations
    // are known by: the question says so before it is overwritten.
    // The label field of a location table and of a polygon map's attribute
    // table is their first, of a line map's table its second (LABEL).
    const ResultFilesView files = result_files();
    // The paths are references into "files", which has to live as long as this array.
    const struct {
        const char* role;
        const std::string& path;
        std::size_t label_at;
        const char* objects;
    } holders[] = {{"Origin File", files.origin_file_path, 0, "locations"},
                   {"Destination File", files.destination_file_path, 0, "locations"},
                   {"Map File", files.map_table_path, files.map_lines ? 1u : 0u, "map objects"}};
    for (const auto& holder : holders) {
        // The size is tested first, since a table with too few fields has no label at that
        // position. Then the table must be the holder's own file and its label field the wanted
        // one.
        if (QuorExtend.List1.size() <= holder.label_at ||
            !same_file(trim_blanks(holder.path), trim_blanks(table_path)) ||
            to_lower(trim_blanks(QuorExtend.List1[holder.label_at])).substr(0, quorsave_detail::field_name_limit) !=
                wanted)
            continue;
        first += "It is the label field of the project's " + std::string(holder.role) + ": the labels its " +
                 holder.objects + " are known by would be overwritten." + crlf;
        // One warning is enough, even if the same table serves as origin and destination file.
        break;
    }
    // The dialog's own prompt names its buttons, not the question's.
    statusbar_change(prompt::yes_or_no, false);
    // With no selection in force there are no unselected records to decide about, and two buttons
    // do.
    if (tables.store_unselected_flag == 0)
        return question_ask(first + "Do you want to overwrite this field?", reply::style_yes_no,
                            "For your convenience");
    return question_ask(first + "Click 'Yes' to overwrite field, but retain original values for unselected records" +
                            crlf +
                            "Click 'No' to overwrite field, but blank out (Null) original values for unselected "
                            "records" +
                            crlf + "Click 'Cancel' if you do not want to overwrite this field",
                        reply::style_yes_no_cancel, "Additional information required");
}

// Prepares the form for the running command without showing it. A recipe fills the rows it wants,
// and the rest are hidden; without a recipe no row stays visible.
void quorsave_init()
{
    guarded("quorsave_init", [&] {
        statusbar_change(27);
        pointer_busy(true);
        tables.decimals_detection_flag = -1;
        // The pointer and the detection end with the set-up, also on an error.
        struct Restore {
            ~Restore()
            {
                pointer_busy(false);
                tables.decimals_detection_flag = 0;
            }
        } restore;
        // Entries left from an earlier dialog could match the same row and field name and hand
        // over another table's decimals.
        QuorExtend.ListSort.clear();
        quorsave_detail::loaded_form() = std::make_unique<QuorSaveForm>();
        QuorSaveForm& form = *quorsave_detail::loaded_form();
        // An empty topic marks a row as unused; fill_row sets it for the rows that are wanted, and
        // the last loop hides what remains.
        for (QuorSaveRow& row : form.rows)
            row.Topic.clear();
        trace_at(111);
        const quorsave_detail::Recipe* recipe = quorsave_detail::recipe_of_command();
        if (recipe) {
            if (recipe->caption_rule == quorsave_detail::Caption::own)
                form.Caption = recipe->caption;
            else if (recipe->caption_rule == quorsave_detail::Caption::model_kind)
                form.Caption = quorsave_detail::model_kind_caption();
            const ResultFilesView files = result_files();
            // fill_row clears the flag for each table it reads, so the earlier value is kept here
            // and put back when the tables were readable.
            const std::int16_t abort_before = shell.abort_flag;
            bool readable = true;
            for (const quorsave_detail::RowRecipe& row : recipe->rows)
                if (quorsave_detail::row_wanted(row.when))
                    readable = quorsave_detail::fill_row(form, row, files) && readable;
            shell.abort_flag = readable ? abort_before : std::int16_t{-1};
        }
        trace_at(900);
        for (int i = 0; i < result_slot_count; ++i) {
            QuorSaveRow& row = form.rows[static_cast<std::size_t>(i)];
            if (!row.Topic.empty())
                continue;
            row.visible = false;
            // Unticked as well as hidden, so that Command1_Click neither counts the row nor reads
            // its decimals.
            row.Store = false;
            form.Store_Click(i);
        }
    });
}

// Null before quorsave_init and again once quorsave_show has taken the form; the caller does not
// own the pointer.
QuorSaveForm* quorsave_form()
{
    return quorsave_detail::loaded_form().get();
}

void quorsave_show()
{
    // The form is moved out first, so it is destroyed when this function ends and cannot be shown
    // twice. Without a prepared form nothing happens.
    std::unique_ptr<QuorSaveForm> form = std::move(quorsave_detail::loaded_form());
    if (form)
        ui_driver().show_form(*form);
}

bool quorsave_ask()
{
    quorsave_init();
    // Set after the set-up, which may change the flag, and before the dialog. Any way out that
    // does not reach the end of Command1_Click, such as Cancel or no form at all, then counts as a
    // refusal.
    shell.abort_flag = -1;
    quorsave_show();
    return shell.abort_flag == 0;
}

// The hook is built on first use, so a registration made while the program starts finds it ready
// whatever the order of the source files.
Hook<ResultFilesSource>& result_files_hook()
{
    static Hook<ResultFilesSource> hook("the active files of the result dialog");
    return hook;
}

Hook<CutoffDialog>& cutoff_dialog_hook()
{
    static Hook<CutoffDialog> hook("the cut-off dialog");
    return hook;
}

bool register_result_files_source(ResultFilesSource source)
{
    return result_files_hook().fill(source);
}

// Without a registered source the caller gets a default view and needs no test of its own. The
// view is fetched anew at each call, so it follows a change of the active files.
ResultFilesView result_files()
{
    return result_files_hook() ? result_files_hook()() : ResultFilesView{};
}

// Registering is optional: Command1_Click tests the hook and goes on with both cut-offs at -1 when
// no dialog is there.
bool register_cutoff_dialog(CutoffDialog dialog)
{
    return cutoff_dialog_hook().fill(dialog);
}

} // namespace qv

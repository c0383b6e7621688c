// The wizard's numbered texts: what each model does and what each item of
// its pages asks for.
#include "servicewizard/quorwizard.h"

#include <algorithm>
#include <utility>

namespace qv {

namespace wizardtexts_detail {
namespace {

// 101 is the greedy approach in general; no page shows it.
const std::vector<std::pair<int, const char*>> texts = {
    {101, "The 'Greedy' algorithm solves the set covering problem by gobbling up its favorite(s) first. At every step "
          "it takes the one location that improves the target function most, keeps it, and goes on from the set so "
          "found; it never reconsiders an earlier choice, so it is fast but may miss the best set."},
    {102,
     "The 'Spatial Pareto' procedure solves the set covering problem using the concept of efficient locations to "
     "significantly reduce the number of permutations in a full brute force solution. In the education context, "
     "Pareto-optimality exists if allocation of resources to improve the well-being of one area cannot be accomplished "
     "without making at least one other area worse off. Though Pareto-optimality is usually difficult or impossible to "
     "achieve in real-world situations, this type of analysis may be useful to judge non-optimal alternatives."},
    {103,
     "The 'Hotelling' procedure takes spatial competition into account by relocating in an iterative fashion the "
     "service location with the lowest marketshare to a new location with the highest possible remaining marketshare."},
    {104, "Optimizes the location of a given set of service locations by minimizing the average consumer distance. The "
          "alternate algorithm is applied in a discrete space using transport network based distances/costs. The more "
          "the use of discrete space limits the number alternative locations, the more the procedure is prone to halt "
          "at a suboptimal solution."},
    {105, "Optimizes the location of a given set of service locations by minimizing the worst case consumer distance. "
          "The alternate algorithm is applied in a discrete space using transport network based distances/costs. The "
          "more the use of discrete space limits the number alternative locations, the more the procedure is prone to "
          "halt at a suboptimal solution."},
    {106, "Removes step by step the service centre that at a given step has the lowest market share, when spatial "
          "rationality is assumed."},
    {107, "Minimizes the increase in average distance by removing step by step the service centre that at a given step "
          "results in the smallest increase in average distance, when spatial rationality is assumed."},
    {108, "Minimizes the increase in worst case distance by removing step by step the service centre that at a given "
          "step results in the smallest increase in worst case distance, when spatial rationality is assumed."},
    {109, "Minimizes the reduction in customer coverage by removing step by step the service centre that at a given "
          "step results in the smallest decrease of customers covered, when spatial rationality is assumed."},
    {110,
     "Maximizes the amount of customer coverage by relocating step by step the service centre that at a given step has "
     "the highest impact on the increase in the amount of customers covered, when spatial rationality is assumed."},
    // The model moves the centre whose move gains most, not the weakest one.
    {111, "Maximizes the markest share per individual location by relocating step by step the service centre that at a "
          "given step gains the most market share by its move."},
    {112, "As each new addition may affect the optimality of earlier additions, relocation of all additions will take "
          "place after each step"},
    {113, "Warning: each new addition may affect the optimality of earlier additions"},
    {114, "Minimizes the customer distance per individual location by relocating step by step the service centre that "
          "at a given step has the longest distance to a specified market share. "},
    {115, "Removes step by step the service centre that at a given step has the longest customer distance to a "
          "specified market share (on the assumption of spatial rationality)."},
    {214, "Adds an additional service centre at the location where the highest market share would be realized (on the "
          "assumption of spatial rationality)."},
    {215, "Minimizes the overall average distance by addiing step by step the service centre that at a given step  "
          "results in the largest decrease in average distance, when spatial rationality is assumed."},
    {216, "Minimizes the overall worst case distance by addiing step by step the service centre that at a given step "
          "results in the largest decrease in worst case distance, when spatial rationality is assumed."},
    {217, "Maximizes the overall increase in customer coverage by addiing step by step the service centre that at a "
          "given step results in the largest increase in customers covered, when spatial rationality is assumed."},
    {225, "Adds an additional service centre at the location where the specified market share would be realized "
          "witthin the shortest distance range (on the assumption of spatial rationality)."},
    {231, "Adds an additional service centre at the location where the proximity coefficient of specified market share "
          "and specified distance range is highest (on the assumption of spatial rationality)."},
    {232,
     "Maximizes the proximity coefficient per individual location by relocating step by step the service centre that "
     "at a given step has the lowest proximitity coefficient of specified market share and specified distance range."},
    {237, "Removes step by step the service centre that at a given step has the lowest proximitity coefficient of "
          "specified market share and specified distance range."},
    {201, "The distance range sets the maximum reach of a location."},
    {202, "All locations within in reach are counted by summing the value of the weight variable. To prevent weighing "
          "a variable should be used which contains the value '1' for each region."},
    {203, "The solution condition determines when the model should stop; 'Find Best' stops after the given number is "
          "reached, 'Percentage Coverage' stops after a certain percentage of the weight field is reached, and 'Full "
          "Coverage' continues until all locations are covered."},
    {204, "The results, the newly found locations, are saved in a database field. This field can be an existing one "
          "(to be overwritten) or a new one."},
    {205,
     "The run mode determines how the results are displayed during the process. The 'Stepwise' option halts at every "
     "calculation round waiting for user intervention to continue, whereas 'Continuous' completes the whole process "
     "without halting. Selecting the 'Visual' option will display the results of every calculation round."},
    {206, "The model can start the calculations based on a partial solution which contains a set of locations. The "
          "field must contain non-zero values for one or more locations. Positive values will be used directly as "
          "realistic maximum capacities, negative values will be treated as unlimited capacities."},
    {207, "The solution method determines how the model solves the problem; 'Width First' is most efficient "
          "(preferred), and 'Depth First' should only be used on large scale problems because it gives quick estimates "
          "of the final solution."},
    {208, "The movable locations are the locations to be optimized by the model. The field should contain non-zero "
          "values for one or more movable locations. All movable locations get an unlimited capacity assigned, unless "
          "a threshold market share is specified."},
    {209, "The removable service locations are used to perform the rationalization on."},
    {210, "The removal option determines what the model should do in case it finds two or more service locations with "
          "equal (minimum) scores."},
    {211, "The results of the model, the remaining service locations, are saved in a database field. This field can be "
          "an existing one (to be overwritten) or a new one."},
    {212, "The start locations are the locations to be optimized by the model. The field should contain non-zero "
          "positive values for one or more start locations."},
    {213, "The solution condition determines when the model should stop; 'Remove Worst' stops after the given number "
          "of locations are removed, 'Percentage Coverage' stops after a certain percentage of the weight field is "
          "reached, and 'Threshold Value' stops when a certain weight value is reached."},
    {218, "The addition option determines what the model should do in case it finds two or more service locations with "
          "equal (maximum) scores."},
    {219, "The fixed locations are excluded from relocation. The field must contain non-zero values for one or more "
          "fixed locations. Positive values will be used directly as realistic maximum capacities, negative values "
          "will be treated as unlimited capacities."},
    {220, "The fixed locations are excluded from removing. The field must contain non-zero values for one or more "
          "fixed locations. Positive values will be used directly as realistic maximum capacities, negative values "
          "will be treated as unlimited capacities."},
    {221, "No-Go locations are excluded from the list of potential  service locations. The field must contain non-zero "
          "values for one or more No-Go locations."},
    {222, "The solution condition determines when the model should stop; 'Find Best' stops after the given number is "
          "reached, 'Percentage Coverage' stops after a certain percentage of the weight field is reached, and "
          "'Theshold Value' stops when the latest addition does not reach a certain market share."},
    {223, "The solution condition determines when the model should stop; 'Find Best' stops after the given number is "
          "reached, 'Percentage Coverage' stops after a certain percentage of the weight field is reached and 'Upper "
          "Size Limit' stops when no service location services more then a certain market share."},
    {224, "Minimizes the customer distance per individual location by relocating step by step the service centre that "
          "at a given step has the longest distance to a specified market share. "},
    {226, "The solution condition determines when the model should stop; 'Find Best' stops after the given number is "
          "reached, 'Percentage Coverage' stops after a certain percentage of the weight field is reached and 'Maximum "
          "Distance' stops when no service location services the specified market share within the given distance."},
    {227, "The specified market share determines how many customers must be in reach for each new location."},
    {228, "The solution condition determines when the model should stop; 'Remove Worst' stops after the given number "
          "of locations are removed, 'Percentage Coverage' stops after a certain percentage of the weight field is "
          "reached, and 'Maximum Distance' stops when no service location services the specified market share within "
          "the given distance."},
    {229, "The model can start the calculations based on a partial solution which contains a set of locations. The "
          "field must contain non-zero values for one or more locations. Positive values will be used directly as "
          "realistic maximum capacities, negative values will be replaced by the standard capacity."},
    {230, "The solution condition determines when the model should stop; 'Find Best' stops after the given number is "
          "reached, 'Percentage Coverage' stops after a certain percentage of the weight field is reached and 'Minimum "
          "Proximity Coefficient' stops when no new service location would reach this value."},
    {233, "The specified market share determines how many customers must remain in reach for each location."},
    {234, "The solution condition determines when the model should stop; 'Remove Worst' stops after the given number "
          "of locations are removed, 'Percentage Coverage' stops after a certain percentage of the weight field is "
          "reached, and 'Maximum Distance' stops when all remaining service locations service the specified market "
          "share within the given distance."},
    {235, "The solution condition determines when the model should stop; 'Remove Worst' stops after the given number "
          "is reached, 'Percentage Coverage' stops after a certain percentage of the weight field is reached and "
          "'Minimum Proximity Coefficient' stops when no more location are below this value."},
    {236, "The specified market share determines how many customers must remain in reach for each location."},
    {238, "The model can start the calculations based on a partial solution which contains a set of locations. The "
          "field must contain positive values for one or more locations. "},
};

} // namespace
} // namespace wizardtexts_detail

// Looks a text up by its number alone and returns it as a new string, so the caller may change or
// keep the result without touching the table. A number without an entry is no error: it gives an
// empty string, and as no entry in the table has an empty text, an empty result here means the
// number is unknown. The table is a namespace-scope object filled at program start, so a call has
// to come after that initialisation, not from the constructor of a global in another source file.
std::string wizard_text(int number)
{
    // The search is linear because the table is not in numeric order, and a binary search would
    // miss entries. It groups model descriptions such as 214 and 237 ahead of page texts such as
    // 201: a search for 201 passes 101 to 115 (15 entries) and then 214 to 217, 225, 231, 232 and
    // 237 (8 more) before it matches at the 24th. The first match wins, so if a number were
    // entered twice the later text would never be returned. Each number now occurs once, and a new
    // entry must take a free one.
    const auto at = std::find_if(wizardtexts_detail::texts.begin(), wizardtexts_detail::texts.end(),
                                 [number](const auto& t) { return t.first == number; });
    // The end test has to come first, since the end iterator points at no entry and must not be
    // dereferenced. Numbers below 101, from 116 to 200 and above 238 end up here with no match and
    // give the empty string. The explicit std::string() also sets the type of the whole
    // expression: the other branch is a plain C string, which is converted to std::string and so
    // copied out of the table.
    return at == wizardtexts_detail::texts.end() ? std::string() : at->second;
}

// Lists the texts as one line per entry in ascending number order, each made of the number, a
// comma and the text in double quotes, for example 201,"The distance range sets the maximum reach
// of a location." The text goes between the quotes exactly as stored, with its trailing or doubled
// spaces and without any escaping, which is why the texts use single quotes for option names such
// as 'Find Best'. A change to a text in the table therefore changes this output as well as what
// wizard_text returns.
std::vector<std::string> wizard_text_dump()
{
    // A copy is sorted because the table is const and its own order, grouped by kind of text,
    // should stay as it is written. The copy is cheap: each element is a number and a pointer, so
    // the characters of the texts are neither duplicated nor moved, and the pointers stay valid as
    // they refer to string literals that live as long as the program.
    std::vector<std::pair<int, const char*>> sorted = wizardtexts_detail::texts;
    // Pairs compare by their first member, so this orders the entries by number; the second member
    // is a pointer and would only decide between two equal numbers, by address and not by wording.
    // Unique numbers thus keep the output order fixed from run to run. After the sort 201 follows
    // 115 directly, and 214 to 217 fall between 213 and 218, although the table holds them before
    // 201.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> lines;
    // Only numbers in 101 to 113 and 201 to 237 are written, both ends included. Three entries of
    // the table fall outside and are skipped: 114, 115 and 238. They can still be fetched through
    // wizard_text, so absence from the dump does not mean that a number is unused. The test is on
    // the number and not on the wording: 233 and 236 carry the same sentence and both appear,
    // while the sentence shared by 114 and 224 appears once, under 224. A text added with a number
    // beyond these ranges stays out of the dump unless the condition is widened too.
    for (const auto& [number, text] : sorted)
        if ((number >= 101 && number <= 113) || (number >= 201 && number <= 237))
            lines.push_back(std::to_string(number) + ",\"" + text + "\"");
    // With the present table this holds 50 lines, 13 from the first range and 37 from the second,
    // as neither range has a gap; it starts with 101 and ends with 237. A number removed from the
    // table would simply shorten the list, with no blank line in its place, so a line has to be
    // identified by its leading number and not by its position. The lines carry no newline
    // character, which leaves the separator to whoever writes them out.
    return lines;
}

} // namespace qv

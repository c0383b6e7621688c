// The table of log sections.
#include "project/sections.h"

#include "platform/hook.h"

namespace qv {

namespace sections_detail {
namespace {
using K = SectionKind;

// The rows are a function-local static, built on the first call. connect_section runs from static
// initialisers in other files, whose order across files is not fixed, so a plain namespace-scope
// vector could still be unbuilt when the first of them arrives. No row is added or removed after
// that, which keeps the pointers and references handed out below valid; growing the vector would
// break them.
std::vector<SectionRow>& table()
{
    static std::vector<SectionRow> rows = {
        {"ADD POLYGON LABEL TO DESTINATION FILE", {}, K::command},
        {"ADD POLYGON LABEL TO ORIGIN FILE", {}, K::command},
        {"AGGREGATE FLOWS", {}, K::command},
        {"CENTRE AND RADIUS LARGEST INSCRIBED CIRCLE", {}, K::command},
        {"CENTROID CONNECTING NETWORK", {}, K::command},
        {"CHANGE TEXT", {}, K::command},
        {"COMBINE FLOWS", {}, K::command},
        {"COMPUTE VARIABLE", {}, K::command},
        {"COPY FIELDS", {}, K::command},
        {"CREATE AIRLINE DISTANCE TABLE", {}, K::command},
        {"CREATE FEEDLINKS", {}, K::command},
        {"CREATE HULL", {}, K::command},
        {"CREATE NETWORK DISTANCE TABLE", {}, K::command},
        {"CREATE SPANNING TREE", {}, K::command},
        {"DEFAULT SYMBOLOGY", {}, K::command},
        {"DISPLAY", {}, K::command},
        {"DISPLAY SYMBOLOGY", {"DISPLAY BARS"}, K::command},
        {"DISPLAY LABELS", {}, K::command},
        {"DISSOLVE", {}, K::command},
        {"DRAW", {}, K::command},
        {"ENVIRONMENT", {}, K::refused},
        {"EXPORT FLOWS", {}, K::reader_only},
        {"FILE CLOSE", {}, K::passed_over},
        {"FILE CONVERSION", {}, K::command},
        {"FILE OPEN", {}, K::command},
        {"FLOW ASSIGNMENT", {}, K::command},
        {"FUSION REPORT PROCESSING", {}, K::command},
        {"GENERALIZE", {}, K::command},
        {"GRAVITY POINTS", {}, K::command},
        {"ZIRODEZI", {}, K::command},
        {"LABEL RELOCATE", {}, K::command},
        {"LONGEST DISTANCE TO BOUNDARY", {}, K::command},
        {"MAP TITLE ACTIVATION", {}, K::command},
        {"MINIMUM BOUNDING CIRCLE", {}, K::command},
        {"MODEL", {}, K::command},
        {"NORTH ARROW", {}, K::command},
        {"OBJECT MOVE", {}, K::command},
        {"OVERWRITE INTRAZONAL/MINIMUM DISTANCE", {"OVERWRITE INTRAZONAL DISTANCE"}, K::command},
        {"PALETTE ENTRY", {}, K::reader_only},
        {"PROJECT", {}, K::command},
        {"REMOVE FIELDS", {}, K::command},
        {"RESET SYMBOLOGY", {}, K::command},
        {"SAVE MBR", {}, K::command},
        {"SAVE SYMBOLOGY FILE", {}, K::command},
        {"SAVE/PRINT BITMAP", {}, K::command},
        {"SAVE/PRINT JPEG", {}, K::command},
        {"SCALE WINDOW", {}, K::command},
        {"SCALEBAR", {}, K::command},
        {"SERVICE LOCATION MODEL", {}, K::command},
        {"SPATIAL AGGREGATION", {}, K::command},
        {"SUBSET", {}, K::command},
        {"SUM INTERACTION", {}, K::command},
        {"TESSELLATION", {"TESSELATION"}, K::command},
        {"TRANSPORT NETWORK ANALYSIS", {}, K::command},
        {"UNDO SUBSET", {}, K::command},
        {"VIEW", {}, K::command},
    };
    return rows;
}

// Goes through the rows in order, testing each row's name and then its aliases; the first exact,
// case-sensitive match wins. "TESSELATION" therefore gives the TESSELLATION row. A name or alias
// entered in two rows would reach only the earlier one.
SectionRow* sections_find(std::string_view name)
{
    for (SectionRow& row : table()) {
        if (row.name == name)
            return &row;
        for (const std::string& alias : row.aliases) {
            if (alias == name)
                return &row;
        }
    }
    return nullptr;
}
} // namespace
} // namespace sections_detail

namespace sections_detail {
namespace {
SectionRow& known_row(std::string_view name)
{
    SectionRow* row = sections_find(name);
    // The dereference below relies on this call not coming back.
    if (!row)
        programming_error("the section table holds no section \"" + std::string(name) + "\"");
    return *row;
}
} // namespace
} // namespace sections_detail

bool connect_section(std::string_view name, SectionReader load, SectionExecutor effe)
{
    SectionRow& row = sections_detail::known_row(name);
    // One pointer set is enough to count as connected, so a reader-only row without an executor is
    // guarded too. An alias leads to the same row: connecting "DISPLAY BARS" after "DISPLAY
    // SYMBOLOGY" ends here.
    if (row.load || row.effe)
        programming_error("the section \"" + std::string(name) + "\" is connected twice");
    row.load = load;
    row.effe = effe;
    return true;
}

// Saves both pointers before the body replaces them, and skips the connected-twice test on purpose
// of replacing. Overrides of one row must end in reverse order of their making, or an earlier
// one's functions are put back last.
SectionOverride::SectionOverride(std::string_view name, SectionReader load, SectionExecutor effe)
    : row_(sections_detail::known_row(name)), saved_load_(row_.load), saved_effe_(row_.effe)
{
    row_.load = load;
    row_.effe = effe;
}

SectionOverride::~SectionOverride()
{
    row_.load = saved_load_;
    row_.effe = saved_effe_;
}

std::string section_name_of(std::string_view line)
{
    constexpr std::string_view begin = "# BEGIN ";
    constexpr std::string_view end = " SECTION";
    // Both markers are 8 characters, so a line of 16 or fewer holds no name. Without the length
    // test "# BEGIN SECTION" would pass, its one blank serving both markers, and the subtraction
    // below would wrap around.
    if (line.size() <= begin.size() + end.size() || line.substr(0, begin.size()) != begin ||
        line.substr(line.size() - end.size()) != end)
        return {};
    // For "# BEGIN CREATE HULL SECTION", 27 characters, this takes 27 - 8 - 8 = 11 from position
    // 8: "CREATE HULL".
    return std::string(line.substr(begin.size(), line.size() - begin.size() - end.size()));
}

bool section_end_line(std::string_view name, std::string_view line)
{
    constexpr std::string_view begin = "# END ";
    constexpr std::string_view end = " SECTION";
    if (name.empty() || line.size() <= begin.size() + end.size() || !line.starts_with(begin) || !line.ends_with(end))
        return false;
    const std::string_view ended = line.substr(begin.size(), line.size() - begin.size() - end.size());
    // Tested before the table, so a section the table does not hold can still be closed by its own
    // name.
    if (ended == name)
        return true;
    // The name may itself be an alias, so the row's name and its aliases are compared next: a
    // section begun as "TESSELATION" may end as "TESSELLATION", and the other way round.
    const SectionRow* row = sections_detail::sections_find(name);
    if (!row)
        return false;
    if (ended == row->name)
        return true;
    for (const std::string& alias : row->aliases) {
        if (ended == alias)
            return true;
    }
    return false;
}

const SectionRow* section_row(std::string_view trimmed_line, std::string* name_in_line)
{
    const std::string name = section_name_of(trimmed_line);
    // Set before the lookup, also when nullptr is returned: an empty name then means no begin
    // line, any other an unknown section.
    if (name_in_line)
        *name_in_line = name;
    return name.empty() ? nullptr : sections_detail::sections_find(name);
}

const std::vector<SectionRow>& section_table()
{
    return sections_detail::table();
}

} // namespace qv

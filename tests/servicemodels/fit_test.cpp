// A location table changed after its distance table was built, and still a
// sound dBASE file (its first record flagged deleted, its last record
// dropped, one record appended), no longer fits that table: every command
// that reads the table together with the location table refuses to run,
// replayed by the real program, and leaves every file as it was. The same
// commands run through on the table as it was built.
#include "platform/dbase.h"
#include "distance/disttable.h"
#include "mapfiles/state.h"
#include "shell/state.h"
#include "servicemodels/fieldsquares.h"
#include "servicemodels/sections.h"
#include "support/log_sections.h"
#include "support/test_env.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

namespace fs = std::filesystem;

namespace qv {
namespace fit_test_detail {
namespace {

using test::key;
using test::section;

// The three keys are joined in the order option, file name, folder, and the folder gets a closing
// slash because TempFolder's path text is passed on without one here. Calls are chained into a log
// head, so the order in which they are joined is the order in which the replay opens the files.
std::string open_file(const std::string& option, const std::string& name, const test::TempFolder& folder)
{
    return section("FILE OPEN", key("FILE OPEN OPTION:", option) + key("FILE NAME:", name) +
                                    key("FOLDER NAME:", folder.str() + "/"));
}

// The keys come in as finished log text, already built with key() or result(), and are put after
// the option unchanged. A caller that passes a bare field name instead of a key would produce a
// section with a stray line in it.
std::string model(const std::string& option, const std::string& keys)
{
    return section("MODEL", key("MODEL OPTION:", option) + keys);
}

// The keys of an accessibility command on the squares as clients and centres.
std::string clients(const test::TempFolder& folder, const std::string& centre_keys = "")
{
    // The same five squares serve as clients and as centres, so one distance table with equal row
    // and column files fits these commands. centre_keys lands just before the centre file, where
    // some of the competition commands carry their distance field; others append that key after
    // this text.
    const std::string table = folder.file("ROWMAP01.DBF");
    return key("CLIENT FILE NAME:", table) + key("COUNT OPTION:", "WEIGHT") + key("WEIGHT FIELD NAME:", "POP") +
           centre_keys + key("CENTRE FILE NAME:", table);
}

// The words in `what` go into both keys, so result("CADEMAND", "ALLOCATED DEMAND") gives FIELD
// NAME ALLOCATED DEMAND: with CADEMAND and FIELD DECIMALS ALLOCATED DEMAND: with 2. Centre fields,
// which hold labels, are written with a plain key() because they take no decimals.
std::string result(const std::string& name, const std::string& what = "MODEL RESULTS")
{
    return key("FIELD NAME " + what + ":", name) + key("FIELD DECIMALS " + what + ":", "2");
}

// origin and destination are whole key names, not fields: the fields are POP and CAP in each
// variant, and the caller's choice between a constraint key and an attraction key is what tells
// the four models apart. output is a name without extension; the results are looked for later
// under names such as GRAVB.013.
std::string gravity(const std::string& option, const std::string& origin, const std::string& destination,
                    const std::string& output)
{
    return model(option, key(origin, "POP") + key(destination, "CAP") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                             key("DISTANCE DECAY PARAMETER:", ".5") + key("BETA VALUE OPTION:", "FIXED") +
                             key("CONVERGENCE CRITERION:", "1") + key("QUORVAN TABLE MODEL RESULTS:", output));
}

// The rows stay a vector of pairs, not a map, because their order is part of the section and a map
// would sort the keys by name.
std::string service(const std::vector<std::pair<std::string, std::string>>& rows)
{
    return test::model_section(rows);
}

// One command to replay, with what is needed to judge its refusal. The section text holds paths
// into the folder it was built for, so a Command can be replayed only there.
struct Command {
    // Shown in the trace of a failure; no test selects a command by it.
    const char* name;
    std::string section;
    // Picks the log head that the command is replayed after: with the map file opened first when
    // true, with only the location and distance tables when false.
    bool needs_map = false;
    // Looked for in the report when the test gives no refusal of its own, as it does when the
    // count of records changed. The default covers most entries; the two exports and the
    // intrazonal command override it with the words they use instead.
    const char* refusal = "The distance table does not fit the location table";
};

// Every command that reads the distance table with the location table, in
// an order in which each finds the fields the ones before it wrote.
std::vector<Command> commands(const test::TempFolder& folder)
{
    // Key names used by several of the gravity and potential entries below. The constraint and
    // attraction variants differ in one word, and a mix-up would give a model a key it does not
    // take.
    const std::string oc = "FIELD NAME ORIGIN CONSTRAINTS:", oa = "FIELD NAME ORIGIN ATTRACTIONS:";
    const std::string dc = "FIELD NAME DESTINATION CONSTRAINTS:", da = "FIELD NAME DESTINATION ATTRACTIONS:";
    const std::string competition = key("COMPETITION DISTANCE FIELD NAME:", "PRESENT");
    const std::string decay = key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".5") +
                              key("BETA VALUE OPTION:", "FIXED") + key("SCALE VALUE:", "100");
    // Expansion, coverage and combination share this section and differ in category, type, range
    // and result field. The stop at two sites is reachable, since NOGO marks squares 1 and 5 and
    // leaves three candidates among the five.
    const auto greedy = [](const char* category, const char* type, const char* range, const char* field) {
        return service({{"MODEL CATEGORY:", category},
                        {"MODEL TYPE:", type},
                        {"NO-GO LOCATIONS FIELD NAME:", "NOGO"},
                        {"PARTIAL SOLUTION:", "[NONE]"},
                        {"WEIGHT:", "POP"},
                        {"DISTANCE RANGE:", range},
                        {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
                        {"STOP CRITERION:", "Number of identified sites reaches 2"},
                        {"RESULT FIELD:", field},
                        {"RUN MODE:", "NOT VISUAL"}});
    };
    // Both exports read ROW.011 and write to the same folder. Each command is replayed more than
    // once on files that may already hold its output, which is why the mode is Overwrite.
    const auto conversion = [&](const char* option, const char* output) {
        return section("FILE CONVERSION", key("CONVERT OPTION:", option) + key("INPUT FOLDER:", folder.str() + "/") +
                                              key("INPUT FILE:", "ROW.011") +
                                              key("OUTPUT FOLDER:", folder.str() + "/") +
                                              key("OUTPUT FILE:", output) + key("OUTPUT FILE MODE:", "Overwrite") +
                                              key("MINIMUM CUTOFF VALUE:", "[Inactive]") +
                                              key("MAXIMUM CUTOFF VALUE:", "MAXIMUM"));
    };
    // The words "Can't convert" in this text are also how expect_every_command_refused recognises
    // an export. If they are changed here, they must be changed there too, or the exports would be
    // held to the general refusal.
    const char* cannot_convert = "regrets: Can't convert ROW.011";
    // Order matters in two ways. The second best statistics read FBCENTRE, FBDISTAN and SBDISTAN
    // from the entry before them, and the two trip cost commands read CACENTRE from the regular
    // catchment areas. The position also decides which part of TableFitPart replays an entry, so
    // an insertion moves the later ones to other parts.
    return {
        {"unconstrained gravity", gravity("unconstrained gravity model", oa, da, "GRAVU")},
        {"origin constrained gravity", gravity("origin constrained gravity model", oc, da, "GRAVO")},
        {"destination constrained gravity", gravity("destination constrained gravity model", oa, dc, "GRAVD")},
        {"doubly constrained gravity", gravity("doubly constrained gravity model", oc, dc, "GRAVB")},
        {"exploration", model("exploration doubly constrained model",
                              key(oc, "POP") + key(dc, "CAP") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                                  key("CONVERGENCE CRITERION:", "1"))},
        {"Garin-Lowry",
         model("integrated gravity model (garin-lowry)",
               key("FIELD NAME BASIC EMPLOYMENT:", "CAP") + key("FIELD NAME RESIDENTIAL ATTRACTION:", "POP") +
                   key("FIELD NAME SERVICE ATTRACTION:", "SERV") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
                   key("DISTANCE DECAY PARAMETER BASE MODEL:", ".5") +
                   key("DISTANCE DECAY PARAMETER SERVICE MODEL:", ".5") + key("BETA VALUE OPTION:", "FIXED") +
                   key("POPULATION RATIO:", "2.9") + key("SERVICE RATIO:", ".25") +
                   key("CONVERGENCE CRITERION BASE MODEL:", "1") + key("CONVERGENCE CRITERION SERVICE MODEL:", "1") +
                   key("STOP CRITERION:", "PERCENTAGE") + key("STOP VALUE:", "1") +
                   result("LOWRYPOP", "ALLOCATED POPULATION") + result("LOWRYSRV", "ALLOCATED SERVICE EMPLOYMENT"))},
        {"origin constrained potential",
         model("origin constrained potential model", decay + key(oc, "POP") + result("POTD"))},
        {"destination constrained potential",
         model("destination constrained potential model", decay + key(dc, "CAP") + result("POTO"))},
        {"regular threshold distance",
         model("regular threshold distance", clients(folder) + key("CAPACITY:", "25") + result("THR"))},
        {"average threshold distance",
         model("average threshold distance", clients(folder) + key("CAPACITY:", "25") + result("AVG"))},
        {"threshold distance in competition", model("threshold distance in competition",
                                                    clients(folder) + competition + key("CAPACITY:", "25") +
                                                        result("THRC"))},
        {"regular proximity count",
         model("regular proximity count", clients(folder) + key("MAXIMUM DISTANCE:", "2") + result("PRX"))},
        {"proximity count in competition", model("proximity count in competition",
                                                 clients(folder, competition) + key("MAXIMUM DISTANCE:", "2") +
                                                     result("PRXC"))},
        {"average distance in competition", model("average distance in competition",
                                                  clients(folder, competition) + key("MAXIMUM DISTANCE:", "[None]") +
                                                      result("AVDC"))},
        {"worst case distance in competition", model("worst case distance in competition",
                                                     clients(folder, competition) +
                                                         key("MAXIMUM DISTANCE:", "[None]") + result("WCDC"))},
        {"proximity coefficients",
         model("proximity coefficients", clients(folder) + key("CAPACITY FIELD NAME:", "CAP") +
                                             key("MAXIMUM DISTANCE:", "2") + key("CAPACITY:", "25") +
                                             result("PRXCO"))},
        {"gravity surface",
         model("gravity surface",
               key("CURRENT CLIENT-SERVICE DISTANCE TABLE:", "ROW.011") +
                   key("POTENTIAL CLIENT-SERVICE DISTANCE TABLE:", "ROW.011") +
                   key("CURRENT SERVICE COUNT OPTION:", "WEIGHT") + key("CURRENT SERVICE WEIGHT FIELD NAME:", "CAP") +
                   key("CLIENT COUNT OPTION:", "WEIGHT") + key("CLIENT WEIGHT FIELD NAME:", "POP") +
                   key("POTENTIAL SERVICE COUNT OPTION:", "FREQUENCY") + key("DISTANCE DECAY FUNCTION:", "POWER") +
                   key("DISTANCE DECAY PARAMETER:", "1") + result("GSURF"))},
        {"regular catchment areas",
         model("regular catchment areas", clients(folder) + key("CAPACITY FIELD NAME:", "CAP") +
                                              key("MAXIMUM DISTANCE:", "3") +
                                              result("CADEMAND", "ALLOCATED DEMAND") +
                                              key("FIELD NAME ALLOCATION CENTRE:", "CACENTRE") +
                                              result("CADISTAN", "ALLOCATION DISTANCE") +
                                              result("CAREMAIN", "REMAINING DEMAND") +
                                              result("CAPXCOEF", "PROXIMITY COEFFICIENT") +
                                              result("CATHDIST", "THRESHOLD DISTANCE"))},
        {"second best catchment distance",
         model("second best catchment distance",
               clients(folder) + key("CAPACITY FIELD NAME:", "CAP") + key("MAXIMUM DISTANCE:", "3") +
                   key("FIELD NAME FIRST BEST ALLOCATION CENTRE:", "FBCENTRE") +
                   result("FBDISTAN", "FIRST BEST CATCHMENT DISTANCE") +
                   key("FIELD NAME SECOND BEST ALLOCATION CENTRE:", "SBCENTRE") +
                   result("SBDISTAN", "SECOND BEST CATCHMENT DISTANCE"))},
        {"second best catchment statistics",
         model("second best catchment statistics",
               key("CLIENT FILE NAME:", folder.file("ROWMAP01.DBF")) + key("COUNT OPTION:", "WEIGHT") +
                   key("WEIGHT FIELD NAME:", "POP") + key("ORIGINAL ALLOCATION CENTRE FIELD NAME:", "FBCENTRE") +
                   key("FIRST BEST ALLOCATION DISTANCE FIELD NAME:", "FBDISTAN") +
                   key("SECOND BEST ALLOCATION DISTANCE FIELD NAME:", "SBDISTAN") + key("MAXIMUM DISTANCE:", "3") +
                   result("SBAVRDIS", "AVERAGE SECOND BEST DISTANCE") +
                   result("SBWCSDIS", "WORST CASE SECOND BEST DISTANCE") +
                   result("SBUNIDEM", "UNIQUE ALLOCATED DEMAND"))},
        {"pareto cover set", model("pareto cover set", clients(folder) + key("MAXIMUM DISTANCE:", "2") +
                                                           key("RETAIN ALL DOMINATING DUPLICATES:", "FALSE") +
                                                           result("PARDOMI", "PARETO DOMINATION RESULTS") +
                                                           result("PAREQUA", "PARETO EQUAL RESULTS"))},
        {"lowest mean trip cost alternate",
         model("lowest mean trip cost alternate",
               clients(folder) + key("ALLOCATION CENTRE FIELD NAME:", "CACENTRE") +
                   key("ORIGINAL CAPACITY FIELD NAME:", "CAP") + result("MTTOT", "TOTAL TRIP LENGTH (ALL)") +
                   result("MTALL", "MEAN TRIP LENGTH (ALL)") + result("MTBST", "TOTAL TRIP LENGTH (BEST)") +
                   result("MTWST", "MEAN TRIP LENGTH (BEST)"))},
        {"lowest worst case cost alternate",
         model("lowest worst case cost alternate",
               clients(folder) + key("ALLOCATION CENTRE FIELD NAME:", "CACENTRE") +
                   key("ORIGINAL CAPACITY FIELD NAME:", "CAP") + key("NO-GO LOCATIONS FIELD NAME:", "NOGO") +
                   result("WCTOT", "TOTAL TRIP LENGTH (ALL)") + result("WCALL", "MEAN TRIP LENGTH (ALL)") +
                   result("WCBST", "TOTAL TRIP LENGTH (BEST)") + result("WCWST", "MEAN TRIP LENGTH (BEST)"))},
        {"location profiles", model("location profiles (individual)", clients(folder))},
        {"expansion (average)", greedy("EXPANSION", "GREEDY - BEST EFFECT ON AVERAGE DISTANCE", "[NONE]", "RANKA"),
         true},
        {"coverage", greedy("EXPANSION", "GREEDY - BEST EFFECT ON CUSTOMER COVERAGE", "1", "RANKC"), true},
        {"reduction", service({{"MODEL CATEGORY:", "REDUCTION"},
                               {"MODEL TYPE:", "REVERSED GREEDY - LEAST EFFECT ON AVERAGE DISTANCE"},
                               {"FIXED LOCATIONS:", "[NONE]"},
                               {"START LOCATIONS:", "START"},
                               {"WEIGHT:", "POP"},
                               {"DISTANCE RANGE:", "[NONE]"},
                               {"SELECTION METHOD (IN CASE OF EQUAL SCORES ONLY):", "FIRST (ALPHABETICALLY) FROM LIST"},
                               {"SOLUTION CONDITION:", "Number of removed sites is 1"},
                               {"RESULT FIELD:", "RANKR"},
                               {"RUN MODE:", "NOT VISUAL"}}),
         true},
        {"relocation", service({{"MODEL CATEGORY:", "RELOCATION"},
                                {"MODEL TYPE:", "BEST AVERAGE OPTIMISATION"},
                                {"FIXED LOCATIONS: ", "[NONE]"},
                                {"NO-GO LOCATIONS FIELD NAME:", "[NONE]"},
                                {"MOVABLE LOCATIONS: ", "MOVE"},
                                {"WEIGHT:", "POP"},
                                {"DISTANCE RANGE:", "[NONE]"},
                                {"RESULT FIELD:", "OPT"},
                                {"RUN MODE:", "NOT VISUAL"}}),
         true},
        {"combination",
         greedy("COMBINATION", "COMBINATION - BEST EFFECT ON CUSTOMER COVERAGE", "1", "COMB"), true},
        {"spanning tree", section("CREATE SPANNING TREE", key("OPTION:", "full tree") +
                                                               key("FOLDER OUTPUT FILE:", folder.str() + "/") +
                                                               key("NAME OUTPUT FILE:", "TREE.BNA"))},
        {"export to dBASE", conversion("quorvan distance table -> dbase", "PAIRS.DBF"), false, cannot_convert},
        {"export to text", conversion("quorvan distance table -> text file", "PAIRS.TXT"), false, cannot_convert},
        {"intrazonal distances", section("OVERWRITE INTRAZONAL/MINIMUM DISTANCE",
                                         key("REPLACE OPTION:", "overwrite intrazonal distance") +
                                             key("OVERWRITE FIELD:", "SERV")),
         false, "but distance table ROW.011 has 5 rows"},
    };
}

// The files of `folder` other than those of a run (its log, report, output
// and the program's own folders), by name.
std::map<std::string, std::string> files_of(const test::TempFolder& folder)
{
    // Sorted by name and holding whole contents, so two snapshots compared with == show an added,
    // a removed and a changed file alike.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        // A replay writes case.flg and case_run.txt anew each time; if they were kept, no two
        // snapshots would ever agree. Subfolders are passed over because only regular files can be
        // read back as bytes.
        if (!entry.is_regular_file() || name.rfind("case", 0) == 0 || name.rfind("run.", 0) == 0)
            continue;
        files[name] = test::read_file(entry.path().string());
    }
    return files;
}

// Makes the folder equal to a snapshot in both directions, removing what is extra and rewriting
// what is there. The files of the run itself stay, since files_of does not list them.
void put_files(const test::TempFolder& folder, const std::map<std::string, std::string>& files)
{
    // The loop runs over a finished snapshot, not over the directory, so removing files does not
    // disturb the iteration.
    for (const auto& [name, _] : files_of(folder))
        if (!files.count(name))
            fs::remove(folder.file(name));
    for (const auto& [name, bytes] : files)
        test::write_file(folder.file(name), bytes);
}

// Reads a header number from the file's bytes; dBASE stores it low byte first, and the copy takes
// it as the machine does, so this holds on a little-endian machine. memcpy avoids an unaligned
// read. The caller must see that at + 4 lies within the bytes.
std::uint32_t u32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Used for the two lengths in a dBASE header: the header's own length at byte 8, which is also
// where the first record starts, and the length of one record at byte 10, deletion flag included.
std::uint16_t u16(const std::string& b, std::size_t at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// Only the number in the header changes. The record bytes have to be taken out or put in by the
// caller as well, or the count and the file's length would disagree.
void set_count(std::string& b, std::uint32_t count)
{
    std::memcpy(b.data() + 4, &count, 4);
}

// The three changes, made to the file's bytes as another program would
// make them: each leaves a sound dBASE table.
std::string first_flagged_deleted(std::string b)
{
    // The first byte of a record is its deletion flag, a blank for a live record and an asterisk
    // for a deleted one. The record's bytes and the header's count stay, yet the table then reads
    // as four records, as the count check in TableFitChange expects.
    b[u16(b, 8)] = '*';
    return b;
}

// Cuts out the last record and lowers the count to match, keeping whatever follows the records,
// such as an end-of-file mark.
std::string last_dropped(std::string b)
{
    const std::uint32_t n = u32(b, 4);
    // The first byte after the records. With a header of 161 bytes and five records of 40, end is
    // 161 + 200 = 361, and the erase below takes bytes 321 to 360. The product is formed in size_t
    // so that it is not limited to 32 bits.
    const std::size_t end = u16(b, 8) + std::size_t{u16(b, 10)} * n;
    b.erase(end - u16(b, 10), u16(b, 10));
    set_count(b, n - 1);
    return b;
}

// The added record is a copy of the last one, so it is well formed whatever fields the table has
// gained. On the five squares the result has six records, the last two both E.
std::string one_appended(std::string b)
{
    const std::uint32_t n = u32(b, 4);
    const std::size_t length = u16(b, 10);
    const std::size_t end = u16(b, 8) + length * n;
    // Inserted at the end of the records rather than at the end of the file, so that an
    // end-of-file mark stays behind them. substr has copied the bytes before the insertion moves
    // anything.
    b.insert(end, b.substr(end - length, length));
    set_count(b, n + 1);
    return b;
}

// Where field `field` of record `record` (both from 0) lies in a table's bytes.
std::size_t field_at(const std::string& b, std::size_t record, int field, std::size_t* width = nullptr)
{
    // The extra 1 steps over the record's deletion flag. With a header of 161, records of 40 and a
    // first field 12 wide, field 1 of record 2 lies at 161 + 80 + 1 + 12 = 254.
    std::size_t at = u16(b, 8) + record * u16(b, 10) + 1;
    // Records hold no field offsets, so the widths of the fields before this one are added up.
    // Field descriptors are 32 bytes each, from byte 32 on, with the width at byte 16; the cast
    // keeps a width above 127 from turning negative.
    for (int f = 0; f < field; ++f)
        at += static_cast<unsigned char>(b[32 + 32 * static_cast<std::size_t>(f) + 16]);
    if (width)
        *width = static_cast<unsigned char>(b[32 + 32 * static_cast<std::size_t>(field) + 16]);
    return at;
}

// A field's text put in place, numbers to the right as dBASE writes them.
void set_field(std::string& b, std::size_t record, int field, const std::string& text)
{
    // The new text always fills exactly the field's width, so no later byte moves and the header
    // stays true. A longer text loses its end, which for a number would mean its last digits.
    std::size_t width = 0;
    const std::size_t at = field_at(b, record, field, &width);
    // Byte 11 of a field descriptor is the type letter.
    const bool number = b[32 + 32 * static_cast<std::size_t>(field) + 11] == 'N';
    std::string value = text.substr(0, width);
    // The subtraction cannot wrap below zero, because the value was cut to at most the width just
    // before. In a field 10 wide, "9.25" gets six blanks in front if numeric, and behind if not.
    value = number ? std::string(width - value.size(), ' ') + value : value + std::string(width - value.size(), ' ');
    b.replace(at, width, value);
}

// The deletion flag is included, so a record moved with put_record takes its deleted or live state
// along.
std::string record_bytes(const std::string& b, std::size_t record)
{
    return b.substr(u16(b, 8) + record * u16(b, 10), u16(b, 10));
}

// bytes must be exactly one record long, as record_bytes returns it; a longer text would run over
// the next record.
void put_record(std::string& b, std::size_t record, const std::string& bytes)
{
    b.replace(u16(b, 8) + record * u16(b, 10), bytes.size(), bytes);
}

// The changes that keep the count: the rows and columns of the table would
// name other places.
std::string first_two_swapped(std::string b)
{
    // Kept aside because record 0 is overwritten before record 1 needs it. After the swap the
    // first place reads B, which is why the expected refusal names record 1 (B).
    const std::string first = record_bytes(b, 0);
    put_record(b, 0, record_bytes(b, 1));
    put_record(b, 1, first);
    return b;
}

// Turns A to E into E to A. The middle record of five keeps its place, but the first already
// differs, and the refusal names that one.
std::string all_reversed(std::string b)
{
    const std::uint32_t n = u32(b, 4);
    // Records are read from this untouched copy. Done in place, the second half would read what
    // the first half had just written, and the table would come out mirrored instead of reversed.
    const std::string was = b;
    for (std::uint32_t k = 0; k < n; ++k)
        put_record(b, k, record_bytes(was, n - 1 - k));
    return b;
}

std::string third_moved(std::string b)
{
    // Record 2 counted from 0 is C, and field 1 is its x coordinate, which was 2.5 as the centre
    // of the third square. The label and the count stay, so only a comparison of coordinates can
    // notice the change.
    set_field(b, 2, 1, "9.25");
    return b;
}

// Each record takes the coordinates of the next, and the last those of the first. Labels, count
// and even the set of coordinates stay as they were; only the pairing of label and position
// differs.
std::string coordinates_passed_on(std::string b)
{
    const std::uint32_t n = u32(b, 4);
    // The unchanged bytes are the source because the last record needs the first one's
    // coordinates, which are overwritten in the first round.
    const std::string was = b;
    for (std::uint32_t k = 0; k < n; ++k)
        for (int f : {1, 2}) {
            std::size_t width = 0;
            // For five records (k + 1) % n runs 1, 2, 3, 4, 0. Source and target are the same
            // field, so one width serves both and the text needs no padding.
            const std::size_t from = field_at(was, (k + 1) % n, f, &width);
            b.replace(field_at(b, k, f), width, was.substr(from, width));
        }
    return b;
}

// Label and both coordinates change together, as if another place had been entered in B's row. The
// refusal is expected to name the record by the label it has now, record 2 (Q).
std::string second_replaced(std::string b)
{
    set_field(b, 1, 0, "Q");
    set_field(b, 1, 1, "7.5");
    set_field(b, 1, 2, "3.5");
    return b;
}

// Fields that are not what the table was made from.
int field_named(const std::string& b, const std::string& name)
{
    // The field descriptors end at a carriage return, and the header's length bounds the search in
    // case none is met. Names are padded with zero bytes, so each is read as a C string and must
    // match whole: LABEL does not match LABEL2.
    for (int f = 0; 32 + 32 * static_cast<std::size_t>(f) < u16(b, 8) && b[32 + 32 * f] != '\r'; ++f)
        if (std::string(b.c_str() + 32 + 32 * f) == name)
            return f;
    // Not a usable index: field_at would turn it into a huge offset, so a caller that cannot be
    // sure of the field must test for it.
    return -1;
}

std::string weight_and_second_label_changed(std::string b)
{
    // SERV holds 1, 2, 3, 2, 1 as built, so a 4 in it can come only from this change.
    // OtherFieldsOfTheLocationTableMayChange relies on that to see that the changed table is in
    // place.
    set_field(b, 0, field_named(b, "SERV"), "4");
    // A label spelt otherwise names the same place.
    set_field(b, 4, 0, "e");
    // Skipped without a word when there is no second label; the test that uses this change asserts
    // beforehand that LABEL2 exists, or it would prove less than it says.
    if (const int second = field_named(b, "LABEL2"); second >= 0)
        set_field(b, 0, second, "first");
    // Count, order and coordinates are untouched, and the one changed label differs only in case.
    return b;
}

// The project with its airline table built and every command run once on it.
struct Built {
    // The commands in the order in which they were run, with sections that name the folder given
    // to build_and_run_all. That folder has to outlive this value.
    std::vector<Command> all;
    // Log heads that open the distance table already built instead of creating it. Each replay of
    // a single command starts with one of them, since a replay carries no open files over from the
    // one before.
    std::string opened, opened_without_map;
    // Taken after all commands have run, so the location table here already has their result
    // fields. A command that reads another's result can therefore be replayed on its own.
    std::map<std::string, std::string> files;
};

Built build_and_run_all(const test::TempFolder& folder)
{
    // Each column needs five values, because the number of squares is taken from the first column
    // and the others are indexed up to it. NOGO, START and MOVE hold markers for the service
    // models, the rest amounts for the other commands.
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}},
                           {"NOGO", {1, 0, 0, 0, 1}},
                           {"START", {0, -1, -1, -1, 0}},
                           {"MOVE", {1, 0, 0, 0, 1}},
                           {"CAP", {16, 16, 16, 16, 16}},
                           {"PRESENT", {1, 2, 1, 2, 1}},
                           {"SERV", {1, 2, 3, 2, 1}}});
    // Origin and destination are the same table, so the distance table gets five rows and five
    // columns, and a change to ROWMAP01.DBF upsets both sides at once.
    const std::string head = test::full_log_header + open_file("open map file", "rowmap.006", folder) +
                             open_file("open origin file", "ROWMAP01.DBF", folder) +
                             open_file("open destination file", "ROWMAP01.DBF", folder);
    // The name is given as ROW.010, while the matrix the commands read is ROW.011. The question
    // and its reply are part of the section because the command reports its success in a dialog
    // that the replay has to answer.
    const std::string build = section(
        "CREATE AIRLINE DISTANCE TABLE",
        key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Kilometers") +
            key("FOLDER OUTPUT FILE:", folder.str() + "/") + key("NAME OUTPUT FILE:", "ROW.010") +
            "     # BEGIN QUESTION\r\n        Airline distance matrix ROW successfully created.\r\n"
            "     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n     # END REPLY\r\n");
    // Checks from here on are EXPECTs, since a fatal gtest assertion needs a function that returns
    // nothing. Callers therefore assert that HasFailure() is false before they use the result.
    Built b;
    b.all = commands(folder);
    // The table as it was built: every command runs (the intrazonal
    // distances, which change the table, last).
    std::string sound_run = head + build;
    // All commands go into a single replay after the build, so each finds the fields of the ones
    // before it and one exit status speaks for them all.
    for (const Command& c : b.all)
        sound_run += c.section;
    EXPECT_EQ(test::replay_program(folder, "case.flg", sound_run), 0) << test::read_file(folder.file("case_run.txt"));
    // Status 0 alone would not show that a model did its work; a rank 1 in RANKA shows that the
    // expansion chose a first site and wrote it.
    EXPECT_THAT(test::field_values(folder, "RANKA"), testing::Contains(1.0));
    b.files = files_of(folder);
    // One output of each kind is looked for. with_locations later removes these files to see that
    // refused runs do not bring them back, which would mean nothing if they had never been
    // written.
    EXPECT_TRUE(b.files.count("PAIRS.DBF") && b.files.count("PAIRS.TXT") && b.files.count("GRAVB.013") &&
                b.files.count("TREE.BNA"));
    b.opened = head + open_file("open distance table", "ROW.011", folder);
    // The same head without the map file, for commands that need only the tables.
    b.opened_without_map = test::full_log_header + open_file("open origin file", "ROWMAP01.DBF", folder) +
                           open_file("open destination file", "ROWMAP01.DBF", folder) +
                           open_file("open distance table", "ROW.011", folder);
    return b;
}

// Every command replayed on the changed files is refused with `refusal`
// (the exports with their own), naming `named` near it, and leaves every
// file as it was. With `parts` above 1, only every parts-th command from
// `part` on: a replay of every command is one long test under load.
void expect_every_command_refused(const test::TempFolder& folder, const Built& b,
                                  const std::map<std::string, std::string>& changed, const std::string& what,
                                  const char* refusal, const std::vector<std::string>& named, std::size_t part = 0,
                                  std::size_t parts = 1)
{
    // Done once for all commands; the loop puts the files back only after a command that changed
    // them.
    put_files(folder, changed);
    // With part 1 of 4 this visits entries 1, 5, 9 and so on, so the four parts together cover
    // each command once. parts must not be 0, or the loop would not advance.
    for (std::size_t k = part; k < b.all.size(); k += parts) {
        const Command& c = b.all[k];
        SCOPED_TRACE(what + ", " + c.name);
        const int status =
            test::replay_program(folder, "case.flg", (c.needs_map ? b.opened : b.opened_without_map) + c.section);
        // case_run.txt belongs to the replay of case.flg and is read at once, before the next
        // replay writes its own.
        const std::string report = test::read_file(folder.file("case_run.txt"));
        // The report's end says what stopped the run.
        const std::string end = report.substr(report.size() > 1500 ? report.size() - 1500 : 0);
        EXPECT_EQ(status, 1) << end;
        // A null refusal means that each command is held to its own words, as for a changed count.
        // A given one replaces them, so the intrazonal command is then expected to say
        // table_misfit_text instead of its line about five rows.
        const char* expected = refusal ? refusal : c.refusal;
        // The exports are the exception: they report "Can't convert" in both cases, with the cause
        // close by, and so keep their own text.
        if (refusal && std::string_view(c.refusal).find("Can't convert") != std::string_view::npos)
            expected = c.refusal;
        const std::size_t refused = report.find(expected);
        EXPECT_NE(refused, std::string::npos) << expected << "\n" << end;
        // Without this test npos would go into the window arithmetic below, and one missing
        // refusal would bring a run of misleading failures.
        if (refused != std::string::npos) {
            // The window starts 200 characters ahead because a name may stand before the words
            // searched for, as the file does in a sentence going on with "but distance table
            // ROW.011 has 5 rows". Near the start of the report it begins at 0 instead of
            // wrapping.
            const std::size_t from = refused > 200 ? refused - 200 : 0;
            for (const std::string& name : named)
                EXPECT_THAT(report.substr(from, 1000), testing::HasSubstr(name));
        }
        // A run stopped by an internal error could also end with status 1, so the report must not
        // hold one.
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << end;
        const auto after = files_of(folder);
        EXPECT_TRUE(after == changed) << "a refused run changed the files";
        // Only an EXPECT has failed by now and the loop goes on, so the files are put back;
        // otherwise the commands that follow would be blamed for the same change.
        if (after != changed)
            put_files(folder, changed);
    }
}

// The files as built, with the location table changed and the outputs that
// a refused run must not write taken away.
std::map<std::string, std::string> with_locations(const Built& b, std::string (*change)(std::string))
{
    // Works on a copy, so one Built can supply several changed sets. A function that returns its
    // argument gives the files as built with just the outputs taken away.
    std::map<std::string, std::string> changed = b.files;
    changed["ROWMAP01.DBF"] = change(b.files.at("ROWMAP01.DBF"));
    // A refused run that wrote one of these again with the same bytes would leave the snapshot
    // equal if the file were still there. With the file gone, its mere return shows.
    for (const char* output :
         {"PAIRS.DBF", "PAIRS.TXT", "GRAVU.013", "GRAVO.013", "GRAVD.013", "GRAVB.013", "TREE.BNA"})
        changed.erase(output);
    return changed;
}

// Each change is a test of its own: every command replayed on it is long.
struct LocationChange {
    // Free text with blanks, used in traces and by PrintTo, but not fit for a gtest name.
    const char* name;
    // A plain function pointer, so that the test can compare it with one_appended to learn which
    // count to expect; a std::function could not be compared that way.
    std::string (*change)(std::string);
    const char* record; // the first record that differs, "" for a count that differs
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of
// LocationChange. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const LocationChange& c, std::ostream* out)
{
    *out << c.name;
}

// Needs no shared fixture: each test builds its own folder and replays the program on it, so the
// changes can run in any order or side by side.
class TableFitChange : public ::testing::TestWithParam<LocationChange> {};

// Splits on whether the count of records changed. With the count kept, one shared misfit text
// naming the first differing record is expected; with another count, each command's own refusal
// naming the location file.
TEST_P(TableFitChange, EveryCommandRefusesALocationTableChangedAfterItsDistanceTable)
{
    const LocationChange& change = GetParam();
    test::TempFolder folder;
    const Built b = build_and_run_all(folder);
    // Stops here when the sound table did not run through, since a refusal afterwards would then
    // say nothing about the change.
    ASSERT_FALSE(HasFailure());
    const auto changed = with_locations(b, change.change);
    // Tests the first character, so an empty text means a change of the count.
    if (*change.record) {
        // The same count of records, but not the places the table was made
        // from: refused, naming the table, the file and the first record
        // that differs.
        expect_every_command_refused(folder, b, changed, change.name, table_misfit_text,
                                     {"ROW.011", change.record, "rebuild"});
        return;
    }
    // Written ahead of expect_every_command_refused, which puts the whole set in place itself, so
    // that the table can be opened here. Opening it shows that the changed bytes are still a
    // readable dBASE file, and that the refusals come from the fit and not from a broken file.
    test::write_file(folder.file("ROWMAP01.DBF"), changed.at("ROWMAP01.DBF"));
    // From five records, one appended gives 6, while one dropped and one flagged deleted both read
    // as 4.
    ASSERT_EQ(dbase::Table(folder.file("ROWMAP01.DBF")).record_count(), change.change == one_appended ? 6 : 4);
    expect_every_command_refused(folder, b, changed, change.name, nullptr, {"ROWMAP01.DBF"});
}

// Tests are named change0, change1 and so on, because gtest allows only letters, digits and
// underscores in a name. The number is the position in this list, so an insertion renames the
// tests after it. Record numbers in the expected texts count from 1.
INSTANTIATE_TEST_SUITE_P(
    TableFit, TableFitChange,
    ::testing::Values(LocationChange{"first record flagged deleted", first_flagged_deleted, ""},
                      LocationChange{"last record dropped", last_dropped, ""},
                      LocationChange{"one record appended", one_appended, ""},
                      LocationChange{"records 1 and 2 swapped", first_two_swapped, "record 1 (B) of ROWMAP01.DBF"},
                      LocationChange{"every record reversed", all_reversed, "record 1 (E) of ROWMAP01.DBF"},
                      LocationChange{"a record's coordinates moved", third_moved, "record 3 (C) of ROWMAP01.DBF"},
                      LocationChange{"every record given another's coordinates", coordinates_passed_on,
                                     "record 1 (A) of ROWMAP01.DBF"},
                      LocationChange{"a record replaced", second_replaced, "record 2 (Q) of ROWMAP01.DBF"}),
    [](const ::testing::TestParamInfo<LocationChange>& info) { return "change" + std::to_string(info.index); });

// The distance cells of another table of the same size in place of the
// table's own: refused, naming the member. The commands run in parts.
constexpr std::size_t command_parts = 4;
// The parameter is the first command of the part, and command_parts is the step. The 33 commands
// make one part of nine and three of eight.
class TableFitPart : public testing::TestWithParam<std::size_t> {};

// The location table stays as built and only the matrix changes, so neither the count nor a label
// or coordinate gives the mismatch away; the cells themselves have to be compared with what the
// table was built with.
TEST_P(TableFitPart, EveryCommandRefusesAMatrixCopiedFromAnotherTable)
{
    test::TempFolder folder;
    const Built b = build_and_run_all(folder);
    ASSERT_FALSE(HasFailure());
    std::map<std::string, std::string> changed = with_locations(b, [](std::string bytes) { return bytes; });
    // Rows 1 and 2 of the five by five cells exchanged: still distances, of
    // other pairs.
    std::string& matrix = changed.at("ROW.011");
    // A cell is an 8-byte double, so a row of five is 40 bytes. The exchange starts 16 bytes into
    // the file and covers bytes 16 to 95, leaving size and leading bytes alone.
    const std::size_t row = 5 * 8, first = 2 * 8;
    ASSERT_GE(matrix.size(), first + 2 * row);
    // Saved first because the next line overwrites it. The exchanged parts are equally long, so
    // nothing else in the file moves.
    const std::string one = matrix.substr(first, row);
    matrix.replace(first, row, matrix.substr(first + row, row));
    matrix.replace(first + row, row, one);
    // No record is named, since none in the location table differs; the table and the advice to
    // rebuild it are what the report must show.
    expect_every_command_refused(folder, b, changed, "ROW.011 replaced", table_misfit_text, {"ROW.011", "rebuild"},
                                 GetParam(), command_parts);
}

// Fields the table was not made from (a weight, a second label, a label's
// spelling) may change: every command runs on.
TEST_P(TableFitPart, OtherFieldsOfTheLocationTableMayChange)
{
    // Each command is replayed twice, on the files as built and on the changed ones, and the two
    // exit statuses are compared. This allows for a command that fails for other reasons when run
    // alone.
    test::TempFolder folder;
    const Built b = build_and_run_all(folder);
    ASSERT_FALSE(HasFailure());
    // weight_and_second_label_changed passes over a missing LABEL2 in silence, so its presence is
    // made sure of here.
    ASSERT_GE(field_named(b.files.at("ROWMAP01.DBF"), "LABEL2"), 0);
    // Each command ends as it does on the files as built (a few need what
    // the commands before them wrote), and none is refused.
    const std::map<std::string, std::string> unchanged = with_locations(b, [](std::string bytes) { return bytes; });
    // Both sets lack the same outputs, so the location table is the only difference between the
    // two replays.
    const std::map<std::string, std::string> changed = with_locations(b, weight_and_second_label_changed);
    int ran = 0;
    for (std::size_t k = GetParam(); k < b.all.size(); k += command_parts) {
        const Command& c = b.all[k];
        SCOPED_TRACE(c.name);
        const std::string run = (c.needs_map ? b.opened : b.opened_without_map) + c.section;
        // Put back before each of the two replays, as the command before may have written fields
        // or files that would change how this one ends.
        put_files(folder, unchanged);
        const int as_built = test::replay_program(folder, "case.flg", run);
        put_files(folder, changed);
        // The 4 is found only in the changed table. Without this check, a change that never
        // reached the folder would let the test pass by comparing a run with itself.
        ASSERT_THAT(test::field_values(folder, "SERV"), testing::Contains(4.0));
        EXPECT_EQ(test::replay_program(folder, "case.flg", run), as_built);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        // The status alone is not enough: a command that fails on both sets could fail on the
        // second because of the fit, and only the report would tell.
        EXPECT_EQ(report.find("does not fit"), std::string::npos) << report;
        // Adds 1 for a command that succeeded on the files as built. The check after the loop asks
        // for more than 20 / 4 = 5 in each part, so that equal failures on both sides cannot pass
        // for success.
        ran += as_built == 0;
    }
    // Most commands run on the files as built (more than 20 in all).
    EXPECT_GT(ran, 20 / static_cast<int>(command_parts)) << ran << " of the part ran";
}

// The upper end of Range is left out, so this gives parts 0 to 3.
INSTANTIATE_TEST_SUITE_P(TableFit, TableFitPart, testing::Range<std::size_t>(0, command_parts));

// A model run of many steps checks its table once; the check kept for the
// run serves only the same files, and only while the run lasts.
class TableFitRun : public test::ProgramTest {};

// Unlike the other tests here, this one calls the check directly in the test's own process, so it
// sets the program's global state itself and reads the messages from the fixture's ui.
TEST_F(TableFitRun, KeepsItsCheckOnlyForItsFilesAndWhileItLasts)
{
    test::TempFolder folder;
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}}});
    // Only the distance table is made by a replay; its project is not open in this process
    // afterwards, which is why the paths are set by hand below.
    ASSERT_EQ(test::replay_program(folder, "case.flg",
                                   test::full_log_header + open_file("open origin file", "ROWMAP01.DBF", folder) +
                                       open_file("open destination file", "ROWMAP01.DBF", folder) +
                                       section("CREATE AIRLINE DISTANCE TABLE",
                                               key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Kilometers") +
                                                   key("FOLDER OUTPUT FILE:", folder.str() + "/") +
                                                   key("NAME OUTPUT FILE:", "ROW.010"))),
              0)
        << test::read_file(folder.file("case_run.txt"));
    const std::string locations = folder.file("ROWMAP01.DBF");
    const std::string built = test::read_file(locations);
    // The same bytes under another name: the refusal expected for it shows that the check goes by
    // which file the table was built from, not by contents alone.
    test::write_file(folder.file("COPY0001.DBF"), built);
    // distance_table_fits() takes no arguments and works from these three paths, so they have to
    // be set before the first call.
    mapfiles.origin_file_path = mapfiles.destination_file_path = locations;
    mapfiles.distance_table_path = folder.file("ROW.011");
    {
        // The kept check lives as long as this object, and the braces around it mark out one run.
        const TableFitKept run;
        EXPECT_TRUE(distance_table_fits());
        mapfiles.destination_file_path = folder.file("COPY0001.DBF");
        EXPECT_FALSE(distance_table_fits()) << "another destination file is checked";
        // Cleared by hand so that nothing the refusal left in it carries over into the next call.
        shell.abort_flag = 0;
        mapfiles.destination_file_path = locations;
        // Going back to the first file must pass again: the refusal for the other destination must
        // not stick to the run.
        EXPECT_TRUE(distance_table_fits());
        // Changed while the run is still open and not checked again within it; the sixth record is
        // there for the next run to find.
        test::write_file(locations, one_appended(built));
    }
    {
        // A new object stands for a new run and must read the table afresh. A check kept beyond
        // the first scope would answer true here.
        const TableFitKept next_run;
        EXPECT_FALSE(distance_table_fits()) << "a change made during a run is seen by the next";
    }
    std::vector<std::string> refusals;
    // find() == 0 keeps only the messages that begin with the misfit text, so other messages do
    // not count.
    for (const auto& e : ui.events(UiEvent::Kind::message))
        if (e.text.find(table_misfit_text) == 0)
            refusals.push_back(e.text);
    // ElementsAre asks for exactly these two in this order, which also shows that the two passing
    // calls gave no refusal.
    EXPECT_THAT(refusals, testing::ElementsAre(testing::HasSubstr("not from COPY0001.DBF"),
                                               testing::HasSubstr("which now holds 6 records")));
}

// A flow table made by a gravity model is read with the location table it
// was made for: Combine Flows refuses it once that table no longer holds
// the same places in the same order, and Sum Interaction says how many
// flows it left out for labels that are no longer there.
TEST(TableFit, FlowReadersCheckTheLocationTable)
{
    // Combine Flows is first run on sound files and then refused on four changed ones; Sum
    // Interaction, on a shortened table, is expected to go on and report what it left out.
    test::TempFolder folder;
    const Built b = build_and_run_all(folder);
    ASSERT_FALSE(HasFailure());
    {
        // The braces close the writer before the file is read back below.
        dbase::TableWriter flows(folder.file("ROWFL002.DBF"),
                                 {dbase::character_field("ORIG", 12), dbase::character_field("DEST", 12),
                                  dbase::numeric_field("FLOW", 12, 2)});
        const char* labels[] = {"A", "B", "C", "D", "E"};
        const double sizes[] = {10, 20, 5, 30, 15};
        // Each place has a single flow to itself, A with 10 up to E with 15, so the sum by origin
        // is simply its size, and dropping one place affects exactly one flow.
        for (int k = 0; k < 5; ++k)
            flows.append({std::string(labels[k]), std::string(labels[k]), sizes[k]});
        flows.commit();
    }
    // The flow file was written after the snapshot in Built was taken, so it is added here;
    // otherwise put_files would remove it as an extra file.
    std::map<std::string, std::string> sound = b.files;
    sound["ROWFL002.DBF"] = test::read_file(folder.file("ROWFL002.DBF"));
    // The flow table is opened under the name GRAVB.010, while the refusal is expected to name
    // GRAVB.013, the file that holds the model's flows.
    const std::string head = test::full_log_header + open_file("open origin file", "ROWMAP01.DBF", folder) +
                             open_file("open destination file", "ROWMAP01.DBF", folder) +
                             open_file("open flow table", "GRAVB.010", folder) +
                             open_file("open flow file", "ROWFL002.DBF", folder);
    const std::string combine = section("COMBINE FLOWS", key("FOLDER OUTPUT FILE:", folder.str() + "/") +
                                                             key("NAME OUTPUT FILE:", "BOTH0001.DBF"));
    put_files(folder, sound);
    // The sound files must combine first, or the refusals below could have some other cause.
    ASSERT_EQ(test::replay_program(folder, "case.flg", head + combine), 0)
        << test::read_file(folder.file("case_run.txt"));
    ASSERT_TRUE(fs::exists(folder.file("BOTH0001.DBF")));

    // Two changes keep the count and alter the order, two alter the count. Changes to coordinates
    // are not tried here.
    const struct {
        const char* name;
        std::string (*change)(std::string);
    } changes[] = {{"records 1 and 2 swapped", first_two_swapped},
                   {"every record reversed", all_reversed},
                   {"last record dropped", last_dropped},
                   {"first record flagged deleted", first_flagged_deleted}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        std::map<std::string, std::string> changed = sound;
        changed["ROWMAP01.DBF"] = change.change(sound.at("ROWMAP01.DBF"));
        // BOTH0001.DBF is not in the set, so this removes the one from the sound run, and a
        // refused run that wrote it would show in the comparison of files.
        put_files(folder, changed);
        EXPECT_EQ(test::replay_program(folder, "case.flg", head + combine), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        const std::size_t refused = report.find(flow_misfit_text);
        // Fatal, because the position is used by substr right after, which throws when it lies
        // beyond the text.
        ASSERT_NE(refused, std::string::npos) << report;
        EXPECT_THAT(report.substr(refused, 600), testing::HasSubstr("GRAVB.013"));
        EXPECT_THAT(report.substr(refused, 600), testing::HasSubstr("ROWMAP01.DBF"));
        EXPECT_TRUE(files_of(folder) == changed) << "a refused run changed the files";
    }

    // The last location dropped: its flow is left out, and the run says so.
    std::map<std::string, std::string> dropped = sound;
    // E goes, and with it the only place that its flow of 15 can be added to.
    dropped["ROWMAP01.DBF"] = last_dropped(sound.at("ROWMAP01.DBF"));
    put_files(folder, dropped);
    // Only the origin side is summed, so one flow is counted as left out, for its origin label.
    const std::string sum =
        section("SUM INTERACTION", key("SUM ORIGIN FIELD NAME:", "OSUM") + key("SUM ORIGIN FIELD DECIMALS:", "2"));
    // No flow table is opened here, just the flow file, so the run does not meet the check that
    // refuses Combine Flows.
    const std::string without_table = test::full_log_header + open_file("open origin file", "ROWMAP01.DBF", folder) +
                                      open_file("open destination file", "ROWMAP01.DBF", folder) +
                                      open_file("open flow file", "ROWFL002.DBF", folder);
    // Status 0 is expected although the location table is shorter: here the mismatch is reported,
    // not refused.
    EXPECT_EQ(test::replay_program(folder, "case.flg", without_table + sum), 0)
        << test::read_file(folder.file("case_run.txt"));
    EXPECT_THAT(test::read_file(folder.file("case_run.txt")),
                testing::HasSubstr("Left out: 1 flow whose origin label is not in ROWMAP01.DBF"));
    // Four values for the four records left. The 15 of E is neither added to another place nor
    // given a row of its own.
    EXPECT_THAT(test::field_values(folder, "OSUM"), testing::ElementsAre(10.0, 20.0, 5.0, 30.0));
}

// The gravity surface reads a second table, from the clients to the
// candidate sites of another location table: that table is checked as the
// active one is, before anything is read or written.
TEST(TableFit, TheGravitySurfaceChecksItsSecondTable)
{
    // ROW.011 goes from the squares to themselves and PSRV.011 from the squares to three sites.
    // Only the sites' table is changed, so the active table still fits and each refusal has to
    // come from the second one.
    test::TempFolder folder;
    test::squares(folder, {{"POP", {10, 20, 5, 30, 15}}, {"CAP", {16, 16, 16, 16, 16}}});
    {
        // A location table made by hand, with label and coordinates as its first three fields, in
        // the order that the changes to bytes above rely on.
        dbase::TableWriter sites(folder.file("PSRV0001.DBF"),
                                 {dbase::character_field("LABEL", 12), dbase::numeric_field("XCOORD", 10, 2),
                                  dbase::numeric_field("YCOORD", 10, 2)});
        sites.append({std::string("S1"), 0.5, 0.5});
        sites.append({std::string("S2"), 2.5, 0.5});
        sites.append({std::string("S3"), 4.5, 1.5});
        sites.commit();
    }
    // The name appears both in the output key and in the question text, and the two must agree, as
    // the question quotes the matrix just created.
    const auto airline = [&](const char* name) {
        return section("CREATE AIRLINE DISTANCE TABLE",
                       key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Kilometers") +
                           key("FOLDER OUTPUT FILE:", folder.str() + "/") +
                           key("NAME OUTPUT FILE:", std::string(name) + ".010") +
                           "     # BEGIN QUESTION\r\n        Airline distance matrix " + name +
                           " successfully created.\r\n     # END QUESTION\r\n     # BEGIN REPLY\r\n        Yes\r\n"
                           "     # END REPLY\r\n");
    };
    const std::string origins = test::full_log_header + open_file("open origin file", "ROWMAP01.DBF", folder);
    // Each build uses the destination opened last, so the sites are opened before PSRV is built
    // and the squares are opened again before ROW is.
    const std::string tables = origins + open_file("open destination file", "PSRV0001.DBF", folder) + airline("PSRV") +
                               open_file("open destination file", "ROWMAP01.DBF", folder) + airline("ROW");
    ASSERT_EQ(test::replay_program(folder, "case.flg", tables), 0) << test::read_file(folder.file("case_run.txt"));
    // Only ROW.011 is opened as the active table. PSRV.011 appears just as a key of the model, so
    // the command has to find that table's location file by itself.
    const std::string surface =
        origins + open_file("open destination file", "ROWMAP01.DBF", folder) +
        open_file("open distance table", "ROW.011", folder) +
        model("gravity surface",
              key("CURRENT CLIENT-SERVICE DISTANCE TABLE:", "ROW.011") +
                  key("POTENTIAL CLIENT-SERVICE DISTANCE TABLE:", "PSRV.011") +
                  key("CURRENT SERVICE COUNT OPTION:", "WEIGHT") + key("CURRENT SERVICE WEIGHT FIELD NAME:", "CAP") +
                  key("CLIENT COUNT OPTION:", "WEIGHT") + key("CLIENT WEIGHT FIELD NAME:", "POP") +
                  key("POTENTIAL SERVICE COUNT OPTION:", "FREQUENCY") + key("DISTANCE DECAY FUNCTION:", "POWER") +
                  key("DISTANCE DECAY PARAMETER:", "1") + result("GSURF"));
    // Taken before the surface is run, so the sites' table in it has no GSURF field yet. Putting
    // this set back undoes the sound run.
    const std::map<std::string, std::string> built = files_of(folder);
    ASSERT_EQ(test::replay_program(folder, "case.flg", surface), 0) << test::read_file(folder.file("case_run.txt"));
    {
        // The surface is written to the sites, not to the clients, so the field is looked for
        // there. The braces close the table before put_files rewrites it.
        const dbase::Table sites(folder.file("PSRV0001.DBF"));
        ASSERT_GE(sites.field_index("GSURF"), 0);
    }

    const struct {
        const char* name;
        std::string (*change)(std::string);
        // What the refusal must say about this change: the count of 3 + 1 = 4, the flagged record,
        // or the label now standing first.
        const char* named;
    } changes[] = {{"one record appended", one_appended, "PSRV0001.DBF, which now holds 4 records"},
                   {"first record flagged deleted", first_flagged_deleted, "besides those flagged deleted"},
                   {"records 1 and 2 swapped", first_two_swapped, "record 1 (S2) of PSRV0001.DBF"}};
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        std::map<std::string, std::string> changed = built;
        // Changed from the bytes before the surface run, so each round starts without the GSURF
        // field of the sound run.
        changed["PSRV0001.DBF"] = change.change(built.at("PSRV0001.DBF"));
        put_files(folder, changed);
        EXPECT_EQ(test::replay_program(folder, "case.flg", surface), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        const std::size_t refused = report.find(table_misfit_text);
        ASSERT_NE(refused, std::string::npos) << report;
        EXPECT_THAT(report.substr(refused, 600), testing::HasSubstr("PSRV.011"));
        // Searched within 600 characters from the refusal on, so that a mention elsewhere in the
        // report, such as where the files are opened, does not count.
        EXPECT_THAT(report.substr(refused, 600), testing::HasSubstr(change.named));
        EXPECT_EQ(report.find("Programming error"), std::string::npos);
        // A GSURF field added before the check would lengthen PSRV0001.DBF and show here, so this
        // also tests that the check comes before the writing.
        EXPECT_TRUE(files_of(folder) == changed) << "a refused run changed the files";
    }
}

} // namespace
} // namespace fit_test_detail
} // namespace qv

// A table of damaged inputs to maps, conversions and the project section,
// each one change to a sound folder that an unattended run replays: the run
// fails, its report names the damaged file (or path) and says what is wrong
// with it, never a work file nor a "Programming error", and every file of the
// folder is as it was, with no work file left behind.
#include "bna/polygonmap.h"
#include "convert_support.h"
#include "support/log_sections.h"
#include "shell/state.h"
#include "shell/numtext.h"
#include "shell/text.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

namespace fs = std::filesystem;

namespace qv {
namespace {

using test::key;
using test::section;

// Input and output share the case's own folder. Overwrite mode lets a conversion aim at a set that
// already exists, which the read-only case relies on. Keys that only some formats need, such as
// the object type or the label item, come in through `keys` and go last.
std::string conversion(const test::TempFolder& at, const std::string& command, const std::string& input,
                       const std::string& output, const std::string& keys = {})
{
    return section("FILE CONVERSION", key("CONVERT OPTION:", command) + key("INPUT FOLDER:", at.str() + "/") +
                                          key("INPUT FILE:", input) + key("OUTPUT FOLDER:", at.str() + "/") +
                                          key("OUTPUT FILE:", output) + key("OUTPUT FILE MODE:", "Overwrite") + keys);
}

// Sections are joined in the order they are to run; this one goes ahead of a dissolve, which names
// no input of its own.
std::string map_open(const test::TempFolder& at, const std::string& name)
{
    return section("FILE OPEN", key("FILE OPEN OPTION:", "open map file") + key("FILE NAME:", name) +
                                    key("FOLDER NAME:", at.str() + "/"));
}

// Works on the map an earlier FILE OPEN section opened, so it has to follow map_open in the log.
// The field is LABEL, and both squares of the sound map carry the label A.
std::string dissolve(const test::TempFolder& at, const std::string& output)
{
    return section("DISSOLVE", key("DISSOLVE OPTION:", "boundaries") + key("DISSOLVE FIELD:", "LABEL") +
                                   key("OUTPUT FOLDER:", at.str() + "/") + key("OUTPUT FILE:", output));
}

std::string label_item(const char* name, const char* type)
{
    return key("NAME LABEL ITEM:", name) + key("DATA TYPE LABEL ITEM:", type);
}

// The bytes of `bytes` with the float `value` written at `offset`.
std::string with_single(std::string bytes, std::size_t offset, float value)
{
    // Overwrites four bytes in place, so the file keeps its length and only the value is wrong.
    // The offset plus four must lie within the bytes, as nothing checks it; memcpy also copes with
    // an unaligned offset.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

// The bytes of `bytes` with the little-endian Long `value` written at `offset`.
std::string with_long(std::string bytes, std::size_t offset, std::int32_t value)
{
    // Copies the host's own byte order, so the value is little-endian only on a little-endian
    // machine. As in with_single, the length stays the same and the offset is not checked.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
    return bytes;
}

// Reads back what with_long writes, in the same byte order; the four bytes from the offset on must
// exist.
std::int32_t long_at(const std::string& bytes, std::size_t offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A MOSS file of one ring of 1003 points with pen codes, more lines than
// the layout check reads: a damage after them is met by the scan alone.
std::string moss_ring()
{
    char header[64];
    // The fields take 5 + 10 + 32 + 8 = 55 characters; with the line end and the terminator that
    // is 58, inside the 64 of the buffer.
    std::snprintf(header, sizeof header, "%5d%-10s%-32s%8d\r\n", 1, "", "Circle", 1003);
    std::string text = header;
    // The remainder makes the last point, k = 1002, fall on angle 0 again, so it repeats the first
    // point exactly and the ring is closed.
    for (int k = 0; k < 1003; ++k) {
        const double t = 2 * M_PI * (k % 1002) / 1002;
        char line[40];
        // Two fields of 10 and the pen code of 2 make 22 characters a line, the width that the
        // refusals of uneven MOSS lines quote. Coordinates run from 500 to 1500, so they fit their
        // fields.
        std::snprintf(line, sizeof line, "%10.3f%10.3f 0\r\n", 1000 + 500 * std::cos(t), 1000 + 500 * std::sin(t));
        text += line;
    }
    return text;
}

// The sound inputs: an area map of two squares labelled alike (map.00? and
// MAP00001.DBF, converted from map.bna), the same set again as the existing
// result merged.00?, the areas shapefile set, a MIF pair of one line and a
// MOSS file of one ring.
class DamagedInputs : public test::ConversionTest {
protected:
    void SetUp() override
    {
        ConversionTest::SetUp();
        // Each square is a closed ring of five points, the last repeating the first. They share
        // the edge at x = 10, which gives the dissolve a boundary between areas of one label.
        test::write_file(workspace.file("map.bna"), "\"A\",5\r\n0,0\r\n0,10\r\n10,10\r\n10,0\r\n0,0\r\n"
                                                    "\"A\",5\r\n10,0\r\n10,10\r\n20,10\r\n20,0\r\n10,0\r\n");
        std::string input = workspace.file("map.bna"), output = workspace.file("map.006");
        BNA2QV_polygon_effe(input, output);
        // If the sound conversion itself failed, no case could tell its damage from that failure,
        // so the test stops here.
        ASSERT_EQ(shell.abort_flag, 0) << last_message();
        // The converted set is kept in memory as names and bytes. Each case writes it out afresh,
        // so the conversion runs once per test and not once per case.
        sound_ = test::folder_files(workspace.str());
        std::erase_if(sound_, [](const auto& file) { return file.first.ends_with(".tyd"); }); // the session's own
        // Copies members .001 to .006, so a dissolve to merged.006 finds a full set that it has to
        // replace.
        for (char d : std::string("123456"))
            sound_[std::string("merged.00") + d] = sound_.at(std::string("map.00") + d);
        // The label table goes under the name of its set filled up to eight characters: MAP with
        // 00001, MERGED with 01.
        sound_["MERGED01.DBF"] = sound_.at("MAP00001.DBF");
        for (const char* ext : {".shp", ".shx", ".dbf"})
            sound_[std::string("areas") + ext] =
                test::read_file(test::fixture_path(std::string("convert/areas") + ext));
        // One column, one line object and one row in the MID: the counts agree, so a case that
        // alters one of the two files introduces the only fault.
        sound_["line.mif"] = "Columns 1\r\n  name Char(8)\r\nData\r\nPline 2\r\n1 2\r\n3 4\r\n";
        sound_["line.mid"] = "\"Oak\"\r\n";
        sound_["ring.ee"] = moss_ring();
    }

    // The log and the expected texts are functions of the folder because they quote full paths,
    // and the folder exists only once run() has made it. run() calls damage first, then log, then
    // the replay, and says last; a text in `says` has to appear somewhere in the report.
    struct Case {
        const char* name;
        std::function<void(const test::TempFolder&)> damage;
        std::function<std::string(const test::TempFolder&)> log;
        std::function<std::vector<std::string>(const test::TempFolder&)> says;
    };

    // Runs `c` in a folder of its own holding the sound inputs.
    void run(const Case& c)
    {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps the damage, changed permissions included, from reaching
        // the next one.
        test::TempFolder at;
        for (const auto& [name, bytes] : sound_)
            test::write_file(at.file(name), bytes);
        c.damage(at);
        // Taken after the damage and before the replay: the run must leave the damaged folder as
        // it found it, not repair it.
        const auto before = test::folder_files(at.str());
        const std::string log = std::string(test::full_log_header) + c.log(at);

        // The replay leaves its log, report and captured output in the same folder; these are the
        // four names taken out of the listing further down.
        const int status = test::replay_program(at, "damaged.flg", log);
        const std::string report = test::read_file(at.file("damaged_run.txt"));
        EXPECT_EQ(status, 1) << report;
        for (const std::string& text : c.says(at))
            EXPECT_NE(report.find(text), std::string::npos) << "missing: " << text << "\n" << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        // Whatever the damage, the report quotes it in a few lines.
        EXPECT_LT(report.size(), 16384u);
        // Only the part from the error on is searched for a work file, so an earlier mention in
        // the report does no harm. Without that phrase the whole report is searched. Lower case is
        // used because the program may write file names in capitals.
        const auto failure = report.find("non-fatal error");
        const std::string cause = to_lower(report.substr(failure == std::string::npos ? 0 : failure));
        EXPECT_EQ(cause.find("tyd"), std::string::npos) << "a work file named as the cause\n" << report;

        auto after = test::folder_files(at.str());
        for (const char* own : {"damaged.flg", "damaged_run.txt", "run.out", "run.err"})
            after.erase(own);
        // With equal counts here and each earlier name found below, the two listings hold the same
        // names, so an extra file shows up as well as a lost one.
        EXPECT_EQ(after.size(), before.size()) << "no output, no work file is left";
        for (const auto& [name, bytes] : before) {
            // A missing file ends this case before at() would throw; the loop over the table still
            // goes on to the next case.
            ASSERT_EQ(after.count(name), 1u) << name;
            EXPECT_EQ(after.at(name), bytes) << name;
        }
    }

    std::map<std::string, std::string> sound_;
};

TEST_F(DamagedInputs, EachRefusalNamesTheDamagedFileAndChangesNothing)
{
    // Only the permissions change, not the bytes, so the comparison before and after the run still
    // covers the file itself.
    const auto read_only = [](const test::TempFolder& at, const char* name) {
        // The mode bits refuse the file for root as well.
        fs::permissions(at.file(name), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                        fs::perm_options::replace);
    };
    const auto polygon = key("OBJECT TYPE:", "polygon");
    // The sound folder holds no areas.bna, so a partly written output left by a refused conversion
    // would raise the file count and fail the case.
    const auto shapes = [](const test::TempFolder& at) {
        return conversion(at, "&arcview (shape) -> bna", "areas.shp", "areas.bna", label_item("ZONE", "Text"));
    };
    const auto mif = [](const test::TempFolder& at) {
        return conversion(at, "map&info (mif) -> bna", "line.mif", "line.bna", label_item("name", "Char(8)"));
    };
    // Kept for its length too: the expected text for the cut index quotes both the full and the
    // shortened size.
    const std::string shx = sound_.at("areas.shx");
    // Vertex records are two singles, 8 bytes, so record 5 starts at byte 4 * 8 = 32 with its X. Y
    // is untouched, hence "(nan, 10)" in the expected text.
    const std::string nan_vertex =
        with_single(sound_.at("map.006"), 4 * 8, std::numeric_limits<float>::quiet_NaN()); // record 5's X

    std::string far_rings = sound_.at("map.001");
    // Both entries become 99, so the first does not come after the last. What is wrong is only
    // that no such ring exists, and the message gives the one number instead of a span.
    for (std::size_t at : {32u, 36u}) { // area 1's first and last ring entry
        const std::int32_t entry = 99;
        std::memcpy(far_rings.data() + at, &entry, sizeof entry);
    }

    const Case cases[] = {
        {"an object type of no map",
         [&](const test::TempFolder& at) {
             // Byte 20 is 2 * 8 + 4, the second single of the third 8-byte record; that is where
             // the object type stands.
             test::write_file(at.file("map.006"), with_single(sound_.at("map.006"), 20, 9.0f));
         },
         [&](const test::TempFolder& at) { return map_open(at, "map.006"); },
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: its version record gives the object type 9,"};
         }},
        {"an area whose rings lie beyond the ring entries",
         [&](const test::TempFolder& at) { test::write_file(at.file("map.001"), far_rings); },
         [&](const test::TempFolder& at) { return map_open(at, "map.006"); },
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: area 1 refers to rings 99 of MAP.002",
                                             "; the area is a record of MAP.001"};
         }},
        {"a vertex that is no number",
         [&](const test::TempFolder& at) { test::write_file(at.file("map.006"), nan_vertex); },
         [&](const test::TempFolder& at) { return map_open(at, "map.006") + dissolve(at, "joined.006"); },
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: vertex record 5 is not a number (nan, 10)"};
         }},
        {"an empty edge entry member", [](const test::TempFolder& at) { test::write_file(at.file("map.004"), ""); },
         [](const test::TempFolder& at) { return map_open(at, "map.006"); },
         [](const test::TempFolder& at) {
             // The set is given as map.00x, and the member at fault is named after it.
             return std::vector<std::string>{"\r\n04 - corrupt QUORVAN.00? file set\r\n",
                                             at.file("map.00x") + ": map.004 is empty"};
         }},
        {"a read-only member of the set a conversion replaces",
         [&](const test::TempFolder& at) { read_only(at, "map.003"); },
         [&](const test::TempFolder& at) { return conversion(at, "bna -> quorvan", "map.bna", "map.006", polygon); },
         [](const test::TempFolder& at) {
             // Only member .003 is locked, yet run() compares the bytes of all the others too, so
             // none of them may end up replaced when the refusal comes.
             return std::vector<std::string>{"is WRITE-protected, or file\r\n" + at.file("map.003") +
                                             " is in use by another application"};
         }},
        {"a read-only member of the set a dissolve replaces",
         [&](const test::TempFolder& at) { read_only(at, "merged.003"); },
         [](const test::TempFolder& at) { return map_open(at, "map.006") + dissolve(at, "merged.006"); },
         [](const test::TempFolder& at) {
             // Here the opened map is intact and the locked file belongs to the output set, so the
             // message has to name merged.003 and not a member of the map.
             return std::vector<std::string>{"is WRITE-protected, or file\r\n" + at.file("merged.003") +
                                             " is in use by another application"};
         }},
        {"a missing index file", [](const test::TempFolder& at) { fs::remove(at.file("areas.shx")); }, shapes,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"212 - Shapefile set is incomplete",
                                             "File " + at.file("areas.shx") + " is missing"};
         }},
        {"an index file cut inside its header",
         [&](const test::TempFolder& at) { test::write_file(at.file("areas.shx"), shx.substr(0, 50)); }, shapes,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"File " + at.file("areas.shx") +
                                             " is truncated: it holds 50 bytes, fewer than its 100-byte header"};
         }},
        {"an index file cut inside its records",
         [&](const test::TempFolder& at) { test::write_file(at.file("areas.shx"), shx.substr(0, shx.size() - 20)); },
         shapes,
         [&](const test::TempFolder& at) {
             // Index records take 8 bytes, so 20 bytes less removes two and a half of them. The
             // header is whole and still gives the old length, which is what betrays the cut.
             return std::vector<std::string>{"File " + at.file("areas.shx") + " is truncated: its header gives " +
                                             std::to_string(shx.size()) + " bytes, it holds " +
                                             std::to_string(shx.size() - 20)};
         }},
        {"a MIF coordinate that is no number",
         [](const test::TempFolder& at) {
             test::write_file(at.file("line.mif"), "Columns 1\r\n  name Char(8)\r\nData\r\nPline 2\r\n1 2\r\nx 4\r\n");
         },
         mif,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"201 - Mapinfo.MIF file is corrupt",
                                             "Line 6 of " + at.file("line.mif") + ": \"x\" is not a number"};
         }},
        {"a coordinate of two million digits",
         [](const test::TempFolder& at) {
             test::write_file(at.file("map.bna"), "\"A\",5\r\n0,0\r\n0," + std::string(2000000, '9') +
                                                      "\r\n10,10\r\n10,0\r\n0,0\r\n");
         },
         [&](const test::TempFolder& at) { return conversion(at, "bna -> quorvan", "map.bna", "new.006", polygon); },
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"In: " + at.file("map.bna") + "\r\nLine 3: the coordinate " +
                                             std::string(40, '9') + "... (2000000 characters) is out of range"};
         }},
        {"a MIF without a column to label with",
         [](const test::TempFolder& at) {
             test::write_file(at.file("line.mif"), "Columns 0\r\nData\r\nPline 2\r\n1 2\r\n3 4\r\n");
         },
         mif,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"201 - Mapinfo.MIF file is corrupt",
                                             "Line 1 of " + at.file("line.mif") +
                                                 ": \"Columns 0\" declares no data column to label the objects with"};
         }},
        {"a MIF that ends inside an object",
         [](const test::TempFolder& at) {
             test::write_file(at.file("line.mif"), "Columns 1\r\n  name Char(8)\r\nData\r\nPline 3\r\n1 2\r\n3 4\r\n");
         },
         mif,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"201 - Mapinfo.MIF file is corrupt",
                                             "The file ends inside an object that begins before line 6 of " +
                                                 at.file("line.mif")};
         }},
        {"an empty MID", [](const test::TempFolder& at) { test::write_file(at.file("line.mid"), ""); }, mif,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"202 - Mapinfo.MID file is corrupt or missing",
                                             "File " + at.file("line.mid") + " is empty"};
         }},
        {"a MID row cut inside its value", [](const test::TempFolder& at) { test::write_file(at.file("line.mid"), "\"Oa"); },
         mif,
         [](const test::TempFolder& at) {
             return std::vector<std::string>{"202 - Mapinfo.MID file is corrupt or missing",
                                             "Row 1 of the MID file " + at.file("line.mid") +
                                                 " is damaged: a text value has no closing quote"};
         }},
        {"a workspace path of 265 characters",
         [](const test::TempFolder& at) { fs::create_directories(test::long_folder(at.str(), 265)); },
         [](const test::TempFolder& at) {
             // The damage step has created this very folder, so a missing folder cannot be the
             // cause; only the length is wrong. The call with the same arguments has to give the
             // same path in all three functions.
             return section("PROJECT", key("PROJECT RESET:", "YES") + key("PROJECT FILE:", at.file("long.fpf")) +
                                           key("PROJECT WORK SPACE:", test::long_folder(at.str(), 265)) +
                                           key("MAP FILE:", "[None]"));
         },
         [](const test::TempFolder& at) {
             // The 265 characters become 266 with the slash the program adds, and the limit is
             // 256.
             return std::vector<std::string>{"Path too long in batch file:\r\n# PROJECT WORK SPACE:\r\n" +
                                                 test::long_folder(at.str(), 265) +
                                                 "/\r\nhas 266 characters; a project "
                                                 "file holds paths of up to 256",
                                             "Halted in: PROJECT SECTION"};
         }},
    };
    for (const Case& c : cases)
        run(c);
}

// Writes region.fpf in the case's folder. `map` is either the path of a map or "[None]"; the two
// runs of the test below differ in it, so a project file left rewritten would show in its bytes.
std::string project_section(const test::TempFolder& at, const std::string& map)
{
    return section("PROJECT", key("PROJECT RESET:", "YES") + key("PROJECT FILE:", at.file("region.fpf")) +
                                  key("PROJECT FILE VERSION:", "7.4") + key("DATABASE MANAGEMENT SYTEM:", "dBASE III;") +
                                  key("DATABASE FILE EXTENSION:", "DBF") + key("PROJECT WORK SPACE:", at.str()) +
                                  key("MAP FILE:", map) + key("MAP MEASUREMENT UNIT:", "Kilometers"));
}

// A run that halts in a later section leaves the project file it wrote, and
// the recent-projects list, as it found them: as they were, or not there.
TEST_F(DamagedInputs, AHaltedRunLeavesTheProjectFileAsItWas)
{
    // The project section comes first and is sound; the halt comes in the file open section after
    // it, by which time the project settings have been handled.
    const auto missing_map = [](const test::TempFolder& at) {
        return project_section(at, "[None]") + map_open(at, "nosuch.006");
    };
    const auto halted = [](const test::TempFolder&) {
        return std::vector<std::string>{"Halted in: FILE OPEN SECTION"};
    };
    const Case cases[] = {
        {"no project file before", [](const test::TempFolder&) {}, missing_map, halted},
        {"a project file before",
         [](const test::TempFolder& at) {
             // The project as an earlier run left it, naming the map.
             const std::string log = std::string(test::full_log_header) + project_section(at, at.file("map.006"));
             // A run that succeeds, as part of the damage step, so region.fpf is already there
             // when run() takes its listing. A failed assertion leaves only this lambda; run()
             // would still go on.
             ASSERT_EQ(test::replay_program(at, "earlier.flg", log), 0) << test::read_file(at.file("earlier_run.txt"));
             // run() takes run.out and run.err out of the later listing only. Left here, they
             // would be in the earlier one and the counts would differ.
             for (const char* own : {"earlier.flg", "earlier_run.txt", "run.out", "run.err"})
                 fs::remove(at.file(own));
             ASSERT_TRUE(fs::exists(at.file("region.fpf")));
         },
         missing_map, halted},
    };
    for (const Case& c : cases)
        run(c);
}

// Damage that the readers used to take for data: each run used to end
// with exit status 0 and a wrong or missing result.
TEST_F(DamagedInputs, EachFormerFalseSuccessIsRefused)
{
    const auto moss = [](const test::TempFolder& at) { return conversion(at, "&moss -> bna", "ring.ee", "ring.bna"); };
    const auto shapes = [](const test::TempFolder& at) {
        return conversion(at, "&arcview (shape) -> bna", "areas.shp", "areas.bna", label_item("ZONE", "Text"));
    };
    const auto opened_and_dissolved = [](const test::TempFolder& at) {
        return map_open(at, "map.006") + dissolve(at, "joined.006");
    };
    // Record `record` (1-based) of `member` with its first index one past its last.
    const auto backwards = [&](const char* member, std::size_t record_length, int record) {
        // In both members the first index is at byte 32 of a record and the last at byte 36. Ring
        // 2, with records of 48 bytes, has its first at 48 + 32 = 80. Writing last + 1 there gives
        // a span that is backwards by one, which a plain loop from first to last would silently
        // run zero times.
        const std::string bytes = sound_.at(member);
        const std::size_t at = record_length * static_cast<std::size_t>(record - 1) + 32;
        return with_long(bytes, at, long_at(bytes, at + 4) + 1);
    };
    const std::string ring = sound_.at("ring.ee");
    const auto moss_line = [&](int line, const std::string& text) {
        std::size_t from = 0;
        for (int k = 1; k < line; ++k)
            from = ring.find("\r\n", from) + 2;
        return ring.substr(0, from) + text + ring.substr(ring.find("\r\n", from));
    };
    // The first point of the first record of the areas shapefile.
    const std::string shp = sound_.at("areas.shp");
    // A shapefile has a 100-byte header and 8 bytes before each record. A polygon's content holds
    // its part count at byte 36 and its point count at 40, then 4 bytes for each part, then the
    // points. With one part the first X is at 100 + 8 + 44 + 4 = 156.
    const std::size_t first_x = 100 + 8 + 44 + 4 * static_cast<std::size_t>(long_at(shp, 100 + 8 + 36));
    std::string far_x = shp;
    const double x = 1e300;
    std::memcpy(far_x.data() + first_x, &x, sizeof x);
    const auto corrupt_moss = [](const char* line) {
        // Keeps the bare pointer, which works because the callers pass string literals; a
        // temporary string's text would be gone when the case runs.
        return [line](const test::TempFolder& at) {
            return std::vector<std::string>{"211 - Moss.EE file is corrupt", "File " + at.file("ring.ee"), line};
        };
    };

    // A BNA file `file` of `text` converted as `type`; "@" in `says` stands
    // for the file's path.
    const auto bna_case = [](const char* name, std::string file, std::string text, std::string type,
                             std::string says) {
        // The lambdas copy what they use, since the parameters end with this call and the cases
        // run later.
        return Case{name, [=](const test::TempFolder& at) { test::write_file(at.file(file), text); },
                    [=](const test::TempFolder& at) {
                        // Points are converted to a dBASE table, the other types to a map set, so
                        // the name of the output depends on the type.
                        const std::string output = type == "point" ? "new.dbf" : "new.006";
                        return conversion(at, "bna -> quorvan", file, output, key("OBJECT TYPE:", type));
                    },
                    [=](const test::TempFolder& at) {
                        std::string text = says;
                        // Replaces the first "@" only, and `says` must contain one: without it
                        // find gives npos and replace throws.
                        text.replace(text.find('@'), 1, at.file(file));
                        return std::vector<std::string>{text};
                    }};
    };

    const Case cases[] = {
        {"an area whose first ring comes after its last",
         [&](const test::TempFolder& at) { test::write_file(at.file("map.001"), backwards("map.001", 68, 1)); },
         opened_and_dissolved,
         [&](const test::TempFolder&) {
             // Read from the sound bytes, because the damage raised only the first index.
             // number_text brings its own leading blank, which is why the words around it have
             // none.
             const std::int32_t last = long_at(sound_.at("map.001"), 36);
             return std::vector<std::string>{"Map file MAP.006 is damaged: area 1 refers to rings" +
                                             number_text(last + 1) + " to" + number_text(last) +
                                             " of MAP.002: its first comes after its last"};
         }},
        {"a ring whose first edge entry comes after its last",
         [&](const test::TempFolder& at) { test::write_file(at.file("map.003"), backwards("map.003", 48, 2)); },
         opened_and_dissolved,
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: ring 2 refers to edge entries",
                                             "of MAP.004: its first comes after its last"};
         }},
        {"a shapefile X no map holds",
         [&](const test::TempFolder& at) { test::write_file(at.file("areas.shp"), far_x); }, shapes,
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Can't convert", "Record 1 has point 1 at (1.0000000000000001e+300, ",
                                             "beyond the coordinates a map holds (1E+18)"};
         }},
        bna_case("an area vertex far beyond the others", "map.bna",
                 "\"A\",5\r\n0,0\r\n0,10\r\n-1e38,10\r\n10,0\r\n0,0\r\n", "polygon",
                 "In: @\r\nLine 4: the coordinate -1e38 is out of range, beyond the coordinates a map holds (1E+18)"),
        bna_case("a point far beyond the coordinates a map holds", "points.bna",
                 "\"P\",1\r\n5,5\r\n\"Q\",1\r\n5,-2e18\r\n", "point",
                 "In: @\r\nLine 4: the coordinate -2e18 is out of range"),
        bna_case("a header whose label lost its closing quote", "road.bna",
                 "\"Oak,\"\",-2\r\n0,0\r\n5,5\r\n\"Elm\",\"\",-2\r\n5,5\r\n9,9\r\n", "line",
                 "File: @\r\nLine 1: the quotes of the header \"Oak,\"\",-2 do not pair"),
        {"a MOSS X no map holds",
         [&](const test::TempFolder& at) {
             // The replacement keeps the 22 characters of a point line, so its width is in order
             // and only the value 1e39 can be refused.
             test::write_file(at.file("ring.ee"), moss_line(3, "      1e39  1000.000 0"));
         },
         moss, corrupt_moss("Line 3 holds a coordinate beyond the coordinates a map holds (1E+18)")},
        {"a MOSS line of a million characters after the checked ones",
         [&](const test::TempFolder& at) {
             // 999998 digits and the two characters of the pen code make the 1000000 in the
             // message. The line lies beyond those the layout check reads, so the scan itself has
             // to notice it.
             test::write_file(at.file("ring.ee"), moss_line(1003, std::string(999998, '1') + " 0"));
         },
         moss, corrupt_moss("Line 1003 holds 1000000 characters where the coordinate lines of the file hold 22")},
        {"an area record more, all zeros, before a dissolve",
         [&](const test::TempFolder& at) {
             // Area records are 68 bytes. The message calls the added one area 2, as the two
             // squares of label A make a single area record.
             test::write_file(at.file("map.001"), sound_.at("map.001") + std::string(68, '\0'));
         },
         opened_and_dissolved,
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: area 2 of MAP.001 has no rings"};
         }},
        {"a vertex no map holds, converted to BNA",
         [&](const test::TempFolder& at) {
             // 1e38 still fits a single, so it reads as a proper number and only the limit of
             // 1E+18 can stop it.
             test::write_file(at.file("map.006"), with_single(sound_.at("map.006"), 4 * 8, 1e38f));
         },
         [](const test::TempFolder& at) {
             return map_open(at, "map.006") + conversion(at, "quorvan mapfile -> bna", "map.006", "back.bna");
         },
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: vertex record 5 (",
                                             ") lies beyond the coordinates a map holds (1E+18)"};
         }},
        {"a vertex just beyond the coordinates a map holds",
         [&](const test::TempFolder& at) {
             // Four bytes further on is the Y of the same record. The value is negative and only
             // three times the limit, so the check has to go by magnitude and apply to both
             // coordinates.
             test::write_file(at.file("map.006"), with_single(sound_.at("map.006"), 4 * 8 + 4, -3e18f));
         },
         opened_and_dissolved,
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Map file MAP.006 is damaged: vertex record 5 (",
                                             "beyond the coordinates a map holds (1E+18)"};
         }},
        {"a shapefile polygon of one point",
         [&](const test::TempFolder& at) {
             // Record 1 keeps its length; its counts say one part of one point.
             test::write_file(at.file("areas.shp"), with_long(with_long(shp, 100 + 8 + 36, 1), 100 + 8 + 40, 1));
         },
         shapes,
         [](const test::TempFolder&) {
             return std::vector<std::string>{"Can't convert", "(record 1) has a part of 1 point; a ring needs 3 or more"};
         }},
        {"a shapefile polygon of two points",
         [&](const test::TempFolder& at) {
             // Two points can make a line but no ring, so this is the largest count that must
             // still be refused; three would be accepted by the rule the message states.
             test::write_file(at.file("areas.shp"), with_long(with_long(shp, 100 + 8 + 36, 1), 100 + 8 + 40, 2));
         },
         shapes,
         [](const test::TempFolder&) {
             return std::vector<std::string>{"(record 1) has a part of 2 points; a ring needs 3 or more"};
         }},
        {"a MOSS file cut inside its last line",
         [&](const test::TempFolder& at) { test::write_file(at.file("ring.ee"), ring.substr(0, ring.size() - 6)); },
         moss, corrupt_moss("Line 1004 holds 18 characters where the coordinate lines of the file hold 22")},
    };
    for (const Case& c : cases)
        run(c);
}

} // namespace
} // namespace qv

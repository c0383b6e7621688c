// The PALETTE ENTRY section: the texts of an arrow, an arc, a line and an
// area entry read back equal; older keys; colours given only in part or
// twice; unknown keys; the keyword tables and colour intensities; and the
// Full log's cosmetics after a load.
#include "cosmetics/palette.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "cosmetics_test_support.h"
#include "cosmetics/symbologycmd.h"
#include "mapfiles/state.h"
#include "platform/state_registry.h"
#include "project/iomode.h"
#include "workspace/hooks.h"
#include "../workspace/workspace_test_support.h"

#include <string>

namespace qv {
namespace {

// The tests write symbology entries to a log as text, replay the text and compare the whole
// record, so that a change to a neighbouring entry shows too. The live record is
// mapview.symbology, with one array per property indexed by family and class, and
// mapview.draw_kind tells the writer which family is meant. Symbology_effe fills the record, from
// the active symbology file where one is set, and serves as the reset between cases. The later
// tests turn to the Full log, which carries only the entries that differ from what was loaded.
std::string with_crlf(std::string text)
{
    std::string out;
    // Each \n gets a \r before it, so the input must have bare \n ends: "a\n" becomes "a\r\n".
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

using test::palette_entry;

class PaletteEntry : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Symbology_effe();
    }
    // The section of (family, class) as the writer writes it.
    std::string dumped(int family, std::int16_t c)
    {
        log_open();
        // The family reaches the writer only through draw_kind, since symbology_dump takes just
        // the class. The value stays set after the call.
        mapview.draw_kind = static_cast<std::int16_t>(family);
        symbology_dump(c);
        return log_close();
    }
};

TEST_F(PaletteEntry, EntriesAreWrittenAsTheirFamilyAsksAndReadBackEqual)
{
    // A reference to the live record, so the assignments below are what dumped() writes.
    symbology_record& s = mapview.symbology;
    // Flow 3 as a proportional arrow with a fixed head.
    const std::size_t arrow = palette_entry(2, 3);
    s.symbol_shape[arrow] = 2;
    // The sign carries the proportional flag: -3 is written as shaft size 3 with proportional Yes,
    // while the head's +12 is written as 12 with No.
    s.symbol_size[arrow] = -3;
    s.head_size[arrow] = 12;
    s.symbol_style[arrow] = 1;
    // Red is the lowest byte, then green, then blue: 1 + 512 + 196608 = 197121 is written as the
    // intensities 1, 2 and 3.
    s.back_color[arrow] = 1 + 256 * 2 + 65536 * 3;
    s.symbol_color[arrow] = 200 + 256 * 100 + 65536 * 50;
    s.head_position[arrow] = 10;
    s.head_stretch[arrow] = 80;
    s.head_indent[arrow] = 5;
    // Flags are -1 for Yes and 0 for No, as the directional offset here and the classic wedge
    // below show.
    s.directional_offset[arrow] = -1;
    s.classic_wedge[arrow] = 0;
    // Flow 5 is a built-in arc (size 3, curvature 26); Line 12 a dotted line;
    // Area 15 a hatched area with a border of 2.
    const struct {
        int family;
        std::int16_t c;
        // The keys depend on the entry: only Flow entries name a shape, and only the arrow has
        // shaft and head keys. The texts use bare \n and pass through with_crlf before the
        // comparison.
        const char* text;
    } cases[] = {
        {2, 3, R"(# BEGIN PALETTE ENTRY SECTION
     # PALETTE TYPE:
        Flow
     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):
        3
     # BACKGROUND COLOR RED INTENSITY (0-255):
        1
     # BACKGROUND COLOR GREEN INTENSITY (0-255):
        2
     # BACKGROUND COLOR BLUE INTENSITY (0-255):
        3
     # SYMBOL COLOR RED INTENSITY (0-255):
        200
     # SYMBOL COLOR GREEN INTENSITY (0-255):
        100
     # SYMBOL COLOR BLUE INTENSITY (0-255):
        50
     # SYMBOL SHAPE:
        Arrow
     # DIRECTIONAL OFFSET:
        Yes
     # CLASSIC WEDGE:
        No
     # ARROW STYLE:
        Shortening at origin only
     # ARROW SHAFT SIZE (1-25):
        3
     # ARROW SHAFT PROPORTIONAL:
        Yes
     # ARROW HEAD SIZE (1-25):
        12
     # ARROW HEAD PROPORTIONAL:
        No
     # ARROW HEAD POSITION:
        10
     # ARROW HEAD STRETCH:
        80
     # ARROW HEAD INDENTATION:
        5
# END PALETTE ENTRY SECTION
)"},
        {2, 5, R"(# BEGIN PALETTE ENTRY SECTION
     # PALETTE TYPE:
        Flow
     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):
        5
     # BACKGROUND COLOR RED INTENSITY (0-255):
        238
     # BACKGROUND COLOR GREEN INTENSITY (0-255):
        238
     # BACKGROUND COLOR BLUE INTENSITY (0-255):
        238
     # SYMBOL COLOR RED INTENSITY (0-255):
        0
     # SYMBOL COLOR GREEN INTENSITY (0-255):
        0
     # SYMBOL COLOR BLUE INTENSITY (0-255):
        0
     # SYMBOL SHAPE:
        Arc
     # SYMBOL STYLE:
        Shortening at both ends
     # SYMBOL SIZE (1-25):
        3
     # SYMBOL PROPORTIONAL:
        No
# END PALETTE ENTRY SECTION
)"},
        {1, 12, R"(# BEGIN PALETTE ENTRY SECTION
     # PALETTE TYPE:
        Outline
     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):
        12
     # BACKGROUND COLOR RED INTENSITY (0-255):
        238
     # BACKGROUND COLOR GREEN INTENSITY (0-255):
        238
     # BACKGROUND COLOR BLUE INTENSITY (0-255):
        238
     # SYMBOL COLOR RED INTENSITY (0-255):
        0
     # SYMBOL COLOR GREEN INTENSITY (0-255):
        0
     # SYMBOL COLOR BLUE INTENSITY (0-255):
        0
     # SYMBOL STYLE:
        Dot
     # SYMBOL SIZE (1-25):
        1
# END PALETTE ENTRY SECTION
)"},
        {3, 15, R"(# BEGIN PALETTE ENTRY SECTION
     # PALETTE TYPE:
        Polygon
     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):
        15
     # BACKGROUND COLOR RED INTENSITY (0-255):
        238
     # BACKGROUND COLOR GREEN INTENSITY (0-255):
        238
     # BACKGROUND COLOR BLUE INTENSITY (0-255):
        238
     # SYMBOL COLOR RED INTENSITY (0-255):
        0
     # SYMBOL COLOR GREEN INTENSITY (0-255):
        0
     # SYMBOL COLOR BLUE INTENSITY (0-255):
        0
     # SYMBOL STYLE:
        Downward Diagonal
     # SYMBOL SIZE (1-25):
        2
# END PALETTE ENTRY SECTION
)"},
    };
    // A copy of all edits, needed because each round resets the live record before reading its
    // text back.
    const symbology_record written = s;
    for (const auto& c : cases) {
        const std::string text = dumped(c.family, c.c);
        EXPECT_EQ(text, with_crlf(c.text)) << c.family << "/" << c.c;
        // Read back over a reset record: the entry comes back, nothing else moves.
        Symbology_effe();
        // Values that no case has in its text. Where an entry equals the built-in one, a reader
        // that skipped size or colour would otherwise go unnoticed.
        mapview.symbology.symbol_size[palette_entry(c.family, c.c)] = 99;
        mapview.symbology.symbol_color[palette_entry(c.family, c.c)] = 7;
        // Taken after the two values above are planted, so every field not assigned below must
        // come through the replay unchanged.
        symbology_record expected = mapview.symbology;
        const std::size_t e = palette_entry(c.family, c.c);
        expected.back_color[e] = written.back_color[e];
        expected.symbol_color[e] = written.symbol_color[e];
        expected.symbol_size[e] = written.symbol_size[e];
        expected.symbol_style[e] = written.symbol_style[e];
        expected.symbol_shape[e] = written.symbol_shape[e];
        // The head, offset and wedge fields are logged only for a Flow entry of shape 2, the
        // arrow, so for other entries they keep their reset values.
        if (c.family == 2 && written.symbol_shape[e] == 2) {
            expected.directional_offset[e] = written.directional_offset[e];
            expected.classic_wedge[e] = written.classic_wedge[e];
            expected.head_size[e] = written.head_size[e];
            expected.head_position[e] = written.head_position[e];
            expected.head_stretch[e] = written.head_stretch[e];
            expected.head_indent[e] = written.head_indent[e];
        }
        replay_from_menu(text);
        EXPECT_TRUE(batch_succeeded()) << report_text();
        EXPECT_TRUE(mapview.symbology == expected) << c.family << "/" << c.c;
        EXPECT_EQ(mapview.draw_kind, c.family);
        // The next round's dump reads the live record, so the edited entries are put back first.
        mapview.symbology = written;
    }
    EXPECT_EQ(mapview.symbology.symbol_size[arrow], -3);
    EXPECT_EQ(mapview.symbology.head_size[arrow], 12.0f);
}

TEST_F(PaletteEntry, ColoursNeedEachIntensityOnceAndOldKeysStillRead)
{
    const std::string head = "# BEGIN PALETTE ENTRY SECTION\r\n     # PALETTE TYPE:\r\n        Point\r\n";
    const std::string end = "# END PALETTE ENTRY SECTION\r\n";
    // Builds one key line and its value line with the indentation and line ends of a log.
    auto key = [](const std::string& k, const std::string& v) { return "     # " + k + "\r\n        " + v + "\r\n"; };
    const std::string red = "BACKGROUND COLOR RED INTENSITY (0-255):";
    const std::string green = "BACKGROUND COLOR GREEN INTENSITY (0-255):";
    const std::string blue = "BACKGROUND COLOR BLUE INTENSITY (0-255):";
    const std::string number = "PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):";
    // The built-in background is 238 in each of its three bytes, 15658734 as one number.
    const std::int32_t builtin = 238 + 256 * 238 + 65536 * 238;
    const struct {
        // A colour is taken only when red, green and blue have each been given, so three reds and
        // a blue leave the built-in one. Out-of-range values are clamped: 300, -4 and 16 become
        // 255, 0 and 16, which gives 255 + 65536 * 16 = 1048831.
        std::string name, body;
        std::int32_t back, symbol; // symbol 0: unchanged
        // The built-in size is 2 and stays where a case has no size key. A proportional key that
        // comes before its size has no effect on it: the result is 4, not -4.
        std::int32_t size;
    } cases[] = {
        {"red and green only", key(number, "3") + key(red, "10") + key(green, "20") + key("SYMBOL SIZE (1-25):", "7"),
         builtin, 0, 7},
        {"red three times and blue", key(number, "3") + key(red, "1") + key(red, "1") + key(red, "1") + key(blue, "9"),
         builtin, 0, 2},
        {"all three, out of range clamped", key(number, "3") + key(red, "300") + key(green, "-4") + key(blue, "16"),
         255 + 65536 * 16, 0, 2},
        {"old number and colour keys", key("PALETTE NUMBER (TOP-DOWN = 0-7):", "3") + key("SYMBOL COLOR:", "255"),
         builtin, 255, 2},
        {"proportional before its size",
         key(number, "3") + key("SYMBOL PROPORTIONAL:", "Yes") + key("SYMBOL SIZE (1-25):", "4"), builtin, 0, 4},
    };
    for (const auto& c : cases) {
        // Each case starts from the built-in record, so a colour or size set by one cannot pass
        // for the result of the next.
        Symbology_effe();
        // Read after the reset, as the value expected where a case leaves the symbol colour alone.
        const std::int32_t symbol_before = mapview.symbology.symbol_color[palette_entry(0, 3)];
        replay_from_menu(head + c.body + end);
        EXPECT_TRUE(batch_succeeded()) << c.name << report_text();
        EXPECT_EQ(mapview.symbology.back_color[palette_entry(0, 3)], c.back) << c.name;
        EXPECT_EQ(mapview.symbology.symbol_color[palette_entry(0, 3)], c.symbol == 0 ? symbol_before : c.symbol)
            << c.name;
        EXPECT_EQ(mapview.symbology.symbol_size[palette_entry(0, 3)], c.size) << c.name;
    }
}

TEST_F(PaletteEntry, UnknownKeyHaltsWithoutComposingAndABadClassStops)
{
    const std::int32_t before = mapview.symbology.back_color[palette_entry(3, 2)];
    // The three intensities are complete and valid, but the unknown key comes after them. The
    // colour must still be the old one, so it is not put together before the rest of the section
    // has been read.
    replay_from_menu("# BEGIN PALETTE ENTRY SECTION\r\n     # PALETTE TYPE:\r\n        Polygon\r\n"
                     "     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        2 \r\n"
                     "     # BACKGROUND COLOR RED INTENSITY (0-255):\r\n        1 \r\n"
                     "     # BACKGROUND COLOR GREEN INTENSITY (0-255):\r\n        1 \r\n"
                     "     # BACKGROUND COLOR BLUE INTENSITY (0-255):\r\n        1 \r\n"
                     "     # SYMBOL SHADE:\r\n        Solid\r\n# END PALETTE ENTRY SECTION\r\n");
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(report_text().find("Illegal key-phrase in batch file:\n   # SYMBOL SHADE:"), std::string::npos)
        << report_text();
    EXPECT_EQ(mapview.symbology.back_color[palette_entry(3, 2)], before);

    // Emptied so that a failure message below shows only the second replay's report.
    project.report_lines.clear();
    const symbology_record untouched = mapview.symbology;
    // Class 32 is one past the last. Its index would be 2 * 32 + 32 = 96, which is Area 0, so
    // without the stop the size 4 would land in another family's entry.
    replay_from_menu("# BEGIN PALETTE ENTRY SECTION\r\n     # PALETTE TYPE:\r\n        Flow\r\n"
                     "     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        32 \r\n"
                     "     # SYMBOL SIZE (1-25):\r\n        4 \r\n# END PALETTE ENTRY SECTION\r\n");
    EXPECT_FALSE(batch_succeeded()) << report_text();
    EXPECT_TRUE(mapview.symbology == untouched);
}

// Runs without the fixture, so it sets draw_kind and the few record entries it reads by itself.
TEST(PaletteKeywords, WordsAndCodesBothWays)
{
    const struct {
        int family;
        const char* style;
        std::int16_t style_code;
        const char* shape;
        std::int16_t shape_code;
    } cases[] = {
        {0, "Diagonal Cross", 7, "Square", 2},
        {1, "Dash-Dot_Dot", 4, "", 0},
        {2, "Shortening at destination only", 2, "Arc", 1},
        {3, "Upward Diagonal", 4, "", 0},
    };
    for (const auto& c : cases) {
        // A draw_kind raised by 16 still names its family: 18 finds the words and the entry of
        // family 2.
        mapview.draw_kind = static_cast<std::int16_t>(c.family + 16);
        std::int16_t index = 9;
        mapview.symbology.symbol_style[palette_entry(c.family, 9)] = c.style_code;
        mapview.symbology.symbol_shape[palette_entry(c.family, 9)] = c.shape_code;
        EXPECT_EQ(symbol_style_text(index), c.style);
        EXPECT_EQ(symbol_shape_text(index), c.shape);
        // Blanks around a word are ignored when it is turned into its code.
        EXPECT_EQ(symbol_style_code(std::string("  ") + c.style + " "), c.style_code);
        EXPECT_EQ(symbol_shape_code(c.shape), c.shape_code);
        EXPECT_EQ(symbol_style_code("solid"), 0); // exact, case and all
        // Code 8 has no word in any of the four families, so the text is empty.
        mapview.symbology.symbol_style[palette_entry(c.family, 9)] = 8;
        EXPECT_EQ(symbol_style_text(index), "");
    }
    mapview.draw_kind = 2;
    // "Wedge" is read as shape 2, the same code that is written as "Arrow".
    EXPECT_EQ(symbol_shape_code("Wedge"), 2);
    // A draw_kind of -1 gives the word of family 3.
    mapview.draw_kind = -1;
    EXPECT_EQ(palette_type_text(), "Polygon");
    EXPECT_EQ(palette_type_code(" Outline "), 1);
    // The family's word is "Outline". "Line" is not known and falls back to 0, the code of Point.
    EXPECT_EQ(palette_type_code("Line"), 0);

    const std::int32_t color = 0x7f123456; // a top byte that is no part of the colour
    // Red is the lowest byte, 0x56, then come green 0x34 and blue 0x12. The 0x7f above them must
    // not spill into blue.
    EXPECT_EQ(color_intensity(color, "R"), 0x56);
    EXPECT_EQ(color_intensity(color, "G"), 0x34);
    EXPECT_EQ(color_intensity(color, "B"), 0x12);
    // All bits of -1 are set, so the byte must come out as 255 and not as a negative number.
    EXPECT_EQ(color_intensity(-1, "B"), 255);
}

TEST_F(PaletteEntry, FullLogCosmeticsListOnlyTheChangedEntries)
{
    // After a load nothing differs.
    log_open();
    Cosmetics_dump();
    EXPECT_EQ(log_close(), "");
    // The dump leaves draw_kind at 4, one past Area's 3, so code that runs after it cannot rely on
    // the earlier family.
    EXPECT_EQ(mapview.draw_kind, 4);

    // Two edits come out class by class, Point before Area within a class.
    mapview.symbology.symbol_size[palette_entry(3, 1)] = 5;
    mapview.symbology.head_indent[palette_entry(0, 1)] = 3; // a field Point entries do not log still counts
    mapview.symbology.classic_wedge[palette_entry(2, 0)] = -1;
    log_open();
    Cosmetics_dump();
    const std::string text = log_close();
    const std::size_t flow0 =
        text.find("        Flow\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        0\r\n");
    const std::size_t point1 =
        text.find("        Point\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        1\r\n");
    const std::size_t area1 =
        text.find("        Polygon\r\n     # PALETTE NUMBER (LEFT-RIGHT/TOP-DOWN = 0-31):\r\n        1\r\n");
    ASSERT_NE(flow0, std::string::npos) << text;
    ASSERT_NE(point1, std::string::npos) << text;
    ASSERT_NE(area1, std::string::npos) << text;
    // The order is by class and then by family: Flow 0, Point 1, Area 1. Their array indexes are
    // 64, 1 and 97, so a plain walk through the arrays would put Point 1 first.
    EXPECT_LT(flow0, point1);
    EXPECT_LT(point1, area1);
    // Three entries were changed, so a count of three shows that no unchanged entry was written.
    std::size_t sections = 0;
    for (std::size_t at = text.find("# BEGIN PALETTE"); at != std::string::npos;
         at = text.find("# BEGIN PALETTE", at + 1))
        ++sections;
    EXPECT_EQ(sections, 3u);

    // The map cosmetics follow through their slot.
    static int map_cosmetics;
    map_cosmetics = 0; // a repeated run counts afresh
    // The counter is static so that the lambda needs no capture. The override has a name so that
    // it lives until the end of the test and is in place during the dump.
    const HookOverride map(map_cosmetics_dump_hook, [] { ++map_cosmetics; });
    Cosmetics_dump();
    EXPECT_EQ(map_cosmetics, 1);
}

TEST_F(PaletteEntry, AFullLogCarriesTheEditsOnTopOfTheProjectsSymbologyFile)
{
    // The project's file has Flow 3 red; Area 5 is edited after it was loaded.
    mapview.symbology.symbol_color[palette_entry(2, 3)] = 255;
    const std::string base = workspace.file("base.fsf");
    // SaveSymbology_effe takes its target from this path, so it is set before the call.
    shell.result_file_path = base;
    SaveSymbology_effe();
    project.project_file_name = workspace.file("styled.fpf");
    ProjectRecord record = test::default_record();
    // The project record names the symbology file. That is how the replay further down finds the
    // red of Flow 3 without an entry for it in the log.
    record_store(record.symbology_file, base);
    qv::workspace.project_record = record;
    project_record_write();
    // With the file active, Symbology_effe loads it, so the red Flow 3 counts as loaded and only
    // the edit of Area 5 below differs from it.
    mapfiles.active_symbology_file = base;
    Symbology_effe();
    mapview.symbology.symbol_size[palette_entry(3, 5)] = 9;
    const symbology_record edited = mapview.symbology;

    const std::string log = workspace.file("QVlog001.flg");
    // The file name is queued before the click, because choosing the Full Log mode asks for it.
    ui.queue_file(log);
    MainOptiIOmode_Click(3); // Options > Mode of Operation > Full Log
    ASSERT_GT(project.log_file_number, 0);
    // Going back to interactive mode ends the log, so that the text read next is complete.
    shell.io_mode = io::interactive;
    IOmode_effe();
    const std::string text = test::read_file(log);
    // The entry stands inside the project section and is therefore indented five columns deeper
    // than in the tests above.
    const std::size_t entry_at = text.find("     # BEGIN PALETTE ENTRY SECTION\r\n          # PALETTE TYPE:\r\n"
                                           "             Polygon\r\n");
    ASSERT_NE(entry_at, std::string::npos) << text;
    EXPECT_LT(entry_at, text.find("# END PROJECT SECTION"));
    // Searching from 30 characters on skips the name in the BEGIN line. The next match must be the
    // one in the END line, 6 characters after its "# END ", so there is exactly one entry and Flow
    // 3 is not logged.
    EXPECT_EQ(text.find("PALETTE ENTRY", entry_at + 30), text.find("# END PALETTE ENTRY", entry_at) + 6) << text;

    // Replayed from the start-up state: the file, then the edit.
    reset_program_state();
    shell.workspace_folder = workspace.str();
    shell.application_folder = workspace.str();
    Symbology_effe();
    // Only the part from the project section on is replayed, without the lines the log has before
    // it.
    replay_from_menu(text.substr(text.find("# BEGIN PROJECT SECTION")));
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_TRUE(mapview.symbology == edited);
    EXPECT_EQ(mapfiles.active_symbology_file, base);
    // The reference holds what the file gave, size 1 for Area 5, while the live record has the
    // edited 9. Were the edit in both, a later Full log would no longer list it.
    EXPECT_EQ(mapview.symbology_reference.symbol_size[palette_entry(3, 5)], 1);
}

} // namespace
} // namespace qv

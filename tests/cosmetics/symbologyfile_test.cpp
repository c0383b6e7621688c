// The symbology file: the built-in palettes byte for byte, load and save
// round trips, the two older layouts, a file of a wrong length, safe
// rewrites; and the save, reset and default commands in this process.
#include "cosmetics/symbologycmd.h"
#include "cosmetics/symbologyfile.h"
#include "mapfiles/state.h"
#include "mapview/state.h"
#include "project/batchfile.h"
#include "project/state.h"
#include "shell/menutree.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "cosmetics_test_support.h"
#include "../workspace/workspace_test_support.h"
#include "workspace/hooks.h"
#include "workspace/projectfile.h"
#include "workspace/state.h"

#include <filesystem>
#include <string>

namespace qv {
namespace {

using test::palette_entry;

// Formats n bytes as spaced pairs, so bytes C8 and 10 give "C8 10". Reading past the end throws
// through at(), hence the length check before its use.
std::string hex(const std::string& bytes, std::size_t at, std::size_t n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = at; i < at + n; ++i) {
        // Unsigned before the shift: a plain char such as 0x9F may be negative and would index
        // digits out of range.
        const auto b = static_cast<unsigned char>(bytes.at(i));
        out += std::string(out.empty() ? "" : " ") + digits[b >> 4] + digits[b & 15];
    }
    return out;
}

class SymbologyFile : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        Symbology_effe();
    }
    std::string save(const std::string& name)
    {
        // Stands in for the file dialog: the command takes its target from this path.
        shell.result_file_path = workspace.file(name);
        SaveSymbology_effe();
        return test::read_file(workspace.file(name));
    }
    void load(const std::string& name)
    {
        // Loading has no path argument; the command reads whichever file is active at the moment
        // of the call.
        mapfiles.active_symbology_file = workspace.file(name);
        Symbology_effe();
    }
    // Joins the message events since the transcript was last cleared, so a test that loads
    // repeatedly has to clear it between rounds.
    std::string messages() const
    {
        std::string all;
        for (const UiEvent& e : ui.events(UiEvent::Kind::message))
            all += e.text + "\n";
        return all;
    }
};

TEST_F(SymbologyFile, BuiltInPalettesSaveAsTheGoldenFileAndLoadBackEqual)
{
    EXPECT_EQ(mapview.draw_kind, 4);
    const std::string bytes = save("builtin.fsf");
    ASSERT_EQ(bytes.size(), 3840u);
    EXPECT_TRUE(test::matches_golden(bytes, "cosmetics/builtin.fsf"));
    // Backgrounds open the file, four bytes each: Flow 16 is entry 64 + 16 = 80, at byte 320.
    EXPECT_EQ(hex(bytes, 320, 4), "9F 9F 9F 00");  // Flow 16 background
    // Head sizes are 32-bit floats from byte 2304, so Flow 0, entry 64, is at 2304 + 256 = 2560.
    // The float -12 is C1400000, stored lowest byte first.
    EXPECT_EQ(hex(bytes, 2560, 4), "00 00 40 C1"); // Flow 0 head -12
    // This field takes two bytes an entry from byte 1536, so Point 31 lies at 1536 + 62 = 1598.
    EXPECT_EQ(hex(bytes, 1598, 2), "06 00");       // Point 31 Cross

    // An edited record loads back whole and is its own reference; saved
    // again it gives the same bytes.
    symbology_record& s = mapview.symbology;
    // The edits cover different kinds of field and three negative values. -7.25 has an exact
    // binary form, so the comparison after loading can be exact.
    s.head_size[palette_entry(2, 9)] = -7.25f;
    s.symbol_color[palette_entry(1, 30)] = 0x123456;
    s.head_stretch[palette_entry(2, 31)] = -300;
    s.classic_wedge[palette_entry(2, 4)] = -1;
    // A copy is needed because s refers to the live record, which the load below overwrites.
    const symbology_record edited = s;
    const std::string first = save("edited.fsf");
    load("edited.fsf");
    EXPECT_TRUE(mapview.symbology == edited);
    EXPECT_TRUE(mapview.symbology_reference == edited);
    EXPECT_EQ(save("again.fsf"), first);
    EXPECT_TRUE(messages().empty()) << messages();
}

TEST_F(SymbologyFile, OlderLayoutsFillTheirClassesAndMarkThemClassicWedge)
{
    const symbology_record builtin = mapview.symbology;
    // 512 bytes: 8 classes a family; Point class 0 red.
    std::string small(512, '\0');
    // With 8 classes in each of 4 families a four-byte field takes 32 * 4 = 128 bytes. Byte 128 is
    // thus the lowest byte of the first symbol colour, which is red.
    small[128] = '\xff';
    test::write_file(workspace.file("old8.fsf"), small);
    load("old8.fsf");
    // A reference, so the checks after the second load below see the new values through the same
    // name.
    const symbology_record& s = mapview.symbology;
    EXPECT_EQ(s.symbol_color[palette_entry(0, 0)], 255);
    // Zero comes from the file, which is zero apart from the one colour byte.
    EXPECT_EQ(s.back_color[palette_entry(0, 0)], 0);
    // Class 8 is beyond the old layout and keeps the built-in grey, 187 in each of red, green and
    // blue.
    EXPECT_EQ(s.symbol_color[palette_entry(0, 8)], 187 + 256 * 187 + 65536 * 187);
    for (int family = 0; family < 4; ++family) {
        for (int c = 0; c < 32; ++c) {
            // The classes read from the file are marked -1; the rest keep their built-in mark,
            // family by family, which also shows that the 8 classes are spread over the families
            // and not read as one run of 32.
            EXPECT_EQ(s.classic_wedge[palette_entry(family, c)],
                      c < 8 ? -1 : builtin.classic_wedge[palette_entry(family, c)])
                << family << "/" << c;
            if (c >= 8) {
                EXPECT_EQ(s.symbol_size[palette_entry(family, c)], builtin.symbol_size[palette_entry(family, c)]);
            }
        }
        // Class 0 is covered by the file, but head size is not among its five fields, so even
        // there the built-in value stands.
        EXPECT_EQ(s.head_size[palette_entry(family, 0)], builtin.head_size[palette_entry(family, 0)]);
    }
    EXPECT_TRUE(mapview.symbology_reference == mapview.symbology);
    EXPECT_EQ(mapfiles.active_symbology_file, workspace.file("old8.fsf"));

    // 2048 bytes: all 32 classes of the five fields.
    std::string middle = symbology_file_bytes(builtin).substr(0, 2048);
    // Entry 64 + 11 = 75 of the sizes at byte 1024. One byte is changed, the lowest, so reading 9
    // back relies on the upper three bytes of the built-in size being zero.
    middle[1024 + 4 * 75] = 9; // Flow 11 size
    test::write_file(workspace.file("old32.fsf"), middle);
    load("old32.fsf");
    EXPECT_EQ(s.symbol_size[palette_entry(2, 11)], 9);
    // The last class is now marked too, where the 8-class file left classes from 8 up alone.
    EXPECT_EQ(s.classic_wedge[palette_entry(2, 31)], -1);
    EXPECT_EQ(s.head_size[palette_entry(2, 31)], builtin.head_size[palette_entry(2, 31)]);
}

TEST_F(SymbologyFile, AFileOfAnotherLengthIsDroppedFromTheProject)
{
    // One byte more than the current layout, and an empty file: neither matches 512, 2048 or 3840
    // bytes.
    for (const std::size_t length : {std::size_t{3841}, std::size_t{0}}) {
        // Otherwise the message from the first length would satisfy the search for the second.
        ui.clear_transcript();
        test::write_file(workspace.file("bad.fsf"), std::string(length, '\1'));
        record_store(qv::workspace.project_record.symbology_file, workspace.file("bad.fsf"));
        // An edit that has to vanish, so the built-in 2 below proves the palettes were really put
        // back and not just left alone.
        mapview.symbology.symbol_size[palette_entry(1, 1)] = 77;
        load("bad.fsf");
        EXPECT_NE(messages().find("Reference to Symbology File no longer valid:\r\n" + workspace.file("bad.fsf") +
                                  "\r\n\r\nFile will be removed from project"),
                  std::string::npos)
            << messages();
        // Both the path in use and the one in the project record have to change, or the project
        // would go on naming the rejected file.
        EXPECT_EQ(mapfiles.active_symbology_file, "[Default]");
        EXPECT_EQ(record_field(qv::workspace.project_record.symbology_file), "[Default]");
        EXPECT_EQ(mapview.symbology.symbol_size[palette_entry(1, 1)], 2); // built-in
        EXPECT_TRUE(mapview.symbology_reference == mapview.symbology);
        // A rejected file is reported and replaced by the default; it does not count as an abort,
        // so the command flow can continue.
        EXPECT_EQ(shell.abort_flag, 0);
    }
}

TEST_F(SymbologyFile, SavesReplaceLongerFilesWholeAndFailuresKeepTheOldFile)
{
    // Longer than 3840 bytes: writing over it in place would leave a tail of 1160 old bytes.
    test::write_file(workspace.file("long.fsf"), std::string(5000, 'x'));
    EXPECT_EQ(save("long.fsf").size(), 3840u);

    // A folder where the file should be: reported, nothing written.
    std::filesystem::create_directory(workspace.file("folder.fsf"));
    shell.result_file_path = workspace.file("folder.fsf");
    SaveSymbology_effe();
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(std::filesystem::is_directory(workspace.file("folder.fsf")));

    // A replayed section without a file name is an error, not a file "".
    shell.abort_flag = 0;
    // Blanks alone count as no name. The flag was set back to 0 first, so the -1 below comes from
    // this call and not from the folder case.
    shell.result_file_path = "  ";
    SaveSymbology_effe();
    EXPECT_EQ(shell.abort_flag, -1);
}

TEST_F(SymbologyFile, WithinAProjectTheLastSaveIsWhatAResetReturnsTo)
{
    // The project name and a default record put the test within a project. That makes a save adopt
    // its file as the active one, which the menu test below shows does not happen without a
    // project.
    project.project_file_name = workspace.file("styled.fpf");
    qv::workspace.project_record = test::default_record();
    project_record_write();
    // Bound to the live record, so it follows the edits and the reset without being fetched again.
    std::int32_t& size = mapview.symbology.symbol_size[palette_entry(2, 3)];
    size = 5;
    save("mine.fsf");
    EXPECT_EQ(record_field(qv::workspace.project_record.symbology_file), workspace.file("mine.fsf"));
    EXPECT_EQ(mapfiles.active_symbology_file, workspace.file("mine.fsf"));
    EXPECT_EQ(mapview.symbology_reference.symbol_size[palette_entry(2, 3)], 5);
    // Saved again over the file in use, then edited: the reset gives the save.
    size = 6;
    // The path is the same as before, so the reference must be refreshed by the save itself and
    // not by a change of file name.
    save("mine.fsf");
    size = 7;
    // The reset takes its family from draw_kind, and 2 is Flow, the family edited here.
    mapview.draw_kind = 2;
    SymbologyReset_effe();
    // 6 is the last saved value; 5 would be a stale reference and 7 a reset that did nothing.
    EXPECT_EQ(size, 6);
}

TEST_F(SymbologyFile, ResetsReturnToWhatWasLoadedFamilyByFamily)
{
    symbology_record& s = mapview.symbology;
    const symbology_record loaded = s;
    // One edit in each of Flow, Point and Area, so that each reset can be seen to restore its own
    // family and leave the others.
    s.symbol_color[palette_entry(2, 3)] = 1;
    s.symbol_size[palette_entry(0, 5)] = 9;
    s.symbol_size[palette_entry(3, 30)] = 9;
    log_open();
    // The index picks the item of the family, 2 for Flow, and draw_kind holds the same number
    // afterwards.
    menu_click(menu_position("MainSymbRese", 2));
    const std::string log = log_close();
    EXPECT_EQ(s.symbol_color[palette_entry(2, 3)], loaded.symbol_color[palette_entry(2, 3)]);
    // The Point edit survives both this reset and the Area one below; it goes with the default
    // command at the end.
    EXPECT_EQ(s.symbol_size[palette_entry(0, 5)], 9);
    EXPECT_EQ(s.symbol_size[palette_entry(3, 30)], 9);
    EXPECT_EQ(mapview.draw_kind, 2);
    EXPECT_NE(log.find("# MENU BUTTON: reset flow symbology\r\n"
                       "# BEGIN RESET SYMBOLOGY SECTION\r\n     # SYMBOL TYPE:\r\n        Flow\r\n"
                       "# END RESET SYMBOLOGY SECTION\r\n"),
              std::string::npos)
        << log;

    // A replayed Area reset touches the Area family only and records its item.
    replay_from_menu("# BEGIN RESET SYMBOLOGY SECTION\r\n     # SYMBOL TYPE:\r\n        Area\r\n"
                     "# END RESET SYMBOLOGY SECTION\r\n");
    EXPECT_EQ(s.symbol_size[palette_entry(3, 30)], loaded.symbol_size[palette_entry(3, 30)]);
    EXPECT_EQ(s.symbol_size[palette_entry(0, 5)], 9);
    EXPECT_EQ(shell.current_command, "reset area symbology");

    // The default without a project: "[Default]", every family built-in again.
    mapfiles.active_symbology_file = "elsewhere.fsf";
    log_open();
    menu_click(menu_position("FileReseSymb"));
    const std::string all = log_close();
    EXPECT_TRUE(s == loaded);
    EXPECT_EQ(mapfiles.active_symbology_file, "[Default]");
    EXPECT_EQ(mapview.draw_kind, 4);
    const std::size_t at = all.find("# BEGIN DEFAULT SYMBOLOGY SECTION\r\n     # SYMBOL TYPE:\r\n        All\r\n");
    ASSERT_NE(at, std::string::npos) << all;
    std::size_t from = at;
    for (const char* family : {"Point", "Line", "Flow", "Area"}) {
        // Each search starts at the previous hit, so the families must follow the All section in
        // the order Point, Line, Flow, Area. Once one is not found, the later searches start at
        // npos and fail too.
        from = all.find(std::string("# SYMBOL TYPE:\r\n        ") + family, from);
        EXPECT_NE(from, std::string::npos) << family << all;
    }
}

TEST_F(SymbologyFile, ReadersTakeTheOlderSaveKeyAndRefuseAFamilyWithoutAnItem)
{
    // "# SAVE AS:" gives the whole path.
    replay_from_menu("# BEGIN SAVE SYMBOLOGY FILE SECTION\r\n     # SAVE AS:\r\n        " + workspace.file("old.fsf") +
                     "\r\n# END SAVE SYMBOLOGY FILE SECTION\r\n");
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::read_file(workspace.file("old.fsf")).size(), 3840u);
    EXPECT_EQ(shell.current_command, "save all symbology settings to file");

    // An unknown family word keeps draw_kind, here 4 after the load: no item
    // of that number, so the replay stops and nothing is reset.
    mapview.symbology.symbol_size[palette_entry(0, 0)] = 9;
    // Drops the report of the first replay, leaving the second to be judged on its own lines.
    project.report_lines.clear();
    mapview.draw_kind = 4;
    replay_from_menu("# BEGIN RESET SYMBOLOGY SECTION\r\n     # SYMBOL TYPE:\r\n        Everything\r\n"
                     "# END RESET SYMBOLOGY SECTION\r\n");
    EXPECT_FALSE(batch_succeeded()) << report_text();
    EXPECT_EQ(mapview.symbology.symbol_size[palette_entry(0, 0)], 9);
}

TEST_F(SymbologyFile, TheMenuSaveProposesANumberedNameAndACancelWritesNothing)
{
    ui.queue_file_cancel();
    menu_click(menu_position("FileSaveSymb"));
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(ui.dialogs().empty());
    EXPECT_EQ(ui.dialogs().back().file_name, "QVsym001.fsf");
    EXPECT_EQ(ui.dialogs().back().dialog_title, "Save Symbology File As");
    EXPECT_EQ(shell.abort_flag, -1);
    // The workspace may hold other files; what matters is that the proposed name was not written.
    EXPECT_TRUE(std::filesystem::is_empty(workspace.path()) ||
                !std::filesystem::exists(workspace.file("QVsym001.fsf")));

    // The test does not clear abort_flag after the cancel: the next click has to work with nothing
    // done in between.
    ui.queue_file(workspace.file("mine.fsf"));
    log_open();
    menu_click(menu_position("FileSaveSymb"));
    const std::string log = log_close();
    // The chosen path is split into a folder with its closing slash and a bare name, the two keys
    // that a replay joins again.
    EXPECT_NE(log.find("# MENU BUTTON: save all symbology settings to file\r\n"
                       "# BEGIN SAVE SYMBOLOGY FILE SECTION\r\n     # SAVE IN FOLDER:\r\n        " +
                       workspace.str() +
                       "/\r\n     # SAVE AS FILE:\r\n        mine.fsf\r\n"
                       "# END SAVE SYMBOLOGY FILE SECTION\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(test::read_file(workspace.file("mine.fsf")), symbology_file_bytes(mapview.symbology));
    // Without a project the file is only written.
    EXPECT_EQ(mapfiles.active_symbology_file, "[Default]");
}

// The menu's save may write over the project's own symbology file, and
// its replay too; over another file the project holds it is refused and
// the file stays as it was.
TEST_F(SymbologyFile, TheSaveWritesTheProjectsOwnSymbologyFileButNoOtherHeldFile)
{
    test::write_file(workspace.file("mine.fsf"), "older settings");
    test::write_file(workspace.file("roads.bna"), "\"A\",-2\r\n0,0\r\n10,0\r\n");
    // Set directly, without a load, so the text in the file is not read as a symbology; it just
    // makes the path one the project holds.
    mapfiles.active_symbology_file = workspace.file("mine.fsf");
    mapfiles.bna_file_path = workspace.file("roads.bna");
    ui.queue_file(workspace.file("mine.fsf"));
    log_open();
    menu_click(menu_position("FileSaveSymb"));
    const std::string log = log_close();
    EXPECT_EQ(test::read_file(workspace.file("mine.fsf")), symbology_file_bytes(mapview.symbology));

    // Puts the old text back, so that the replay has to write the file itself for the check to
    // hold.
    test::write_file(workspace.file("mine.fsf"), "older settings");
    // Starts at the section and so leaves out the menu line before it. If the section were not in
    // the log, substr would throw on npos.
    replay_from_menu(log.substr(log.find("# BEGIN SAVE SYMBOLOGY FILE SECTION")));
    EXPECT_TRUE(batch_succeeded()) << report_text();
    EXPECT_EQ(test::read_file(workspace.file("mine.fsf")), symbology_file_bytes(mapview.symbology));

    project.report_lines.clear();
    replay_from_menu("# BEGIN SAVE SYMBOLOGY FILE SECTION\r\n     # SAVE IN FOLDER:\r\n        " + workspace.str() +
                     "/\r\n     # SAVE AS FILE:\r\n        roads.bna\r\n# END SAVE SYMBOLOGY FILE SECTION\r\n");
    EXPECT_FALSE(batch_succeeded());
    EXPECT_NE(
        report_text().find("it would replace " + workspace.file("roads.bna") + ", the project's open Import File"),
        std::string::npos)
        << report_text();
    // The refusal has to come before the target is touched: the import file keeps its exact bytes.
    EXPECT_EQ(test::read_file(workspace.file("roads.bna")), "\"A\",-2\r\n0,0\r\n10,0\r\n");
}

} // namespace
} // namespace qv

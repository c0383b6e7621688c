// Discrete shading of an area map by a field of its attribute table, as a
// replayed DRAW section: the classes' colours on the picture, the legend,
// the selection afterwards and the table's proof against the map.
#include "bna/linemap.h"
#include "bna/polygonmap.h"
#include "mapfiles/rcdata.h"
#include "mapfiles/state.h"
#include "mapview/discrete.h"
#include "mapview/drawing.h"
#include "mapview/legend.h"
#include "mapview/state.h"
#include "mapview/symbology.h"
#include "platform/dbase.h"
#include "platform/files.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "mapview/mapview_test_support.h"
#include "support/test_env.h"
#include "tables/state.h"

#include <QColor>

namespace qv {
namespace {

// Checks shading by attribute value through log text: section() writes a DRAW section, replay()
// appends it to the opening part of a stored log and runs it, and at() and area_class() compare
// the resulting pixel with the palette. Map, table, picture and legend live in globals that the
// replay fills, so a test replays first and inspects afterwards. Classes are numbered by the order
// in which values first appear in the table and wrap at the maximum. Other tests call the dialog
// preparation, the log writer, the line variant and the table naming directly.
std::string section(const std::string& field, int classes)
{
    return "# MENU BUTTON: maps\n   # MENU BUTTON: discrete shading\n# BEGIN DRAW SECTION\n"
           "     # DRAW OPTION:\n        discrete shading\n     # NAME DISCRETE SHADE FIELD:\n        " +
           field + "\n     # MAXIMUM NUMBER OF CLASSES:\n        " + std::to_string(classes) + "\n# END DRAW SECTION\n";
}

class DiscreteShading : public test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // Three apart squares: A and B of size 4, C of size 2.
        test::convert_regions(workspace, "\"A\",5\r\n0,0\r\n2,0\r\n2,2\r\n0,2\r\n0,0\r\n"
                                         "\"B\",5\r\n3,0\r\n5,0\r\n5,2\r\n3,2\r\n3,0\r\n"
                                         "\"C\",5\r\n6,0\r\n7,0\r\n7,2\r\n6,2\r\n6,0\r\n");
        // The stored log is cut before its first maps command, which leaves the header and the
        // commands that open the map. Each test then supplies its own draw section in place of the
        // stored one.
        std::string full = test::fixture_log("draw_replay.flg", workspace);
        const std::size_t draw = full.find("# MENU BUTTON: maps");
        log = full.substr(0, draw);
        symbology_builtin_load();
    }
    void replay(const std::string& draw_sections)
    {
        // Replaying from the menu starts at the file command, so the header lines before it are
        // dropped here; the test that runs the whole program keeps them.
        replay_from_menu(log.substr(log.find("# MENU BUTTON: file")) + draw_sections);
    }
    static QColor area_class(int k)
    {
        // Area colours start at three times palette_classes in the shared colour table, while the
        // line test below reads its colours from one times palette_classes.
        return color_of(mapview.symbology.symbol_color[static_cast<std::size_t>(3 * palette_classes + k)]);
    }
    static QColor at(float x, float y)
    {
        QPoint p;
        // Were the point outside the picture, p would not be a usable pixel; the expectation
        // reports that before the colour comparison confuses matters.
        EXPECT_TRUE(picture_point(x, y, p));
        return mapview.picture.image.pixelColor(p);
    }

    std::string log;
};

TEST_F(DiscreteShading, EachValueShadesItsAreasInItsClassColour)
{
    replay(section("size", 5));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // If the first two classes had the same colour, the pixel checks below could not tell them
    // apart.
    ASSERT_NE(area_class(0), area_class(1));
    // A and B have size 4 and C has size 2. The 4 is met first and takes class 0, so C gets class
    // 1 although its value is smaller: numbering follows appearance, not magnitude.
    EXPECT_EQ(at(1, 1), area_class(0));
    EXPECT_EQ(at(4, 1), area_class(0));
    EXPECT_EQ(at(6.5f, 1), area_class(1));
    EXPECT_EQ(at(8.5f, 5), QColor(Qt::white));
    ASSERT_EQ(mapview.legend_count, 2);
    // Legend entries count from 1, so with a count of 2 the last one is at index 2. The field was
    // given as "size" and appears in capitals.
    EXPECT_NE(mapview.legend_entries[2].text.find("SIZE: "), std::string::npos) << mapview.legend_entries[2].text;
    // The class mask is gone: every polygon is selected again.
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
        EXPECT_TRUE(rc_table.row().selectcode) << rc_table.row().Label;
}

TEST_F(DiscreteShading, ValuesWrapOverTheClassesAndOneClassShadesAllAlike)
{
    replay(section("LABEL", 2));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    // Three labels over two classes: A is value 0, B is 1, and C is 2, which wraps to 2 mod 2 = 0.
    // A and C therefore share a colour and one legend line, "A C ".
    EXPECT_EQ(at(1, 1), area_class(0));
    EXPECT_EQ(at(4, 1), area_class(1));
    EXPECT_EQ(at(6.5f, 1), area_class(0));
    ASSERT_EQ(mapview.legend_count, 2);
    EXPECT_NE(mapview.legend_entries[1].text.find("regions.00x\r\n  LABEL: A C "), std::string::npos)
        << mapview.legend_entries[1].text;

    // Fewer than one class draws as one class, not as a division by zero.
    replay(section("LABEL", 0));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(at(4, 1), area_class(0));
    EXPECT_EQ(at(6.5f, 1), area_class(0));
}

TEST_F(DiscreteShading, NullValuesStayUnshadedButSelected)
{
    {
        // Overwrites the attribute table that belongs to the map regions.006. Its labels stay A,
        // B, C in the map's order, because a table that does not match the map is refused. The
        // inner scope ends the writer before the replay reads the file.
        dbase::TableWriter table(workspace.file("REGIONS1.DBF"),
                                 {dbase::character_field("LABEL", 32), dbase::numeric_field("VALUE", 10, 1)});
        table.append({std::string("A"), 1.0});
        table.append({std::string("B"), 1.0});
        // An empty Value is a null, which is given no class and no legend entry, so the count
        // below is 1 and C keeps the white background.
        table.append({std::string("C"), dbase::Value()});
        table.commit();
    }
    replay(section("VALUE", 5));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(at(1, 1), area_class(0));
    EXPECT_EQ(at(4, 1), area_class(0));
    EXPECT_EQ(at(6.5f, 1), QColor(Qt::white));
    ASSERT_EQ(mapview.legend_count, 1);
    EXPECT_NE(mapview.legend_entries[1].text.find("VALUE: 1 "), std::string::npos) << mapview.legend_entries[1].text;
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
        EXPECT_TRUE(rc_table.row().selectcode) << rc_table.row().Label;
}

TEST_F(DiscreteShading, MissingFieldAndForeignTableFailTheReplay)
{
    replay(section("NOSUCH", 3));
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_NE(report_text().find("Field NOSUCH not found in "), std::string::npos) << report_text();

    // A table whose labels do not follow the map's objects is refused.
    const std::string table = workspace.file("REGIONS1.DBF");
    std::string bytes = test::read_file(table);
    // The label is padded with blanks to its field width, so an A followed by three blanks finds
    // it in the raw file. Swapping one byte for another keeps record lengths and offsets valid,
    // which makes the label the one thing wrong with the table.
    const std::size_t a = bytes.find("A   ");
    ASSERT_NE(a, std::string::npos);
    bytes[a] = 'Z';
    test::write_file(table, bytes);
    replay(section("SIZE", 3));
    EXPECT_FALSE(project.batch_run_succeeded);
    EXPECT_NE(report_text().find("Record  1 from file "), std::string::npos) << report_text();
    // With A turned into Z the lowest label left is B, and B is what the refusal reports for
    // record 1.
    EXPECT_NE(report_text().find("Label found: B"), std::string::npos) << report_text();
}

TEST_F(DiscreteShading, FieldDialogIsPreparedFromAProvenTable)
{
    // An empty draw section opens the map without drawing, which gives quorattr_init a map to find
    // the table for.
    replay("");
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    menubutton_dump("&Discrete Shading");
    std::int32_t records = 0;
    quorattr_init(records);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(records, 3);
    EXPECT_TRUE(quorattr.loaded);
    EXPECT_EQ(quorattr.caption, "Discrete Shading");
    EXPECT_EQ(quorattr.FileInfo, path_filename(tables.field_source_file));
    // The two parts join without a separator, so the folder text has to end in one.
    EXPECT_EQ(quorattr.FolderInfo + quorattr.FileInfo, tables.field_source_file);
    EXPECT_EQ(quorattr.RecCount, " 3");
    EXPECT_EQ(quorattr.FldCount, number_text(tables.table_field_count));
    EXPECT_TRUE(quorattr.CBXattr.empty());

    // No map: the table named after nothing is missing.
    mapfiles.map_kind = 0;
    // Drops earlier messages, so the single one counted below comes from the call without a map.
    ui.clear_transcript();
    quorattr_init(records);
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(quorattr.loaded);
    ASSERT_EQ(ui.events(UiEvent::Kind::message).size(), 1u);
}

TEST_F(DiscreteShading, FullLogReplaysThroughTheProgram)
{
    // Here the log keeps its header, as a separate program run reads the file from its beginning.
    const int status = test::replay_program(workspace, "discrete.flg", log + section("SIZE", 3));
    const std::string report = test::read_file(workspace.file("discrete_run.txt"));
    EXPECT_EQ(status, 0) << test::read_file(workspace.file("run.err")) << report;
    EXPECT_NE(report.find("processed successfully!"), std::string::npos) << report;
}

TEST_F(DiscreteShading, SectionIsWrittenClosedAndReplaysAlike)
{
    replay(section("LABEL", 3));
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    project.log_file_name = workspace.file("log.flg");
    project.log_file_number = static_cast<std::int16_t>(file_free());
    file_open(project.log_file_number, project.log_file_name, OpenMode::output);
    menubutton_dump("&Discrete Shading");
    // The replay before this left LABEL and three classes behind; field, class limit and draw kind
    // are set by hand to what the dialog would hand over, and draw_effe then both draws and writes
    // the section.
    tables.field_source_file = attribute_table_path();
    mapview.attribute_field = "SIZE";
    mapview.cutoff_max = 1;
    mapview.draw_kind = 3;
    draw_effe();
    // Closed before it is read back, so that buffered lines are on disk, and the number is cleared
    // before the next replay.
    file_close(project.log_file_number);
    project.log_file_number = 0;
    const std::string written = test::read_file(project.log_file_name);
    EXPECT_NE(written.find("        discrete shading\r\n     # NAME DISCRETE SHADE FIELD:\r\n        SIZE\r\n"
                           "     # MAXIMUM NUMBER OF CLASSES:\r\n        1\r\n# END DRAW SECTION\r\n"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("PALETTE"), std::string::npos) << written;
    EXPECT_EQ(at(6.5f, 1), area_class(0));

    std::string again = written.substr(written.find("# BEGIN DRAW SECTION"));
    // The written limit of 1 stays in the section, so B, the second label, falls to 1 mod 1 =
    // class 0, where the first replay with three classes gave it class 1. The written lines end in
    // CR LF, those of section() in LF; both replay.
    again.replace(again.find("SIZE"), 4, "LABEL");
    replay(again);
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    EXPECT_EQ(at(4, 1), area_class(0));
}

TEST_F(DiscreteShading, LinesAreDrawnOneClassPerValueOfTheTable)
{
    std::string bna = workspace.file("roads.bna");
    // In the BNA text a negative count marks an open line: -2 is a line of two points. The three
    // lie at y = 1, 5 and 9, and the pixels are read at their middles.
    test::write_file(bna, "\"A\",-2\r\n0,1\r\n10,1\r\n\"B\",-2\r\n0,5\r\n10,5\r\n\"C\",-2\r\n0,9\r\n10,9\r\n");
    std::string map = workspace.file("roads.006");
    BNA2QV_line_effe(bna, map);
    ASSERT_EQ(shell.abort_flag, 0);
    std::string lines_log = log.substr(log.find("# MENU BUTTON: file"));
    // The stored log opens regions.006; replacing those 11 characters makes the same commands open
    // the line map. The section names no class limit, so the three labels get three classes.
    lines_log.replace(lines_log.find("regions.006"), 11, "roads.006");
    replay_from_menu(lines_log + "# MENU BUTTON: maps\n   # MENU BUTTON: discrete drawing\n# BEGIN DRAW SECTION\n"
                                 "     # DRAW OPTION:\n        discrete drawing\n     # NAME DISCRETE SHADE FIELD:\n"
                                 "        LABEL\n# END DRAW SECTION\n");
    ASSERT_TRUE(project.batch_run_succeeded) << report_text();
    const auto line_class = [](int k) {
        return color_of(mapview.symbology.symbol_color[static_cast<std::size_t>(palette_classes + k)]);
    };
    ASSERT_NE(line_class(0), line_class(1));
    EXPECT_EQ(at(5, 1), line_class(0));
    EXPECT_EQ(at(5, 5), line_class(1));
    EXPECT_EQ(at(5, 9), line_class(2));
    ASSERT_EQ(mapview.legend_count, 3);
    EXPECT_NE(mapview.legend_entries[3].text.find("roads.00x\r\n  LABEL: C"), std::string::npos)
        << mapview.legend_entries[3].text;
}

TEST(AttributeTable, NamedFromTheMapAndItsKind)
{
    // No fixture resets the globals here, so they are saved and put back by hand. The loop uses
    // EXPECT, which lets a failing case still reach the restoring lines.
    const MapfilesState kept_map = mapfiles;
    const std::string kept_extension = tables.db_extension;
    struct Case {
        const char* map;
        std::int16_t kind;
        const char* table;
    };
    for (const Case& c :
         {Case{"/maps/city.001", 1, "/maps/CITY0001.DBF"}, Case{"/maps/roads.001", 2, "/maps/ROADS003.DBF"},
          Case{"/maps/longnamed.001", 1, "/maps/LONGNAM1.DBF"}}) {
        mapfiles.map_file_path = c.map;
        mapfiles.map_kind = c.kind;
        tables.db_extension = "DBF";
        EXPECT_EQ(attribute_table_path(), c.table) << c.map;
    }
    mapfiles = kept_map;
    tables.db_extension = kept_extension;
}

} // namespace
} // namespace qv

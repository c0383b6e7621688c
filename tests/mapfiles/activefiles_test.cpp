// Closing active files by kind code, and the naming of the data files.
#include "mapfiles/activefiles.h"

#include "mapfiles/datafiles.h"
#include "mapfiles/state.h"
#include "shell/filedialogs.h"
#include "shell/state.h"
#include "support/test_env.h"

namespace qv {
namespace {

// Checks what closing an active file clears in the shared mapfiles state, and how data files are
// named and recognised. The closing tests fill every slot with open_everything, then close one
// kind through a code left in file_kind_code, since closefile_effe takes no argument. Comparing
// the cleared fields with the ones that survive shows how far each closing reaches. The naming
// tests need no project and work on plain strings.
class ActiveFiles : public test::ProgramTest {
protected:
    void open_everything()
    {
        mapfiles.map_file_path = "roads.006";
        mapfiles.origin_file_path = "TOWNS001.DBF";
        mapfiles.destination_file_path = "TOWNS001.DBF";
        mapfiles.flow_file_path = "TRIPS002.DBF";
        mapfiles.flow_origin_field = "ORIG";
        mapfiles.flow_destination_field = "DEST";
        mapfiles.flow_size_field = "FLOW";
        mapfiles.distance_table_path = "dist.010";
        mapfiles.flow_table_path = "flows.013";
        mapfiles.active_bitmap_file = "back.bmp";
        mapfiles.active_symbology_file = "my.sym";
        mapfiles.map_kind = map_kind_code::line;
        // A nonzero flag in every slot lets a test see which ones a closing resets to 0.
        for (auto& s : mapfiles.active_file_slots)
            s.subset_flag = -1;
        mapfiles.selection_menu_checked.fill(true);
    }
    void close(const char* code)
    {
        mapfiles.file_kind_code = code;
        closefile_effe();
    }
};

// Origin and destination name the same table here. Closing either one also drops the distance
// table, the flow table and the flow file, but leaves the map alone.
TEST_F(ActiveFiles, ClosingALocationFileDropsTablesAndFlows)
{
    for (const char* code : {"ORG", "DST"}) {
        open_everything();
        close(code);
        EXPECT_EQ(code == std::string("ORG") ? mapfiles.origin_file_path : mapfiles.destination_file_path, "");
        // Slot 2 belongs to the origin file and slot 3 to the destination file; the map uses slot
        // 1.
        EXPECT_EQ(mapfiles.active_file_slots[code == std::string("ORG") ? 2 : 3].subset_flag, 0);
        EXPECT_EQ(mapfiles.distance_table_path, "");
        EXPECT_EQ(mapfiles.flow_table_path, "");
        EXPECT_EQ(mapfiles.flow_file_path, "");
        EXPECT_EQ(mapfiles.flow_size_field, "");
        EXPECT_FALSE(mapfiles.selection_menu_checked[selection_menu::flow]);
        EXPECT_EQ(mapfiles.map_file_path, "roads.006");
    }
}

TEST_F(ActiveFiles, EachCodeDropsItsOwnKind)
{
    open_everything();
    close("001");
    EXPECT_EQ(mapfiles.map_file_path, "");
    EXPECT_EQ(mapfiles.map_kind, 0);
    EXPECT_FALSE(mapfiles.selection_menu_checked[selection_menu::map]);
    EXPECT_EQ(mapfiles.active_file_slots[1].subset_flag, 0);
    EXPECT_EQ(mapfiles.origin_file_path, "TOWNS001.DBF");

    // The closings build on each other without reopening, so the distance table has to survive
    // this step for the later 010 to have something to close.
    close("XYZ");
    EXPECT_EQ(mapfiles.flow_file_path, "");
    EXPECT_EQ(mapfiles.flow_origin_field, "");
    EXPECT_EQ(mapfiles.distance_table_path, "dist.010") << "a flow file takes nothing with it";

    close("BMP");
    EXPECT_EQ(mapfiles.active_bitmap_file, "[None]");
    close("SYM");
    EXPECT_EQ(mapfiles.active_symbology_file, "[Default]");
    close("010");
    EXPECT_EQ(mapfiles.distance_table_path, "");
    close("013");
    EXPECT_EQ(mapfiles.flow_table_path, "");

    shell.workspace_folder = "/elsewhere";
    close("WRK");
    EXPECT_EQ(shell.workspace_folder, shell.application_folder);

    // Everything is filled again because the steps above emptied most fields, and an unknown code
    // could not be seen to spare them.
    open_everything();
    close("QQQ");
    EXPECT_EQ(mapfiles.origin_file_path, "TOWNS001.DBF") << "an unknown code closes nothing";
    EXPECT_EQ(mapfiles.map_file_path, "roads.006");
    EXPECT_EQ(shell.abort_flag, 0);
}

TEST_F(ActiveFiles, TheSaveDialogSeesTheActiveFilesByFullPath)
{
    mapfiles.map_file_path = "roads.006";
    mapfiles.flow_file_path = "TRIPS002.DBF";
    const ActiveFileList files = active_files();
    // The fatal check protects the indexing below, which reaches up to entry 4.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[1], (std::pair<std::string, std::string>{"Map File", workspace.file("roads.006")}));
    // An inactive file stays an empty string instead of turning into the bare workspace folder.
    EXPECT_EQ(files[2].second, "") << "no origin file";
    EXPECT_EQ(files[4], (std::pair<std::string, std::string>{"Flow File", workspace.file("TRIPS002.DBF")}));
}

// The stem is put in upper case, cut to seven characters or filled with zeros, and ended by 1 for
// polygons or 3 otherwise, which makes eight. So riv gives RIV + 0000 + 1 and roadnetwork gives
// ROADNET + 3. The last extension alone is removed, so a.b.006 keeps A.B, and the folder keeps its
// case.
TEST(DataFileNaming, AttributeTablesAreNamedFromTheStem)
{
    const struct {
        const char* map;
        bool polygons;
        const char* table;
    } cases[] = {
        {"/maps/riv.006", true, "/maps/RIV00001.DBF"},
        {"/maps/riv.006", false, "/maps/RIV00003.DBF"},
        {"/maps/roadnetwork.006", false, "/maps/ROADNET3.DBF"},
        {"/maps/a.b.006", true, "/maps/A.B00001.DBF"},
        {"stem", true, "STEM0001.DBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(attribute_table_name(c.map, c.polygons), c.table) << c.map;
}

TEST(DataFileNaming, TheLastCharacterOfTheBaseNameTellsTheKind)
{
    EXPECT_EQ(data_file_kind_of("/data/TOWNS001.DBF"), '1');
    EXPECT_EQ(data_file_kind_of("trips002.dbf"), '2');
    EXPECT_EQ(data_file_kind_of("/data/ROADNET3"), '3');
    // Seven wildcards and the kind digit match the eight-character base names.
    EXPECT_EQ(data_file_pattern('2'), "???????2.DBF");
}

} // namespace
} // namespace qv

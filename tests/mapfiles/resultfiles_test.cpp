// The Store Model Results dialog reads the project's active files: the
// tables of the origin and destination rows and the origin selection.
#include "mapfiles/state.h"
#include "shell/numtext.h"
#include "shell/state.h"
#include "support/test_env.h"
#include "tables/quorsave.h"
#include "tables/state.h"

#include "platform/dbase.h"

namespace qv {
namespace {

// Builds two one-field tables in the workspace and fills the store dialog from them twice:
// quorsave_init alone, to read its rows, then quorsave_ask with a queued click, whose outcome is
// read from the shared tables state.
class ResultFiles : public test::ProgramTest {};

TEST_F(ResultFiles, RowsListTheActiveLocationFiles)
{
    for (const char* name : {"TOWNS001.DBF", "SHOPS001.DBF"}) {
        // The first letter of the name picks the field, so TOWNS001.DBF holds TOWN and
        // SHOPS001.DBF holds SHOP, and swapped rows would show.
        dbase::TableWriter writer(workspace.file(name), {dbase::character_field(name[0] == 'T' ? "TOWN" : "SHOP", 4)});
        writer.commit();
    }
    mapfiles.origin_file_path = "TOWNS001.DBF";
    mapfiles.destination_file_path = "SHOPS001.DBF";
    mapfiles.active_file_slots[slot::origin_file].subset_flag = -1;

    shell.current_command = caption2command(std::string_view("&Sum Selected Row/Column Totals"));
    quorsave_init();
    const QuorSaveForm& form = *quorsave_form();
    EXPECT_EQ(form.rows[0].Topic, "Interaction summed by origin as new column in TOWNS001.DBF");
    EXPECT_EQ(form.rows[0].CBXfiname.items, std::vector<std::string>{"TOWN"});
    EXPECT_EQ(form.rows[1].CBXfiname.items, std::vector<std::string>{"SHOP"});

    shell.target_table_path = workspace.file("TOWNS001.DBF");
    shell.current_command = caption2command(std::string_view("New Variable &Origin File"));
    // Queued before quorsave_ask because the modal form runs inside that call. The reference cast
    // throws std::bad_cast if the form is of another type.
    ui.queue_form("QuorSave", [](ModalForm& form) { dynamic_cast<QuorSaveForm&>(form).Command1_Click(); });
    EXPECT_TRUE(quorsave_ask());
    EXPECT_EQ(tables.store_unselected_flag, -1);
    EXPECT_EQ(tables.select_method, "[NULL]");
}

} // namespace
} // namespace qv

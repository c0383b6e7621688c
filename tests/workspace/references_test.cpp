// The rules of full and workspace-relative references, as a table: names
// from this system, from systems with drive letters and backslashes, and
// network paths, in both modes and back to full paths.
#include "workspace/references.h"

#include "shell/state.h"
#include "support/test_env.h"

#include <filesystem>

namespace qv {
namespace {

class References : public test::ProgramTest {};

TEST_F(References, ShownFormOfAChosenFile)
{
    shell.workspace_folder = "/ws";
    struct Row {
        bool full_paths;
        const char* label;
        const char* chosen;
        const char* shown;
    };
    const Row rows[] = {
        // Relative mode: only files directly in the workspace become bare names.
        {false, "/data/ws", "/data/ws/zones1.dbf", "zones1.dbf"},
        {false, "/data/ws/", "/data/ws/zones1.dbf", "zones1.dbf"},
        {false, "/data/ws", "/data/ws/sub/zones1.dbf", "/data/ws/sub/zones1.dbf"},
        {false, "/data/ws", "/data/other/zones1.dbf", "/data/other/zones1.dbf"},
        {false, "/data/ws", "/DATA/WS/zones1.dbf", "/DATA/WS/zones1.dbf"}, // another folder here
        {false, "/", "/roads.006", "roads.006"},
        {false, "C:\\Work", "c:\\work\\zones1.dbf", "zones1.dbf"},
        {false, "C:\\work", "C:\\work\\sub\\zones1.dbf", "C:\\work\\sub\\zones1.dbf"},
        {false, "C:\\", "C:\\roads.006", "roads.006"},
        {false, "\\\\srv\\data", "\\\\srv\\data\\trips2.dbf", "trips2.dbf"},
        {false, "/data/ws", "zones1.dbf", "zones1.dbf"},
        {false, "", "/ws/zones1.dbf", "zones1.dbf"},
        {false, "/data/ws", "", ""},
        // Full-path mode: a bare name is placed in the label's folder.
        {true, "D:\\proj\\", "roads.006", "D:/proj/roads.006"},
        {true, "/data/ws/", "roads.006", "/data/ws/roads.006"},
        {true, "", "roads.006", "/ws/roads.006"},
        {true, "/data/ws", "D:\\Proj\\Roads.006", "D:\\Proj\\Roads.006"},
        {true, "/data/ws", "/Data/Roads.006", "/Data/Roads.006"},
        {true, "/data/ws", "", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(fullpath_yesno(r.chosen, r.label, r.full_paths), r.shown)
            << (r.full_paths ? "full" : "relative") << " '" << r.label << "' '" << r.chosen << "'";
    }
}

TEST_F(References, FullPathOfAShownReference)
{
    shell.workspace_folder = "/ws";
    struct Row {
        const char* label;
        const char* shown;
        const char* full;
    };
    const Row rows[] = {
        {"D:\\proj\\", "roads.006", "D:/proj/roads.006"},
        {"D:\\proj\\", "sub\\roads.006", "D:/proj/roads.006"},
        {"/data/ws", "sub/roads.006", "/data/ws/roads.006"},
        {"/data/ws", "\\\\srv\\data\\roads.006", "\\\\srv\\data\\roads.006"},
        {"/data/ws", "/Data/Roads.006", "/Data/Roads.006"},
        {"", "roads.006", "/ws/roads.006"},
        {"/data/ws", "", ""},
    };
    for (const Row& r : rows) {
        std::string reference = r.shown;
        EXPECT_EQ(reference_fullpath(reference, r.label), r.full) << r.label << " " << r.shown;
        EXPECT_EQ(reference, r.full);
    }
}

TEST_F(References, SameFolderInOtherLetterCaseCountsWhereTheFileSystemSaysSo)
{
    // One folder reached through a second spelling (a link standing in for
    // a file system that ignores case).
    std::filesystem::create_directory(workspace.file("data"));
    std::filesystem::create_directory_symlink(workspace.file("data"), workspace.file("DATA"));
    EXPECT_EQ(fullpath_yesno(workspace.file("DATA") + "/zones1.dbf", workspace.file("data"), false), "zones1.dbf");
}

} // namespace
} // namespace qv

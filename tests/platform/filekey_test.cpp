// One file is one file whatever its spelling: in another letter case, with
// "./", through "..", through a linked folder or by a second hard link.
#include "platform/filekey.h"
#include "support/test_env.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace qv {
namespace {

TEST(FileKey, EverySpellingOfAFileIsThatFile)
{
    test::TempFolder folder;
    const fs::path root = folder.path();
    fs::create_directories(root / "data" / "sub");
    std::ofstream(root / "data" / "Region01.dbf") << "a";
    std::ofstream(root / "data" / "other.dbf") << "b";
    fs::create_directory_symlink(root / "data", root / "linked");
    fs::create_hard_link(root / "data" / "Region01.dbf", root / "data" / "second.dbf");
    const std::string name = (root / "data" / "Region01.dbf").string();

    struct Case {
        std::string spelling;
        bool same;
    };
    const std::string d = (root / "data").string();
    const Case cases[] = {
        {d + "/Region01.dbf", true},
        {d + "/REGION01.DBF", true},
        {d + "/./region01.dbf", true},
        {d + "/sub/../REGION01.dbf", true},
        {(root / "linked" / "region01.DBF").string(), true},
        {(root / "LINKED" / "Region01.dbf").string(), true},
        {d + "/second.dbf", true},
        {d + "/other.dbf", false},
        {d + "/Region02.dbf", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_file(name, c.spelling), c.same) << c.spelling;
}

TEST(FileKey, NamesNotYetMadeAreOneInAnyLetterCaseAndThroughTheirFolder)
{
    test::TempFolder folder;
    const fs::path root = folder.path();
    fs::create_directories(root / "out" / "sub");
    fs::create_directory_symlink(root / "out", root / "linked");
    const std::string name = (root / "out" / "NEW.DBF").string();
    EXPECT_TRUE(same_file(name, (root / "out" / "new.dbf").string()));
    EXPECT_TRUE(same_file(name, (root / "out" / "sub" / ".." / "New.dbf").string()));
    EXPECT_TRUE(same_file(name, (root / "linked" / "new.dbf").string()));
    EXPECT_FALSE(same_file(name, (root / "out" / "NEW2.DBF").string()));
    EXPECT_FALSE(same_file(name, (root / "out" / "sub" / "NEW.DBF").string()));
    EXPECT_TRUE(same_file(name, (root / "OUT" / "new.dbf").string())) << "the folder is found in any case";
    // Two real folders whose names differ only in case are two folders.
    fs::create_directories(root / "Two");
    fs::create_directories(root / "two");
    EXPECT_FALSE(same_file((root / "Two" / "new.dbf").string(), (root / "two" / "new.dbf").string()));
    EXPECT_NE(file_key_text(file_key((root / "Two" / "NEW.DBF").string())),
              file_key_text(file_key((root / "two" / "NEW.DBF").string())));
    EXPECT_TRUE(same_file((root / "Two" / "new.dbf").string(), (root / "Two" / "NEW.DBF").string()));
    // Once made, the key is its inode, whichever name made it.
    std::ofstream(root / "out" / "new.dbf") << "x";
    EXPECT_EQ(file_key_text(file_key(name)), file_key_text(file_key((root / "linked" / "NEW.dbf").string())));
}

} // namespace
} // namespace qv

// One file is one file whatever its spelling: in another letter case, with
// "./", through "..", through a linked folder or by a second hard link;
// two files are two even where two file systems give them one inode number.
#include "platform/filekey.h"
#include "support/test_env.h"

#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Two fresh file systems give their first files one inode number: the
// files are two, told apart by their devices. Mounting needs root and a
// mount namespace of the test's own, which ends with its child.
TEST(FileKey, FilesOfTwoFileSystemsWithOneInodeNumberAreTwo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount file systems";
    test::TempFolder folder;
    const fs::path one = folder.path() / "one", two = folder.path() / "two";
    fs::create_directory(one);
    fs::create_directory(two);
    const std::optional<std::string> said = test::in_child_within(60, [&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip: no mount namespace of its own here";
        for (const fs::path& at : {one, two}) {
            if (::mount("none", at.c_str(), "tmpfs", 0, nullptr) != 0)
                return "skip: no tmpfs can be mounted here";
            std::ofstream(at / "REGION01.DBF") << at.filename().string();
        }
        const std::string a = (one / "REGION01.DBF").string(), b = (two / "REGION01.DBF").string();
        struct stat sa {}, sb {};
        if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0 || sa.st_ino != sb.st_ino)
            return "skip: the two file systems gave their files two inode numbers";
        if (same_file(a, (two / "region01.dbf").string()))
            return "the files of two file systems were taken as one";
        if (file_key_text(file_key(a)) == file_key_text(file_key(b)))
            return "the files of two file systems have one key";
        if (!same_file(a, (one / "Region01.dbf").string()))
            return "a file was not itself";
        return "";
    });
    ASSERT_TRUE(said) << "the child did not end";
    if (said->starts_with("skip: "))
        GTEST_SKIP() << said->substr(6);
    EXPECT_EQ(*said, "");
}

} // namespace
} // namespace qv

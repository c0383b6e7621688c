// No open of a file waits on what stands at its name: a FIFO, a device or a
// folder is refused at once by every reader and writer of the platform,
// naming the file and what it is. Each open runs in a forked child under an
// alarm, so that one that waits fails the test instead of hanging it.
#include "platform/dbase.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/plainfile.h"
#include "platform/run_error.h"
#include "support/test_env.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

// What `body` raised ("" when it raised nothing), or none when it was still
// waiting after `seconds`.
std::optional<std::string> within(int seconds, const std::function<void()>& body)
{
    return test::in_child_within(seconds, [&]() -> std::string {
        try {
            body();
        } catch (const RunError& e) {
            return e.description();
        }
        return {};
    });
}

TEST(PlainFile, EveryOpenRefusesWhatIsNoPlainFileAtOnceNamingIt)
{
    test::TempFolder folder;
    const struct {
        const char* opener;
        std::function<void(const std::string&)> open;
    } opens[] = {
        {"open_plain_file", [](const std::string& p) { ::close(open_plain_file(p, O_RDONLY)); }},
        {"a file number for input", [](const std::string& p) { file_open(1, p, OpenMode::input); }},
        {"a file number for output", [](const std::string& p) { file_open(1, p, OpenMode::output); }},
        {"a file number for appending", [](const std::string& p) { file_open(1, p, OpenMode::append); }},
        {"a file number for records", [](const std::string& p) { file_open(1, p, OpenMode::binary); }},
        {"the text lines", [](const std::string& p) { read_text_lines(p); }},
        {"a text stream", [](const std::string& p) { PlainFileInput in(p); }},
        {"the whole file", [](const std::string& p) { plain_file_bytes(p); }},
        {"a table", [](const std::string& p) { dbase::Table table(p); }},
        {"a table's backup held before writing",
         [](const std::string& p) {
             dbase::FileHold hold;
             hold.hold(p);
         }},
        {"a copy's source", [&](const std::string& p) { file_copy_over(p, folder.file("copy.dbf")); }},
    };
    int n = 0;
    for (const auto& plant : test::not_plain_files()) {
        for (const auto& open : opens) {
            SCOPED_TRACE(std::string(open.opener) + " of " + plant.what);
            const std::string name = "PLANT" + std::to_string(++n) + ".BAK";
            const std::string path = folder.file(name);
            plant.plant(path);
            const std::optional<std::string> said = within(10, [&] { open.open(path); });
            ASSERT_TRUE(said) << "the open waited";
            EXPECT_NE(said->find(name + " is " + plant.what + ", not a plain file"), std::string::npos) << *said;
            EXPECT_EQ(said->find("Path/File access error"), 0u) << *said;
            EXPECT_FALSE(fs::exists(folder.file("copy.dbf")));
        }
    }
}

// What is a plain file is opened as before: read whole, emptied for output,
// appended to, and a file not there is told as missing.
TEST(PlainFile, APlainFileOpensAsBeforeAndAMissingOneIsMissing)
{
    test::TempFolder folder;
    const std::string path = folder.file("plain.txt");
    test::write_file(path, "one\r\ntwo\r\n");
    EXPECT_EQ(read_text_lines(path), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(plain_file_bytes(path), "one\r\ntwo\r\n");
    {
        PlainFileInput in(path);
        std::string line;
        ASSERT_TRUE(read_text_line(in, line));
        EXPECT_EQ(line, "one");
        EXPECT_EQ(in.tellg(), std::streampos(5));
        ASSERT_TRUE(read_text_line(in, line));
        EXPECT_EQ(line, "two");
        in.seekg(5);
        ASSERT_TRUE(read_text_line(in, line));
        EXPECT_EQ(line, "two");
        EXPECT_EQ(in.tellg(), std::streampos(10));
        EXPECT_FALSE(read_text_line(in, line));
    }
    std::FILE* out = open_plain_stream(path, "ab");
    ASSERT_NE(out, nullptr);
    std::fputs("three\r\n", out);
    std::fclose(out);
    EXPECT_EQ(test::read_file(path), "one\r\ntwo\r\nthree\r\n");
    out = open_plain_stream(path, "wb");
    ASSERT_NE(out, nullptr);
    std::fclose(out);
    EXPECT_EQ(test::read_file(path), "");

    const std::string missing = folder.file("missing.txt");
    EXPECT_FALSE(plain_file_bytes_if_there(missing));
    PlainFileInput in(missing);
    EXPECT_FALSE(in);
    EXPECT_EQ(in.error(), ENOENT);
    EXPECT_EQ(open_plain_file(missing, O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
    try {
        read_text_lines(missing);
        ADD_FAILURE() << "a missing file was read";
    } catch (const RunError& e) {
        EXPECT_EQ(e.number(), err::file_not_found);
    }
}

} // namespace
} // namespace qv

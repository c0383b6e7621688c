// A table of damaged inputs, each made from a sound distance table and its
// location table by one change, replayed through the real program by an
// export and a gravity model: each run fails naming the damaged file (never
// a work file, never a "Programming error") and writes no output.
#include "fixture.h"

#include <cmath>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace qv {
namespace {

class DamagedInputs : public test::DistanceTest {
protected:
    void zones()
    {
        dbase::TableWriter w(workspace.file("ZONES001.DBF"),
                             {dbase::character_field("LABEL", 8), dbase::numeric_field("X", 8, 2),
                              dbase::numeric_field("Y", 8, 2), dbase::numeric_field("O", 8, 0),
                              dbase::numeric_field("D", 8, 0)});
        w.append({std::string("A"), 0.0, 0.0, 10.0, 20.0});
        w.append({std::string("B"), 3.0, 4.0, 20.0, 10.0});
        w.append({std::string("C"), 6.0, 0.0, 30.0, 30.0});
        w.commit();
    }
    std::string report() { return bytes("damaged_run.txt"); }
};

// The bytes of `member` with `text` written over them at `offset`.
std::string patched(std::string bytes, std::size_t offset, const std::string& text)
{
    if (offset + text.size() > bytes.size())
        bytes.resize(offset + text.size());
    bytes.replace(offset, text.size(), text);
    return bytes;
}

// A header with the value line after `key` replaced by `value`.
std::string with_line(std::string header, const std::string& key, const std::string& value)
{
    const auto at = header.find("\r\n" + key + "\r\n");
    if (at == std::string::npos)
        return header;
    const auto start = at + key.size() + 4;
    return header.replace(start, header.find("\r\n", start) - start, value);
}

TEST_F(DamagedInputs, EachRunFailsNamingTheDamagedFile)
{
    zones();
    build("ZONES001.DBF", "ZONES001.DBF", "ZONES.010", reply::no);
    ASSERT_EQ(shell.abort_flag, 0) << last_message();
    std::map<std::string, std::string> sound;
    for (const auto& entry : fs::directory_iterator(workspace.path()))
        if (entry.is_regular_file())
            sound[entry.path().filename().string()] = test::read_file(entry.path().string());
    const std::string table = sound.at("ZONES001.DBF");
    const std::size_t first_x = table.find("A       ") + 8; // the first record's X

    const struct {
        const char* name;
        const char* member;
        std::string bytes;
        const char* names; // what the refusal names
    } cases[] = {
        {"an X of 1e999 in the location table", "ZONES001.DBF", patched(table, first_x, "   1e999"), "ZONES001.DBF"},
        {"an empty header", "ZONES.010", "", "ZONES.010"},
        {"a diameter of inf", "ZONES.010", with_line(sound.at("ZONES.010"), "diameter", "inf"), "ZONES.010"},
        {"a matrix cut short", "ZONES.011", sound.at("ZONES.011").substr(0, 40), "ZONES.011"},
        {"an empty matrix", "ZONES.011", "", "ZONES.011"},
    };
    const char* const logs[] = {"damaged_export.flg", "damaged_model.flg"};
    for (const auto& c : cases) {
        for (const char* log : logs) {
            SCOPED_TRACE(std::string(c.name) + " in " + log);
            for (const auto& [name, bytes] : sound)
                test::write_file(workspace.file(name), bytes);
            fs::remove(workspace.file("PAIRS.DBF"));
            fs::remove(workspace.file("FIXED.013"));
            test::write_file(workspace.file(c.member), c.bytes);
            const int status = test::replay_program(workspace, "damaged.flg", test::fixture_log(log, workspace));
            const std::string text = report();
            EXPECT_EQ(status, 1) << text;
            EXPECT_NE(text.find(c.names), std::string::npos) << text;
            EXPECT_EQ(text.find("Programming error"), std::string::npos) << text;
            EXPECT_EQ(text.find(".tyd"), std::string::npos) << text;
            EXPECT_FALSE(fs::exists(workspace.file("PAIRS.DBF")));
            EXPECT_FALSE(fs::exists(workspace.file("FIXED.013")));
        }
    }
}

// A model replayed with no distance table open stops at its section with
// the reason, instead of running on into a file it cannot name.
TEST_F(DamagedInputs, AModelWithoutADistanceTableStopsAtItsSection)
{
    zones();
    std::string log = test::fixture_log("damaged_model.flg", workspace);
    const auto open = log.find("# BEGIN FILE OPEN SECTION");
    const std::string end = "# END FILE OPEN SECTION\r\n";
    ASSERT_NE(open, std::string::npos);
    log.erase(open, log.find(end) + end.size() - open);
    EXPECT_EQ(test::replay_program(workspace, "damaged.flg", log), 1);
    const std::string text = report();
    EXPECT_NE(text.find("In order to run any model you must activate a Distance Table in your project!"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("File not found"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(workspace.file("FIXED.013")));
}

} // namespace
} // namespace qv

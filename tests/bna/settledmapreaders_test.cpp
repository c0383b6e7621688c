// A map file set whose conversion was killed after its journal is read by
// nobody half renamed: its version check, View File and an open each finish
// the commit first and read the new set whole.
#include "bna/polygonmap.h"
#include "mapfiles/fileinfo.h"
#include "mapfiles/mapfileset.h"
#include "mapfiles/versions.h"
#include "shell/state.h"
#include "support/kill_points.h"
#include "support/test_env.h"

#include <filesystem>
#include <functional>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Kills a polygon conversion before each rename of its commit and lets three kinds of reader look
// at what is left. Two finished conversions to the same output, of 3 and of 40 unit squares, first
// supply the expected files and what each reader reports of them. Every killed run then starts
// from the restored older files, and both the report and the files left behind must equal one of
// the two recorded states, not a mixture.
std::string squares(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string x0 = std::to_string(i), x1 = std::to_string(i + 1);
        text += "\"C" + std::to_string(i) + "\",5\r\n" + x0 + ",0\r\n" + x1 + ",0\r\n" + x1 + ",1\r\n" + x0 +
                ",1\r\n" + x0 + ",0\r\n";
    }
    return text;
}

class SettledMapReaders : public test::ProgramTest {
protected:
    std::map<std::string, std::string> files() { return test::user_files(workspace); }
    void convert(int count)
    {
        test::write_file(workspace.file("in.bna"), squares(count));
        std::string input = workspace.file("in.bna"), output = workspace.file("map.006");
        BNA2QV_polygon_effe(input, output);
    }
};

struct Reader {
    const char* what;
    std::function<std::string(const std::string& map)> read;
};

TEST_F(SettledMapReaders, EveryReaderFinishesAKilledConversionFirst)
{
    const std::vector<Reader> readers = {
        {"the version check",
         [](const std::string& map) {
             const VersionCheck check = quorvanfile_check_version("006", map);
             return std::to_string(static_cast<int>(check)) + " " + std::to_string(shell.abort_flag);
         }},
        {"View File and its More button",
         [](const std::string& map) {
             const std::string shown = info_header_text(map).text;
             return shown + info_full_text(map);
         }},
        {"an open",
         [](const std::string& map) {
             mapfile_open(map, mapfile_mode::read);
             const std::string counts = std::to_string(member_record_count(mapfile_number::areas)) + " areas, " +
                                        std::to_string(member_record_count(mapfile_number::edges)) + " edges";
             mapfile_close();
             return counts;
         }},
    };
    const std::string map = workspace.file("map.006");
    convert(3);
    ASSERT_EQ(shell.abort_flag, 0);
    auto before = files();
    // Converting writes in.bna before it touches the map, so a killed run leaves the new input
    // beside the old set; the snapshot is given that input to compare equal.
    before["in.bna"] = squares(40);
    convert(40);
    ASSERT_EQ(shell.abort_flag, 0);
    const auto after = files();
    std::map<std::string, std::string> old_view, new_view;
    // The workspace holds the new set when the loop starts, so each pass reads that first, then
    // the old one, and puts the new set back for the next reader.
    for (const Reader& reader : readers) {
        new_view[reader.what] = reader.read(map);
        test::restore_files(workspace, before);
        old_view[reader.what] = reader.read(map);
        test::restore_files(workspace, after);
    }
    EXPECT_TRUE(new_view["an open"].starts_with("40 areas")) << new_view["an open"];
    EXPECT_TRUE(old_view["an open"].starts_with("3 areas")) << old_view["an open"];
    // Were the two texts equal, the loop below could not tell a reader showing the old set from
    // one showing the new.
    EXPECT_NE(old_view["View File and its More button"], new_view["View File and its More button"]);
    EXPECT_EQ(new_view["the version check"], std::to_string(static_cast<int>(VersionCheck::usable)) + " 0");

    // The journal, then the table and the six members.
    for (const Reader& reader : readers) {
        for (long nth = 1; nth <= 8; ++nth) {
            SCOPED_TRACE(std::string(reader.what) + ", killed before rename " + std::to_string(nth));
            test::restore_files(workspace, before);
            ASSERT_TRUE(test::killed_at(FaultPoint::commit_rename, nth, [&] { convert(40); }));
            shell.abort_flag = 0;
            // Before rename 1 the journal is not yet in place and the old set still counts; from
            // rename 2 on, the reader has to complete the remaining renames itself.
            EXPECT_EQ(reader.read(map), nth == 1 ? old_view[reader.what] : new_view[reader.what]);
            EXPECT_EQ(files(), nth == 1 ? before : after);
        }
    }
}

} // namespace
} // namespace qv

// The README's sample log replayed with its zones table named otherwise as
// origin file: in another letter case, with "./", through ".." or a linked
// folder, or through a symbolic link to it. Every greedy, relocation and combination model runs on the table
// as with its name on disk and writes the same fields.
#include "platform/dbase.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;

class SampleSpellings : public ::testing::Test {
protected:
    // Each field of REGION01.DBF, by name, as the values of its records, and
    // the numbers of the report (those with decimals: no date or time).
    struct Replayed : std::vector<std::pair<std::string, std::vector<std::string>>> {
        std::vector<std::string> numbers;
    };
    // The sample replayed in a folder of its own with the origin file of its
    // models' project named `origin`.
    Replayed replay(const std::string& origin)
    {
        test::TempFolder folder;
        test::sample_copy(folder);
        fs::create_directory(folder.file("sub"));
        fs::create_directory_symlink(folder.path(), folder.file("linked"));
        fs::create_symlink("REGION01.DBF", folder.file("LEGION01.DBF"));
        std::string log = test::read_file(folder.file("region.flg"));
        const std::string named = "# ORIGIN FILE:\r\n        REGION01.DBF";
        const std::size_t at = log.rfind(named);
        EXPECT_NE(at, std::string::npos);
        log.replace(at, named.size(), "# ORIGIN FILE:\r\n        " + origin);
        test::write_file(folder.file("region.flg"), log);
        const int status = test::wait_status(
            test::spawn_quorvan({"/DIR", folder.str(), "/RUN", folder.file("region.flg"), "/MUTE"}, folder, "sample"));
        const std::string report = test::read_file(folder.file("region_run.txt"));
        EXPECT_EQ(status, 0) << report;
        EXPECT_EQ(report.find("File not found"), std::string::npos) << report;
        Replayed fields;
        static const std::regex number(R"(-?\d+\.\d+)");
        std::string without_folder = report;
        for (std::size_t at; (at = without_folder.find(folder.str())) != std::string::npos;)
            without_folder.replace(at, folder.str().size(), "@");
        for (auto it = std::sregex_iterator(without_folder.begin(), without_folder.end(), number);
             it != std::sregex_iterator(); ++it)
            fields.numbers.push_back(it->str());
        const dbase::Table table(folder.file("REGION01.DBF"));
        for (int f = 0; f < table.field_count(); ++f) {
            std::vector<std::string> cells;
            for (std::int32_t r = 0; r < table.record_count(); ++r) {
                const std::string_view bytes = table.record_bytes(r);
                cells.emplace_back(bytes.substr(static_cast<std::size_t>(table.field_offset(f)),
                                                static_cast<std::size_t>(table.fields()[f].length)));
            }
            fields.emplace_back(table.fields()[f].name, std::move(cells));
        }
        return fields;
    }
};

TEST_F(SampleSpellings, EveryModelRunsOnTheZonesTableNamedOtherwise)
{
    const auto on_disk = replay("REGION01.DBF");
    ASSERT_GE(on_disk.size(), 10u);
    ASSERT_GE(on_disk.numbers.size(), 10u);
    for (const char* origin : {"region01.dbf", "./Region01.dbf", "sub/../region01.DBF", "linked/REGION01.DBF",
                               "LEGION01.DBF"}) {
        SCOPED_TRACE(origin);
        const auto spelt = replay(origin);
        ASSERT_EQ(spelt.size(), on_disk.size());
        for (std::size_t f = 0; f < spelt.size(); ++f)
            EXPECT_EQ(spelt[f].second, on_disk[f].second) << on_disk[f].first;
        EXPECT_EQ(spelt.numbers, on_disk.numbers);
    }
}

} // namespace
} // namespace qv

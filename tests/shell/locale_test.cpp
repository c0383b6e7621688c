// The program's files do not depend on the user's locale: a run under a
// locale with a decimal comma writes what a run under C writes.
#include "support/test_env.h"
#include "workspace/recentprojects.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace qv {
namespace {

bool locale_installed(const char* name)
{
    const std::string current = std::setlocale(LC_NUMERIC, nullptr);
    const bool found = std::setlocale(LC_NUMERIC, name) != nullptr;
    std::setlocale(LC_NUMERIC, current.c_str());
    return found;
}

// The entries of a recent-projects list, one a line, with `folder` written
// as "<folder>".
std::string recent_entries(const std::string& list, const std::string& folder)
{
    std::string entries;
    for (std::size_t at = 0; at < list.size(); at += recent_record_length) {
        std::string entry = list.substr(at, recent_record_length);
        entry.erase(entry.find_last_not_of(std::string(" \0", 2)) + 1);
        if (entry.starts_with(folder))
            entry.replace(0, folder.size(), "<folder>");
        entries += entry + "\n";
    }
    return entries;
}

// The files a replay of the sample project leaves, by name. Dates differ
// between runs: a dBASE header's date of last update is blanked, and the
// distance tables, the project file and the report, which carry dates, are
// left out, as are the inscribed circles, which start from random points.
std::map<std::string, std::string> sample_outputs(const test::TempFolder& folder, const char* locale)
{
    const fs::path sample = fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
    for (const char* name : {"region.bna", "centres.bna", "roads.bna", "region.flg"})
        fs::copy_file(sample / name, folder.path() / name);
    {
        test::EnvironmentValue all("LC_ALL", locale);
        const int status = test::wait_status(test::spawn_quorvan(
            {"/DIR", folder.str(), "/RUN", folder.file("region.flg"), "/MUTE"}, folder, "sample"));
        EXPECT_EQ(status, 0) << locale << "\n" << test::read_file(folder.file("region_run.txt"));
    }
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || extension == ".010" || extension == ".fpf" || name.ends_with("_run.txt") ||
            name.starts_with("sample.") || name == "CIRCLES1.DBF")
            continue;
        std::string bytes = test::read_file(entry.path().string());
        if ((extension == ".DBF" || extension == ".BAK") && bytes.size() >= 4)
            bytes.replace(1, 3, 3, '\0');
        // The recent list names the projects by their full paths, in the
        // folder of each run: read with that folder left out.
        if (name == "Quorvan.fpl")
            bytes = recent_entries(bytes, folder.str());
        files[name] = bytes;
    }
    return files;
}

TEST(Locale, TheSampleProjectWritesTheSameFilesUnderADecimalComma)
{
    if (!locale_installed("de_DE.UTF-8"))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    test::TempFolder c_folder;
    test::TempFolder comma_folder;
    const auto c_files = sample_outputs(c_folder, "C.UTF-8");
    const auto comma_files = sample_outputs(comma_folder, "de_DE.UTF-8");
    ASSERT_GT(c_files.size(), 20u);
    for (const auto& [name, bytes] : c_files) {
        const auto other = comma_files.find(name);
        if (other == comma_files.end()) {
            ADD_FAILURE() << name << " is missing under de_DE.UTF-8";
            continue;
        }
        EXPECT_TRUE(other->second == bytes) << name << " differs under de_DE.UTF-8";
    }
    EXPECT_EQ(c_files.size(), comma_files.size());
}

} // namespace
} // namespace qv

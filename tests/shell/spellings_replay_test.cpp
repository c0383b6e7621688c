// One file is one file however it is named: the sample's zones table opened
// as destination (and its map) in another letter case, with "./", through
// "..", through a linked folder, by a second hard link or through a symbolic
// link to the file (its full path, a chain of two, a relative path through
// other folders), while the origin
// keeps its name on disk, or as origin too. Every command that compares files
// is replayed by the real program and leaves the bytes and report of the run
// with the names on disk; only the names written as given differ.
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cctype>
#include <utility>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>

namespace fs = std::filesystem;

namespace qv {
namespace {

// How the destination (and the map) is named, its folder after the workspace's.
struct Spelling {
    const char* label;
    const char* folder;
    const char* table;
    const char* map;
};
const Spelling on_disk{"on_disk", "", "REGION01.DBF", "region.006"};
const Spelling spellings[] = {
    {"letter_case", "", "region01.dbf", "REGION.006"},
    {"dot", "./", "REGION01.DBF", "region.006"},
    {"up_and_back", "sub/../", "REGION01.DBF", "region.006"},
    {"linked_folder", "linked/", "REGION01.DBF", "Region.006"},
    {"hard_link", "", "HARDLINK.DBF", "region.006"},
    {"file_link", "", "LEGION01.DBF", "region.006"},
    {"link_chain", "", "CHAIN001.DBF", "region.006"},
    {"relative_link", "", "RELINK01.DBF", "region.006"},
};
// The symbolic links planted beside the zones table, and where each leads
// ("@/" the workspace).
const std::pair<const char*, const char*> file_links[] = {
    {"LEGION01.DBF", "@/REGION01.DBF"}, {"CHAIN001.DBF", "LEGION01.DBF"}, {"RELINK01.DBF", "sub/../REGION01.DBF"}};

std::string replaced(std::string text, const std::string& mark, const std::string& by)
{
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += by.size())
        text.replace(at, mark.size(), by);
    return text;
}

// The commands of the fixture log, by the title of their part.
std::map<std::string, std::string> log_parts(const std::string& log)
{
    std::map<std::string, std::string> parts;
    std::string* part = nullptr;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find("\r\n", at);
        end = end == std::string::npos ? log.size() : end + 2;
        const std::string line = log.substr(at, end - at);
        if (line.starts_with("# ==== "))
            part = &parts[line.substr(7, line.size() - 9)];
        else if (part)
            *part += line;
        at = end;
    }
    return parts;
}

// The sample's zones, centres and roads as the first part of its log makes
// them, made once for every trial.
const test::TempFolder& sample_made()
{
    static const std::unique_ptr<test::TempFolder> made = [] {
        auto folder = std::make_unique<test::TempFolder>();
        const fs::path sample = fs::path(QUORVAN_FIXTURES) / ".." / ".." / "examples" / "sample";
        for (const char* name : {"region.bna", "centres.bna", "roads.bna"})
            fs::copy_file(sample / name, folder->file(name));
        const std::string log = test::read_file((sample / "region.flg").string());
        // Up to the last project, which opens the zones in every role.
        EXPECT_EQ(test::replay_program(*folder, "region.flg", log.substr(0, log.rfind("# BEGIN PROJECT SECTION"))), 0)
            << test::read_file(folder->file("run.err"));
        for (const char* own : {"region.flg", "region_run.txt", "run.out", "run.err"})
            fs::remove(folder->file(own));
        return folder;
    }();
    return *made;
}

// Text outputs name files as the user gave them: compared with those names
// folded to the names on disk, blanks of fixed-width fields as one and the
// report's time aside.
std::string names_folded(std::string text, const std::string& folder)
{
    text = replaced(text, folder, "@");
    for (char& c : text)
        c = c == '\0' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* spelt : {"SUB/../", "LINKED/"})
        text = replaced(text, spelt, "");
    text = replaced(replaced(text, "/./", "/"), "HARDLINK.DBF", "REGION01.DBF");
    for (const auto& [link, target] : file_links)
        text = replaced(text, link, "REGION01.DBF");
    text = std::regex_replace(text, std::regex(R"((^|[\s:(])\./)"), "$1");
    text = std::regex_replace(text, std::regex(R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d)"), "TIME");
    return std::regex_replace(text, std::regex(" +"), " ");
}

bool names_files(const std::string& name)
{
    const std::string extension = name.substr(name.rfind('.') + 1);
    for (const char* text : {"010", "txt", "TXT", "fpf", "fpl"})
        if (extension == text)
            return true;
    return false;
}

struct Replayed {
    int status = -1;
    std::map<std::string, std::string> files;
    std::string errors;
};

Replayed replay(const std::string& command, const Spelling& spelling, bool origin_too)
{
    test::TempFolder folder;
    for (const auto& [name, bytes] : test::folder_files(sample_made().str()))
        test::write_file(folder.file(name), bytes);
    fs::create_directory(folder.file("sub"));
    fs::create_directory_symlink(".", folder.file("linked"));
    const bool hard_link = std::string(spelling.table) == "HARDLINK.DBF";
    if (hard_link)
        fs::create_hard_link(folder.file("REGION01.DBF"), folder.file("HARDLINK.DBF"));
    for (const auto& [link, target] : file_links)
        fs::create_symlink(replaced(target, "@", folder.str()), folder.file(link));
    const std::map<std::string, std::string> parts = log_parts(test::fixture_log("spellings_replay.flg", folder));
    const std::string named_folder = folder.str() + "/" + spelling.folder;
    std::string log = parts.at("opening") + parts.at(command);
    log = replaced(replaced(log, "@MAPNAME@", spelling.map), "@NAME@", spelling.table);
    log = replaced(replaced(log, "@FOLDER@", named_folder), "@DESTINATION@", named_folder + spelling.table);
    const Spelling& origin = origin_too ? spelling : on_disk;
    log = replaced(log, "@ORIGIN_FOLDER@", folder.str() + "/" + origin.folder);
    log = replaced(log, "@ORIGIN_NAME@", origin.table);
    Replayed run;
    run.status = test::replay_program(folder, "spelt.flg", test::full_log_header + log);
    run.errors = test::read_file(folder.file("run.err"));
    if (run.status != 0 && fs::exists(folder.file("spelt_run.txt")))
        run.errors += test::read_file(folder.file("spelt_run.txt"));
    for (auto [name, bytes] : test::folder_files(folder.str())) {
        // The second name holds the bytes of the first: REGION01.DBF speaks for both.
        if (name == "spelt.flg" || name == "run.out" || name == "run.err" || name == "HARDLINK.DBF")
            continue;
        // A link is no file of its own; a commit that replaced it leaves a
        // plain file at its name, which is then written besides.
        if (fs::is_symlink(folder.file(name)))
            continue;
        run.files[name] = names_files(name) ? names_folded(bytes, folder.str()) : bytes;
    }
    return run;
}

const Replayed& replayed_on_disk(const std::string& command)
{
    static std::map<std::string, Replayed> runs;
    const auto known = runs.find(command);
    return known != runs.end() ? known->second : runs.emplace(command, replay(command, on_disk, false)).first->second;
}

void PrintTo(const Spelling& spelling, std::ostream* out)
{
    *out << spelling.label;
}

// The command, how the zones table is named, and whether as origin too.
class Spellings : public ::testing::TestWithParam<std::tuple<const char*, Spelling, bool>> {};

TEST_P(Spellings, TheCommandGivesTheBytesAndReportOfTheNamesOnDisk)
{
    const auto& [command, spelling, origin_too] = GetParam();
    const Replayed& want = replayed_on_disk(command);
    ASSERT_EQ(want.status, 0) << want.errors;
    const Replayed got = replay(command, spelling, origin_too);
    EXPECT_EQ(got.status, 0) << got.errors;
    for (const auto& [name, bytes] : want.files) {
        const auto file = got.files.find(name);
        if (file == got.files.end())
            ADD_FAILURE() << name << " is missing";
        else
            EXPECT_TRUE(file->second == bytes) << name << " differs" << (names_files(name) ? ":\n" + file->second : "");
    }
    for (const auto& [name, bytes] : got.files)
        EXPECT_TRUE(want.files.contains(name)) << name << " was written besides";
}

// A writer whose table has a second name refuses before its work: a commit
// would put the new table at one name and leave the other on the old bytes.
class HardLinked : public ::testing::TestWithParam<const char*> {};

TEST_P(HardLinked, AWriterRefusesATableWithASecondNameAndChangesNothing)
{
    const Spelling& linked = spellings[4];
    test::TempFolder before;
    for (const auto& [name, bytes] : test::folder_files(sample_made().str()))
        test::write_file(before.file(name), bytes);
    const Replayed got = replay(GetParam(), linked, false);
    EXPECT_NE(got.status, 0);
    EXPECT_NE(got.errors.find("has another name (a hard link)"), std::string::npos) << got.errors;
    EXPECT_EQ(got.files.at("REGION01.DBF"), test::read_file(before.file("REGION01.DBF")));
}

std::string trial_name(const ::testing::TestParamInfo<Spellings::ParamType>& info)
{
    std::string name = std::string(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label +
                       (std::get<2>(info.param) ? "_every_role" : "");
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

// Commands that only read the zones table, under every spelling.
const char* const readers[] = {"airline distance table", "network distance table", "gravity model",
                               "flow clustering and its fusion report", "flow assignment"};
// Commands that write their results into it: not through a second hard
// link, whose commit replaces the one name it was given.
const char* const writers[] = {"service location models", "catchments and location profiles",
                               "second best catchment distance and statistics", "sum of flows"};
const Spelling names_of_one_link[] = {spellings[0], spellings[1], spellings[2], spellings[3],
                                      spellings[5], spellings[6], spellings[7]};

INSTANTIATE_TEST_SUITE_P(Readers, Spellings,
                         ::testing::Combine(::testing::ValuesIn(readers), ::testing::ValuesIn(spellings),
                                            ::testing::Values(false)),
                         trial_name);
INSTANTIATE_TEST_SUITE_P(Writers, Spellings,
                         ::testing::Combine(::testing::ValuesIn(writers), ::testing::ValuesIn(names_of_one_link),
                                            ::testing::Values(false)),
                         trial_name);
INSTANTIATE_TEST_SUITE_P(EveryRole, Spellings,
                         ::testing::Combine(::testing::Values(readers[0], readers[3], writers[0], writers[2],
                                                              writers[3]),
                                            ::testing::ValuesIn(names_of_one_link), ::testing::Values(true)),
                         trial_name);

INSTANTIATE_TEST_SUITE_P(Writers, HardLinked, ::testing::ValuesIn(writers),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace qv

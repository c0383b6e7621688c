// No command writes over a file it reads or a file the project holds open,
// and nothing that is no plain file (a FIFO, a device, a folder, a link
// loop) is read or written as one. Replayed by the real program on the
// sample project, each refusal names key, output and input, and leaves every
// file of the folder as it was; a FIFO never makes a run wait. At the
// window, the save dialog refuses the same names and proposes none of them.
#include "convert/convert.h"
#include "convert_support.h"
#include "support/log_sections.h"
#include "mapfiles/state.h"
#include "shell/state.h"

#include <functional>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace qv {
namespace output_clash_test {

using test::key;
using test::section;

std::string open_file(const std::string& option, const std::string& name)
{
    return section("FILE OPEN", key("FILE OPEN OPTION:", option) + key("FILE NAME:", name) + key("FOLDER NAME:", "."));
}

// The sample project's map, locations and distance table, open.
const std::string project_open =
    open_file("open map file", "region.006") + open_file("open origin file", "REGION01.DBF") +
    open_file("open destination file", "REGION01.DBF") + open_file("open distance table", "ZONES.011");

// The sample's project file as the project, its map, locations and
// distance table open, with the import and export files given.
std::string project_of(const std::string& import_file, const std::string& export_file)
{
    return section("PROJECT",
                   key("PROJECT RESET:", "YES") + key("PROJECT FILE:", "region.fpf") +
                       key("PROJECT FILE VERSION:", "7.4") + key("DATABASE MANAGEMENT SYTEM:", "dBASE III;") +
                       key("DATABASE FILE EXTENSION:", "DBF") + key("PROJECT WORK SPACE:", ".") +
                       key("IMPORT FILE:", import_file) + key("MAP FILE:", "region.006") +
                       key("DISTANCE TABLE:", "[None]") + key("ORIGIN FILE:", "REGION01.DBF") +
                       key("DESTINATION FILE:", "REGION01.DBF") + key("FLOW FILE:", "[None]") +
                       key("FLOW TABLE:", "[None]") + key("SYMBOLOGY FILE:", "[None]") +
                       key("BACKGROUND BITMAP FILE:", "[None]") + key("EXPORT FILE:", export_file) +
                       key("MAP EXTENT REFERENCE:", "[None]") + key("X-COORDINATE LOWER LEFT CORNER:", "0") +
                       key("Y-COORDINATE LOWER LEFT CORNER:", "0") + key("X-COORDINATE UPPER RIGHT CORNER:", "0") +
                       key("Y-COORDINATE UPPER RIGHT CORNER:", "0") + key("MAP MEASUREMENT UNIT:", "Kilometers"));
}

const std::string project_section = project_of("[None]", "[None]");

std::string conversion(const std::string& option, const std::string& input, const std::string& output,
                       const std::string& more = {}, const std::string& output_folder = ".")
{
    return section("FILE CONVERSION", key("CONVERT OPTION:", option) + key("INPUT FOLDER:", ".") +
                                          key("INPUT FILE:", input) + key("OUTPUT FOLDER:", output_folder) +
                                          key("OUTPUT FILE:", output) + key("OUTPUT FILE MODE:", "Overwrite") + more);
}

const std::string shape_label = key("NAME LABEL ITEM:", "ZONE") + key("DATA TYPE LABEL ITEM:", "Text");
const std::string mif_label = key("NAME LABEL ITEM:", "name") + key("DATA TYPE LABEL ITEM:", "Char(20)");

std::string gravity(const std::string& results_key, const std::string& name)
{
    return section(
        "MODEL", key("MODEL OPTION:", "unconstrained gravity model") +
                     key("FIELD NAME ORIGIN ATTRACTIONS:", "LONGDIST") +
                     key("FIELD NAME DESTINATION ATTRACTIONS:", "LONGDIST") +
                     key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") + key("DISTANCE DECAY PARAMETER:", ".25") +
                     key("BETA VALUE OPTION:", "FIXED") + key("CONVERGENCE CRITERION:", "1") + key(results_key, name) +
                     (results_key == "DATABASE TABLE MODEL RESULTS:" ? key("DATABASE TABLE MODEL DECIMALS:", "2")
                                                                     : std::string()));
}

std::string spanning_tree(const std::string& name)
{
    return section("CREATE SPANNING TREE",
                   key("OPTION:", "full tree") + key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", name));
}

std::string airline_table(const std::string& name)
{
    return section("CREATE AIRLINE DISTANCE TABLE",
                   key("SHORTEST DISTANCE:", ".5") + key("IMPEDANCE UNIT:", "Kilometers") +
                       key("FOLDER OUTPUT FILE:", ".") + key("NAME OUTPUT FILE:", name));
}

bool own(const std::string& name)
{
    return name == "case.flg" || name == "case_run.txt" || name == "run.out" || name == "run.err" ||
           name.rfind("runtime", 0) == 0;
}

// Replays `log` in `folder` as replay_program does, but gives up (killing
// the run) after `seconds`: a run that waits on a FIFO fails the test
// instead of hanging it. The exit status, or -2 when it was killed.
int replay_within(const test::TempFolder& folder, const std::string& log, int seconds)
{
    const std::string batch = folder.file("case.flg");
    test::write_file(batch, log);
    return test::wait_status_within(
        test::spawn_quorvan({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, folder, "run"), seconds);
}

// The sample project in `folder`, with a shapefile, a MIF/MID pair and a
// MOSS file beside it.
::testing::AssertionResult sample_project(const test::TempFolder& folder)
{
    test::sample_copy(folder);
    if (test::replay_program(folder, "sample.flg", test::read_file(folder.file("region.flg"))) != 0)
        return ::testing::AssertionFailure() << test::read_file(folder.file("run.err"));
    for (const char* name : {"areas.shp", "areas.shx", "areas.dbf", "foreign.MIF", "foreign.MID", "roads.ee"})
        test::copy_fixture(folder, name);
    for (const char* name : {"sample.flg", "sample_run.txt", "run.out", "run.err"})
        fs::remove(folder.file(name));
    return ::testing::AssertionSuccess();
}

struct Case {
    const char* what;
    std::string log;
    std::string key; // the key, and its value as the log gives it
    std::string value;
    std::string says; // after "key value in <section> SECTION: "
    std::string section = "FILE CONVERSION";
};

// Every output that names a file the command reads, or one the project
// holds open, by any spelling: refused at its key, nothing written.
TEST(OutputClash, AnOutputNamingAnInputIsRefusedAndEveryFileStaysAsItWas)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string ws = folder.str() + "/";
    const std::string reads = ", which the command reads";
    // The same file by another name.
    fs::create_symlink("roads.ee", folder.file("alias.ee"));
    const std::vector<Case> cases = {
        {"a shapefile's table", conversion("&arcview (shape) -> bna", "areas.shp", "areas.dbf", shape_label),
         "OUTPUT FILE:", "areas.dbf", "it would replace " + ws + "areas.dbf" + reads},
        {"the shapefile itself, in capitals",
         conversion("&arcview (shape) -> bna", "areas.shp", "AREAS.SHP", shape_label), "OUTPUT FILE:", "AREAS.SHP",
         "it would replace " + ws + "areas.shp" + reads},
        {"a MIF's MID", conversion("map&info (mif) -> bna", "foreign.MIF", "foreign.MID", mif_label),
         "OUTPUT FILE:", "foreign.MID", "it would replace " + ws + "foreign.MID" + reads},
        {"the MOSS file", conversion("&moss -> bna", "roads.ee", "roads.ee"), "OUTPUT FILE:", "roads.ee",
         "it would replace " + ws + "roads.ee" + reads},
        {"the MOSS file by a link", conversion("&moss -> bna", "roads.ee", "alias.ee"), "OUTPUT FILE:", "alias.ee",
         "it would replace " + ws + "roads.ee" + reads},
        {"a member of the exported map",
         project_open + conversion("quorvan &mapfile -> bna", "region.006", "region.001"), "OUTPUT FILE:", "region.001",
         "it would replace " + ws + "region.001" + reads},
        {"a member of the exported table",
         project_open + conversion("quorvan distance table -> text file", "ZONES.011", "Zones.014"),
         "OUTPUT FILE:", "Zones.014", "it would replace " + ws + "ZONES.014" + reads},
        {"the project's origin file",
         project_open + conversion("quorvan distance table -> dbase", "ZONES.011", "REGION01.DBF"),
         "OUTPUT FILE:", "REGION01.DBF", "it would replace " + ws + "REGION01.DBF, the project's open Origin File"},
        {"a gravity pairs table over the origin file",
         project_open + gravity("DATABASE TABLE MODEL RESULTS:", "REGION01.DBF"), "DATABASE TABLE MODEL RESULTS:",
         "REGION01.DBF", "it would replace " + ws + "REGION01.DBF, the project's open Origin File", "MODEL"},
        {"a gravity matrix over the distance table", project_open + gravity("QUORVAN TABLE MODEL RESULTS:", "zones"),
         "QUORVAN TABLE MODEL RESULTS:", "zones",
         "it would replace " + ws + "ZONES.010, the project's open Distance Table", "MODEL"},
        {"a spanning tree over the table it reads", project_open + spanning_tree("ZONES.011"),
         "NAME OUTPUT FILE:", "ZONES.011", "it would replace " + ws + "ZONES.011, the project's open Distance Table",
         "CREATE SPANNING TREE"},
        {"a map set whose attribute table is the origin file",
         project_open + conversion("bna -> quorvan", "region.bna", "region0.006", key("OBJECT TYPE:", "polygon")),
         "OUTPUT FILE:", "region0.006", "it would replace " + ws + "REGION01.DBF, the project's open Origin File"},
        {"a BNA over the project file",
         project_section + conversion("quorvan &mapfile -> bna", "region.006", "region.fpf"),
         "OUTPUT FILE:", "region.fpf", "it would replace " + ws + "region.fpf, the project's open Project File"},
        {"a table in no folder", project_open + airline_table("nosuch/NEW.010"), "NAME OUTPUT FILE:", "nosuch/NEW.010",
         "there is no folder " + ws + "nosuch", "CREATE AIRLINE DISTANCE TABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = test::folder_files(folder.str());
        EXPECT_EQ(test::replay_program(folder, "case.flg", std::string(test::full_log_header) + c.log), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        EXPECT_NE(report.find("Invalid value in batch file:\r\n# " + c.key + " " + c.value + " in " + c.section +
                              " SECTION: " + c.says),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        test::expect_files_as_they_were(folder.str(), before, own);
    }
}

// A writer whose output the log does not name (the location table a point
// conversion derives from its output's name) is refused where it writes,
// with the same words and the key that named the output, and leaves every
// file as it was; the same conversion
// to a free name writes.
TEST(OutputClash, AnOutputTheLogDoesNotNameIsRefusedWhereItIsWritten)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string ws = folder.str() + "/";
    const std::string opened =
        open_file("open origin file", "ORIGINS1.DBF") + open_file("open destination file", "ORIGINS1.DBF");
    const auto before = test::folder_files(folder.str());
    EXPECT_EQ(test::replay_program(
                  folder, "case.flg",
                  std::string(test::full_log_header) + opened +
                      conversion("bna -> quorvan", "centres.bna", "origins.dbf", key("OBJECT TYPE:", "point"))),
              1);
    const std::string report = test::read_file(folder.file("case_run.txt"));
    EXPECT_NE(report.find("it would replace " + ws +
                          "ORIGINS1.DBF, the project's open Origin File; the output of # OUTPUT FILE: origins.dbf in "
                          "FILE CONVERSION SECTION"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
    test::expect_files_as_they_were(folder.str(), before, own);

    EXPECT_EQ(test::replay_program(
                  folder, "case.flg",
                  std::string(test::full_log_header) + opened +
                      conversion("bna -> quorvan", "centres.bna", "fresh.dbf", key("OBJECT TYPE:", "point"))),
              0)
        << test::read_file(folder.file("case_run.txt"));
    EXPECT_TRUE(fs::exists(folder.file("FRESH001.DBF")));
    EXPECT_EQ(test::read_file(folder.file("ORIGINS1.DBF")), before.at("ORIGINS1.DBF"));
}

// A FIFO, a device, a folder or a link loop under an output's name, or
// given as an input, is refused at once as what it is: no run waits on a
// FIFO, no device or link is replaced by a plain file.
TEST(OutputClash, NoPlainFileIsReadOrWrittenAndNoRunWaits)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string ws = folder.str() + "/";
    ASSERT_EQ(mkfifo(folder.file("pipe.bna").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(folder.file("PAIRS1.DBF").c_str(), 0600), 0);
    fs::create_directory(folder.file("SUB00001.DBF"));
    fs::create_symlink("/dev/null", folder.file("dev.bna"));
    fs::create_symlink("loop.bna", folder.file("loop.bna"));
    fs::create_symlink("nowhere.bna", folder.file("gone.bna"));
    fs::create_symlink("SUB00001.DBF", folder.file("sub.txt"));
    fs::create_symlink("PAIRS1.DBF", folder.file("FIFOLINK.DBF"));
    // A MIF whose MID is a FIFO.
    fs::copy_file(folder.file("foreign.MIF"), folder.file("piped.MIF"));
    ASSERT_EQ(mkfifo(folder.file("piped.MID").c_str(), 0600), 0);

    const std::string plain = ", not a plain file";
    const std::vector<Case> outputs = {
        {"a gravity pairs table as a FIFO", project_open + gravity("DATABASE TABLE MODEL RESULTS:", "PAIRS1.DBF"),
         "DATABASE TABLE MODEL RESULTS:", "PAIRS1.DBF", "PAIRS1.DBF is a FIFO" + plain, "MODEL"},
        {"a gravity pairs table as a folder", project_open + gravity("DATABASE TABLE MODEL RESULTS:", "SUB00001.DBF"),
         "DATABASE TABLE MODEL RESULTS:", "SUB00001.DBF", "SUB00001.DBF is a folder" + plain, "MODEL"},
        {"a conversion onto a FIFO", conversion("&moss -> bna", "roads.ee", "pipe.bna"), "OUTPUT FILE:", "pipe.bna",
         "pipe.bna is a FIFO" + plain},
        {"a spanning tree onto a device", project_open + spanning_tree("dev.bna"), "NAME OUTPUT FILE:", "dev.bna",
         "dev.bna is a device" + plain, "CREATE SPANNING TREE"},
        {"a conversion onto a link loop", conversion("map&info (mif) -> bna", "foreign.MIF", "loop.bna", mif_label),
         "OUTPUT FILE:", "loop.bna", "loop.bna is a link loop" + plain},
        {"a conversion onto a link to nothing", conversion("&moss -> bna", "roads.ee", "gone.bna"), "OUTPUT FILE:",
         "gone.bna", "gone.bna is a link to nothing" + plain},
        {"a text export onto a link to a folder",
         project_open + conversion("quorvan distance table -> text file", "ZONES.011", "sub.txt"), "OUTPUT FILE:",
         "sub.txt", "sub.txt is a folder" + plain},
        {"a dBASE export onto a link to a FIFO",
         project_open + conversion("quorvan distance table -> dbase", "ZONES.011", "FIFOLINK.DBF"), "OUTPUT FILE:",
         "FIFOLINK.DBF", "FIFOLINK.DBF is a FIFO" + plain},
    };
    const struct {
        const char* what;
        std::string log;
        std::string says;
    } inputs[] = {
        {"a FIFO converted", conversion("&bna -> quorvan", "pipe.bna", "PIPED.dbf", key("OBJECT TYPE:", "point")),
         "Invalid value in batch file:\r\n" + ws + "pipe.bna is a FIFO" + plain},
        {"a folder converted", conversion("&moss -> bna", "SUB00001.DBF", "sub.bna"),
         "Invalid value in batch file:\r\n" + ws + "SUB00001.DBF is a folder" + plain},
        {"a link loop converted", conversion("&moss -> bna", "loop.bna", "looped.bna"),
         "Invalid value in batch file:\r\n" + ws + "loop.bna is a link loop" + plain},
        {"a MIF whose MID is a FIFO", conversion("map&info (mif) -> bna", "piped.MIF", "piped.bna", mif_label),
         "piped.MID is a FIFO" + plain},
    };
    const auto check = [&](const std::string& log, const std::string& says) {
        const auto before = test::folder_files(folder.str());
        EXPECT_EQ(replay_within(folder, std::string(test::full_log_header) + log, 60), 1) << "killed (-2) or ran";
        const std::string report = test::read_file(folder.file("case_run.txt"));
        EXPECT_NE(report.find(says), std::string::npos) << report;
        EXPECT_EQ(report.find("Programming error"), std::string::npos) << report;
        test::expect_files_as_they_were(folder.str(), before, own);
    };
    for (const Case& c : outputs) {
        SCOPED_TRACE(c.what);
        check(c.log, "Invalid value in batch file:\r\n# " + c.key + " " + c.value + " in " + c.section +
                         " SECTION: " + c.says);
    }
    for (const auto& c : inputs) {
        SCOPED_TRACE(c.what);
        check(c.log, c.says);
    }
    for (const char* link : {"dev.bna", "gone.bna", "sub.txt", "FIFOLINK.DBF"})
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder.file(link)))) << link;
    EXPECT_TRUE(fs::is_fifo(folder.file("pipe.bna")));
}

// A symbolic link to a plain file is that file for every writer: a new
// output at the link's name replaces the file it leads to (in another
// folder here) with the bytes the same writer gives a plain name, and the
// link stays; no work file is left beside either.
TEST(OutputClash, AnOutputAtALinkReplacesTheFileItLeadsTo)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    fs::create_directory(folder.file("kept"));
    const struct {
        const char* what;
        std::string option, input, name, more;
    } writers[] = {
        {"a distance table exported as text", "quorvan distance table -> text file", "ZONES.011", "at.txt"},
        {"a distance table exported to dBASE", "quorvan distance table -> dbase", "ZONES.011", "AT.DBF"},
        {"a map file converted to BNA", "quorvan &mapfile -> bna", "region.006", "at.bna"},
        {"a MOSS file converted to BNA", "&moss -> bna", "roads.ee", "moss.bna"},
        {"a MIF converted to BNA", "map&info (mif) -> bna", "foreign.MIF", "mif.bna", mif_label},
    };
    const auto work_files = [](const std::string& at) {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(at))
            if (entry.path().filename().string().starts_with(".~w"))
                found.push_back(entry.path().filename().string());
        return found;
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        const std::string plain = "P" + w.name;
        const auto log = [&](const std::string& name) {
            return std::string(test::full_log_header) + project_open + conversion(w.option, w.input, name, w.more);
        };
        ASSERT_EQ(test::replay_program(folder, "case.flg", log(plain)), 0)
            << test::read_file(folder.file("case_run.txt"));
        const std::string kept = folder.file("kept/" + w.name);
        test::write_file(kept, "the older file");
        fs::create_symlink("kept/" + w.name, folder.file(w.name));
        EXPECT_EQ(test::replay_program(folder, "case.flg", log(w.name)), 0)
            << test::read_file(folder.file("case_run.txt"));
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(folder.file(w.name))));
        EXPECT_EQ(fs::read_symlink(folder.file(w.name)), fs::path("kept/" + w.name));
        const std::string wanted = test::read_file(folder.file(plain));
        EXPECT_FALSE(wanted.empty());
        EXPECT_TRUE(test::read_file(kept) == wanted) << test::read_file(kept).substr(0, 80);
        EXPECT_TRUE(work_files(folder.str()).empty());
        EXPECT_TRUE(work_files(folder.file("kept")).empty());
    }
}

// The run's own files are held for every writer a log reaches, by every
// name: the log being replayed and the run's report, plainly, in other
// letters, through "./", a hard link or a linked folder. Each is refused at
// its key in words that name the held file, the log stays byte for byte and
// the report holds nothing but the run's lines; the same writers write a
// free name.
TEST(OutputClash, NoWriterReplacesTheLogBeingReplayedOrTheRunsReport)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string ws = folder.str() + "/";
    std::error_code ec;
    fs::create_directory_symlink(folder.path(), folder.file("linked"), ec);
    if (ec)
        GTEST_SKIP() << "no links here";
    struct Writer {
        const char* what;
        std::function<std::string(const std::string& folder, const std::string& name)> log;
        std::string key;
        std::string section;
        std::string free;
    };
    const auto convert = [](const char* option, const char* input, std::string more = {}) {
        return [=](const std::string& at, const std::string& name) {
            return project_open + conversion(option, input, name, more, at);
        };
    };
    const std::vector<Writer> writers = {
        {"a distance table exported as text", convert("quorvan distance table -> text file", "ZONES.011"),
         "OUTPUT FILE:", "FILE CONVERSION", "free.txt"},
        {"a distance table exported to dBASE", convert("quorvan distance table -> dbase", "ZONES.011"),
         "OUTPUT FILE:", "FILE CONVERSION", "FREE.DBF"},
        {"a MIF converted to BNA", convert("map&info (mif) -> bna", "foreign.MIF", mif_label),
         "OUTPUT FILE:", "FILE CONVERSION", "free.bna"},
        {"a map file converted to BNA", convert("quorvan &mapfile -> bna", "region.006"),
         "OUTPUT FILE:", "FILE CONVERSION", "free0.bna"},
        {"a symbology save",
         [](const std::string& at, const std::string& name) {
             return project_open +
                    section("SAVE SYMBOLOGY FILE", key("SAVE IN FOLDER:", at) + key("SAVE AS FILE:", name));
         },
         "SAVE AS FILE:", "SAVE SYMBOLOGY FILE", "free.fsf"},
        {"a picture save",
         [](const std::string& at, const std::string& name) {
             return project_open +
                    section("SAVE/PRINT BITMAP",
                            key("WINDOW TITLE:", "Quorvan \"#version#\"") + key("SAVE OPTION:", "save quorvan window") +
                                key("SAVE MODE:", "File") + key("SAVE IN FOLDER:", at) + key("SAVE AS FILE:", name));
         },
         "SAVE AS FILE:", "SAVE/PRINT BITMAP", "free.bmp"},
    };
    struct Spelling {
        const char* what;
        std::string folder;
        std::string log_name, report_name;
    };
    const std::vector<Spelling> spellings = {
        {"plainly", ".", "case.flg", "case_run.txt"},
        {"in other letters", ".", "CASE.FLG", "Case_Run.TXT"},
        {"through ./", ".", "./case.flg", "./case_run.txt"},
        {"by a hard link", ".", "hard.flg", "hard_run.txt"},
        {"in a linked folder", "linked", "case.flg", "case_run.txt"},
    };
    const auto run = [&](const std::string& log) {
        const std::string batch = folder.file("case.flg");
        test::write_file(batch, log);
        // The links are made to the files the run holds.
        if (!fs::exists(folder.file("case_run.txt")))
            test::write_file(folder.file("case_run.txt"), "");
        for (const auto& [link, to] : {std::pair{"hard.flg", "case.flg"}, std::pair{"hard_run.txt", "case_run.txt"}}) {
            fs::remove(folder.file(link));
            fs::create_hard_link(folder.file(to), folder.file(link));
        }
        return test::wait_status(test::spawn_quorvan({"/DIR", folder.str(), "/RUN", batch, "/MUTE"}, folder, "run"));
    };
    const auto also_own = [](const std::string& name) { return own(name) || name.starts_with("hard"); };
    for (std::size_t w = 0; w < writers.size(); ++w) {
        for (const bool report : {false, true}) {
            // The report is made anew at the start of the run: a hard link
            // made to its name before names the report of the run before.
            std::size_t k = (w + (report ? 2 : 0)) % spellings.size();
            if (report && spellings[k].log_name == "hard.flg")
                k = 0;
            const Spelling& spelled = spellings[k];
            const std::string name = report ? spelled.report_name : spelled.log_name;
            SCOPED_TRACE(std::string(writers[w].what) + " over " + (report ? "the report " : "the log ") +
                         spelled.what);
            const std::string log = std::string(test::full_log_header) + writers[w].log(spelled.folder, name);
            const auto before = test::folder_files(folder.str());
            EXPECT_EQ(run(log), 1);
            EXPECT_EQ(test::read_file(folder.file("case.flg")), log);
            const std::string written = test::read_file(folder.file("case_run.txt"));
            EXPECT_TRUE(written.starts_with("Quorvan Progress Report")) << written.substr(0, 200);
            EXPECT_NE(written.find("Invalid value in batch file:\r\n# " + writers[w].key + " " + name + " in " +
                                   writers[w].section + " SECTION: it would replace " + ws +
                                   (report ? "case_run.txt, the run's report" : "case.flg, the log being replayed")),
                      std::string::npos)
                << written;
            EXPECT_EQ(written.find("Programming error"), std::string::npos) << written;
            test::expect_files_as_they_were(folder.str(), before, also_own);
        }
        SCOPED_TRACE(std::string(writers[w].what) + " to a free name");
        const std::string log = std::string(test::full_log_header) + writers[w].log(".", writers[w].free);
        EXPECT_EQ(run(log), 0) << test::read_file(folder.file("case_run.txt"));
        EXPECT_TRUE(fs::exists(folder.file(writers[w].free))) << test::read_file(folder.file("case_run.txt"));
        EXPECT_EQ(test::read_file(folder.file("case.flg")), log);
    }
}

// A conversion to BNA may write the project's import file anew, by what it
// is; no other writer may, though its output be named ".bna", and the
// conversion to BNA no other file the project holds.
TEST(OutputClash, OnlyAConversionToBnaWritesTheImportFile)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string ws = folder.str() + "/";
    test::write_file(folder.file("drawn.bna"), "\"drawn\",1\r\n1,2\r\n");
    const std::string held = project_of("region.bna", "drawn.bna") + open_file("open distance table", "ZONES.011");
    const struct {
        const char* what;
        std::string log;
        const char* name;
        std::string says;
    } refused[] = {
        {"a distance table exported as text over the import file",
         conversion("quorvan distance table -> text file", "ZONES.011", "region.bna"), "region.bna",
         "region.bna, the project's open Import File"},
        {"a distance table exported to dBASE over the import file",
         conversion("quorvan distance table -> dbase", "ZONES.011", "REGION.BNA"), "REGION.BNA",
         "region.bna, the project's open Import File"},
        {"a conversion to BNA over the export file",
         conversion("map&info (mif) -> bna", "foreign.MIF", "drawn.bna", mif_label), "drawn.bna",
         "drawn.bna, the project's open Export File"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        const auto before = test::folder_files(folder.str());
        EXPECT_EQ(test::replay_program(folder, "case.flg", std::string(test::full_log_header) + held + c.log), 1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        EXPECT_NE(report.find("Invalid value in batch file:\r\n# OUTPUT FILE: " + std::string(c.name) +
                              " in FILE CONVERSION SECTION: it would replace " + ws + c.says),
                  std::string::npos)
            << report;
        test::expect_files_as_they_were(folder.str(), before, own);
    }
    const std::string import_before = test::read_file(folder.file("region.bna"));
    EXPECT_EQ(test::replay_program(folder, "case.flg",
                                   std::string(test::full_log_header) + held +
                                       conversion("map&info (mif) -> bna", "foreign.MIF", "region.bna", mif_label)),
              0)
        << test::read_file(folder.file("case_run.txt"));
    EXPECT_NE(test::read_file(folder.file("region.bna")), import_before) << "the import file written anew";
}

// A model's fields rebuild the origin table with its .BAK: not a .BAK the
// project holds in a role of its own. Refused at the write in words that
// name it, the table and its backup as they were; with no such role the
// same run writes both.
TEST(OutputClash, AFieldWriteKeepsOffABackupHeldInAnotherRole)
{
    test::TempFolder folder;
    ASSERT_TRUE(sample_project(folder));
    const std::string ws = folder.str() + "/";
    const std::string fields = section(
        "MODEL",
        key("MODEL OPTION:", "unconstrained gravity model") + key("FIELD NAME ORIGIN ATTRACTIONS:", "LONGDIST") +
            key("FIELD NAME DESTINATION ATTRACTIONS:", "LONGDIST") + key("DISTANCE DECAY FUNCTION:", "EXPONENTIAL") +
            key("DISTANCE DECAY PARAMETER:", ".25") + key("BETA VALUE OPTION:", "FIXED") +
            key("CONVERGENCE CRITERION:", "1") + key("ORIGIN FIELD NAME SUMMED INTERACTION:", "GRAVO") +
            key("ORIGIN FIELD DECIMALS SUMMED INTERACTION:", "2"));
    const std::string distances = open_file("open distance table", "ZONES.011");
    test::write_file(folder.file("REGION01.BAK"), "drawings held as the export file");
    for (const char* role : {"EXPORT FILE:", "IMPORT FILE:"}) {
        SCOPED_TRACE(role);
        const std::string held = std::string(role) == "EXPORT FILE:" ? project_of("[None]", "REGION01.BAK")
                                                                     : project_of("REGION01.BAK", "[None]");
        const auto before = test::folder_files(folder.str());
        EXPECT_EQ(
            test::replay_program(folder, "case.flg", std::string(test::full_log_header) + held + distances + fields),
            1);
        const std::string report = test::read_file(folder.file("case_run.txt"));
        EXPECT_NE(report.find("it would replace " + ws + "REGION01.BAK, the project's open " +
                              (std::string(role) == "EXPORT FILE:" ? "Export File" : "Import File")),
                  std::string::npos)
            << report;
        test::expect_files_as_they_were(folder.str(), before, own);
    }
    EXPECT_EQ(test::replay_program(folder, "case.flg",
                                   std::string(test::full_log_header) + project_section + distances + fields),
              0)
        << test::read_file(folder.file("case_run.txt"));
    EXPECT_NE(test::read_file(folder.file("REGION01.BAK")), "drawings held as the export file");
}

class OutputClashWindow : public test::ConversionTest {};

// At the window the save dialog refuses a file the conversion reads, says
// why, and asks again; the proposal never names a file the project holds.
TEST_F(OutputClashWindow, TheSaveDialogRefusesAnInputAndProposesNoHeldFile)
{
    test::copy_fixture(workspace, "foreign.MIF");
    test::copy_fixture(workspace, "foreign.MID");
    test::write_file(workspace.file("foreign.bna"), "\"held\",1\r\n1,2\r\n");
    mapfiles.bna_file_path = workspace.file("foreign.bna");
    const auto before = test::folder_files(workspace.str());

    ui.queue_file(workspace.file("foreign.MIF"));
    ui.queue_file(workspace.file("FOREIGN.mid"));
    ui.queue_file(workspace.file("out.bna"));
    pick(1);
    ConvMAPImif_Go();
    ASSERT_EQ(shell.abort_flag, 0) << last_message();

    const auto messages = ui.events(UiEvent::Kind::message);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0].text, "Can't write " + workspace.file("FOREIGN.mid") + ":\r\nit would replace " +
                                    workspace.file("foreign.MID") +
                                    ", which the command reads\r\n\r\nPlease select different file name");
    std::vector<std::string> proposals;
    for (const CmDlg& dialog : ui.dialogs())
        if (dialog.dialog_title == "Save Converted File As")
            proposals.push_back(dialog.file_name);
    ASSERT_EQ(proposals.size(), 2u);
    EXPECT_EQ(proposals[0], "") << "FOREIGN.BNA is the project's import file";
    EXPECT_EQ(proposals[1], "");
    ASSERT_TRUE(fs::exists(workspace.file("out.bna")));
    auto after = test::folder_files(workspace.str());
    after.erase("out.bna");
    for (const auto& [name, bytes] : before)
        EXPECT_EQ(after[name], bytes) << name;
}

} // namespace output_clash_test
} // namespace qv

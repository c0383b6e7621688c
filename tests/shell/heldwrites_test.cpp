// Every write primitive asks the output rule where its bytes go: whichever
// writer names a file the project holds, or a member of a held set, is
// refused in words that name the file and what it is to the project, and
// every file of the folder stays as it was; the same writers write a free
// name, and a command that writes a held file by design says which.
#include "platform/dbase.h"
#include "platform/filereplace.h"
#include "platform/folderlist.h"
#include "platform/files.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "shell/outputrule.h"
#include "support/test_env.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv {
namespace {

HeldFiles held_now;
std::string folder_now; // the test's folder, for the writers' sources

std::string in_folder(const char* name)
{
    return folder_now + "/" + name;
}

class HeldWrites : public test::ProgramTest {
protected:
    void SetUp() override
    {
        test::ProgramTest::SetUp();
        const std::vector<dbase::Field> fields = {dbase::character_field("LABEL", 12)};
        for (const char* table : {"TOWNS001.DBF", "REGION01.DBF", "source.dbf"}) {
            dbase::TableWriter w(workspace.file(table), fields);
            w.append({std::string(table)});
            w.commit();
        }
        for (const char* name : {"region.001", "region.006", "region.fpf", "Quorvan.fpl", "drawn.bna", "src.txt",
                                 "case.flg", "case_run.txt", "imp.bna", "look.fsf", "ZONES.011", "rec.flg"})
            test::write_file(workspace.file(name), std::string("bytes of ") + name);
        folder_now = workspace.str();
        held_now = {{"Origin File", workspace.file("TOWNS001.DBF")}, {"Map File", workspace.file("region.006")},
                    {"Project File", workspace.file("region.fpf")},  {"Project List", workspace.file("Quorvan.fpl")},
                    {"Export File", workspace.file("drawn.bna")},    {"Import File", workspace.file("imp.bna")},
                    {"Symbology File", workspace.file("look.fsf")},  {"Distance Table", workspace.file("ZONES.011")},
                    {"Replayed Log", workspace.file("case.flg")},    {"Recorded Log", workspace.file("rec.flg")},
                    {"Run Report", workspace.file("case_run.txt")}};
    }
    void TearDown() override
    {
        held_now.clear();
        folder_now.clear();
        test::ProgramTest::TearDown();
    }
    const HookOverride<HeldFilesSource> held_{held_files_hook, [] { return held_now; }};
};

struct Writer {
    const char* name;
    std::function<void(const std::string& target)> write;
};

const std::vector<Writer>& writers()
{
    static const std::vector<Writer> all = {
        {"file_replace", [](const std::string& t) { file_replace(t, "new bytes"); }},
        {"file_copy_over", [](const std::string& t) { file_copy_over(in_folder("src.txt"), t); }},
        {"the table writer",
         [](const std::string& t) {
             dbase::TableWriter w(t, {dbase::character_field("NEW", 4)});
             w.commit();
         }},
        {"a table copy", [](const std::string& t) { dbase::copy_file_over(in_folder("source.dbf"), t); }},
        {"an output beside its target",
         [](const std::string& t) {
             OutputBeside out(work_file_beside(t, ".tyd"));
             file_print_line(out.number(), "new line");
             out.commit(t);
         }},
        {"a file opened for output",
         [](const std::string& t) {
             const int n = file_free();
             file_open(n, t, OpenMode::output);
             file_print_line(n, "new line");
             file_close(n);
         }},
    };
    return all;
}

TEST_F(HeldWrites, EveryWriterIsRefusedAHeldFileOrAMemberOfItsSetAndChangesNothing)
{
    const std::string ws = workspace.str() + "/";
    const struct {
        const char* target;
        std::string says;
    } held[] = {
        {"TOWNS001.DBF", "it would replace " + ws + "TOWNS001.DBF, the project's open Origin File"},
        {"towns001.dbf", "it would replace " + ws + "TOWNS001.DBF, the project's open Origin File"},
        {"region.001", "it would replace " + ws + "region.001, the project's open Map File"},
        {"REGION.002", "it would add " + ws + "REGION.002 to the project's open Map File"},
        {"REGION01.DBF", "it would replace " + ws + "REGION01.DBF, the project's open Map File"},
        {"region.fpf", "it would replace " + ws + "region.fpf, the project's open Project File"},
        {"Quorvan.fpl", "it would replace " + ws + "Quorvan.fpl, the project's open Project List"},
        {"drawn.bna", "it would replace " + ws + "drawn.bna, the project's open Export File"},
        {"imp.bna", "it would replace " + ws + "imp.bna, the project's open Import File"},
        {"case.flg", "it would replace " + ws + "case.flg, the log being replayed"},
        {"CASE.FLG", "it would replace " + ws + "case.flg, the log being replayed"},
        {"rec.flg", "it would replace " + ws + "rec.flg, the log being recorded"},
        {"case_run.txt", "it would replace " + ws + "case_run.txt, the run's report"},
        {"alias.dbf", "it would replace " + ws + "TOWNS001.DBF, the project's open Origin File"},
    };
    std::filesystem::create_symlink("TOWNS001.DBF", workspace.file("alias.dbf"));
    // Whether a watch keeps the folder's names or the rule looks at each.
    for (const bool watched : {true, false})
        for (const Writer& writer : writers()) {
            folder_watch_allowed(watched);
            for (const auto& c : held) {
                SCOPED_TRACE(std::string(watched ? "watched: " : "") + writer.name + " over " + c.target);
                const auto before = test::folder_files(workspace.str());
                try {
                    writer.write(workspace.file(c.target));
                    ADD_FAILURE() << "written";
                } catch (const RunError& e) {
                    EXPECT_EQ(e.number(), err::path_file_access);
                    EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
                }
                file_close_all();
                test::expect_files_as_they_were(workspace.str(), before, [](const std::string&) { return false; });
            }
        }
}

TEST_F(HeldWrites, TheSameWritersWriteAFreeNameAndAHeldFileTheCommandRewritesByDesign)
{
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.name);
        const std::string free = workspace.file("free.dbf");
        std::filesystem::remove(free);
        writer.write(free);
        EXPECT_TRUE(std::filesystem::exists(free));
        // A file of its own whose name differs from a held one's only in
        // letter case (and comes after it in byte order), watched or not.
        for (const bool watched : {true, false}) {
            folder_watch_allowed(watched);
            test::write_file(workspace.file("towns001.dbf"), "not the places");
            writer.write(workspace.file("towns001.dbf"));
            EXPECT_NE(test::read_file(workspace.file("towns001.dbf")), "not the places") << watched;
            file_close_all();
        }
        std::filesystem::remove(workspace.file("towns001.dbf"));

        // The project's own display file is written anew; the map's member
        // stays out of reach all the same.
        const HeldRewrite display(Rewriter::drawing_export);
        test::write_file(workspace.file("drawn.bna"), "older drawings");
        writer.write(workspace.file("drawn.bna"));
        EXPECT_NE(test::read_file(workspace.file("drawn.bna")), "older drawings");
        const std::string member = test::read_file(workspace.file("region.001"));
        EXPECT_THROW(writer.write(workspace.file("region.001")), RunError);
        file_close_all();
        EXPECT_EQ(test::read_file(workspace.file("region.001")), member);
    }
    // A table rewritten in its place, with its .BAK, by the command that reads it.
    const HeldRewrite table(workspace.file("TOWNS001.DBF"));
    dbase::copy_file_over(workspace.file("TOWNS001.DBF"), workspace.file("TOWNS001.BAK"));
    EXPECT_EQ(test::read_file(workspace.file("TOWNS001.BAK")), test::read_file(workspace.file("TOWNS001.DBF")));
}

// Each writer that writes a held file by design is granted its own role's
// file by what it is, and is refused every other role's file, whatever the
// name's extension: a conversion to BNA the import file, not the export
// file, which is a BNA too.
TEST_F(HeldWrites, AWriterByDesignWritesItsOwnRolesFileAndNoOther)
{
    const std::string ws = workspace.str() + "/";
    const struct {
        Rewriter writer;
        const char* own;
    } writers[] = {
        {Rewriter::project_save, "region.fpf"},     {Rewriter::project_list_save, "Quorvan.fpl"},
        {Rewriter::symbology_save, "look.fsf"},     {Rewriter::drawing_export, "drawn.bna"},
        {Rewriter::label_relocation, "region.001"}, {Rewriter::distance_build, "ZONES.011"},
        {Rewriter::conversion_to_bna, "imp.bna"},
    };
    const struct {
        const char* name;
        std::string says;
    } others[] = {
        {"region.fpf", "region.fpf, the project's open Project File"},
        {"Quorvan.fpl", "Quorvan.fpl, the project's open Project List"},
        {"look.fsf", "look.fsf, the project's open Symbology File"},
        {"drawn.bna", "drawn.bna, the project's open Export File"},
        {"region.001", "region.001, the project's open Map File"},
        {"ZONES.011", "ZONES.011, the project's open Distance Table"},
        {"imp.bna", "imp.bna, the project's open Import File"},
        {"TOWNS001.DBF", "TOWNS001.DBF, the project's open Origin File"},
        {"case.flg", "case.flg, the log being replayed"},
        {"case_run.txt", "case_run.txt, the run's report"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.own);
        const HeldRewrite grant(w.writer);
        file_replace(workspace.file(w.own), "written by design");
        EXPECT_EQ(test::read_file(workspace.file(w.own)), "written by design");
        for (const auto& other : others) {
            if (std::string(other.name) == w.own)
                continue;
            SCOPED_TRACE(other.name);
            const std::string before = test::read_file(workspace.file(other.name));
            try {
                file_replace(workspace.file(other.name), "new bytes");
                ADD_FAILURE() << "written";
            } catch (const RunError& e) {
                EXPECT_NE(std::string(e.what()).find("it would replace " + ws + other.says), std::string::npos)
                    << e.what();
            }
            EXPECT_EQ(test::read_file(workspace.file(other.name)), before);
        }
    }
}

// A table rebuilt in its own place writes itself and its .BAK within the
// roles that hold it (the origin table; a map's attribute table), never a
// member of its set that the project holds in a role of its own, nor another
// member of the map's set.
TEST_F(HeldWrites, ATableRebuildWritesItsOwnBackupButNotOneHeldInAnotherRole)
{
    const std::string ws = workspace.str() + "/";
    const HeldRewrite towns(workspace.file("TOWNS001.DBF"));
    dbase::copy_file_over(workspace.file("TOWNS001.DBF"), workspace.file("TOWNS001.BAK"));
    const std::string own_backup = test::read_file(workspace.file("TOWNS001.BAK"));
    EXPECT_EQ(own_backup, test::read_file(workspace.file("TOWNS001.DBF")));
    for (const char* role : {"Symbology File", "Export File", "Import File"}) {
        SCOPED_TRACE(role);
        held_now.emplace_back(role, workspace.file("TOWNS001.BAK"));
        try {
            dbase::copy_file_over(in_folder("source.dbf"), workspace.file("towns001.bak"));
            ADD_FAILURE() << "written";
        } catch (const RunError& e) {
            EXPECT_NE(std::string(e.what()).find("it would replace " + ws + "TOWNS001.BAK, the project's open " + role),
                      std::string::npos)
                << e.what();
        }
        EXPECT_EQ(test::read_file(workspace.file("TOWNS001.BAK")), own_backup);
        held_now.pop_back();
    }

    // The map's attribute table: itself and its backup, not the map's points.
    const HeldRewrite attributes(workspace.file("REGION01.DBF"));
    dbase::copy_file_over(workspace.file("REGION01.DBF"), workspace.file("REGION01.BAK"));
    EXPECT_EQ(test::read_file(workspace.file("REGION01.BAK")), test::read_file(workspace.file("REGION01.DBF")));
    const std::string points = test::read_file(workspace.file("region.001"));
    EXPECT_THROW(file_replace(workspace.file("region.001"), "new bytes"), RunError);
    EXPECT_EQ(test::read_file(workspace.file("region.001")), points);
}

} // namespace
} // namespace qv

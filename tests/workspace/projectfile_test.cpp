// The project file: the golden record read and written byte for byte, the
// version table, short and missing files, the ordinals' repair, and the
// write-back of environment_save with its view patch.
#include "workspace/projectfile.h"

#include "mapfiles/fileinfo.h"
#include "mapfiles/state.h"
#include "platform/ui_driver.h"
#include "shell/state.h"
#include "shell/text.h"
#include "workspace/state.h"
#include "workspace_test_support.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Puts each test in a workspace folder with a project named commute.fpf, which is named but not
// yet created. The tests lay down that file, either from a record they build or as a copy of the
// golden fixture, set the live file paths and the current command, and then call environment_open,
// environment_save, environment_clear or project_defaults. The result shows in the bytes on disk,
// in the record held in memory, and in the messages and questions the UI driver recorded. Much of
// what is checked is which of these a call must leave alone.
class ProjectFile : public test::ProgramTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because the project name below is built from its folder.
        // Inside these tests a bare workspace is that folder, while the program's own state has to
        // be written qv::workspace.
        ProgramTest::SetUp();
        project.project_file_name = workspace.file("commute.fpf");
    }
    // Replaces the whole file with the encoded record, so a test can call it again to start over
    // from a known state.
    void write_project(const ProjectRecord& record)
    {
        test::write_file(project.project_file_name, test::record_bytes(record));
    }
    std::string on_disk() const { return test::read_file(project.project_file_name); }
    // The golden project read and applied as it stands: the files it names
    // are the files held open.
    void open_golden()
    {
        // copy_file refuses an existing target by default, so this helper must run before anything
        // else has created the project file.
        fs::copy_file(test::fixture_path("workspace/golden.fpf"), project.project_file_name);
        environment_open(false);
        ASSERT_EQ(shell.abort_flag, 0);
        const ProjectRecord& r = qv::workspace.project_record;
        // Opening fills the record but not the live paths, so they are set by hand here. Left
        // empty, they would read as closed files, and the next save would drop their names from
        // the record in memory.
        mapfiles.bna_file_path = record_field(r.import_file);
        mapfiles.map_file_path = record_field(r.map_file);
        mapfiles.distance_table_path = record_field(r.distance_table);
        mapfiles.origin_file_path = record_field(r.origin_file);
        mapfiles.destination_file_path = record_field(r.destination_file);
        mapfiles.flow_file_path = record_field(r.flow_file);
        mapfiles.flow_table_path = record_field(r.flow_table);
    }
    std::vector<UiEvent> messages() const { return ui.events(UiEvent::Kind::message); }
};

TEST_F(ProjectFile, GoldenRecordDecodesFieldByFieldAndEncodesToTheSameBytes)
{
    const std::string golden = test::read_file(test::fixture_path("workspace/golden.fpf"));
    // The copy below goes into an array of fixed size, so a fixture of another length has to stop
    // the test here.
    ASSERT_EQ(golden.size(), project_record_length);
    ProjectRecordBytes bytes{};
    std::copy(golden.begin(), golden.end(), bytes.begin());
    const ProjectRecord record = decode_project_record(bytes);

    // The literal is a float on purpose: 7.4 has no exact binary form, so the double 7.4 would not
    // equal the stored value.
    EXPECT_EQ(record.version, 7.4f);
    EXPECT_EQ(record_field(record.work_space), "/data/commute");
    EXPECT_EQ(record_field(record.distance_table), "/data/other/trips.012");
    EXPECT_EQ(record_field(record.background_bitmap_file), "[None]");
    EXPECT_EQ(record.x_lower_left, -1250.5);
    EXPECT_EQ(record.y_upper_right, 4.0e6);
    EXPECT_EQ(record_field(record.map_extent_reference), "roads.006\r\nTOWNS001.DBF [Subset]\r\n");
    EXPECT_EQ(record_field(record.database_extension), "DBF");
    EXPECT_EQ(record_field(record.impedance_unit), "Kilometers");
    EXPECT_EQ(record.flow_field, 3);
    EXPECT_EQ(record.destination_field, 1);
    // The expected byte is computed from its own index: 721 * 37 + 11 = 26688, and 26688 mod 256 =
    // 64.
    EXPECT_EQ(static_cast<unsigned char>(record.reserved[721]), (721 * 37 + 11) % 256);

    // Encoding the record again covers the bytes no check above looks at: anything lost in
    // decoding would differ here.
    const ProjectRecordBytes again = encode(record);
    EXPECT_EQ(std::string(again.begin(), again.end()), golden);
}

TEST_F(ProjectFile, FileKindSaveLeavesTheGoldenFileByteForByte)
{
    open_golden();
    // The live paths match the names in the record, so this save has nothing to change and must
    // neither touch the file nor show a message.
    environment_save("ORG");
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(on_disk(), test::read_file(test::fixture_path("workspace/golden.fpf")));
    EXPECT_TRUE(messages().empty());
}

// The record in memory is the project as it stands: a file opened since the
// project was read is named in it, one closed is gone, whatever the order;
// the file keeps the project as saved until a save, and a view is stored in
// it without taking the files along.
TEST_F(ProjectFile, FileKindSaveNamesTheFilesHeldOpenInMemoryOnly)
{
    open_golden();
    const std::string golden = test::read_file(test::fixture_path("workspace/golden.fpf"));
    mapfiles.flow_table_path = "PRED.013";
    environment_save("013");
    // The map is closed after the file kind save, so it is the view save below that must notice
    // and drop the name from the record in memory.
    mapfiles.map_file_path.clear();
    shell.current_command = "zoom in and erase";
    // These values are exact in binary, so they can be compared with == after going from float to
    // the record's wider numbers.
    qv::workspace.view_extent = {1.5f, -2.25f, 300.0f, 400.5f};
    environment_save("WND");
    ASSERT_EQ(shell.abort_flag, 0);
    const ProjectRecord& held = qv::workspace.project_record;
    EXPECT_EQ(record_field(held.flow_table), "PRED.013");
    EXPECT_EQ(record_field(held.map_file), "");
    EXPECT_EQ(record_field(held.origin_file), "TOWNS001.DBF");
    EXPECT_EQ(held.flow_field, 3) << "the flow fields of the same flow file stay";
    EXPECT_EQ(held.destination_field, 1);
    EXPECT_EQ(held.x_upper_right, 300.0);
    EXPECT_EQ(record_field(held.map_extent_reference), "[Manual Zoom In]\r\n");
    const std::string after = on_disk();
    ProjectRecordBytes bytes{};
    std::copy(after.begin(), after.end(), bytes.begin());
    const ProjectRecord saved = decode_project_record(bytes);
    EXPECT_EQ(record_field(saved.map_file), "roads.006");
    // PRED.013 was taken into the record in memory only. The view save went to disk after that and
    // still must not carry the name along.
    EXPECT_EQ(record_field(saved.flow_table), "");
    EXPECT_EQ(saved.x_upper_right, 300.0);
    // Only the view (bytes 2564-3619) changed on disk.
    EXPECT_EQ(after.substr(0, 2564), golden.substr(0, 2564));
    // Comparing through to the end of the file also catches a save that lengthens or shortens it.
    EXPECT_EQ(after.substr(3620), golden.substr(3620));
}

// One row of the version table: the version stored in the file, the version the program claims to
// be, the answers waiting for its question, and the outcome expected.
struct VersionCase {
    // Also becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    const char* name;
    float version;
    const char* program;
    std::vector<int> replies;
    bool accepted;
    bool asked;
    // Separate from asked, since both can hold: NewerUnknown is asked about, answered with yes and
    // refused as corrupt all the same, while NewerDeclined is refused without that message.
    bool refused_as_corrupt;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of a
// dump of its bytes.
void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.name;
}

TEST_F(ProjectFile, FileInformationListsTheRecord)
{
    ProjectRecord record = test::default_record(7.4f);
    record_store(record.map_file, "roads.006");
    record_store(record.map_extent_reference, "ROADS.006");
    record_store(record.database_system, "dBASE III");
    record.x_lower_left = -2.5;
    record.x_upper_right = 10;
    write_project(record);
    shell.abort_flag = 0;
    const FileInfo info = info_header_text(project.project_file_name);
    EXPECT_EQ(info.show, FileInfo::Show::list);
    EXPECT_FALSE(info.more) << "a listing has nothing more";
    std::vector<std::string> lines = info_list_lines(info.text);
    // For a line of blanks alone find_last_not_of returns npos, and npos + 1 wraps to 0, so the
    // whole line is erased and compares equal to "".
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    // The table below reads lines up to index 20, so a shorter listing must end the test before it
    // is indexed.
    ASSERT_EQ(lines.size(), 21u) << info.text;
    // Only the lines that carry something telling are compared. A number that is not negative has
    // a blank where the minus would stand, which is why 10 follows "to" after two spaces and -2.5
    // follows its colon after one.
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, "Quorvan Project File: " + project.project_file_name},
        {1, "Created with Quorvan version:  7.4"},
        {2, ""},
        {5, "Map File: roads.006"},
        {14, ""},
        {15, "Window setting derived from:ROADS.006"},
        {16, "Horizontal view: -2.5 to  10"},
        {19, ""},
        {20, "Database selection: dBASE III"},
    };
    for (const auto& [at, line] : expected)
        EXPECT_EQ(lines[at], line) << at;

    test::write_file(project.project_file_name, "");
    EXPECT_EQ(info_header_text(project.project_file_name).text, "") << "an empty file lists nothing";
}

class ProjectVersion : public ProjectFile, public ::testing::WithParamInterface<VersionCase> {};

// The file names roads.006 while old.006 is held open, so the two outcomes can be told apart: an
// accepted file fills the record and leaves the live path alone, a refused one blanks both.
TEST_P(ProjectVersion, IsAcceptedAskedOrRefused)
{
    const VersionCase& c = GetParam();
    shell.version_text = c.program;
    ProjectRecord record = test::default_record(c.version);
    record_store(record.map_file, "roads.006");
    record_store(record.work_space, "/elsewhere");
    write_project(record);
    // Taken before the open, because reading a project must not write to it, whether it is
    // accepted, declined or refused.
    const std::string before = on_disk();
    mapfiles.map_file_path = "old.006";
    for (int reply : c.replies)
        ui.queue_reply(reply);

    environment_open(false);

    EXPECT_EQ(shell.abort_flag == 0, c.accepted);
    const auto questions = ui.events(UiEvent::Kind::question);
    EXPECT_EQ(!questions.empty(), c.asked);
    if (c.asked) {
        EXPECT_EQ(questions.front().title, "Quorvan Version Problem");
    }
    const auto shown = messages();
    // The emptiness test comes first, as front() on an empty list is undefined. A case without any
    // message counts as not refused as corrupt.
    EXPECT_EQ(!shown.empty() && shown.front().text.find("File is probably corrupt.") != std::string::npos,
              c.refused_as_corrupt);
    if (c.accepted) {
        EXPECT_EQ(record_field(qv::workspace.project_record.map_file), "roads.006");
        EXPECT_EQ(record_field(qv::workspace.project_record.work_space), "/elsewhere");
        EXPECT_EQ(mapfiles.map_file_path, "old.006");
    } else {
        // Refused: the record and the live files hold the defaults.
        EXPECT_EQ(record_field(qv::workspace.project_record.map_file), "");
        // The default work space is the current folder, so /elsewhere from the refused file must
        // not have stuck.
        EXPECT_EQ(record_field(qv::workspace.project_record.work_space), workspace.str());
        EXPECT_EQ(mapfiles.map_file_path, "");
    }
    EXPECT_EQ(on_disk(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProjectVersion,
    ::testing::Values(VersionCase{"Same", 7.4f, "7.4", {}, true, false, false},
                      VersionCase{"Seven", 7.0f, "7.4", {}, true, false, false},
                      VersionCase{"NewerAccepted", 7.6f, "7.4", {reply::yes}, true, true, false},
                      VersionCase{"NewerDeclined", 7.6f, "7.4", {reply::no}, false, true, false},
                      VersionCase{"NewerUnknown", 7.7f, "7.4", {reply::yes}, false, true, true},
                      VersionCase{"Older", 6.5f, "7.4", {}, false, false, true},
                      VersionCase{"OwnVersion", 7.8f, "7.8", {}, true, false, false},
                      VersionCase{
                          "NotANumber", std::numeric_limits<float>::quiet_NaN(), "7.4", {}, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProjectFile, NewerVersionIsAskedOnceForTheSameFile)
{
    write_project(test::default_record(7.6f));
    // One reply is queued for two opens; the count of questions at the end shows that the second
    // open relied on the first answer.
    ui.queue_reply(reply::yes);
    environment_open(false);
    environment_open(false);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(ui.events(UiEvent::Kind::question).size(), 1u);
}

TEST_F(ProjectFile, ShortOrMissingFileIsReportedAndLeavesTheRecentList)
{
    const std::string other = workspace.file("other.fpf");
    struct Case {
        std::string bytes;
        bool present;
        const char* text;
    };
    const std::string whole = test::record_bytes(test::default_record());
    // One byte short of a record is enough to be corrupt. The second case leaves no file at all,
    // and its empty bytes are never written.
    for (const Case& c : {Case{whole.substr(0, project_record_length - 1), true, "Project file is corrupt"},
                          Case{{}, false, "Project file not found on this machine."}}) {
        SCOPED_TRACE(c.text);
        // Without this, the second round would find the first round's message at the front.
        ui.clear_transcript();
        fs::remove(project.project_file_name);
        if (c.present)
            test::write_file(project.project_file_name, c.bytes);
        test::write_recent_list({project.project_file_name, other});
        // A marker no file here contains: if it is still there after the open, the failed read
        // never reached the record in memory.
        qv::workspace.project_record.version = 1.5f;

        environment_open(false);

        EXPECT_EQ(shell.abort_flag, -1);
        ASSERT_FALSE(messages().empty());
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // message starts with the text.
        EXPECT_EQ(messages().front().text.rfind(c.text, 0), 0u) << messages().front().text;
        EXPECT_EQ(test::recent_entries_on_disk(), std::vector<std::string>{other});
        // With the bad project dropped from the list, the next entry becomes the current project.
        EXPECT_EQ(project.project_file_name, other);
        EXPECT_EQ(qv::workspace.project_record.version, 1.5f); // unchanged
        // The open has just moved the project name to the other file, so it is set back for the
        // next case.
        project.project_file_name = workspace.file("commute.fpf");
    }
}

TEST_F(ProjectFile, ExactlyOneRecordOpensAndBothOrdinalsZeroReadAsTheDefaults)
{
    ProjectRecord record = test::default_record();
    // An origin of 0 with a destination of 5 comes back as 1 and 2: the repair replaces the pair
    // as a whole, so the 5 is not kept although it is not zero itself.
    record.origin_field = 0;
    record.destination_field = 5;
    write_project(record);
    environment_open(false);
    ASSERT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(qv::workspace.project_record.flow_field, 0);
    EXPECT_EQ(qv::workspace.project_record.origin_field, 1);
    EXPECT_EQ(qv::workspace.project_record.destination_field, 2);
}

TEST_F(ProjectFile, ViewSaveAfterSelectionWritesTheSubsetsAndCornersAndCarriesReserved)
{
    open_golden();
    const std::string before = on_disk();
    // A flag of -1 marks a slot with a selection. Slots 1 and 2 each give one line of the
    // reference, ending in CR LF; slot 3 repeats a name without the flag and must add no line.
    auto& slots = mapfiles.active_file_slots;
    slots[1].file_name = "roads.006";
    slots[1].subset_flag = -1;
    slots[2].file_name = "TOWNS001.DBF";
    slots[2].subset_flag = -1;
    slots[3].file_name = "TOWNS001.DBF"; // no selection
    qv::workspace.view_extent = {1.5f, -2.25f, 300.0f, 400.5f};
    // The command text decides how the reference is made: this one lists the subsets, where a zoom
    // command would store its own mark instead.
    shell.current_command = "set view to selected objects";

    environment_save("WND");

    ASSERT_EQ(shell.abort_flag, 0);
    const std::string after = on_disk();
    ProjectRecordBytes bytes{};
    std::copy(after.begin(), after.end(), bytes.begin());
    const ProjectRecord saved = decode_project_record(bytes);
    EXPECT_EQ(record_field(saved.map_extent_reference), "roads.006 [Subset]\r\nTOWNS001.DBF [Subset]\r\n");
    EXPECT_EQ(saved.x_lower_left, 1.5);
    EXPECT_EQ(saved.y_lower_left, -2.25);
    EXPECT_EQ(saved.x_upper_right, 300.0);
    EXPECT_EQ(saved.y_upper_right, 400.5);
    // Everything else, the reserved bytes included, as it was.
    EXPECT_EQ(after.substr(0, 2564), before.substr(0, 2564));
    EXPECT_EQ(after.substr(3620), before.substr(3620));
}

TEST_F(ProjectFile, ZoomCommandsMarkTheReferenceAndOtherCommandsKeepIt)
{
    // The order matters: "full extent" has no mark of its own and is expected to keep the one the
    // zoom out before it left in the file.
    const std::pair<const char*, const char*> cases[] = {
        {"zoom in and erase", "[Manual Zoom In]\r\n"},
        {"zoom out (+100%)", "[Manual Zoom Out]\r\n"},
        {"full extent", "[Manual Zoom Out]\r\n"},
    };
    write_project(test::default_record());
    for (const auto& [command, reference] : cases) {
        shell.current_command = command;
        environment_save("WND");
        ASSERT_EQ(shell.abort_flag, 0);
        // Reading the file back makes the check below one of what was saved, not of what was left
        // in memory.
        environment_open(false);
        EXPECT_EQ(record_field(qv::workspace.project_record.map_extent_reference), reference) << command;
    }
}

TEST_F(ProjectFile, WithoutAProjectNothingIsReadOrWritten)
{
    project.project_file_name.clear();
    environment_save("001");
    environment_clear();
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_TRUE(ui.transcript().empty());
    // Not even an empty file may appear, as there is no name to write it under.
    EXPECT_TRUE(fs::is_empty(workspace.path()));
}

TEST_F(ProjectFile, SaveOfAMissingProjectIsReportedAndWritesNothing)
{
    // The fixture only names the project, so there is no file here. A save works on an existing
    // file and must not create one, unlike environment_clear.
    environment_save("001");
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_FALSE(fs::exists(project.project_file_name));
    const auto shown = messages();
    ASSERT_EQ(shown.size(), 2u); // the missing file, then the failed read
    EXPECT_NE(shown[1].text.find("commute.fpf"), std::string::npos) << shown[1].text;
}

// A file that not even root may write: the immutable flag, where the file
// system has one; cleared again at the end of the scope.
class Immutable {
public:
    // Setting the flag needs privileges and a file system that supports it. A failure is kept in
    // ok_ rather than thrown, so that the test can skip itself.
    explicit Immutable(const std::string& path) : path_(path) { ok_ = set(true); }
    // An immutable file cannot be deleted either, so the flag must go before the folder is cleaned
    // up. As a local of the test body, this object is destroyed before the fixture is torn down.
    ~Immutable()
    {
        if (ok_)
            set(false);
    }
    bool ok() const { return ok_; }

private:
    bool set(bool on)
    {
        // Read access is enough for both calls, and is needed for the second: once the flag is
        // set, the file can no longer be opened for writing.
        const int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The present flags are read first so that only the one bit changes. If that read fails,
        // nothing is set, since the zero in flags would wipe the others.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }
    std::string path_;
    bool ok_ = false;
};

TEST_F(ProjectFile, RefusedWriteAsksAbortRetryOrIgnoreAndNeverEndsTheProgram)
{
    write_project(test::default_record());
    const std::string before = on_disk();
    // Locked only after the record is written and its bytes are taken, since neither a test nor
    // the program can write the file from here on.
    Immutable locked(project.project_file_name);
    if (!locked.ok())
        GTEST_SKIP() << "no immutable files here";
    struct Case {
        std::vector<int> replies;
        std::int16_t abort_flag;
    };
    // The file stays locked throughout, so a retry fails again and asks a second time: the queue
    // retry, ignore gives two questions and a flag of 0. Abort alone stops the command with -1.
    for (const Case& c : {Case{{reply::ignore}, 0}, Case{{reply::retry, reply::ignore}, 0}, Case{{reply::abort}, -1}}) {
        ui.clear_transcript();
        for (int r : c.replies)
            ui.queue_reply(r);
        environment_save("001");
        EXPECT_EQ(shell.abort_flag, c.abort_flag);
        const auto asked = ui.events(UiEvent::Kind::question);
        ASSERT_EQ(asked.size(), c.replies.size());
        EXPECT_EQ(asked.front().title, "Quorvan Non Fatal Error");
        EXPECT_NE(asked.front().text.find("is write protected."), std::string::npos) << asked.front().text;
        EXPECT_EQ(on_disk(), before);
    }
    // A batch takes Retry by default; with nothing to change between tries
    // it stops the command instead of trying for ever.
    ui.clear_transcript();
    // A number other than 0 makes the save behave as in a batch; it is set back straight after the
    // call.
    project.batch_file_number = 1;
    environment_save("001");
    project.batch_file_number = 0;
    EXPECT_EQ(shell.abort_flag, -1);
    EXPECT_TRUE(ui.events(UiEvent::Kind::question).empty());
}

TEST_F(ProjectFile, ClearWritesTheDefaultsAndBlanksTheLiveFiles)
{
    fs::copy_file(test::fixture_path("workspace/golden.fpf"), project.project_file_name);
    environment_open(false);
    // Set after the open, which does not fill the live paths, so that the clear has something to
    // blank.
    mapfiles.origin_file_path = "TOWNS001.DBF";
    mapfiles.active_bitmap_file = "town.fmr";
    qv::workspace.active_export_file = "lines.bna";

    environment_clear();

    EXPECT_EQ(mapfiles.origin_file_path, "");
    // No bitmap is spelt [None], whereas the other live files go back to an empty string.
    EXPECT_EQ(mapfiles.active_bitmap_file, "[None]");
    EXPECT_EQ(qv::workspace.active_export_file, "");
    // The record is read back from disk, so the checks below hold for the file the clear wrote.
    environment_open(false);
    const ProjectRecord& r = qv::workspace.project_record;
    EXPECT_EQ(record_field(r.work_space), workspace.str());
    EXPECT_EQ(record_field(r.origin_file), "");
    EXPECT_EQ(record_field(r.map_unit), "[Unknown]");
    EXPECT_EQ(r.x_lower_left, -1250.5); // the view and the version stay
    EXPECT_EQ(r.version, 7.4f);
    // The bytes from offset 3945 to the end are not reset: they must still be those of the golden
    // file.
    EXPECT_EQ(test::read_file(project.project_file_name).substr(3945),
              test::read_file(test::fixture_path("workspace/golden.fpf")).substr(3945));
}

TEST_F(ProjectFile, ClearBeforeAnyReadWritesAFileThatOpens)
{
    // There is neither a file nor a record read before this. The clear has to create the file with
    // a version the next open accepts, and without any message about the missing one.
    environment_clear();
    ASSERT_EQ(shell.abort_flag, 0);
    environment_open(false);
    EXPECT_EQ(shell.abort_flag, 0);
    EXPECT_EQ(qv::workspace.project_record.version, 7.4f);
    EXPECT_TRUE(ui.transcript().empty());
}

TEST_F(ProjectFile, ProjectDefaultsResetTheLiveStateAndClearTheViewSlotsOnlyWhenQuiet)
{
    mapfiles.map_file_path = "roads.006";
    mapfiles.flow_size_field = "TRIPS";
    mapfiles.active_symbology_file = "mine.fsf";
    shell.input_dataset_name = "/x/y.fpf";
    qv::workspace.view_is_set = -1;
    mapfiles.view_file_slots[1].file_name = "roads.006";

    // log_quiet has not been set at this point, so the live state is reset but the view slot keeps
    // its name.
    project_defaults();
    EXPECT_EQ(mapfiles.map_file_path, "");
    EXPECT_EQ(mapfiles.flow_size_field, "");
    EXPECT_EQ(mapfiles.active_symbology_file, "[Default]");
    EXPECT_EQ(shell.input_dataset_name, "");
    EXPECT_EQ(qv::workspace.view_is_set, 0);
    EXPECT_EQ(trim_blanks(mapfiles.view_file_slots[1].file_name), "roads.006");

    project.log_quiet = -1;
    project_defaults();
    EXPECT_EQ(trim_blanks(mapfiles.view_file_slots[1].file_name), "");
    // The quiet flag is used up by the call, so a later reset keeps the view slots again unless it
    // is set anew.
    EXPECT_EQ(project.log_quiet, 0);
}

TEST_F(ProjectFile, AFullDiskLeavesTheProjectFileAsItWas)
{
    ProjectRecord record;
    record_store(record.work_space, workspace.str());
    write_project(record);
    // The file is made longer than one record, so that losing the tail would show as well.
    const std::string before = on_disk() + "tail kept after the record";
    test::write_file(project.project_file_name, before);
    // The record to be written differs from the one on disk, so even a partly done write would be
    // visible in the bytes.
    record_store(record.work_space, "/elsewhere");
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over the old file" : "a new file");
        const std::string path = existing ? project.project_file_name : workspace.file("new.fpf");
        // A copy of the test whose files may not grow past 1 KiB: the disk
        // is full for it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it
            // lets the write fail with an error the program can report.
            std::signal(SIGXFSZ, SIG_IGN);
            // The record is longer than 1024 bytes, so the write is bound to fail part way.
            const rlimit small{1024, 1024};
            ::setrlimit(RLIMIT_FSIZE, &small);
            // Exit code 3 stands for the reported error and 0 for a write that wrongly succeeded.
            // _exit leaves at once, so the child does not run the cleanup that belongs to the
            // parent, such as that of the workspace folder.
            try {
                project_record_write(record, path);
            } catch (const RunError&) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED is asked first, because the exit code means nothing if a signal ended the
        // child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "a failed write is reported";
        if (existing)
            EXPECT_EQ(on_disk(), before);
        else
            EXPECT_FALSE(fs::exists(path)) << "no empty project file is left to block the next run";
        // Looks for leftovers of the failed write. The dot after commute.fpf lets the project file
        // itself pass but not a name built by adding to it; nothing starting with new.fpf may
        // remain at all.
        for (const auto& entry : fs::directory_iterator(workspace.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(name.starts_with("new.fpf") || name.starts_with("commute.fpf.")) << name;
        }
    }
    // With room, the record replaces the first bytes and the rest stays.
    project_record_write(record, project.project_file_name);
    EXPECT_EQ(on_disk().substr(project_record_length), "tail kept after the record");
    // The work space is now /elsewhere, so equal bytes would mean that nothing was written.
    EXPECT_NE(on_disk(), before);
}

} // namespace
} // namespace qv

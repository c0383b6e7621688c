// The distance table check and the numeric and path helpers.
#include "access/numeric.h"
#include "distance/state.h"
#include "distance/testdist.h"
#include "fixture.h"
#include "shell/messages.h"
#include "shell/state.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

// Checks testdist against real table files that are damaged one way at a time, then the rounding
// and path helpers against small tables of cases. testdist takes its input from
// mapfiles.distance_table_path and answers through shared state: shell.abort_flag, the origin and
// destination counts and a message. A caller of table() must therefore set the path itself, and
// clear the flag once an earlier check has failed.
class DistanceCheck : public test::ProgramTest {
protected:
    // A 3 x 4 table of Double cells in `folder`.
    std::string table(const std::string& folder)
    {
        fs::create_directories(workspace.file(folder));
        std::vector<test::Place> origins(3, {"O", 0, 1}), destinations(4, {"D", 1, 1});
        test::line_table(workspace, origins, destinations);
        // line_table writes to the workspace root, so the three files are moved into the folder.
        // The rename replaces files of the same name, which lets a test rebuild a damaged table.
        for (const char* ext : {".011", ".014", ".015"})
            fs::rename(workspace.file(std::string("DIST") + ext), workspace.file(folder + "/DIST" + ext));
        // line_table has set both counts already; zeroing them proves that testdist fills them in
        // from the files.
        mapfiles.origin_count = mapfiles.destination_count = 0;
        return workspace.file(folder + "/DIST");
    }
    std::string last_message()
    {
        const auto messages = ui.events(UiEvent::Kind::message);
        return messages.empty() ? std::string("<no message>") : messages.back().text;
    }
};

TEST_F(DistanceCheck, AThreeByFourTableOfDoublesPassesAndSetsItsCounts)
{
    // The folder name holds a dot as well, so the extension has to be split off at the file name's
    // dot, not at the first one.
    const std::string base = table("v1.01");
    // The matrix is 14 records of 8 bytes: the row count, the column count and 3 x 4 cells. The
    // index files come to 14 times 4 bytes.
    EXPECT_EQ(fs::file_size(base + ".011"), 112u);
    EXPECT_EQ(fs::file_size(base + ".014"), 56u);
    EXPECT_EQ(fs::file_size(base + ".015"), 56u);
    mapfiles.distance_table_path = base + ".011";
    std::string b, description, extension;
    testdist(b, description, extension);
    EXPECT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(b, base);
    EXPECT_EQ(description, " (air-line distances)");
    EXPECT_EQ(extension, ".011");
    EXPECT_EQ(mapfiles.origin_count, 3);
    EXPECT_EQ(mapfiles.destination_count, 4);
    EXPECT_TRUE(ui.events(UiEvent::Kind::message).empty());
}

TEST_F(DistanceCheck, EachFaultOfTheFamilyIsRefusedWithItsMessage)
{
    // Two cases spoil the path and the others a file. The short matrix of 104 bytes lacks one
    // 8-byte cell, and the long index of 60 bytes has 4 bytes too many.
    struct Case {
        const char* name;
        std::function<void(const std::string& base)> damage;
        const char* message;
    } cases[] = {
        {"no table", [](const std::string&) { mapfiles.distance_table_path.clear(); },
         "you first need to activate a Distance Table in your project!"},
        {"no table extension", [](const std::string& base) { mapfiles.distance_table_path = base + ".dat"; },
         "not found"},
        {"matrix missing", [](const std::string& base) { fs::remove(base + ".011"); },
         "/t/DIST.011 of the distance table is missing.\r\nPlease recalculate the distance table and try again."},
        {"matrix a cell short", [](const std::string& base) { fs::resize_file(base + ".011", 104); },
         "DIST.011 does not fit matrix"},
        {"row index missing", [](const std::string& base) { fs::remove(base + ".015"); },
         "/t/DIST.015 of the distance table is missing."},
        {"column index long", [](const std::string& base) { fs::resize_file(base + ".014", 60); },
         ".014 does not fit matrix dimensions."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = table("t");
        // The path is set before the damage, because the first two cases overwrite it.
        mapfiles.distance_table_path = base + ".011";
        c.damage(base);
        // The case before this one left -1, which would hide a fault that goes unnoticed.
        shell.abort_flag = 0;
        std::string b, description, extension;
        testdist(b, description, extension);
        EXPECT_EQ(shell.abort_flag, -1);
        EXPECT_THAT(last_message(), testing::HasSubstr(c.message));
    }
    // Less than half a record over still fits.
    const std::string base = table("t");
    mapfiles.distance_table_path = base + ".011";
    // 115 is 3 bytes above the exact 112, and half a record is 4. The fit is thus judged on
    // rounded records, not on exact bytes.
    fs::resize_file(base + ".011", 115);
    shell.abort_flag = 0;
    testdist();
    EXPECT_EQ(shell.abort_flag, 0) << last_message();
    EXPECT_EQ(distance.disttable_extension, ".011");
}

TEST(NumericHelpers, SafeRoundingAndSevenDigits)
{
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Values out of range give 0
    // instead of failing, and so does -2147483648, although 32 bits could hold it.
    struct Safe {
        float value;
        std::int32_t expected;
    } safe[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {2147483648.0f, 0}, {-2147483648.0f, 0}, {1E30f, 0}};
    for (const Safe& s : safe)
        EXPECT_EQ(single2long_safe(s.value), s.expected) << s.value;
    // The value is scaled by 10 to the power 7 - digits and cut, not rounded: 12345678 with 8
    // becomes 1234567.8, then 1234567. If digits is too small, the leading digits are lost:
    // 12345.5 with 3 scales to 123455000 and keeps 3455000.
    struct Seven {
        float value;
        std::int32_t digits;
        std::int32_t expected;
    } seven[] = {{123.4375f, 3, 1234375},   {5.25f, 3, 52500},         {12345.5f, 3, 3455000},
                 {0.5f, 0, 5000000},        {15.0f, 2, 1500000},       {12345678.0f, 8, 1234567},
                 {10000000.0f, 8, 1000000}, {123456789.0f, 9, 1234567}};
    for (const Seven& s : seven)
        EXPECT_EQ(single2long7(s.value, s.digits), s.expected) << s.value << " with " << s.digits;
    EXPECT_THROW(single2long7(1, -1), RunError);
}

TEST(NumericHelpers, AddPathPlacesANameBesideItsReference)
{
    // Blanks are trimmed, and a relative name loses its own folder in favour of the reference's. A
    // rooted path or one with a drive letter stays where it is, with backslashes turned into
    // slashes.
    struct Case {
        const char* name;
        const char* reference;
        const char* expected;
    } cases[] = {
        {" b.011 ", "/data/a.011", "/data/b.011"},
        {"other/b.011", "/data/a.011", "/data/b.011"},
        {"/else/b.011", "/data/a.011", "/else/b.011"},
        {"C:\\x\\b.011", "/data/a.011", "C:/x/b.011"},
    };
    for (const Case& c : cases) {
        // add_path changes its argument in place, so the literal is copied into a string first.
        std::string name = c.name;
        add_path(name, c.reference);
        EXPECT_EQ(name, c.expected) << c.name;
    }
}

} // namespace
} // namespace qv

// A value as long as the file or log it came from (a name, a MOSS line, a
// log value of a million characters) is quoted in the report by a part of it
// and its length: the refusal still names the file or key, and the report
// stays small.
#include "support/test_env.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace qv {
namespace {

std::string key(const std::string& name, const std::string& value)
{
    return "     # " + name + "\r\n        " + value + "\r\n";
}

TEST(ReportValues, AValueOfAMillionCharactersIsQuotedByItsStartAndLength)
{
    const std::string million(1000000, '9');
    const struct {
        const char* name;
        std::string log;
        std::string says; // the refusal, before the value
    } cases[] = {
        {"a file name in the log",
         "# BEGIN FILE OPEN SECTION\r\n" + key("FILE OPEN OPTION:", "open origin file") +
             key("FILE NAME:", million + ".DBF") + key("FOLDER NAME:", ".") + "# END FILE OPEN SECTION\r\n",
         "(1000004 characters) in FILE OPEN SECTION: a name of a file, folder, table or field holds at most 255"},
        {"a line of a MOSS file",
         "# BEGIN FILE CONVERSION SECTION\r\n" + key("CONVERT OPTION:", "&moss -> bna") + key("INPUT FOLDER:", ".") +
             key("INPUT FILE:", "roads.ee") + key("OUTPUT FOLDER:", ".") + key("OUTPUT FILE:", "FROMMOSS.bna") +
             key("OUTPUT FILE MODE:", "Overwrite") + "# END FILE CONVERSION SECTION\r\n",
         "roads.ee"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        fs::copy_file(test::fixture_path("convert/roads.ee"), folder.file("roads.ee"));
        test::write_file(folder.file("roads.ee"), test::read_file(folder.file("roads.ee")) + million + "\r\n");
        EXPECT_EQ(test::replay_program(folder, "long.flg", std::string(test::full_log_header) + c.log), 1)
            << test::read_file(folder.file("run.err"));
        const std::string report = test::read_file(folder.file("long_run.txt"));
        EXPECT_LT(report.size(), 20000u);
        EXPECT_NE(report.find(c.says), std::string::npos) << report.substr(0, 3000);
        EXPECT_NE(report.find(std::string(900, '9')), std::string::npos) << "the value's start is quoted";
        EXPECT_NE(report.find(" characters)"), std::string::npos) << report.substr(0, 3000);
        EXPECT_FALSE(fs::exists(folder.file("FROMMOSS.bna")));
    }
}

} // namespace
} // namespace qv

// The BNA text format: headers, counts, number forms and the coordinate
// reader, including files from elsewhere (LF line ends, blanks, split pairs).
#include "bna/bna_format.h"

#include "bna/bnafile.h"
#include "platform/files.h"
#include "platform/run_error.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qv::bnaio {
namespace {

// Pins down the BNA text format from both sides: parse_header, kind_of and Reader take text apart,
// while fixed_text, number_text, xy_text and header_text produce it. Several tests join the two,
// writing a value and reading it back. Reader gets its lines from a callback, here over a string
// stream, and is used in file order: a header by read_line, then as many read_pair calls as the
// object has points. Faults arrive as RunError with a number and a message that names the line.
struct HeaderCase {
    const char* line;
    bool has_pair;
    const char* first;
    bool second;
    const char* second_label;
    int count;
};

TEST(BnaHeader, LabelsAndCount)
{
    // A count is rounded to the nearest whole number, halves to the even one: 4.5 gives 4 and 5.5
    // gives 6. Text after the digits is ignored, so "7 points" is 7, and x12, which starts with no
    // digit, is 0. Blanks around a second label are trimmed, but those inside the quotes of a lone
    // first label stay.
    const HeaderCase cases[] = {
        {"\"A\",\"B\",-3", true, "A", true, "B", -3},
        {"\"A\",-3", true, "A", false, "", -3},
        {"\"\",1", true, "", false, "", 1},
        {"\"A\"", false, "", false, "", 0},
        {"\"A\",\"B\",\"C\",5", true, "A", true, "B", 5},
        {"\"A\",\" B \", 4.5", true, "A", true, "B", 4},
        {"\"A\", 5.5", true, "A", false, "", 6},
        {"\"A\",x12", true, "A", false, "", 0},
        {"\" A B \",-2", true, " A B ", false, "", -2},
        {"\"A\",7 points", true, "A", false, "", 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Header h = parse_header(c.line);
        EXPECT_EQ(h.pair != npos, c.has_pair);
        // A header has a count as soon as something follows the labels, even if it reads as 0, as
        // x12 does. Without that part, as in a bare "A", pair is npos and the count stays 0.
        EXPECT_EQ(h.has_count, c.has_pair);
        EXPECT_EQ(h.first_label, c.first);
        EXPECT_EQ(h.has_second_label, c.second);
        EXPECT_EQ(h.second_label, c.second_label);
        EXPECT_EQ(h.count, c.count);
    }
}

TEST(BnaHeader, KindsByCount)
{
    EXPECT_EQ(kind_of(1), Kind::point);
    EXPECT_EQ(kind_of(2), Kind::circle);
    EXPECT_EQ(kind_of(-1), Kind::single_point_line);
    EXPECT_EQ(kind_of(-2), Kind::line);
    EXPECT_EQ(kind_of(0), Kind::polygon);
    EXPECT_EQ(kind_of(3), Kind::polygon);
    // 1e12 does not fit a 32-bit int; it has to raise an error rather than wrap round to some
    // other count and so to another kind.
    EXPECT_THROW(count_value("1e12"), RunError);
}

TEST(BnaNumbers, FixedWidthForm)
{
    // The form takes eight characters, seven digits and the point, plus a minus sign where needed.
    // Below 1 the leading zero gives way to another decimal: 0.25 is .2500000. At seven whole
    // digits the point ends the text: 1234567. is complete.
    const std::pair<float, const char*> cases[] = {
        {12.5f, "12.50000"},      {-3.0f, "-3.000000"},     {155000.0f, "155000.0"},
        {0.25f, ".2500000"},      {0.0f, "0.000000"},       {-0.5f, "-.5000000"},
        {1234567.0f, "1234567."}, {9999999.0f, "9999999."}, {123.4567f, "123.4567"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(fixed_text(value), text) << value;
    EXPECT_EQ(xy_fixed_text(12.5f, -3.0f), "12.50000,-3.000000");
}

TEST(BnaNumbers, PrintxyAppendsAFixedWidthLine)
{
    test::TempFolder folder;
    const std::string path = folder.file("p.bna");
    const int file = file_free();
    file_open(file, path, OpenMode::output);
    float x = 12.5f, y = -3.0f;
    bnafile_printxy(x, y, file);
    x = 155000.0f, y = 0.25f;
    bnafile_printxy(x, y, file);
    file_close(file);
    EXPECT_EQ(test::read_file(path), "12.50000,-3.000000\r\n155000.0,.2500000\r\n");
}

TEST(BnaNumbers, ValuesTheFixedWidthCannotHoldStillReadBack)
{
    // These need more digits or an exponent than the eight characters allow. The form chosen for
    // them is left open; what counts is that strtof returns the very same float, right up to
    // 3.4e38, close to the largest one.
    for (float value : {12345678.0f, 1.5e9f, -2.5e-7f, 0.01234567f, 3.4e38f}) {
        const std::string text = fixed_text(value);
        EXPECT_EQ(std::strtof(text.c_str(), nullptr), value) << text;
    }
}

TEST(BnaNumbers, GeneralFormAndHeaders)
{
    EXPECT_EQ(number_text(12.5f), "12.5");
    EXPECT_EQ(number_text(-3.0f), "-3");
    EXPECT_EQ(number_text(0.0f), "0");
    EXPECT_EQ(number_text(1234567.0f), "1234567");
    // An eighth whole digit switches to an exponent with seven significant digits, so 12345678
    // comes back as 12345680. Unlike fixed_text, this form does not promise an exact return.
    EXPECT_EQ(number_text(12345678.0f), "1.234568E+07");
    EXPECT_EQ(header_text("Main", "7", -4), "\"Main\",\"7\",-4");
    EXPECT_EQ(header_text("Main", 1), "\"Main\",1");
    // A quote inside a label would end it for every reader.
    for (const auto& [label, read_back] : {std::pair{"5\" pipe", "5' pipe"}, std::pair{"a\",b", "a',b"}}) {
        const Header one = parse_header(header_text(label, 1));
        EXPECT_EQ(one.first_label, read_back);
        EXPECT_EQ(one.count, 1);
        const Header two = parse_header(header_text(label, label, -2));
        EXPECT_EQ(two.first_label, read_back);
        EXPECT_EQ(two.second_label, read_back);
        EXPECT_EQ(two.count, -2);
    }
    EXPECT_EQ(xy_text(1.5f, -2.0f), "1.5,-2");
    // Doubles keep their digits here, fifteen in this value, where a float would hold only about
    // seven.
    EXPECT_EQ(xy_text(155000.123456789, -0.5), "155000.123456789,-0.5");
    EXPECT_EQ(number_text(1.0e20), "1E+20");
}

Reader text_reader(std::istringstream& in)
{
    // The stream is captured by reference and must outlive the Reader. getline takes off the line
    // feed only, so a carriage return is left for Reader to deal with.
    return Reader([&in](std::string& line) { return static_cast<bool>(std::getline(in, line)); });
}

TEST(BnaReader, PairsSplitOrSpacedReadAlike)
{
    // The pairs come as one line with blanks, as two lines of one number each, and after an empty
    // line with exponents. The last line has no line end.
    std::istringstream in("\"A\",-3\r\n 1.5 , 2 \n3\n4\n\n-5e-01,6E+01\r\n\"B\",1\n7,8");
    Reader reader = text_reader(in);
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "\"A\",-3");
    float x = 0, y = 0;
    reader.read_pair(x, y);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, 2.0f);
    reader.read_pair(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    reader.read_pair(x, y);
    EXPECT_EQ(x, -0.5f);
    EXPECT_EQ(y, 60.0f);
    ASSERT_TRUE(reader.read_line(line));
    EXPECT_EQ(line, "\"B\",1");
    // Empty lines count too: the header of B is the seventh line of the text, so messages agree
    // with what an editor shows.
    EXPECT_EQ(reader.line_number(), 7);
}

// Converters end the last object with code-26 characters: the end of the
// text. An object after them would be lost unread, and is refused.
TEST(BnaReader, StopsAtTheEndMarks)
{
    // Blank lines and further marks may follow the first marks without being taken for an object.
    // The second read_line call checks that the end, once reached, stays reached.
    std::istringstream in("\"A\",1\r\n1,2\r\n\x1A\x1A\x1A\r\n \r\n\x1A");
    Reader reader = text_reader(in);
    std::string line;
    ASSERT_TRUE(reader.read_line(line));
    float x = 0, y = 0;
    reader.read_pair(x, y);
    EXPECT_FALSE(reader.read_line(line));
    EXPECT_FALSE(reader.read_line(line));
    std::istringstream more("\"A\",1\r\n1,2\r\n\x1A\x1A\x1A\r\n\"B\",1\r\n3,4\r\n");
    Reader hiding = text_reader(more);
    ASSERT_TRUE(hiding.read_line(line));
    hiding.read_pair(x, y);
    EXPECT_THROW(hiding.read_line(line), RunError);
    std::istringstream cut("\"A\",-2\r\n1,2\r\n\x1A\x1A");
    Reader early = text_reader(cut);
    ASSERT_TRUE(early.read_line(line));
    early.read_pair(x, y);
    EXPECT_THROW(early.read_pair(x, y), RunError); // the count is not reached before the marks
}

struct BadCase {
    const char* text;
    int pairs; // pairs read after the header before the next header
    int number;
    const char* message;
};

TEST(BnaReader, FaultsNameTheLine)
{
    const BadCase cases[] = {
        {"\"A\",-3\n1,1\n2,2\n\"B\",1\n", 3, 13, "Line 4: a coordinate is missing"},
        {"\"A\",-2\n1,1\n2,2,3\n\"B\",1\n", 2, 13, "Line 3: more coordinates"},
        {"\"A\",-2\n1,1\n2\n", 2, 62, "Input past end of file"},
        {"\"A\",1\n1,x\n", 1, 13, "Line 2: \"x\" is not a coordinate"},
        {"\"A\",1\n1,,\n", 1, 13, "Line 2: a coordinate is missing"},
        {"\"A\",1\n1e39,0\n", 1, 6, "Line 2: the coordinate 1e39 is out of range"},
        {"\"A\",1\n12.5abc,0\n", 1, 13, "Line 2: \"12.5abc\" is not a coordinate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        Reader reader = text_reader(in);
        // The block spans the pairs and the next header because a fault may surface at either;
        // which call throws is not fixed here.
        try {
            std::string line;
            reader.read_line(line);
            reader.set_last_header(line);
            float x = 0, y = 0;
            for (int i = 0; i < c.pairs; ++i)
                reader.read_pair(x, y);
            reader.read_line(line);
            ADD_FAILURE() << "no error";
        } catch (const RunError& error) {
            EXPECT_EQ(error.number(), c.number);
            // A part of the description is enough, so it may carry further text around the
            // message.
            EXPECT_NE(error.description().find(c.message), std::string::npos) << error.description();
        }
    }
}

} // namespace
} // namespace qv::bnaio

// The MapInfo interchange pair to BNA conversion. The MIF file and its MID
// file are read whole; each object takes the next MID row for its label and
// gets its running object number as second label. The BNA file replaces
// the output only when the whole pair converted.
#include "bna/bna_format.h"
#include "convert/convert.h"
#include "convert/foreign.h"
#include "convert/labelcolumn.h"
#include "convert/mif.h"
#include "convert/state.h"
#include "platform/numberread.h"
#include "project/logwriter.h"
#include "project/state.h"
#include "project/questions.h"
#include "shell/errors.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/outputrule.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <cmath>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace qv {

namespace mif2bna_detail {
namespace {

// Turns a MIF text and its MID rows into one BNA text held in memory, and writes it in a single
// step at the end. convert_mif reads both files, then MifToBna::run walks the MIF lines: the
// column header settles the label column, and the objects after it append to bna_. MifText is the
// one cursor over the MIF text, moved by lines for keywords and by numbers for coordinates. That
// cursor and the row index must advance together, also for objects that are not written, or later
// labels land on the wrong objects.
constexpr int context_mif = 201;
constexpr int context_mid = 202;

// Thrown by region() and caught in convert_mif, which shows the text itself and sets the abort
// flag, apart from the errors that go through raise_condition.
struct Stop {
    std::string text; // shown with kind "Ok"
};

// The MIF text line by line, and the numbers of an object free-format
// across lines (blanks, tabs and commas separate them).
class MifText {
public:
    // The text is held as a view, so the caller must keep the string alive as long as this reader.
    MifText(std::string_view text, std::string path) : text_(text), path_(std::move(path)) {}

    // A fault of the MIF file at the line read last.
    [[noreturn]] void fault(const std::string& what) const
    {
        raise_condition("Line " + std::to_string(number_) + " of " + path_ + ": " + what, context_mif);
    }

    bool line(std::string& line)
    {
        // Numbers left over on the line before are dropped, so the surplus of one object cannot
        // run into the next.
        rest_.clear();
        if (!asciitext_read(text_, at_, line))
            return false;
        ++number_;
        return true;
    }
    std::int64_t line_number() const { return number_; }

    double number()
    {
        const std::string token = next_token();
        const std::optional<double> value = number_read(token);
        // number_read must accept the token, and an infinity or NaN is refused as well, so callers
        // can compare and cast the result.
        if (!value || !std::isfinite(*value))
            fault("\"" + token + "\" is not a number");
        return *value;
    }
    float coordinate()
    {
        const double value = number();
        // The limit lies just under the largest float, about 3.4028e38, so the cast below stays
        // finite.
        if (std::fabs(value) > 3.4e38)
            fault("the coordinate " + std::to_string(value) + " is out of range");
        return static_cast<float>(value);
    }
    // A count of parts or points: a whole number from `least` on.
    std::int32_t count(std::int32_t least)
    {
        const double value = number();
        // The upper limit is the largest 32-bit integer; it is tested before the cast, which has
        // no defined result beyond it.
        if (value != std::floor(value) || value < least || value > 2147483647.0)
            fault(print_form(value) + " is not a count of points or parts");
        return static_cast<std::int32_t>(value);
    }

private:
    static bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }
    std::string next_token()
    {
        for (;;) {
            // These characters must match separator(): one listed there but missing here would
            // yield an empty token.
            const std::size_t from = rest_.find_first_not_of(" \t,\r");
            if (from != std::string::npos) {
                std::size_t to = from;
                while (to < rest_.size() && !separator(rest_[to]))
                    ++to;
                std::string token = rest_.substr(from, to - from);
                // The separator after the token stays in rest_ and is passed over by the next
                // call.
                rest_.erase(0, to);
                return token;
            }
            // The line is used up, so the object goes on in the next one; blank lines just send
            // the loop round again.
            std::string next;
            if (!asciitext_read(text_, at_, next))
                raise_condition("The file ends inside an object that begins before line " + std::to_string(number_) +
                                    " of " + path_,
                                context_mif);
            ++number_;
            rest_ = std::move(next);
        }
    }

    std::string_view text_;
    std::string path_;
    std::size_t at_ = 0;
    std::string rest_;
    std::int64_t number_ = 0;
};

struct MifPoint {
    float x, y;
};

class MifToBna {
public:
    // `wait` shows the scan; the caller closes it.
    MifToBna(std::string_view mif, std::vector<std::string> mid_rows, std::string mif_path, LongOperation& wait)
        : mif_(mif, mif_path), rows_(std::move(mid_rows)), path_(std::move(mif_path)), wait_(wait)
    {
    }

    // False when the user cancelled the column choice or a replay lacks it.
    bool run()
    {
        std::string line;
        while (mif_.line(line)) {
            std::string rest = trim_blanks(line);
            // Without a blank or tab the search gives npos and the whole line is the keyword.
            const std::string keyword = to_upper(rest.substr(0, rest.find_first_of(" \t")));
            if (keyword == "COLUMNS") {
                if (!columns(rest))
                    return false;
            } else if (keyword == "POINT" || keyword == "LINE" || keyword == "PLINE" || keyword == "RECT" ||
                       keyword == "REGION") {
                // The keyword is already in upper case here, which the comparisons in object()
                // rely on.
                object(keyword, rest);
            } else if (keyword == "NONE" || keyword == "ARC" || keyword == "TEXT" || keyword == "ROUNDRECT" ||
                       keyword == "ELLIPSE") {
                // Nothing is written for these kinds, but their row is used up so that the next
                // object finds its own.
                next_row();
            } else if (keyword == "MULTIPOINT" || keyword == "COLLECTION") {
                next_row();
                // The body has to be read as well: a REGION or PLINE line inside a collection
                // would otherwise be taken by this loop for an object with a row of its own.
                skip(keyword, rest);
                ++skipped_;
            }
            // Tested after each line, so an abort takes effect once the object at hand is
            // finished.
            if (shell.abort_flag != 0)
                return false;
        }
        return true;
    }

    const std::string& bna() const { return bna_; }
    std::int32_t written() const { return objects_; }
    std::int32_t skipped() const { return skipped_; }

private:
    bool columns(const std::string& line)
    {
        float n = 0, unused = 0;
        std::string text = line;
        // The count is judged as a count, before it is read as a number.
        const std::string trimmed = trim_blanks(line);
        // The count is the last word of the line: "Columns 3" gives "3".
        const auto word = trimmed.find_last_of(" \t");
        const std::optional<double> given =
            text_number(word == std::string::npos ? std::string() : trimmed.substr(word + 1));
        // The range is written as a negated condition so that a NaN, which fails every comparison,
        // is refused too.
        if (!given || !(*given >= 0 && *given <= 2147483647.0 && *given == std::floor(*given)))
            mif_.fault("\"" + trim_blanks(line) + "\" is not a count of columns");
        mif_getxy(text, n, unused, unused, unused);
        if (!(n >= 0 && n <= 2147483647.0f && n == std::floor(n)))
            mif_.fault("\"" + trim_blanks(line) + "\" is not a count of columns");
        const auto count = static_cast<std::int64_t>(n);
        std::vector<std::string> entries;
        std::string definition;
        // The loop also ends with the file, so fewer entries than declared can come out.
        for (std::int64_t i = 0; i < count && mif_.line(definition); ++i) {
            definition = trim_blanks(definition);
            const std::size_t blank = definition.find_first_of(" \t");
            std::string name = definition.substr(0, blank);
            // Names are cut or padded to 15 characters, which puts the type at a fixed place in
            // every entry.
            name.resize(15, ' ');
            entries.push_back(name + (blank == std::string::npos ? "" : definition.substr(blank)) +
                              std::string(10, ' '));
        }
        // The objects are labelled from a column: a file without one has nothing to label them with.
        if (entries.empty())
            mif_.fault("\"" + trim_blanks(line) + "\" declares no data column to label the objects with");
        // The number of definitions read; next_row() holds each MID row against it.
        columns_ = entries.size();
        const int chosen =
            label_column_choose("Select from list", "Select datacolumn as unique identifier", entries, path_);
        if (chosen < 0)
            return false;
        // The choice counts from 0, midfile_getlabel from 1.
        label_column_ = chosen + 1;
        integer_labels_ = convert.field_choice_name.size() > 16 && convert.field_choice_name[16] == 'I';
        exclude_zero_ = false;
        if (integer_labels_) {
            // A replay takes the reply its log recorded at the key, never
            // the question's default.
            const int reply = project.batch_file_number > 0 && convert.label_unique_reply != 0
                                  ? convert.label_unique_reply
                                  : question_ask(std::string("Identifiers must be unique.") + crlf +
                                                     "In MapInfo a missing identifier is coded with 0" + crlf + crlf +
                                                     "Do you wish to exclude objects with identifier 0" + crlf +
                                                     "from the conversion?",
                                                 reply::style_yes_no, "Restrict processing");
            // Kept in the shared state, where the expression above looks for it when a batch file
            // runs.
            convert.label_unique_reply = static_cast<std::int16_t>(reply);
            exclude_zero_ = reply == reply::yes;
            if (log_writing()) {
                log_key("LABEL ITEM UNIQUE?");
                log_text_value(reply2text(reply));
            }
        }
        // Opened after the column choice and the question, so the scan display starts when no more
        // input is asked for.
        wait_.open("Scanning " + to_upper(path_filename(path_)) + "...");
        return true;
    }

    // Gives the current object its MID row and moves on. Each object calls it once, whether it is
    // written, excluded or skipped, which keeps the two files in step.
    std::string next_row()
    {
        if (row_ >= rows_.size())
            raise_condition("The MID file " + mid_path() + " holds " + std::to_string(rows_.size()) +
                                " rows, fewer than the objects of the MIF file (line " +
                                std::to_string(mif_.line_number()) + ")",
                            context_mid);
        // The row number in the message counts from 1, row_ from 0. With no column header read,
        // columns_ is 0 and the test for missing values cannot fail.
        if (const std::string fault = midfile_row_fault(rows_[row_], columns_); !fault.empty())
            raise_condition("Row " + std::to_string(row_ + 1) + " of the MID file " + mid_path() +
                                " is damaged: " + fault,
                            context_mid);
        return rows_[row_++];
    }

public:
    // Rows left over after the last object: the pair does not belong
    // together (a MIF cut short, or another MID), so nothing is converted.
    void check_rows_used() const
    {
        std::size_t rows = rows_.size();
        // Blank lines at the end of the MID file do not count as rows: 12 rows with the last 2
        // blank fit 10 objects.
        while (rows > row_ && trim_blanks(rows_[rows - 1]).empty())
            --rows;
        if (rows > row_)
            raise_condition("The MID file " + mid_path() + " holds " + std::to_string(rows) + " rows, more than the " +
                                std::to_string(row_) + " objects of the MIF file " + path_,
                            context_mid);
    }

private:
    std::string mid_path() const { return member_path(path_, "MID"); }

    // The identifier is the label's text inside its quotes: " 1 " as a MID
    // row of ours prints it reads 1, and an empty one reads 0.
    bool excluded(const std::string& label) const
    {
        // Exclusion applies after a yes to the question for an integer column; otherwise every
        // label passes, whatever its text.
        if (!exclude_zero_)
            return false;
        std::string number = label;
        if (number.starts_with('"'))
            number.erase(0, 1);
        if (number.ends_with('"'))
            number.pop_back();
        return text2single(number) < 1;
    }

    void write(const std::string& label, const std::vector<MifPoint>& points, std::int64_t count)
    {
        // The number runs over written BNA objects, not MIF objects: a PLINE MULTIPLE of 3
        // sections uses 3 numbers under one label, and an excluded object uses none.
        ++objects_;
        std::string inner = label;
        // One outer pair of quotes is taken off; a lone quote character is shorter than 2 and
        // stays as it is.
        if (inner.size() >= 2 && inner.front() == '"' && inner.back() == '"')
            inner = inner.substr(1, inner.size() - 2);
        // The sign of the count tells the kind: 1 for a point, negative for an open line, positive
        // for a closed ring. Its size must equal the number of points written below.
        bna_ += bnaio::header_text(inner, std::to_string(objects_), static_cast<std::int32_t>(count));
        bna_ += crlf;
        for (const MifPoint& p : points) {
            bna_ += bnaio::xy_text(p.x, p.y);
            bna_ += crlf;
        }
    }

    std::vector<MifPoint> vertices(std::int32_t m)
    {
        // The list grows as numbers arrive, with no space reserved from m, so a count far beyond
        // the file's content ends at the end of the text.
        std::vector<MifPoint> points;
        for (std::int32_t i = 0; i < m; ++i) {
            // x is taken first in a statement of its own because the reading order decides which
            // number is x.
            const float x = mif_.coordinate();
            points.push_back({x, mif_.coordinate()});
        }
        return points;
    }

    void object(const std::string& keyword, const std::string& line)
    {
        // The row is taken before the geometry is looked at and before the exclusion is known,
        // since excluded objects own a row too.
        const std::string label = midfile_getlabel(next_row(), label_column_);
        const bool skip = excluded(label);
        float a = 0, b = 0, c = 0, d = 0;
        std::string text = line;
        const NumberSource source("Line " + std::to_string(mif_.line_number()) + " of " + path_);
        if (keyword == "POINT") {
            mif_getxy(text, a, b, c, d);
            if (!skip)
                write(label, {{a, b}}, 1);
        } else if (keyword == "LINE") {
            mif_getxy(text, a, b, c, d);
            // Two points, with -2 marking them as an open line.
            if (!skip)
                write(label, {{a, b}, {c, d}}, -2);
        } else if (keyword == "RECT") {
            mif_getxy(text, a, b, c, d);
            // Two opposite corners become a closed ring that ends where it starts: corners 0 0 and
            // 2 1 give 2 1, 0 1, 0 0, 2 0, 2 1, which is 5 points.
            if (!skip)
                write(label, {{c, d}, {a, d}, {a, b}, {c, b}, {c, d}}, 5);
        } else if (keyword == "PLINE") {
            // The line goes in unchanged and the exclusion flag is passed along, because the
            // vertices on the following lines must be read in either case.
            pline(label, skip, line);
        } else {
            region(label, skip, line);
        }
    }

    // The words after the keyword of a line.
    static std::vector<std::string> words_after(const std::string& line)
    {
        std::vector<std::string> words;
        std::size_t at = line.find_first_of(" \t");
        while (at != std::string::npos) {
            // Commas separate words here too, and a run of separators counts as one: "Pline
            // Multiple 2" gives "Multiple" and "2".
            const std::size_t from = line.find_first_not_of(" \t,", at);
            if (from == std::string::npos)
                break;
            at = line.find_first_of(" \t,", from);
            words.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        }
        return words;
    }

    // A count on the keyword line, or else the next number of the object.
    std::int32_t count_at(const std::vector<std::string>& words, std::size_t i, std::int32_t least)
    {
        // A keyword line without the count takes it from the lines that follow, through the cursor
        // of MifText.
        if (i >= words.size())
            return mif_.count(least);
        // By the one rule: "12abc" or "0x10" is no count, not 12 or 0.
        const std::optional<double> value = number_read(words[i]);
        // A NaN differs from its own floor and an infinity exceeds the upper limit, so both end in
        // the fault.
        if (!value || *value != std::floor(*value) || *value < least || *value > 2147483647.0)
            mif_.fault("\"" + words[i] + "\" is not a count of points or parts");
        return static_cast<std::int32_t>(*value);
    }

    // The sections of a PLINE or PLINE MULTIPLE object.
    std::vector<std::vector<MifPoint>> read_pline(const std::string& line)
    {
        const std::vector<std::string> words = words_after(line);
        std::vector<std::vector<MifPoint>> sections;
        if (!words.empty() && to_upper(words[0]) == "MULTIPLE") {
            // With MULTIPLE the line holds the number of sections, and each section brings its own
            // vertex count ahead of its vertices.
            const std::int32_t k = count_at(words, 1, 1);
            for (std::int32_t i = 0; i < k; ++i)
                sections.push_back(vertices(mif_.count(1)));
        } else {
            sections.push_back(vertices(count_at(words, 0, 1)));
        }
        return sections;
    }

    // The parts of a REGION object, each closed: a ring left open is closed
    // by its first vertex, so that the island convention holds.
    std::vector<std::vector<MifPoint>> read_region(const std::string& line)
    {
        // Zero parts are allowed here and region() deals with them; each part needs at least one
        // vertex, so front() and back() below have an element.
        const std::int32_t k = count_at(words_after(line), 0, 0);
        std::vector<std::vector<MifPoint>> parts;
        for (std::int32_t i = 0; i < k; ++i) {
            std::vector<MifPoint> part = vertices(mif_.count(1));
            // Compared exactly as floats: a ring whose ends differ in the last digit gets its
            // first vertex appended again.
            if (part.back().x != part.front().x || part.back().y != part.front().y) {
                part.push_back(part.front());
                ++closed_;
            }
            parts.push_back(std::move(part));
        }
        return parts;
    }

    void pline(const std::string& label, bool skip, const std::string& line)
    {
        for (const std::vector<MifPoint>& section : read_pline(line)) {
            // Each section becomes a BNA object of its own, its vertex count negated for an open
            // line. The sections were read in full before this test, so excluding one leaves the
            // cursor in place.
            if (!skip)
                write(label, section, -static_cast<std::int64_t>(section.size()));
        }
    }

    void region(const std::string& label, bool skip, const std::string& line)
    {
        const std::vector<std::vector<MifPoint>> parts = read_region(line);
        // A region without parts has no vertex to start from; it has used its row and is counted
        // as skipped.
        if (parts.empty()) {
            ++skipped_;
            return;
        }
        // The first vertex of the first part ties the parts together: the list returns to it after
        // each further part. Outer ring A B C A with island D E F D is written as A B C A D E F D
        // A, 9 points.
        const MifPoint s = parts[0][0];
        std::vector<MifPoint> all;
        for (std::size_t p = 0; p < parts.size(); ++p) {
            for (std::size_t i = 0; i < parts[p].size(); ++i) {
                const MifPoint& v = parts[p][i];
                // In the first part the start and the closing vertex are meant to equal s;
                // anywhere else s would look like the return between two parts.
                const bool closing_of_first = p == 0 && (i == 0 || i + 1 == parts[p].size());
                // Checked for excluded regions as well, so such a vertex stops the conversion even
                // when the object would not be written.
                if (!closing_of_first && v.x == s.x && v.y == s.y)
                    throw Stop{"Topological error found involving location " + trim_blanks(single2text(v.x)) + "/" +
                               trim_blanks(single2text(v.y)) + crlf + "Conversion of file " + path_ + " aborted"};
                all.push_back(v);
            }
            // The return to s after an island, including the last one.
            if (p > 0)
                all.push_back(s);
        }
        if (!skip)
            write(label, all, static_cast<std::int64_t>(all.size()));
    }

    // Objects of kinds this program does not convert, read and dropped.
    void skip(const std::string& keyword, const std::string& line)
    {
        // The vertices are read for the sake of the cursor alone and thrown away.
        if (keyword == "MULTIPOINT") {
            vertices(count_at(words_after(line), 0, 0));
            return;
        }
        // The parts carry no rows of their own: run() has already taken the one row of the
        // collection.
        const std::int32_t k = count_at(words_after(line), 0, 0);
        for (std::int32_t i = 0; i < k; ++i) {
            std::string part;
            if (!mif_.line(part))
                raise_condition("The file ends inside a collection that begins before line " +
                                    std::to_string(mif_.line_number()) + " of " + path_,
                                context_mif);
            // Each part must start with its keyword on a new line; the line() call above has also
            // dropped what was left of the part before.
            part = trim_blanks(part);
            const std::string word = to_upper(part.substr(0, part.find_first_of(" \t")));
            if (word == "MULTIPOINT")
                vertices(count_at(words_after(part), 0, 0));
            else if (word == "PLINE")
                read_pline(part);
            else if (word == "REGION")
                read_region(part);
            else
                mif_.fault("\"" + part + "\" is no part of a collection");
        }
    }

    // Must stay declared ahead of path_: members are initialised in this order, and the
    // constructor copies the path for mif_ before moving it into path_.
    MifText mif_;
    std::vector<std::string> rows_;
    std::string path_;
    LongOperation& wait_;
    std::size_t row_ = 0;
    std::int32_t label_column_ = 1;
    std::size_t columns_ = 0;
    bool integer_labels_ = false;
    bool exclude_zero_ = false;
    std::string bna_;
    std::int32_t objects_ = 0;
    std::int32_t skipped_ = 0;
    std::int32_t closed_ = 0;
};

std::vector<std::string> text_lines(std::string_view text)
{
    // A line end at the very end of the text adds no empty row, while empty lines in between are
    // kept as rows.
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::string line; asciitext_read(text, at, line);)
        lines.push_back(line);
    return lines;
}

void convert_mif(LongOperation& wait)
{
    const std::string mif = path_expand(trim_blanks(shell.input_dataset_name));
    const std::string output = path_expand(trim_blanks(shell.output_file_path));
    shell.error_context = context_mif;
    const std::string mif_text = file_bytes(mif);
    // Reported at once, before the MID file is looked for.
    if (mif_text.empty())
        raise_condition("File " + mif + " is empty", context_mif);
    const std::string mid = member_path(mif, "MID");
    // A FIFO would make the read wait without end; a loop is no file.
    if (const std::string what = not_plain_file(mid); !what.empty())
        raise_condition("File " + mid + " is " + what + ", not a plain file", context_mid);
    std::error_code ec;
    if (!fs::exists(mid, ec))
        raise_condition("File " + mid + " is missing", context_mid);
    const std::string mid_text = file_bytes(mid);
    if (mid_text.empty())
        raise_condition("File " + mid + " is empty", context_mid);
    statusbar_change(prompt::wait);
    // The conversion refers to mif_text and wait without owning them, so both must outlive it.
    MifToBna conversion(mif_text, text_lines(mid_text), mif, wait);
    try {
        // False means a cancelled choice or a set abort flag; the output has not been touched at
        // this point.
        if (!conversion.run()) {
            wait.close();
            shell.abort_flag = -1;
            return;
        }
    } catch (const Stop& stop) {
        wait.close();
        message_wait(stop.text, kind::ok);
        shell.abort_flag = -1;
        return;
    }
    // Placed after the whole MIF is read, because only then is it known how many rows the objects
    // used.
    conversion.check_rows_used();
    wait.close();
    shell.error_context = 0;
    statusbar_change(prompt::idle);
    // With nothing to write the run ends here, so an existing output file keeps its content.
    if (conversion.written() == 0) {
        message_wait(std::string("For your convenience: Conversion failed:") + crlf +
                         "No convertable objects found in " +
                         to_upper(path_filename(trim_blanks(shell.result_file_path))),
                     kind::ok);
        shell.abort_flag = -1;
        return;
    }
    // The end marks are added once, behind the last object, and the complete text is handed over
    // in one call.
    file_replace(output, conversion.bna() + std::string(bna_end_marks));
    std::string text = std::string("Conversion completed successfully;") + crlf + " " +
                       std::to_string(conversion.written()) + " objects written to BNAfile" + crlf +
                       "Feature ID was added as secondary label";
    if (conversion.skipped() > 0)
        text += std::string(crlf) + " " + std::to_string(conversion.skipped()) +
                " objects of kinds not converted were skipped";
    text += bna_selection_overwritten(output);
    message_wait("For your convenience: " + text, kind::ok);
}

} // namespace
} // namespace mif2bna_detail

void conv_MIF2BNA_effe()
{
    // Declared outside the guarded call so that it can still be closed afterwards.
    LongOperation wait;
    guarded("conv_MIF2BNA_effe", [&] { mif2bna_detail::convert_mif(wait); });
    // An error raised inside convert_mif passes over its own close and context reset, so both are
    // done again here.
    wait.close();
    shell.error_context = 0;
}

namespace mif2bna_detail {
namespace {
// The initialiser runs during static initialisation and ties the conversion to its menu text; the
// variable exists for that call.
const bool mif_row = connect_conversion("Map&Info (MIF) -> BNA", &conv_MIF2BNA_effe);
} // namespace
} // namespace mif2bna_detail

} // namespace qv

// The MapInfo item readers.
#include "convert/mif.h"

#include "convert/projection.h"

#include "shell/numtext.h"
#include "shell/text.h"

namespace qv {

// Cuts the text of a MIF and MID pair into lines, fields and numbers without touching a file. A
// caller loops on asciitext_read with one cursor until it returns false. midfile_getlabel and
// midfile_row_fault split a row by the same rule, where a quote toggles and a comma counts only
// outside quotes, so a change to one needs the same change in the other. mif_getxy eats its text
// word by word from the left. No state is kept between calls besides what the caller passes in.
bool asciitext_read(std::string_view text, std::size_t& at, std::string& line)
{
    if (at >= text.size())
        return false;
    // CR LF, LF and a lone CR each end a line.
    const std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) {
        line.assign(text.substr(at));
        at = text.size();
        return true;
    }
    line.assign(text.substr(at, end - at));
    // CR LF is passed as one end: in "a\r\nb" the end is at 1 and the cursor goes to 3, so no
    // empty line appears between the two.
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    return true;
}

std::string midfile_getlabel(std::string_view row, std::int32_t n)
{
    std::vector<std::string_view> fields;
    bool quoted = false;
    std::size_t from = 0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (row[i] == '"')
            quoted = !quoted;
        else if (row[i] == ',' && !quoted) {
            fields.push_back(row.substr(from, i - from));
            from = i + 1;
        }
    }
    fields.push_back(row.substr(from));
    // There is at least one field, even for an empty row, so the clamped index exists: of 3
    // fields, n = 5 gives index 2 and n = 0 gives index 0.
    const std::size_t k = n < 1 ? 0 : std::min(static_cast<std::size_t>(n), fields.size()) - 1;
    std::string label(fields[k]);
    if (label.empty() || label[0] != '"')
        label = "\"" + label + "\"";
    return label;
}

std::string midfile_row_fault(std::string_view row, std::size_t columns)
{
    std::size_t values = 1;
    bool quoted = false;
    for (const char c : row) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++values;
    }
    if (quoted)
        return "a text value has no closing quote";
    // Surplus values pass; a row is refused for too few.
    if (values < columns)
        return "it holds " + std::to_string(values) + " of the " + std::to_string(columns) +
               " columns the MIF file declares";
    return {};
}

namespace mif_detail {
namespace {

void drop_blanks(std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    text.erase(0, first == std::string::npos ? text.size() : first);
}

// Removes and returns the first word and the blanks after it.
std::string take_word(std::string& text)
{
    const std::size_t blank = text.find(' ');
    std::string word = text.substr(0, blank);
    text.erase(0, blank == std::string::npos ? text.size() : blank);
    drop_blanks(text);
    return word;
}

} // namespace
} // namespace mif_detail

void mif_getxy(std::string& text, float& a, float& b, float& c, float& d)
{
    mif_detail::drop_blanks(text);
    // The keyword goes only when something follows it; a text of one word is read as the number
    // itself.
    if (text.find(' ') != std::string::npos) {
        mif_detail::take_word(text);
    }
    if (text.find(' ') == std::string::npos) {
        a = text2single(text);
        return;
    }
    std::string first = mif_detail::take_word(text);
    if (to_upper(first) == "MULTIPLE") {
        a = text2single(text);
        text = "MULTIPLE";
        return;
    }
    a = text2single(first);
    if (text.find(' ') == std::string::npos) {
        b = text2single(text);
        return;
    }
    b = text2single(mif_detail::take_word(text));
    if (text.find(' ') == std::string::npos) {
        c = text2single(text);
        d = text2single(text);
        return;
    }
    c = text2single(mif_detail::take_word(text));
    d = text2single(text);
}

std::string mif_unit_name(std::int16_t code)
{
    const MapUnit* unit = map_unit_of(code);
    if (!unit)
        return "m";
    const std::string cell = unit->mif_cell;
    // The table cell "sur" becomes "survey feet".
    return cell == "sur" ? cell + "vey feet" : cell;
}

} // namespace qv

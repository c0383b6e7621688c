/*
 * Turns floats into whole numbers, checks and reads typed numbers, and settles a file name against
 * another file's folder. The functions share no state and do not call each other.
 */
#include "access/numeric.h"

#include "platform/run_error.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

std::int32_t single2long_safe(float value)
{
    // Written as a negated less-than so that NaN, which fails the comparison, also gives 0 instead
    // of reaching the cast.
    if (!(std::fabs(value) < 2147483648.0f))
        return 0;
    return static_cast<std::int32_t>(std::nearbyint(static_cast<double>(value)));
}

// Works on printed digits rather than by multiplying: 123.5 with 3 digits joins "123" and "5000"
// to 1235000. With 5 digits the whole part is padded with blanks to width 5 and joined with "50",
// giving 12350.
std::int32_t single2long7(float value, std::int32_t digits)
{
    if (digits < 0)
        throw RunError(err::invalid_call, "single2long7");
    // "#.0000000": the integer digits (none for a value below 1), the point
    // and seven decimals rounded at the seventh.
    const std::string text = format_pattern(value, "#.0000000", '.');
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    const std::string decimals = text.substr(point + 1);
    const auto width = static_cast<std::size_t>(digits);
    if (whole.size() < width)
        whole.insert(0, width - whole.size(), ' ');
    whole = whole.substr(whole.size() - width);
    std::string joined =
        digits <= 7 ? whole + decimals.substr(0, static_cast<std::size_t>(7 - digits)) : whole.substr(0, 7);
    joined = trim_blanks(joined);
    // Digits cut from the number formatted above: no reading of a user's text.
    return joined.empty() || joined == "-" ? 0 : static_cast<std::int32_t>(std::strtol(joined.c_str(), nullptr, 10));
}

bool typed_number(const std::string& text, float& value)
{
    const std::string t = trim_blanks(text);
    if (t.empty() || t.find('?') != std::string::npos)
        return false;
    if (!text_number(t))
        return false;
    // Assigned only after both checks, so the caller's value is untouched when the result is
    // false.
    value = text2single(t);
    return true;
}

void add_path(std::string& name, const std::string& reference)
{
    name = trim_blanks(name);
    const bool drive = name.size() >= 2 && name[1] == ':';
    const bool rooted = !name.empty() && (name[0] == '/' || name.rfind("\\\\", 0) == 0);
    // With no folder in the reference, the name goes to path_expand as it stands.
    const std::string folder = path_directory(reference);
    if (!drive && !rooted && !folder.empty())
        name = folder + "/" + path_filename(name);
    name = path_expand(name);
}

} // namespace qv

// The kinds of file made of several files (see filefamily.h).
#include "platform/filefamily.h"

#include "platform/file_lookup.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

namespace filefamily_detail {
namespace {

// Tells from a file's name which other files belong with it, and finds those that are on disk. A
// path is split into folder, stem and lower-case extension; the extension, and for an error
// display the end of the stem, picks a row of one table, whose function builds the member names.
// Up to there only text is handled. file_family then looks each name up ignoring case and keeps
// what stands, with the given path first.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The folder with its separator ("" for a bare name), the name without its
// extension and the extension in lower case, without its dot.
struct NameParts {
    std::string folder, stem, extension;
};

// Splits at the last separator of either sort and the last dot after it: "maps/ROADS.SHP" gives
// "maps/", "ROADS" and "shp". The stem keeps its letter case, as member names are built from it.
NameParts parts_of(const std::string& path)
{
    const auto slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A name whose only dot leads it, like ".name", is all stem and has no extension.
    if (dot == std::string::npos || dot == 0)
        return {folder, name, ""};
    return {folder, name.substr(0, dot), lower(name.substr(dot + 1))};
}

// Matches "0", then `second`, then a hex digit: with '0' as `second`, "00a" fits and "01a" does
// not. The extension has to be in lower case already only for the caller's other tests; the digit
// may be in either case.
bool numbered(const std::string& extension, char second)
{
    return extension.size() == 3 && extension[0] == '0' && extension[1] == second &&
           std::isxdigit(static_cast<unsigned char>(extension[2]));
}

std::vector<std::string> with_extensions(const std::string& path, const std::vector<std::string>& extensions)
{
    const NameParts p = parts_of(path);
    std::vector<std::string> members;
    for (const std::string& extension : extensions)
        members.push_back(p.folder + p.stem + "." + extension);
    return members;
}

// Gives sixteen names whether or not such files exist: for '1', from ".010" to ".01f".
std::vector<std::string> numbered_members(const std::string& path, char second)
{
    std::vector<std::string> extensions;
    for (const char c : std::string("0123456789abcdef"))
        extensions.push_back(std::string("0") + second + c);
    return with_extensions(path, extensions);
}

// A map file set: its members ".001" to ".006", their backups ".00?", and
// the attribute or location table ("1") and line table ("3") named after
// its first seven characters, each with its .BAK.
std::vector<std::string> map_set_members(const std::string& path)
{
    std::vector<std::string> members = numbered_members(path, '0');
    const NameParts p = parts_of(path);
    // Padded with zeros, then cut to seven: "roads" gives "ROADS00" and so "ROADS001.DBF", while
    // "highways" gives "HIGHWAY" and "HIGHWAY1.DBF".
    const std::string stem7 = upper((p.stem + "0000000").substr(0, 7));
    for (const char kind : {'1', '3'})
        for (const char* extension : {".DBF", ".BAK"})
            members.push_back(p.folder + stem7 + kind + extension);
    return members;
}

std::vector<std::string> distance_table_members(const std::string& path)
{
    return numbered_members(path, '1');
}

std::vector<std::string> shapefile_members(const std::string& path)
{
    return with_extensions(path, {"shp", "shx", "dbf"});
}

std::vector<std::string> mif_members(const std::string& path)
{
    return with_extensions(path, {"mif", "mid"});
}

std::vector<std::string> table_members(const std::string& path)
{
    return with_extensions(path, {"dbf", "bak"});
}

// The error pair a conversion of a BNA writes together: the report ".err"
// and the display "<name>_Err.bna". The BNA itself is the conversion's
// input, no member.
bool is_error_display(const NameParts& p)
{
    // The stem must be longer than the suffix, so a file named just "_Err.bna" is no error
    // display.
    return p.extension == "bna" && p.stem.size() > 4 && lower(p.stem.substr(p.stem.size() - 4)) == "_err";
}

std::vector<std::string> error_pair_members(const std::string& path)
{
    const NameParts p = parts_of(path);
    // The suffix is taken off first, so that either file of the pair leads to the same two names:
    // "roads_Err.bna" and "roads.err" both give "roads.err" and "roads_Err.bna".
    const std::string stem = is_error_display(p) ? p.stem.substr(0, p.stem.size() - 4) : p.stem;
    return {p.folder + stem + ".err", p.folder + stem + "_Err.bna"};
}

bool is_map_set(const NameParts& p)
{
    return numbered(p.extension, '0');
}
bool is_distance_table(const NameParts& p)
{
    return numbered(p.extension, '1');
}

} // namespace
} // namespace filefamily_detail

const std::vector<FileKind>& file_kinds()
{
    using namespace filefamily_detail;
    // Built on the first call and not changed after; file_kind_of hands out pointers into it,
    // which a change to the vector could leave dangling.
    static const std::vector<FileKind> kinds = {
        {"map file set", map_set_members}, {"distance table", distance_table_members},
        {"shapefile", shapefile_members},  {"MIF", mif_members},
        {"table", table_members},          {"error pair", error_pair_members},
    };
    return kinds;
}

const FileKind* file_kind_of(const std::string& path)
{
    using namespace filefamily_detail;
    const NameParts p = parts_of(path);
    const std::vector<FileKind>& kinds = file_kinds();
    const auto named = [&](std::string_view kind) {
        // The result is dereferenced without a test for the end, so each name passed below has to
        // match a row of the table letter for letter.
        return &*std::find_if(kinds.begin(), kinds.end(), [&](const FileKind& k) { return k.name == kind; });
    };
    if (is_map_set(p))
        return named("map file set");
    if (is_distance_table(p))
        return named("distance table");
    if (p.extension == "shp" || p.extension == "shx")
        return named("shapefile");
    if (p.extension == "mif" || p.extension == "mid")
        return named("MIF");
    // A ".dbf" counts as a table even when it lies beside a ".shp" or is named like a map set's
    // table, so asking by its name gives its ".bak" and not the rest of that set.
    if (p.extension == "dbf" || p.extension == "bak")
        return named("table");
    if (p.extension == "err" || is_error_display(p))
        return named("error pair");
    return nullptr;
}

std::vector<std::string> file_family(const std::string& path)
{
    const FileKind* kind = file_kind_of(path);
    if (kind == nullptr)
        return {path};
    // The path asked for is listed as given, whether or not it exists.
    std::vector<std::string> family{path};
    const std::string given = filefamily_detail::upper(path);
    for (const std::string& name : kind->members(path)) {
        // Only a member that stands can be read or replaced.
        const std::string member = file_lookup_nocase(name);
        // The members include the given file itself, perhaps found in another letter case; the
        // comparison in upper case keeps it from being listed twice.
        if (filefamily_detail::upper(member) == given)
            continue;
        std::error_code ec;
        // symlink_status looks at the name itself, so a link counts as standing even when its
        // target is gone. Two member names that lead to one path give one entry.
        if (fs::exists(fs::symlink_status(member, ec)) &&
            std::find(family.begin(), family.end(), member) == family.end())
            family.push_back(member);
    }
    return family;
}

} // namespace qv

// The hidden utility object.
#include "shell/startup.h"
#include "platform/folderlist.h"
#include "shell/quorextend.h"

#include "shell/state.h"
#include "platform/file_lookup.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace qv {

QuorExtendForm QuorExtend;

namespace quorextend_detail {
namespace {
// A state reset assigns a fresh form, which empties the lists and puts path, pattern and fonts
// back to their defaults without reading a folder.
const bool quorextend_registered = register_state_reset([] { QuorExtend = QuorExtendForm{}; });
} // namespace
} // namespace quorextend_detail

bool wildcard_match(std::string_view name, std::string_view pattern)
{
    // A byte above 127 can be negative as a plain char, and tolower() is undefined for negative
    // values other than EOF, hence the casts.
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    // "*.tyd": a name's end compared at once, from its last character, where
    // most names differ, as a sweep of a folder of many thousand names asks
    // it of each.
    if (pattern.starts_with('*') && pattern.find_first_of("*?", 1) == std::string_view::npos) {
        const std::string_view end = pattern.substr(1);
        // The size test keeps the reverse walk inside name; for "*" alone, end is empty and every
        // name matches.
        return name.size() >= end.size() && std::equal(end.rbegin(), end.rend(), name.rbegin(), same);
    }
    std::size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            // The last star takes one more character and the rest is tried again: "aab" against
            // "a*b" fails at its second "a", so mark goes from 1 to 2 and "b" then matches.
            n = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "ab" fits "ab*" but not "ab?".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

void FileListBox::set_path(const std::string& folder)
{
    path_ = to_native_separators(folder);
    refresh();
}

void FileListBox::set_pattern(const std::string& pattern)
{
    pattern_ = pattern;
    refresh();
}

void FileListBox::refresh()
{
    names_.clear();
    // "*.*" names every file, also one without an extension.
    const std::string pattern = pattern_ == "*.*" ? "*" : pattern_;
    // Without a listing the loop runs over an empty vector, and names_ stays empty.
    for (const FolderEntry& entry : folder_list(path_).value_or(std::vector<FolderEntry>{}))
        if (entry_is_plain_file(path_, entry) && wildcard_match(entry.name, pattern))
            names_.push_back(entry.name);
}

double TextMeasurer::text_width(const std::string& text) const
{
    // An empty font_name is resolved at each call, so the measure follows program_font().
    return ui_driver().text_width_twips(text, font_name.empty() ? program_font() : font_name, font_size);
}

double TextMeasurer::text_height(const std::string& text) const
{
    return ui_driver().text_height_twips(text, font_name.empty() ? program_font() : font_name, font_size);
}

} // namespace qv

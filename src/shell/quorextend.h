// The hidden utility object of the shell and the table services: scratch
// lists of texts, a filtered folder listing and a text measurer in the
// program font. Never shown; its lists keep their items between uses, so
// every user clears a list before filling it. (The current-table data source
// belongs to the table services.)
#pragma once

#include <string>
#include <vector>

namespace qv {

// The names of a folder's plain files that match one pattern ("?" one
// character, "*" any run, letter case ignored), in the listing's order.
class FileListBox {
public:
    void set_path(const std::string& folder);
    void set_pattern(const std::string& pattern);
    const std::string& path() const { return path_; }
    const std::string& pattern() const { return pattern_; }
    int list_count() const { return static_cast<int>(names_.size()); }
    const std::string& list(int index) const { return names_.at(static_cast<std::size_t>(index)); }
    // Reads the folder again.
    void refresh();

private:
    std::string path_ = ".";
    std::string pattern_ = "*.*";
    std::vector<std::string> names_;
};

// Measures texts in twips in its current font, through the ui driver.
class TextMeasurer {
public:
    std::string font_name;
    double font_size = 8.25;
    double text_width(const std::string& text) const;
    double text_height(const std::string& text) const;
};

struct QuorExtendForm {
    std::string caption = "Quorvan Main Form Extension";
    std::vector<std::string> List1;
    std::string list1_font_name;
    double list1_font_size = 8.25;
    std::vector<std::string> ListSort;
    FileListBox FLbox1;
    TextMeasurer GeneralContainer;
};

extern QuorExtendForm QuorExtend;

// "*" any run of characters, "?" one, letter case ignored.
bool wildcard_match(std::string_view name, std::string_view pattern);

} // namespace qv

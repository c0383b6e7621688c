// The file information window Quorinfo as dialog logic (its widgets in
// quorinfo_form.cpp): lines of information in a list, or a text file in a
// text box, a long report of the regionalisation shown in parts that the
// user pages through; Print, More, Save and OK. View File shows every file
// it describes here, and goes on from file to file until its file dialog
// is cancelled.
#pragma once

#include "platform/ui_driver.h"

#include <string>
#include <vector>

namespace qv {

// The marker of a regionalisation report within its first five lines.
inline constexpr const char* report_marker = "I N T R A M A X   A N A L Y S I S";

class QuorinfoForm : public ModalForm {
public:
    std::string form_name() const override { return "Quorinfo"; }
    void close_box() override { OK_Click(); }

    // Loads the text file into the list and the text box; a report is
    // shown by parts, its first part first.
    void LoadFileText(const std::string& path);
    // Shows part n of the list in the text box.
    void LoadDendro(int n);

    void CBNextPage_Click();
    void CBPrevPage_Click();
    void CBprint_Click();
    void More_Click();
    void save_Click();
    void OK_Click();

    std::string caption = "File information";
    std::string path; // the file described, for More
    std::vector<std::string> List1;
    bool List1_visible = true;
    std::string Text1;
    bool Text1_visible = false;
    std::string CBprint_caption = "&Print";
    bool More_visible = true;
    bool save_visible = false;
    bool CBPrevPage_visible = false, CBPrevPage_enabled = false;
    bool CBNextPage_visible = false, CBNextPage_enabled = false;
    bool lblPage_visible = false;
    std::string lblPage = "Viewing page: 1 of 1";

    bool info_is_zirodezi = false;
    int info_line_width = 0;
    int info_lines_per_page = 0;
    int info_line_count = 0;
    int info_page_count = 0;
    int info_page_number = 0;
    int info_part_first_line = 0, info_part_last_line = 0;
};

// A window laid out for the current command (the catchment profile offers
// Save instead of More).
QuorinfoForm quorinfo_init();

// View File: the file dialog, then the window, again and again until the
// dialog is cancelled.
void MainFileInfo_Go();

} // namespace qv

/*
 * Fills the texts of two help dialogs and answers their buttons and links, without touching a
 * widget. The two show functions at the end build a form on the stack, load it and hand it to the
 * UI driver, in that order, because the view reads the texts as it is built. Opening links,
 * showing messages and showing forms go through the same driver. The support form also finds its
 * text file on disk and sends the edited text to the printer.
 */
#include "shell/about.h"
#include "platform/plainfile.h"

#include "shell/paths.h"
#include "shell/printselect.h"
#include "shell/state.h"
#include "shell/trace.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv {

namespace about_detail {
namespace {

constexpr const char* file_description = "Flows Between Places";
constexpr const char* revision = "1";

// Splits on line feeds and drops one carriage return before each, so "a\r\nb" gives "a" and "b". A
// closing line feed adds no empty line, and an empty text gives no lines.
std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace
} // namespace about_detail

void shell_open(const std::string& target)
{
    ui_driver().open_url(target);
}

void mailto_open(const std::string& address)
{
    ui_driver().open_url("mailto:" + address);
}

void QuorAboutUsForm::Form_Load()
{
    TraceFrame frame("QUORABOUTUS:Form_Load");
    caption = std::string("About ") + product_name;
    lblTitle = std::string(product_name) + " " + about_detail::file_description;
    lblVersion = std::string("Based on Quorvan ") + shell.version_text + " - revision " + about_detail::revision;
    lblDescription = "A desktop GIS for the analysis and mapping of flows between places: spatial interaction "
                     "models, accessibility, catchment areas and flow maps.";
    lblCopyright = "Copyright (C) 2026 The Quorvan developers";
    lblDisclaimer = "This program is provided as it is, without warranty of any kind.";
    lblHeader = "Design:\nRealisation:";
    lblMakers = "The Quorvan design group\nThe Quorvan developers";
}

void QuorAboutUsForm::cmdOK_Click()
{
    TraceFrame frame("QUORABOUTUS:cmdOK_Click");
    close();
}

void QuorAboutUsForm::cmdSysInfo_Click()
{
    TraceFrame frame("QUORABOUTUS:cmdSysInfo_Click");
    ui_driver().show_message("System Information Is Unavailable At This Time", product_name, icon::none);
}

namespace about_detail {
namespace {
// The support text of the application folder; else the one shipped with the
// program: beside it in the build, under share/quorvan of an installed copy.
std::string support_text_path()
{
    const std::string name = shell.support_text_file;
    // This path is also the result when no file is found, so the warning in Form_Load names the
    // application folder and not one of the shipped places.
    const std::string own = path_expand(path_strip_backslash(shell.application_folder) + "/" + name);
    if (std::filesystem::is_regular_file(own))
        return own;
    const std::string program = path_strip_backslash(shell.program_folder);
    if (!program.empty())
        for (const std::string& shipped : {program + "/" + name, program + "/../share/quorvan/" + name})
            if (std::filesystem::is_regular_file(shipped))
                return std::filesystem::path(shipped).lexically_normal().string();
    return own;
}
} // namespace
} // namespace about_detail

void QuorSupForm::Form_Load()
{
    guarded("QUORSUP:Form_Load", [this] {
        // The text counts as editable only when it came from a file; the return leaves just this
        // lambda, before the warning is set.
        const std::string path = about_detail::support_text_path();
        if (std::filesystem::is_regular_file(path)) {
            PlainFileInput in(path);
            std::ostringstream text;
            text << in.rdbuf();
            txtInfo = text.str();
            txtInfo_locked = false;
            return;
        }
        txtInfo_locked = true;
        txtInfo = "WARNING:\r\nThe file \"" + path + "\" is missing from the application folder.";
    });
}

void QuorSupForm::CmdOK_Click()
{
    TraceFrame frame("QUORSUP:CmdOK_Click");
    close();
}

void QuorSupForm::Cmdprint_Click()
{
    TraceFrame frame("QUORSUP:Cmdprint_Click");
    // Prints txtInfo as it stands, so the view must copy the user's edits into it before calling
    // this.
    std::vector<std::string> lines = about_detail::text_lines(txtInfo);
    // The extra empty line means that even an empty text hands one line to the printer.
    lines.emplace_back();
    text_document_print(lines, "Courier New", 10);
}

void QuorSupForm::lblemail_click()
{
    TraceFrame frame("QUORSUP:lblemail_click");
    mailto_open(lblEmail);
}

void QuorSupForm::lblwebsite_click()
{
    TraceFrame frame("QUORSUP:lblwebsite_click");
    shell_open(lblWebsite);
}

void QuorAboutUs_show()
{
    QuorAboutUsForm form;
    form.Form_Load();
    ui_driver().show_form(form);
}

void QuorSup_show()
{
    QuorSupForm form;
    form.Form_Load();
    ui_driver().show_form(form);
}

} // namespace qv

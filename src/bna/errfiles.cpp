// The conversion error files.
#include "bna/errfiles.h"

#include "bna/bna_io.h"
#include "bna/bnaconvert.h"
#include "bna/state.h"
#include "mapfiles/mapfileset.h"
#include "shell/errors.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "project/questions.h"
#include "platform/files.h"
#include "platform/ui_driver.h"

#include <cstdio>

#include <filesystem>

namespace qv {

std::string conv_error_report_path(const std::string& bna_path)
{
    const std::string name = extension_change(path_filename(bna_path), "err");
    // The report on a work file is a work file too: the end-of-run sweep
    // takes it after a kill.
    return path_expand(work_file_process(name) != 0 ? name + ".tyd" : name);
}

std::string conv_error_display_path(const std::string& bna_path)
{
    if (bna_path.size() < 4)
        return bna_path + "_Err";
    return bna_path.substr(0, bna_path.size() - 4) + "_Err" + bna_path.substr(bna_path.size() - 4);
}

void conv_error_files_delete(const std::string& bna_path)
{
    std::remove(conv_error_report_path(bna_path).c_str());
    std::remove(conv_error_display_path(bna_path).c_str());
}

namespace errfiles_detail {
namespace {
void error_entry_add(const std::string& bna_path, long n, const std::vector<std::string>& text_lines,
                     const std::string& kind, std::string x, std::string y)
{
    const int report = file_free();
    file_open(report, conv_error_report_path(bna_path), OpenMode::append);
    bnaio::FileCloser close_report(report);
    file_print_line(report, number_text(n) + " ");
    for (const std::string& line : text_lines)
        file_print_line(report, line);

    // The display file is a BNA file: its numbers take "." whatever the
    // regional separator of the key.
    for (std::string* text : {&x, &y}) {
        for (char& c : *text) {
            if (c == shell.decimal_separator)
                c = '.';
        }
    }
    const int display = file_free();
    file_open(display, conv_error_display_path(bna_path), OpenMode::append);
    bnaio::FileCloser close_display(display);
    file_print_line(display, bnaio::header_text(std::to_string(n), kind, 1));
    file_print_line(display, x + "," + y);
}
} // namespace
} // namespace errfiles_detail

void conv_error_add(const std::string& bna_path, long n, const std::vector<std::string>& text_lines,
                    const std::string& kind, std::string x, std::string y)
{
    try {
        errfiles_detail::error_entry_add(bna_path, n, text_lines, kind, std::move(x), std::move(y));
    } catch (const RunError&) {
        // A full disk may leave an error file made but given no byte: it is
        // not left behind.
        for (const std::string& path : {conv_error_report_path(bna_path), conv_error_display_path(bna_path)}) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
                std::filesystem::remove(path, ec);
        }
        throw;
    }
}

bool conv_errors_continue(const std::string& bna_path, long errors)
{
    const std::string text =
        std::string(product_name) + " " + shell.version_text + " found" + number_text(errors) +
        " possible topological errors in BNAfile" + crlf + "See logfile: " + conv_error_report_path(bna_path) + crlf +
        "or see display file:" + conv_error_display_path(bna_path) + crlf + " Continue regardless?";
    // The question's own prompt, not the save dialog's that came before it.
    statusbar_change(prompt::yes_or_no);
    return question_ask(text, reply::style_yes_no, "Repair first or continue") == reply::yes;
}

std::unique_ptr<MapSetBuild> conv_output_create(const std::string& output_path, bool area_map)
{
    return guarded(
        "conv_output_create",
        [&] {
            mapfile_close();
            return std::make_unique<MapSetBuild>(output_path, area_map);
        },
        NoCleanup{}, FailureReport{.detail = output_path});
}

bool conv_output_commit(MapSetBuild& build, const std::string& output_path)
{
    return guarded(
        "conv_output_commit",
        [&] {
            build.commit();
            return true;
        },
        NoCleanup{},
        [&](const RunError& error) {
            // A member the commit refuses names itself; other failures name the set.
            return error.number() == err::permission_denied ? FailureReport{} : FailureReport{.detail = output_path};
        });
}

std::string labels_cut_notice(std::int32_t cut, const char* objects)
{
    if (cut <= 0)
        return {};
    return std::string(crlf) + crlf + "Labels of" + number_text(cut) + " " + objects +
           " were longer than 32 characters and have been cut to 32.";
}

void conv_success_message(const std::string& input_path, const std::string& output_path, const char* objects)
{
    // A conversion inside another command (a dissolve's rebuild) is that
    // command's step: the command reports its own end.
    if (bnaconv.internal_conversion_flag != 0)
        return;
    std::string text =
        "Conversion of " + input_path + crlf + " to " + mapfile_stem(output_path) + ".00?" + " completed successfully!";
    text += labels_cut_notice(bna.conv_labels_cut, objects);
    if (std::string_view(objects) == "lines" && bna.conv_single_point_lines > 0)
        text += std::string(crlf) + crlf + "Lines of a single point:" + number_text(bna.conv_single_point_lines) +
                " passed over; a line needs two or more points.";
    message_wait(text, kind::ok);
}

} // namespace qv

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
#include "platform/journal.h"
#include "platform/outputpass.h"
#include "platform/run_error.h"
#include "platform/ui_driver.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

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

void conv_error_files_begin()
{
    conv_error_files_drop();
    bna.error_files.building = true;
}

void conv_error_files_drop()
{
    for (std::string* work : {&bna.error_files.report_work, &bna.error_files.display_work})
        if (!work->empty())
            std::remove(work->c_str());
    bna.error_files = BnaErrorFiles{};
}

ConvErrorFilesGuard::~ConvErrorFilesGuard()
{
    if (bna.error_files.building)
        conv_error_files_drop();
}

bool conv_error_files_commit(const std::string& bna_path)
{
    return guarded(
        "conv_error_files_commit",
        [&] {
            Journal journal;
            const std::pair<std::string, std::string> pairs[] = {
                {bna.error_files.report_work, conv_error_report_path(bna_path)},
                {bna.error_files.display_work, conv_error_display_path(bna_path)}};
            for (const auto& [work, target] : pairs) {
                std::error_code ec;
                output_pass(target);
                if (!work.empty())
                    journal.renames.push_back(
                        {std::filesystem::absolute(work).string(), std::filesystem::absolute(target).string()});
                else if (std::filesystem::is_regular_file(target, ec))
                    journal.removals.push_back(std::filesystem::absolute(target).string());
            }
            // A journal carries renames: one that would only remove is no
            // journal, and the old pair of a run without errors goes by itself.
            if (journal.renames.empty()) {
                for (const std::string& old : journal.removals) {
                    journal_settle(old);
                    std::error_code ec;
                    std::filesystem::remove(old, ec);
                }
            }
            // From the journal on, the work files are the journal's.
            journal_commit(journal, [] { bna.error_files = BnaErrorFiles{}; });
            return true;
        },
        [] { conv_error_files_drop(); });
}

namespace errfiles_detail {
namespace {

// The work file that stands for `target` in this conversion, made at its
// first entry.
const std::string& work_of(std::string& work, const std::string& target)
{
    if (!work.empty())
        return work;
    // A work file's suffix, so that the sweep of the program's work files
    // takes what a killed conversion left, not only its next run.
    const std::string name = work_file_beside(target, ".tyd");
    const int fd = work_file_create(name);
    if (fd < 0)
        raise_io_error(errno, target);
    ::close(fd);
    work = name;
    return work;
}

void entry_append(const std::string& path, const std::vector<std::string>& lines)
{
    const int number = file_free();
    file_open(number, path, OpenMode::append);
    bnaio::FileCloser close(number);
    for (const std::string& line : lines)
        file_print_line(number, line);
}

} // namespace
} // namespace errfiles_detail

void conv_error_add(const std::string& bna_path, long n, const std::vector<std::string>& text_lines,
                    const std::string& kind, std::string x, std::string y)
{
    // Outside a conversion's build (a step run by itself) the entries go
    // straight to the files.
    BnaErrorFiles& files = bna.error_files;
    const std::string report_target = conv_error_report_path(bna_path);
    const std::string display_target = conv_error_display_path(bna_path);
    const std::string& report =
        files.building ? errfiles_detail::work_of(files.report_work, report_target) : report_target;
    std::vector<std::string> lines{number_text(n) + " "};
    lines.insert(lines.end(), text_lines.begin(), text_lines.end());
    errfiles_detail::entry_append(report, lines);

    // The display file is a BNA file: its numbers take "." whatever the
    // regional separator of the key.
    for (std::string* text : {&x, &y}) {
        for (char& c : *text) {
            if (c == shell.decimal_separator)
                c = '.';
        }
    }
    const std::string& display =
        files.building ? errfiles_detail::work_of(files.display_work, display_target) : display_target;
    errfiles_detail::entry_append(display, {bnaio::header_text(std::to_string(n), kind, 1), x + "," + y});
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
    // The polygon conversion says where it converted from, the line
    // conversion what it converted. Paths stay as given: upper-cased, a
    // Linux path would name a file that does not exist.
    const bool polygons = std::string_view(objects) == "polygons";
    std::string text = std::string(polygons ? "Conversion from " : "Conversion of ") + input_path + crlf + " to " +
                       mapfile_stem(output_path) + ".00?" + " completed successfully!";
    text += labels_cut_notice(bna.conv_labels_cut, objects);
    if (std::string_view(objects) == "lines" && bna.conv_single_point_lines > 0)
        text += std::string(crlf) + crlf + "Lines of a single point:" + number_text(bna.conv_single_point_lines) +
                " passed over; a line needs two or more points.";
    if (std::string_view(objects) == "lines" && bna.conv_zero_length_lines > 0)
        text += std::string(crlf) + crlf + "Lines of no length, all their points at one place (such as intrazonal " +
                "flows):" + number_text(bna.conv_zero_length_lines) + " passed over; a line needs two places.";
    message_wait(text, kind::ok);
}

} // namespace qv

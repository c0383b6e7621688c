// The cleaning run: reading and parsing each object, the rows of the output
// in the order of their key, the output file and the report.
#include "bna/cleanbna.h"

#include "bna/bna_io.h"
#include "bna/cleanbna_log.h"
#include "bna/cleanbna_work.h"
#include "bna/cycle.h"
#include "bna/state.h"
#include "bna/unique_labels.h"
#include "platform/filekey.h"
#include "shell/cmdline.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/random.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv {

namespace cleanbna_detail {
namespace {

using bnaclean::Counters;
using bnaclean::Object;
using bnaclean::Point;

constexpr const char* quote = "\"";

// A coordinate as the output prints it: at most seven significant digits.
float normalised(float value)
{
    const std::string text = bnaio::number_text(value);
    double back = 0;
    // The output's own text read back: a rounding, no reading of a file.
    std::from_chars(text.data(), text.data() + text.size(), back);
    return static_cast<float>(back);
}

// Onto a multiple of the grid, towards 0.
float snapped(float value, float grid)
{
    const double whole = std::nearbyint(static_cast<double>(value));
    const double step = std::nearbyint(static_cast<double>(grid));
    return static_cast<float>(grid * std::trunc(whole / step));
}

void cleanbna_refuse(const std::string& text)
{
    message_wait(text, kind::ok);
    shell.abort_flag = -1;
}

std::uint32_t random_seed()
{
    const std::int32_t fixed = bnaio::count_value(cmdline_switch_value("FIX"));
    if (fixed != 0)
        return static_cast<std::uint32_t>(fixed);
    return static_cast<std::uint32_t>(std::time(nullptr));
}

// Lines one ahead, so that a header that is the file's last line is known.
class LookaheadLines {
public:
    explicit LookaheadLines(int file) : file_(file) { has_next_ = file_read_line(file_, next_); }
    bool at_end() const { return !has_next_; }
    bool take(std::string& line)
    {
        if (!has_next_)
            return false;
        line = std::move(next_);
        has_next_ = file_read_line(file_, next_);
        return true;
    }

private:
    int file_;
    std::string next_;
    bool has_next_ = false;
};

// One line of the output and the count of the object it belongs to. The
// rows of one object are written one after another, so the order of the
// counts and of writing is the whole key.
struct Row {
    std::int64_t count;
    std::string text;
};

class CleanRun {
public:
    CleanRun(const BnaCleanOptions& options) : options_(options) { random_reset(random_seed()); }

    void read(int file)
    {
        bnaio::refuse_cut_end(file);
        LookaheadLines lines(file);
        bnaio::Reader reader([&lines](std::string& line) { return lines.take(line); });
        bnaclean::Cleaner cleaner{
            options_, counters_,
            [this](Object& o, std::int32_t count, int from, int to) { write_part(o, count, from, to); },
            [this](Object& o) { relabel(o); }};
        std::string line;
        while (!lines.at_end() && shell.abort_flag == 0) {
            reader.read_line(line);
            if (lines.at_end())
                break;
            if (trim_blanks(line).empty())
                continue;
            reader.set_last_header(line);
            Object object;
            parse_header(line, reader.line_number(), object);
            const std::int64_t n = std::llabs(static_cast<std::int64_t>(object.count));
            for (std::int64_t i = 0; i < std::max<std::int64_t>(n, 1); ++i) {
                Point point;
                reader.read_pair(point.x, point.y);
                object.p.push_back({place(point.x), place(point.y)});
            }
            if (n == 0)
                object.p.resize(1);
            cleaner.clean(object);
            bnaio::longop_filepos(file);
        }
    }

    // Writes the rows to `file` in key order: lines before everything else,
    // then by point count, objects of one count in writing order.
    void write_rows(int file)
    {
        std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
            return std::pair(a.count >= 0, std::llabs(a.count)) < std::pair(b.count >= 0, std::llabs(b.count));
        });
        std::string chunk;
        const auto total = static_cast<std::int64_t>(rows_.size());
        for (std::int64_t i = 0; i < total; ++i) {
            chunk += rows_[static_cast<std::size_t>(i)].text;
            chunk += crlf;
            if (chunk.size() >= (1u << 20)) {
                file_write(file, chunk);
                chunk.clear();
                bnaio::longop_count(i + 1, total);
            }
        }
        file_write(file, chunk);
        rows_.clear();
    }

    std::string report(const std::string& input, const std::string& output) const
    {
        const Counters& c = counters_;
        const auto line = [](std::int32_t count, const std::string& some, const std::string& none) {
            return count > 0 ? std::to_string(count) + some + crlf : none + crlf;
        };
        std::string text = "BNA File " + to_upper(input) + " has been cleaned" + crlf + "and saved as " +
                           to_upper(output) + crlf + crlf;
        if (options_.split_islands) {
            // Counted where they are split off: points and removed objects
            // do not change the figure.
            text += c.islands > 0 ? std::to_string(c.islands) + " island(s) were split off." + crlf
                                  : std::string("No islands found.") + crlf;
        }
        text +=
            line(c.duplicates, " duplicate coordinate pair(s) were removed.", "No duplicate coordinate pair(s) found.");
        text += line(c.slivers, " sliver(s)/partial object(s) were removed.", "No slivers/partial objects found.");
        text += line(c.overlaps, " partly overlapping sections were cleaned.", "No overlapping sections found.");
        text += line(c.retraced, " retraced boundary section(s) were removed.",
                     "No retraced boundary section(s) objects found.");
        text += line(c.eights, std::string(" ") + quote + "eight" + quote + " shape(s) split into seperate objects.",
                     std::string("No ") + quote + "eight" + quote + " shape(s) found.");
        if (c.halved > 0)
            text += std::to_string(c.halved) + " retracing lines were halved." + crlf;
        else if (options_.halve_retracing)
            text += std::string("No retracing lines found.") + crlf;
        text += c.removed > 0 ? std::to_string(c.removed) + " full object(s) were removed."
                              : std::string("All full object(s) were accepted.");
        return text;
    }

private:
    // The count stands after the last quote-comma pair; the labels before it.
    void parse_header(const std::string& line, std::int64_t line_number, Object& object)
    {
        std::size_t p = std::string::npos;
        for (std::size_t at = line.find("\","); at != std::string::npos; at = line.find("\",", p + 1))
            p = at + 1;
        if (p == std::string::npos)
            raise_error(err::type_mismatch,
                        "Line " + std::to_string(line_number) + ": the header \"" + line + "\" holds no count");
        object.count = bnaio::count_value(std::string_view(line).substr(p + 1));
        const std::string head = line.substr(0, p + 1);
        const std::size_t a = head.find("\",\"");
        std::string first = head, second;
        if (a != std::string::npos) {
            first = head.substr(0, a + 2);
            second = head.substr(a + 2);
        }
        object.primary = trim_blanks(first);
        object.secondary = trim_blanks(second);
        if (a != std::string::npos && options_.swap_labels)
            std::swap(object.primary, object.secondary);
        if (options_.unique_labels) {
            object.secondary = object.primary;
            make_unique_label(labels_, object.primary, object.secondary, counters_.relabelled);
        }
    }

    float place(float value) const
    {
        value = normalised(value);
        return options_.snap_grid > 0 ? snapped(value, options_.snap_grid) : value;
    }

    void relabel(Object& o) { make_unique_label(labels_, o.primary, o.secondary, counters_.relabelled); }

    void add_row(std::int32_t count, std::string text) { rows_.push_back({count, std::move(text)}); }

    // Translation and randomisation act on written points only, after all
    // cleaning.
    void write_part(Object& o, std::int32_t count, int from, int to)
    {
        add_row(count, o.primary + o.secondary + std::to_string(count));
        for (int i = from; i <= to; ++i) {
            Point& point = o.p[static_cast<std::size_t>(i)];
            if (options_.translate) {
                point.x = options_.translate_x + point.x;
                point.y = options_.translate_y + point.y;
            }
            if (options_.randomise) {
                point.x = (2 * random_unit() - 1) * options_.random_x + point.x;
                point.y = (2 * random_unit() - 1) * options_.random_y + point.y;
            }
            add_row(count, bnaio::xy_text(point.x, point.y));
        }
    }

    const BnaCleanOptions& options_;
    Counters counters_;
    LabelBook labels_;
    std::vector<Row> rows_;
};

// Writes the output beside `target` and renames it over the target, so that
// the target is either what it was or the complete output.
void replace_with(const std::string& target, CleanRun& run)
{
    OutputBeside out(work_file_beside(target, ".tyd"));
    run.write_rows(out.number());
    out.commit(target);
}

} // namespace
} // namespace cleanbna_detail

constinit Hook<CleanViewFactsSource> clean_view_facts("clean_view_facts");

void cleanbna_effe()
{
    TraceFrame frame("cleanbna_effe");
    const std::string input = path_expand(trim_blanks(shell.input_dataset_name));
    const std::string output = path_expand(trim_blanks(shell.result_file_path));
    const BnaCleanOptions options = bna.bna_clean_options;
    shell.error_context = 0;
    cleanbna_dump();
    if (same_file(input, output)) {
        cleanbna_detail::cleanbna_refuse("The cleaned file cannot replace the BNA file " + input +
                                         " it is made from: choose another name for the output.");
        return;
    }
    if (options.snap_grid > 0 && std::nearbyint(static_cast<double>(options.snap_grid)) == 0) {
        cleanbna_detail::cleanbna_refuse(
            "A snap grid interval of " + trim_blanks(single2text(options.snap_grid)) +
            " map units rounds to 0: choose an interval of at least 1 map unit, or no snapping.");
        return;
    }
    bnaio::conv_cycle(
        "cleanbna_effe", input,
        [&] {
            bnaio::longop_begin("Cleaning " + to_upper(path_filename(input)) + "...");
            cleanbna_detail::CleanRun run(options);
            const int file = file_free();
            file_open(file, input, OpenMode::input);
            {
                bnaio::FileCloser closer(file);
                run.read(file);
            }
            bnaio::longop_end();
            bnaio::longop_begin("Writing cleaned results...");
            cleanbna_detail::replace_with(output, run);
            bnaio::longop_end();
            message_wait(run.report(input, output), kind::ok);
        },
        [] {}); // the work file goes with its OutputBeside on every way out
    if (shell.abort_flag != 0)
        statusbar_change(prompt::idle);
}

} // namespace qv

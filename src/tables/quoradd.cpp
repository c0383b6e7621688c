// The Calculate Field executor: who takes part, the formula, the values
// kept for the others, the Null report and the writing of the field.
#include "tables/quoradd.h"

#include "platform/dbase.h"
#include "platform/file_lookup.h"
#include "project/state.h"
#include "shell/longops.h"
#include "shell/messages.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/statusbar.h"
#include "shell/text.h"
#include "shell/trace.h"
#include "tables/calculator.h"
#include "tables/dbtable.h"
#include "tables/resultfield.h"
#include "tables/state.h"

#include <array>
#include <cmath>
#include <optional>

namespace qv {

namespace quoradd_detail {
namespace {

// Turns a stored value into an operand for the formula. Numbers pass unchanged, logicals and texts
// are converted, and anything else, Null included, is a type mismatch; `load_field` therefore
// filters out Nulls before calling.
double number_value(const dbase::Value& v, const dbase::Field& field, std::int32_t record)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    // True counts as -1, as in Visual Basic, not as 1.
    if (const auto* b = std::get_if<bool>(&v))
        return *b ? -1.0 : 0.0;
    double number = 0;
    if (const auto* s = std::get_if<std::string>(&v); s && dbase::number_from_text(*s, number))
        return number;
    raise_error(err::type_mismatch,
                "The value of field " + field.name + " in record " + std::to_string(record) + " is no number");
}

// Loadvar: one field of the table as an operand column.
std::optional<FieldColumn> load_field(const std::string& file, const std::string& name)
{
    LongOperation wait("Loading field " + to_upper(name) + " from " + to_upper(path_filename(file)) + "...");
    const dbase::Table table(file);
    const int index = table.field_index(name);
    // A missing field is answered with an empty result, not an error, and the caller's formula
    // reader decides what to do with it.
    if (index < 0) {
        wait.close();
        statusbar_change(prompt::idle);
        return std::nullopt;
    }
    const dbase::Field& field = table.fields()[static_cast<std::size_t>(index)];
    // One element more than there are records, since operands are indexed from 1. Elements for
    // Null records are never assigned and keep their initial state.
    FieldColumn column(static_cast<std::size_t>(table.record_count()) + 1);
    PercentSteps progress(table.record_count());
    const auto numbers = table.numbers(index);
    for (std::int32_t r = 1; r <= table.record_count(); ++r) {
        // The bulk array counts from 0 and the column from 1. NaN marks a record with no ready
        // number there; only for those is the single value fetched, to tell a Null from a logical
        // or a text.
        if (const double number = (*numbers)[static_cast<std::size_t>(r - 1)]; !std::isnan(number)) {
            column[static_cast<std::size_t>(r)] = number;
        } else if (const dbase::Value v = table.value(r - 1, index); !dbase::is_null(v)) {
            column[static_cast<std::size_t>(r)] = number_value(v, field, r);
        }
        progress.at(r);
        // An abort returns the same empty result as a missing field; `quoradd_effe` tells them
        // apart by `abort_flag`.
        if (shell.abort_flag != 0) {
            wait.close();
            return std::nullopt;
        }
    }
    wait.close();
    return column;
}

// Indexed by the negated status of a failed record, so the order must match the calculator's
// status codes. Entry 0 stands for unselected records and has no text. Each text ends in an open
// bracket, which the report closes after the count.
constexpr std::array<const char*, 6> reasons = {"",
                                                "- Original data contains (Null) values (",
                                                "- Division by zero (",
                                                "- Non-integer power of negative number (",
                                                "- Square root of negative number (",
                                                "- Logarithm of non-positive number ("};

} // namespace
} // namespace quoradd_detail

// The hook is a local static, built on first use, so code that fills it during static
// initialisation does not depend on the order in which source files are initialised.
Hook<CalcTargetSource>& calc_target_source()
{
    static Hook<CalcTargetSource> hook("calculator's active files");
    return hook;
}

Hook<CalcSectionDump>& quoradd_dump()
{
    static Hook<CalcSectionDump> hook("COMPUTE VARIABLE section writer");
    return hook;
}

// Runs in a fixed order: find the target, mark who takes part, evaluate the formula, merge results
// with old values, report Nulls, write the field. The old values are read before the write because
// it replaces them. Every early return before the merge leaves the table unwritten.
void quoradd_effe()
{
    // Declared outside the guarded body so that the section lasts until that body has ended, also
    // after an error. Without a registered writer the calculation runs with no section.
    std::optional<LogSection> section;
    if (quoradd_dump())
        section.emplace(quoradd_dump()());
    guarded("quoradd_effe", [] {
        const std::int16_t target = tables.calc_target;
        std::string path = trim_blanks(shell.target_table_path);
        char kind = ' ';
        if (target != 3) {
            const CalcTargetSource& source = calc_target_source().get();
            // A source that offers no `file_path` function is treated like one with no active
            // file.
            const std::string active = source.file_path ? source.file_path(target) : std::string();
            if (trim_blanks(active).empty()) {
                // The code records which active file is missing: origin for target 1, destination
                // for 2, map file for the others. Setting `abort_flag` as well tells the caller
                // that nothing was computed.
                project.batch_error_code = static_cast<std::int16_t>(
                    target == 1 ? halt::origin_file_undefined
                                : (target == 2 ? halt::destination_file_undefined : halt::map_file_undefined));
                shell.abort_flag = -1;
                return;
            }
            kind = source.kind_code(target);
        }
        trace_at(200);
        shell.error_detail_text = path;
        const std::string file = dbtable_file(path);
        std::int32_t n = 0;
        {
            // Opened only for the count; the block closes this reader before the formula loads its
            // fields through readers of their own.
            const dbase::Table table(file);
            n = table.record_count();
        }

        // Who takes part: all records of a chosen table; else the k-th
        // record where the k-th loaded object of the kind is selected.
        QuorCalculator calc(n);
        if (target != 3) {
            const std::vector<bool> selected = calc_target_source().get().selected(kind);
            for (std::int32_t r = 1; r <= n; ++r) {
                const auto k = static_cast<std::size_t>(r - 1);
                // Records beyond the end of the selection list are left out: with 5 records and 3
                // loaded objects, records 4 and 5 never take part.
                calc.status(r) = k < selected.size() && selected[k] ? calc_status::takes_part : calc_status::left_out;
            }
        }

        trace_at(500);
        // The formula text is parsed and evaluated here, and the calculator calls back for each
        // field it needs. A non-empty return is a message for the user, and the run then stops.
        const std::string message = calc.read(
            tables.option_text, [&](const std::string& name) { return quoradd_detail::load_field(file, name); }, path);
        if (!message.empty()) {
            message_wait(message, kind::ok);
            shell.abort_flag = -1;
            return;
        }
        // An abort while a field was loading is caught here, before anything is merged or written.
        if (shell.abort_flag != 0)
            return;

        // Merging, by the status each record was left with: a result, a
        // Null, or the value kept of a record that does not take part.
        trace_at(700);
        const bool retain = trim_blanks(tables.select_method) == "RETAIN";
        enum class Merged : std::uint8_t { result, null, kept };
        std::vector<Merged> merged(static_cast<std::size_t>(n) + 1, Merged::kept);
        // One count per entry of `reasons`; element 0 counts the records left out.
        std::array<std::int32_t, quoradd_detail::reasons.size()> counter{};
        std::int32_t selected = 0;
        std::int32_t nulls = 0;
        for (std::int32_t r = 1; r <= n; ++r) {
            const auto k = static_cast<std::size_t>(r);
            const double status = calc.status(r);
            if (status == calc_status::takes_part) {
                ++selected;
                // A record can keep its status and still have a Null result, shown by its
                // `calc_nulls` entry equalling the depth of the last operator. Depth 0 is
                // excluded, since an entry of 0 would then match it.
                if (calc.last_operator_depth > 0 && calc.calc_nulls[k] == calc.last_operator_depth) {
                    merged[k] = Merged::null;
                    ++nulls;
                    ++counter[1];
                } else {
                    merged[k] = Merged::result;
                }
            } else if (status < 0) {
                // A negative status is the failure reason: -2 adds to `counter[2]`, division by
                // zero. It must not go below -5, the last entry of `reasons`. Failed records still
                // count as selected.
                merged[k] = Merged::null;
                ++selected;
                ++nulls;
                ++counter[static_cast<std::size_t>(-status)];
            } else {
                // Left-out records count in `nulls` even when their old values are retained, so
                // `nulls - counter[0]` is the number of failures.
                ++nulls;
                ++counter[0];
            }
        }

        // The values written: where every one is a number (a model's working
        // field, each record a result or a number it keeps) they are written
        // as numbers, with no value made for each record.
        trace_at(900);
        std::vector<dbase::Value> values;
        std::vector<double> numbers;
        bool all_numbers = false;
        {
            const dbase::Table table(file);
            const int existing = table.field_index(result_field_name(0));
            // An existing result field passes its type on to the shared state, in place of the
            // type set there before.
            if (existing >= 0)
                tables.field_dao_type =
                    static_cast<std::uint8_t>(dbase::dao_type(table.fields()[static_cast<std::size_t>(existing)]));
            // Stays empty unless old values are to be retained and the field exists; the code
            // below uses it as the test for both.
            const std::shared_ptr<const std::vector<double>> kept =
                retain && existing >= 0 ? table.numbers(existing) : nullptr;
            const auto kept_number = [&](std::int32_t r) {
                return static_cast<std::size_t>(r) <= kept->size() ? (*kept)[static_cast<std::size_t>(r - 1)]
                                                                   : std::nan("");
            };
            // True when no selected record failed and any left-out records have old numbers to
            // keep. With 10 records, 8 of them computed, `nulls` and `counter[0]` are both 2 and
            // the test passes if `kept` is set.
            all_numbers = nulls == counter[0] && (counter[0] == 0 || kept);
            // Looks at all records, also those about to receive a result, so a single old value
            // that is no number sends the whole field down the slower path.
            for (std::int32_t r = 1; kept && all_numbers && r <= n; ++r)
                all_numbers = !std::isnan(kept_number(r));
            if (all_numbers) {
                numbers.resize(static_cast<std::size_t>(n) + 1);
                // `kept_number` is reached only for left-out records, and the test above allows
                // those only when `kept` is set; otherwise it would follow an empty pointer.
                for (std::int32_t r = 1; r <= n; ++r)
                    numbers[static_cast<std::size_t>(r)] =
                        merged[static_cast<std::size_t>(r)] == Merged::result ? calc.result(r) : kept_number(r);
            } else {
                values.resize(static_cast<std::size_t>(n) + 1);
                // Old values go in first for every record, and the next loop overwrites those with
                // a result or a failure. Without `kept` this loop does nothing and left-out
                // records stay Null.
                for (std::int32_t r = 1; kept && r <= n; ++r) {
                    if (const double number = kept_number(r); !std::isnan(number)) {
                        values[static_cast<std::size_t>(r)] = number;
                        continue;
                    }
                    dbase::Value v = table.value(r - 1, existing);
                    // A kept text is converted to a number before it is written back; other
                    // values, Null included, pass unchanged.
                    if (const auto* s = std::get_if<std::string>(&v)) {
                        const NumberSource source("Field " + trim_blanks(result_field_name(0)) + " of record " +
                                                  std::to_string(r) + " in " + path_filename(file));
                        v = static_cast<double>(text2single(*s));
                    }
                    values[static_cast<std::size_t>(r)] = v;
                }
                for (std::int32_t r = 1; r <= n; ++r) {
                    const auto k = static_cast<std::size_t>(r);
                    if (merged[k] == Merged::result)
                        values[k] = calc.result(r);
                    else if (merged[k] == Merged::null)
                        values[k] = dbase::Value{};
                }
            }
        }

        trace_at(1000);
        if (nulls > 0) {
            message_remove();
            std::string text;
            if (counter[0] > 0)
                text = (retain ? "Original values retained for " : "Null values saved for ") +
                       std::to_string(counter[0]) + " unselected records out of " + std::to_string(n) + "." + crlf;
            // With 100 records, 60 selected and 5 of those failing, `nulls` is 45 and `counter[0]`
            // is 40, which leaves 5.
            const std::int32_t failed = nulls - counter[0];
            if (failed > 0) {
                if (counter[0] == 0)
                    text += "An empty value (Null) is saved for " + std::to_string(nulls) + " records out of " +
                            std::to_string(selected) + "," + crlf;
                else
                    text += std::string(crlf) + "An empty value (Null) is saved for " + std::to_string(failed) +
                            " records out of " + crlf + std::to_string(selected) + " selected ones, ";
                text += std::string("for the following reason(s):") + crlf;
                // Starts at 1 because entry 0 has no text; reasons that did not occur are not
                // listed.
                for (std::size_t reason = 1; reason < quoradd_detail::reasons.size(); ++reason) {
                    if (counter[reason] > 0)
                        text += crlf + std::string(quoradd_detail::reasons[reason]) + std::to_string(counter[reason]) +
                                " recs).";
                }
            }
            message_wait(text, kind::ok);
        }

        trace_at(1100);
        // The two calls differ only in the kind of array; both write slot 0, the field whose old
        // values were read above.
        if (all_numbers)
            add_dbf_field(path, "Computed Field", 0, numbers, 2);
        else
            add_dbf_field(path, "Computed Field", 0, values, 2);
        add_dbf_report(0);
    });
}

} // namespace qv

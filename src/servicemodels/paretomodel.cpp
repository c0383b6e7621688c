/*
 * Finds the smallest set of supply locations that covers the clients by branching from the start
 * set and bounding with the best cover found so far. Sets and coverage are strings of "0" and "1",
 * one character per record, and become sortable text rows in the program-wide lists SoluTree and
 * ReadyList. In a round the last evaluated set may add branches, take picks the next row from
 * SoluTree, and evaluate decides whether that set is expanded in the next round. Both lists must
 * be sorted before they are read, because the code relies on the zero-padded sizes at the front of
 * the rows. The outcome is written to the result field, also when the user stops the search early.
 */
#include "servicemodels/modelsteps.h"
#include "servicemodels/paretomodel.h"

#include "mapfiles/state.h"
#include "models/kernel.h"
#include "platform/filereplace.h"
#include "platform/run_error.h"
#include "project/report.h"
#include "project/state.h"
#include "servicemodels/driverframe.h"
#include "servicemodels/modelpictures.h"
#include "servicemodels/sitetable.h"
#include "servicewizard/servicemodel.h"
#include "shell/longops.h"
#include "shell/numtext.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace qv {

namespace paretomodel_detail {
namespace {

// Once ReadyList holds this many rows, decide gives up the search instead of adding another.
constexpr std::size_t ready_list_limit = 350000;
// When the report grows past this many lines, run has it dumped to a file and started anew.
constexpr std::size_t report_line_limit = 32640;

// Leading zeros make text order agree with number order: 9 and 12 at width 6 give "000009" and
// "000012", while plain "12" would sort before "9". A number longer than the width is kept whole,
// not cut.
std::string zero_padded(long value, std::size_t width)
{
    std::string digits = std::to_string(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), '0') + digits;
}

// The width must be the one the row was built with, 6 for SoluTree and 7 for ReadyList. Reading
// "0000003/0111" with width 6 would give 0 instead of 3. A row that doesn't start with a number
// makes stol throw.
long row_size(const std::string& row, std::size_t width)
{
    return std::stol(row.substr(0, width));
}

std::string row_flags(const std::string& row)
{
    const auto at = row.find('/');
    return at == std::string::npos ? std::string() : row.substr(at + 1);
}

std::size_t count_flags(const std::string& flags)
{
    return static_cast<std::size_t>(std::count(flags.begin(), flags.end(), '1'));
}

// Writes the report so far to the next "Pareto" file and starts it anew.
void report_dump(int round)
{
    const std::string path = path_expand(numbered_filename_next("Pareto", ".txt", ".txt"));
    model_say("Progress report too large; section will be dumped to file:");
    model_say(path);
    {
        // Written beside its name and put in place whole; the report stays
        // whole when its copy cannot be written.
        std::string text;
        for (const std::string& line : project.report_lines)
            text += line + "\r\n";
        file_replace(path, text);
    }
    // The lines are erased only after file_replace has returned, so an exception from it leaves
    // the report as it was.
    report_lines_erase(0);
    model_say(std::string(40, '-'));
    model_say("Progress report too large; section was dumped to file:");
    model_say(path);
    model_say(std::string(40, '-'));
    // The round's heading was dumped with the rest, so it is written again to tell the reader of
    // the new report which round follows.
    model_say("Coverage model: round" + number_text(round));
    model_say("");
}

// The open branches' bookkeeping: which row comes next and which rows the best cover makes
// pointless. The rows themselves live in the global SoluTree, so two searches can't run at the
// same time. A best of 0 means no cover has been found yet.
struct ParetoSearch {
    const SiteTable& t;
    std::vector<std::string> covers; // per site: the clients in reach
    bool depth_first = false;
    long best = 0;
    std::string best_set;
    // Branches met and branches settled. Expanding a set into three branches replaces one open end
    // by three, so b_gen grows by two.
    long b_gen = 1, b_done = 0;
    // The size of the set taken last; depth first looks for a row larger than this.
    long ap = 0;
    // Where the last taken row stood. After the erase, its successor has this index.
    long previous = -1;
    bool backtrack = false;

    // The branch rows' next: width first the smallest; depth first the first
    // deeper one after the previous take, else the smallest (a backtrack).
    std::optional<std::string> take()
    {
        SoluTree.sort();
        auto& rows = SoluTree.rows;
        if (rows.empty())
            return std::nullopt;
        std::size_t at = 0;
        backtrack = false;
        if (depth_first) {
            const long a = row_size(rows.back(), 6);
            bool deeper = false;
            // The last row is the largest, so one comparison tells whether a deeper row exists.
            // The scan can start at previous because the rows before it sorted ahead of the last
            // take and can't be larger. With ap = 2 and row sizes 2, 3, 3, the first row of size 3
            // is taken.
            if (a > ap)
                for (std::size_t r = static_cast<std::size_t>(std::max<long>(previous, 0)); r < rows.size(); ++r)
                    if (row_size(rows[r], 6) > ap) {
                        at = r;
                        deeper = true;
                        break;
                    }
            backtrack = !deeper;
        }
        const std::string row = rows[at];
        rows.erase(rows.begin() + static_cast<long>(at));
        // The same branch reached twice is taken once.
        while (at < rows.size() && rows[at] == row) {
            rows.erase(rows.begin() + static_cast<long>(at));
            if (depth_first)
                ++b_done;
        }
        previous = static_cast<long>(at);
        ap = row_size(row, 6);
        return row;
    }

    // Removes every branch of `best` locations or more; true when none is left.
    bool prune()
    {
        // The loop looks only at the back of the list, so the largest sizes must be there. With
        // best = 4 and sizes 2, 3, 4, 5, the last two rows go and b_done rises by two.
        SoluTree.sort();
        while (!SoluTree.rows.empty() && row_size(SoluTree.rows.back(), 6) >= best) {
            SoluTree.rows.pop_back();
            ++b_done;
        }
        return SoluTree.rows.empty();
    }

    // Coverage is worked out afresh from the whole set, so the result doesn't depend on the route
    // by which the set was reached. Flag j of the set picks row j of covers.
    std::string covered_by(const std::string& set) const
    {
        std::string covered(static_cast<std::size_t>(t.n), '0');
        for (std::size_t j = 0; j < set.size(); ++j)
            if (set[j] == '1')
                for (std::size_t k = 0; k < covered.size(); ++k)
                    if (covers[j][k] == '1')
                        covered[k] = '1';
        return covered;
    }
};

// One set-covering search from the start set: the set evaluated last and
// whether the search goes on from it.
class ParetoRun {
public:
    ParetoRun(const SiteTable& table, const std::string& field);
    void run(const std::function<bool()>& keep_going);

private:
    // Only a reference is held, here and in search, so the caller's table must outlive the run.
    const SiteTable& t;
    const std::size_t n;
    const std::string start_field;
    ParetoSearch search;
    long start_count = 0;
    // The set evaluated last and the clients it covers; the two must change together, because
    // branch reads both. The start set's coverage is kept apart for the picture.
    std::string node, node_covered, start_covered;
    // expand says that the next round branches from node. It starts true because the start set is
    // expanded without being evaluated first. end marks a finished search and is what store_result
    // reports as a solution.
    bool expand = true, end = false;
    int round_ = 0;

    std::string labels_of(const std::string& set) const;
    void say_progress() const;
    std::vector<std::string> uncovered_reach() const;
    std::vector<std::size_t> pareto_sites(const std::vector<std::string>& reach) const;
    std::vector<std::size_t> rarest_clients(const std::vector<std::string>& reach,
                                            const std::vector<std::size_t>& pareto, long& fewest) const;
    bool branch();
    bool evaluate(const std::string& set);
    bool record_solution(long s);
    void report_set(long s, long c) const;
    bool decide(long s, bool solution, bool improved);
    void store_result();
    void preparation_lines() const;
};

ParetoRun::ParetoRun(const SiteTable& table, const std::string& field)
    : t(table), n(static_cast<std::size_t>(table.n)), start_field(field), search{table, {}, service.model_tie_rule == 1}
{
    search.covers.assign(n, std::string(n, '0'));
    // The table counts its records from 1 and the strings from 0, hence the shift by one. The
    // matrix takes n strings of n characters, so its memory grows with the square of the number of
    // records.
    for (std::int32_t j = 1; j <= t.n; ++j)
        for (std::int32_t k = 1; k <= t.n; ++k)
            if (t.in_reach(j, k))
                search.covers[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(k - 1)] = '1';
    const auto start_values = site_field(t, start_field);
    std::string start(n, '0');
    for (std::size_t j = 0; j < n; ++j)
        if (start_values[j + 1] >= 0.001)
            start[j] = '1';
    start_count = static_cast<long>(count_flags(start));
    node = start;
    node_covered = search.covered_by(start);
    start_covered = node_covered;
}

std::string ParetoRun::labels_of(const std::string& set) const
{
    std::vector<std::int32_t> sites;
    for (std::size_t j = 0; j < n; ++j)
        if (set[j] == '1')
            sites.push_back(static_cast<std::int32_t>(j + 1));
    return set_labels(t, sites);
}

// Width first prints nothing here, since its first cover ends the search and there is no best so
// far to report.
void ParetoRun::say_progress() const
{
    if (!search.depth_first)
        return;
    if (search.best == 0)
        model_say("Exploring branch 1 out of" + number_text(search.b_gen) + "; no solution found yet");
    else if (search.b_done > 0)
        model_say("Exploring branch" + number_text(search.b_done + 1) + " out of" + number_text(search.b_gen) +
                  "; best solution so far:" + number_text(search.best));
    else
        model_say("Best solution so far:" + number_text(search.best) + "; 1 out of" + number_text(search.b_gen) +
                  " branches explored");
}

// Per site: the clients in its reach that the set evaluated last leaves
// uncovered.
std::vector<std::string> ParetoRun::uncovered_reach() const
{
    std::vector<std::string> reach(n);
    for (std::size_t j = 0; j < n; ++j) {
        reach[j] = std::string(n, '0');
        for (std::size_t k = 0; k < n; ++k)
            if (node_covered[k] == '0' && search.covers[j][k] == '1')
                reach[j][k] = '1';
    }
    return reach;
}

// The Pareto cover set of the clients still uncovered: sites whose reach no
// other site's reach strictly contains (of equal ones the first).
std::vector<std::size_t> ParetoRun::pareto_sites(const std::vector<std::string>& reach) const
{
    // Leaving out a contained site loses nothing: any set that uses it covers at least as much
    // with the containing site in its place. That keeps the number of branches small.
    std::vector<std::size_t> pareto;
    const auto within = [&](const std::string& a, const std::string& b) {
        for (std::size_t k = 0; k < n; ++k)
            if (a[k] == '1' && b[k] == '0')
                return false;
        return true;
    };
    for (std::size_t j = 0; j < n; ++j) {
        if (count_flags(reach[j]) == 0)
            continue;
        bool dominated = false;
        // For two sites with equal reach the test i < j drops only the later one; without it each
        // would rule out the other and both would vanish. Sites with nothing left to cover were
        // skipped above.
        for (std::size_t i = 0; i < n && !dominated; ++i)
            if (i != j && within(reach[j], reach[i]) && (reach[i] != reach[j] || i < j))
                dominated = true;
        if (!dominated)
            pareto.push_back(j);
    }
    return pareto;
}

// The uncovered clients the fewest Pareto sites reach, and how few.
std::vector<std::size_t> ParetoRun::rarest_clients(const std::vector<std::string>& reach,
                                                   const std::vector<std::size_t>& pareto, long& fewest) const
{
    fewest = 0;
    std::vector<std::size_t> worst;
    for (std::size_t k = 0; k < n; ++k) {
        if (node_covered[k] == '1')
            continue;
        long count = 0;
        for (std::size_t j : pareto)
            count += reach[j][k] == '1' ? 1 : 0;
        // A client that no listed site reaches can't steer the branching. When only such clients
        // remain, the Pareto list is empty and branch returns false.
        if (count == 0)
            continue;
        // A smaller count starts the list again and an equal one joins it. Counts of 3, 2 and 2
        // leave the second and third client, with fewest = 2.
        if (worst.empty() || count < fewest) {
            fewest = count;
            worst = {k};
        } else if (count == fewest) {
            worst.push_back(k);
        }
    }
    return worst;
}

// Adds the branches from the set evaluated last: one per site that reaches
// the rarest client, or one with every site that does when each has but one.
// False when no uncovered client can be reached.
bool ParetoRun::branch()
{
    // The steps of an expansion narrate it; only "/full" keeps their lines.
    PictureSection steps;
    report_step("Calculate Spatial Pareto Set");
    const std::vector<std::string> reach = uncovered_reach();
    const std::vector<std::size_t> pareto = pareto_sites(reach);
    report_step("Select potential supply locations");
    if (pareto.empty())
        return false;
    report_step("Activate potential supply locations");
    report_step("Calculate accessibility potential supply locations");
    report_step("Determine worst access locations");
    long fewest = 0;
    std::vector<std::size_t> worst = rarest_clients(reach, pareto, fewest);
    if (worst.empty())
        return false;
    report_step("Worst Access Location(s) in reach from" + single2text(static_cast<float>(fewest)) +
                " potential supply locations");
    report_step("Select worst access locations");
    // With fewest = 1 each rarest client has a single Pareto site, so those sites are all needed
    // and go into one branch together. With 2 or more there is a real choice, and one client is
    // enough to branch on: some site reaching it must be in any full cover.
    const bool branching = fewest >= 2;
    if (branching) {
        report_step("Pick one worst access location");
        worst.resize(1);
    }
    report_step("Activate worst access locations");
    report_step("Calculate accessibility worst access locations");
    report_step("Select new supply locations");
    std::vector<std::size_t> candidates;
    for (std::size_t j : pareto)
        if (std::any_of(worst.begin(), worst.end(), [&](std::size_t k) { return reach[j][k] == '1'; }))
            candidates.push_back(j);
    if (round_ > 1)
        report_step("Select old supply locations");
    const long old_count = static_cast<long>(count_flags(node));
    const long added = branching ? 1 : static_cast<long>(candidates.size());
    // This counts the clients the parent set leaves uncovered, as the new sets have not been
    // evaluated yet. Sibling rows therefore share both numbers and are ordered by their flags.
    const long uncovered = t.n - static_cast<long>(count_flags(node_covered));
    // No branch from here could beat the best cover. True is still returned, since the search must
    // go on with the other rows in the tree.
    if (search.best > 0 && old_count + added >= search.best)
        return true;
    if (branching) {
        for (std::size_t j : candidates) {
            std::string flags = node;
            flags[j] = '1';
            SoluTree.add(branch_row(old_count + 1, uncovered, flags));
            ++search.b_gen;
        }
        // The expanded set itself no longer counts as an open branch.
        --search.b_gen;
    } else {
        std::string flags = node;
        for (std::size_t j : candidates)
            flags[j] = '1';
        SoluTree.add(branch_row(old_count + added, uncovered, flags));
    }
    return true;
}

// A full cover of `s` sites: width first it ends the search, depth first it
// is kept when it beats the best so far. True when it did.
bool ParetoRun::record_solution(long s)
{
    // Width first takes rows in order of size, so no row still waiting is smaller than the first
    // full cover. False is returned although the cover is stored; end is what tells the callers.
    if (!search.depth_first) {
        search.best = s;
        search.best_set = node;
        end = true;
        return false;
    }
    if (search.best != 0 && s >= search.best)
        return false;
    search.best = s;
    search.best_set = node;
    // Pruning follows the new best at once, so that no row of that size or more is taken later. If
    // nothing remains, the cover just stored is final.
    if (search.prune())
        end = true;
    return true;
}

void ParetoRun::report_set(long s, long c) const
{
    if (start_count > 0) {
        model_say("Number of original supply locations:" + number_text(start_count));
        // The difference can't be negative, because branch copies the flags of its parent and so
        // keeps the start locations in each set.
        model_say("Number of additional supply locations:" + number_text(s - start_count));
    } else {
        model_say("Number of supply locations:" + number_text(s));
    }
    model_say("Supply locations set: " + labels_of(node));
    model_say("Number of clients served:" + number_text(c) + "/" + number_text(t.n));
}

// A final solution needs no decision; the others are expanded only when
// efficient. False when the search has to be given up.
bool ParetoRun::decide(long s, bool solution, bool improved)
{
    if (end)
        return true;
    if (improved) {
        model_say("New best solution found; will be stored!");
        ++search.b_done;
    } else if (search.depth_first && search.best > 0 && s >= search.best - 1) {
        model_say("Efficient set, but no improvement on current solution possible");
        ++search.b_done;
    } else if (solution) {
        ++search.b_done;
    } else if (!pareto_efficient_check(node_covered, s)) {
        model_say("Non efficient set, will not be added to solution tree");
        ++search.b_done;
    } else if (ReadyList.size() > ready_list_limit - 1) {
        model_say("Solution tree exceeds storage space, processing has to be aborted");
        return false;
    } else {
        model_say("Efficient set will be added to solution tree");
        // The accepted set is remembered for later efficiency checks. Its branches enter SoluTree
        // only in the next round, when branch sees expand.
        ReadyList.add(ready_list_row(s, node_covered));
        expand = true;
    }
    return true;
}

// The set of a branch taken from the tree. False when the search has to be
// given up.
bool ParetoRun::evaluate(const std::string& set)
{
    node = set;
    node_covered = search.covered_by(node);
    const long s = static_cast<long>(count_flags(node));
    const long c = static_cast<long>(count_flags(node_covered));
    const bool solution = c == t.n;
    const bool improved = solution && record_solution(s);
    {
        PictureSection steps;
        report_step("Select supply location set");
        if (start_count > 0)
            report_step("Add starting points");
        report_step("Activate supply location set");
        report_step("Calculate accessibility supply location set");
        report_step("Select all client locations in reach");
        if (improved) {
            report_step("Undo selections if any");
            report_step("Save best estimation of supply location set");
        }
    }
    if (pictures())
        pareto_picture(t, {node, node_covered, start_covered, start_count > 0 ? start_field : std::string()});
    // A backtrack whose cover pruned every branch left ends the search.
    if (improved && end && search.depth_first && search.backtrack) {
        model_say("Final branch ends in non-efficient solution");
        return true;
    }
    report_set(s, c);
    // pareto_efficient_check stops at the first larger row, so rows added since the last sort must
    // be in place before decide runs.
    ReadyList.sort();
    // Cleared before decide, which sets it again only for a set worth expanding. Left true, it
    // would make the next round branch from a rejected set.
    expand = false;
    if (!decide(s, solution, improved))
        return false;
    if (!end && !expand) {
        model_say(SoluTree.rows.empty() ? "No more branches to explore" : "Next branche will be explored");
        if (SoluTree.rows.empty() && search.best > 0)
            end = true;
    }
    return true;
}

// The best cover found, else the set evaluated last, goes to the result
// field.
void ParetoRun::store_result()
{
    const std::string result = search.best > 0 ? search.best_set : node;
    // Entry 0 stays unused because the records count from 1. Locations outside the set are passed
    // as empty values, not as 0.
    std::vector<std::optional<double>> values(n + 1);
    for (std::size_t j = 0; j < n; ++j)
        if (result[j] == '1')
            values[j + 1] = 99999.0;
    site_store(t, values);
    model_say("");
    model_say(std::string(40, '-'));
    {
        PictureSection steps;
        report_add("Cleanup database");
        if (search.best > 0) {
            report_add("Undo selections if any");
            report_step("Save supply location set best solution");
        }
        if (end) {
            report_step("Count number of supply locations required");
            report_add("");
        }
    }
    if (end) {
        const long k = static_cast<long>(count_flags(result));
        model_say("Solution to the 'Set Covering Problem' found ");
        if (start_count > 0) {
            model_say("Number of original supply locations:" + number_text(start_count));
            model_say("Number of extra supply locations required:" + number_text(k - start_count));
        } else {
            model_say("Number of supply locations required:" + number_text(k));
        }
        model_say("");
        model_say("Locations are stored in ");
    } else {
        model_say("Processing interrupted");
        model_say("");
        model_say("Current best estimation of service locations stored in ");
    }
    model_say("File: " + mapfiles.destination_file_path);
    model_say("Field: " + t.result_field + " (=99999)");
    // A search that ends without a cover has failed unless the user stopped it.
    if (!end && project.model_abort_flag == 0 && shell.abort_flag == 0)
        shell.abort_flag = -1;
}

// The set-up of the run's fields: only "/full" keeps its lines.
void ParetoRun::preparation_lines() const
{
    PictureSection steps;
    report_add("Undo selections if any");
    if (start_count == 0) {
        report_add("Initialize clients...");
        return;
    }
    for (const char* line :
         {"Select start point set", "Activate start point set", "Calculate accessibility start point set",
          "Undo selections if any", "Copy accessibility start point set"}) {
        report_step(line);
    }
}

void ParetoRun::run(const std::function<bool()>& keep_going)
{
    preparation_lines();
    SoluTree.clear();
    ReadyList.clear();
    // The bar shows the share of the branches met so far that are settled:
    // it grows with every evaluation and jumps when a bound prunes.
    ProgressSpan progress;
    long evaluated = 0;
    // The inner computations report nothing; the driver its own lines.
    project.model_quiet = -1;
    for (int round = 1; !end; ++round) {
        round_ = round;
        if (!keep_going())
            break;
        model_say(std::string(40, '-'));
        model_say("Coverage model: round" + number_text(round));
        if (round_break())
            break;
        say_progress();
        // An expansion that finds no reachable uncovered client breaks off with end still false,
        // so store_result treats the run as unfinished.
        if (expand && !branch())
            break;
        const auto row = search.take();
        if (!row) {
            if (search.best > 0) {
                model_say("Current branch ends in non-efficient solution; no more branches to explore");
                end = true;
            }
            break;
        }
        // The total is the sets evaluated, the present one and the rows still waiting. With 4
        // evaluated and 5 waiting it is 10, and this evaluation fills the bar from 0.4 to 0.5.
        const double met = static_cast<double>(evaluated + 1) + static_cast<double>(SoluTree.rows.size());
        progress.stretch(static_cast<double>(evaluated) / met, static_cast<double>(evaluated + 1) / met);
        if (!evaluate(row_flags(*row)))
            break;
        ++evaluated;
        if (shell.io_mode != 6 && shell.io_mode != 13 && shell.io_mode != 14 &&
            project.report_lines.size() > report_line_limit)
            report_dump(round);
        if (!end && stepwise_mode() && !run_stopped())
            model_pause("results model step" + number_text(round));
        if (run_stopped())
            break;
    }
    if (end)
        progress.stretch(1, 1);
    // After a failure nothing is stored. A stop by the user sets model_abort_flag and still stores
    // the best estimate so far.
    const bool failed = shell.abort_flag != 0 && project.model_abort_flag == 0;
    if (!failed)
        store_result();
}

} // namespace
} // namespace paretomodel_detail

std::string branch_row(long size, long uncovered, const std::string& flags)
{
    return paretomodel_detail::zero_padded(size, 6) + paretomodel_detail::zero_padded(uncovered, 6) + "/" + flags;
}

std::string ready_list_row(long size, const std::string& covered)
{
    return paretomodel_detail::zero_padded(size, 7) + "/" + covered;
}

bool pareto_efficient_check(const std::string& covered, long size)
{
    // ReadyList must already be sorted by size: the first larger row ends the loop, and the rows
    // after it are not looked at.
    for (const std::string& row : ReadyList.rows) {
        if (paretomodel_detail::row_size(row, 7) > size)
            return true;
        const std::string other = paretomodel_detail::row_flags(row);
        if (other.size() != covered.size())
            continue;
        bool all = true;
        // Looks for a covered client that the other set misses. With covered = "0110" and size 3,
        // the row "0000002/0111" has both clients with fewer locations, so the answer is false.
        for (std::size_t k = 0; k < covered.size() && all; ++k)
            all = covered[k] != '1' || other[k] == '1';
        if (all)
            return false;
    }
    return true;
}

void pareto_search(const std::function<bool()>& keep_going)
{
    TraceFrame frame("pareto_model");
    SiteTable t;
    const std::string start_field = trim_blanks(model.model_location_field);
    if (!site_table_open(t, {start_field}, false))
        return;
    // The table stays in this function's frame while the run refers to it.
    paretomodel_detail::ParetoRun(t, start_field).run(keep_going);
}

void pareto_model()
{
    pareto_search([] { return true; });
}

} // namespace qv

// "RC data": seeks on compound keys, walking in index order while deleting,
// edits that move a row within its index.
#include "mapfiles/rcdata.h"

#include "platform/run_error.h"
#include "support/test_env.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

namespace qv {
namespace {

// Codes that sort apart, one blank, one in lower case; labels that differ
// in case and trailing blanks.
const char* const codes[] = {"R", "C", "P", "", " ", "r"};
const char* const labels[] = {"a", "B", "b ", "c", "A", "d"};

// A row of a random code, label and selvar, with an Iorder below `orders`
// or none.
RcRow random_row(std::mt19937& random, std::int32_t orders)
{
    RcRow row;
    row.RCcode = codes[random() % 6];
    row.Label = labels[random() % 6];
    if (random() % 4)
        row.Iorder = static_cast<std::int32_t>(random() % static_cast<unsigned>(orders));
    if (random() % 3 == 0)
        row.selvar = labels[random() % 6];
    return row;
}

class RcData : public test::ProgramTest {
protected:
    void add(const char* code, const char* label, int iorder, const char* selvar = nullptr)
    {
        RcRow row;
        row.RCcode = code;
        row.Label = label;
        row.Iorder = iorder;
        if (selvar)
            row.selvar = selvar;
        rc_table.add(row);
    }
    std::vector<std::string> walk()
    {
        std::vector<std::string> seen;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
            seen.push_back(rc_table.row().RCcode + ":" + rc_table.row().Label);
        return seen;
    }
};

TEST_F(RcData, StartsEmptyAndOpenAfterReset)
{
    EXPECT_TRUE(rc_table.is_open());
    EXPECT_EQ(rc_table.record_count(), 0);
    EXPECT_EQ(rc_table.index(), RcIndex::ldex);
    rc_table.move_first();
    EXPECT_TRUE(rc_table.eof());
    EXPECT_TRUE(rc_table.bof());
}

TEST_F(RcData, IndexesOrderByKindThenKey)
{
    add("R", "beta", 2, "x");
    add("P", "Zulu", 1);
    add("R", "Alpha", 1, "y");
    add("C", "alpha", 1);
    add("R", "ALPHA  ", 3);

    rc_table.set_index(RcIndex::ldex);
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:alpha", "P:Zulu", "R:Alpha", "R:ALPHA  ", "R:beta"}))
        << "case and trailing blanks do not count; ties keep insertion order";
    rc_table.set_index(RcIndex::Iorder);
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:alpha", "P:Zulu", "R:Alpha", "R:beta", "R:ALPHA  "}));
    rc_table.set_index(RcIndex::Selvix);
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:alpha", "P:Zulu", "R:ALPHA  ", "R:beta", "R:Alpha"}))
        << "rows without selvar come first in their kind";
    EXPECT_EQ(rc_table.record_count(), 5);
}

TEST_F(RcData, SeekFindsTheFirstMatchingRow)
{
    add("R", "A", 1);
    add("R", "B", 2);
    add("R", "b", 3);
    add("C", "B", 1);
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "b "));
    EXPECT_EQ(rc_table.row().Iorder, 2) << "the first of two equal keys";
    EXPECT_FALSE(rc_table.seek(SeekCompare::equal, "R", "C"));
    EXPECT_TRUE(rc_table.no_match());
    EXPECT_THROW(rc_table.row(), RunError);
    ASSERT_TRUE(rc_table.seek(SeekCompare::at_or_after, "P", ""));
    EXPECT_EQ(rc_table.row().RCcode, "R") << "no P rows: the next kind";
    EXPECT_FALSE(rc_table.seek(SeekCompare::at_or_after, "S", ""));

    rc_table.set_index(RcIndex::Iorder);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", 3));
    EXPECT_EQ(rc_table.row().Label, "b");
    EXPECT_THROW(rc_table.seek(SeekCompare::equal, "R", "b"), RunError) << "a text key on a number index";
}

TEST_F(RcData, DeletingWhileWalkingVisitsEveryRowOnce)
{
    for (int i = 1; i <= 6; ++i)
        add(i % 2 ? "P" : "R", ("n" + std::to_string(i)).c_str(), i);
    rc_table.set_index(RcIndex::ldex);
    int walked = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        ++walked;
        if (rc_table.row().RCcode == "P")
            rc_table.delete_current();
    }
    EXPECT_EQ(walked, 6);
    EXPECT_EQ(walk(), (std::vector<std::string>{"R:n2", "R:n4", "R:n6"}));
}

TEST_F(RcData, UpdateMovesTheRowInItsIndexAndKeepsItCurrent)
{
    add("R", "A", 1, "a");
    add("R", "B", 2, "b");
    add("R", "C", 3, "c");
    rc_table.set_index(RcIndex::Selvix);
    rc_table.move_first();
    RcRow row = rc_table.row();
    row.selvar = "z";
    row.total = 4.5;
    rc_table.update(row);
    EXPECT_EQ(rc_table.row().Label, "A");
    rc_table.move_next();
    EXPECT_TRUE(rc_table.eof()) << "the edited row now sorts last";
    rc_table.set_index(RcIndex::ldex);
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "R", "A"));
    EXPECT_EQ(rc_table.row().total, 4.5);
    EXPECT_FALSE(rc_table.row().intra.has_value()) << "a field never written has no value";
}

// The table against a plain model: the rows in a list, each index the list
// sorted by its key afresh, the cursor its row's key. Long mixes of adds,
// edits, deletes, seeks and walks must agree step by step.
TEST_F(RcData, MixedEditsAndWalksAgreeWithAPlainModel)
{
    struct Row {
        RcRow row;
        std::int64_t id;
        bool alive = true;
    };
    using Key = std::tuple<std::string, bool, std::string, std::int32_t, std::int64_t>;
    const auto key = [](const Row& r, RcIndex index) -> Key {
        const std::string code = rc_text_key(r.row.RCcode);
        switch (index) {
        case RcIndex::ldex: return {code, true, rc_text_key(r.row.Label), 0, r.id};
        case RcIndex::Iorder: return {code, r.row.Iorder.has_value(), "", r.row.Iorder.value_or(0), r.id};
        case RcIndex::Selvix: return {code, r.row.selvar.has_value(), rc_text_key(r.row.selvar.value_or("")), 0, r.id};
        case RcIndex::none: break;
        }
        return {"", false, "", 0, r.id};
    };
    std::vector<Row> model;
    RcIndex index = RcIndex::ldex;
    std::optional<Key> at; // the model cursor: the key of its row
    std::size_t at_row = 0;
    std::mt19937 random(5);
    // Seeks also probe codes that no row has.
    const char* probes[] = {"R", "C", "P", "", "RX", "Q", "c"};
    const auto ordered = [&] {
        std::vector<std::size_t> rows;
        for (std::size_t k = 0; k < model.size(); ++k)
            if (model[k].alive)
                rows.push_back(k);
        std::sort(rows.begin(), rows.end(),
                  [&](std::size_t a, std::size_t b) { return key(model[a], index) < key(model[b], index); });
        return rows;
    };
    const auto place = [&](const std::vector<std::size_t>& rows, std::size_t pos) {
        at.reset();
        if (pos < rows.size()) {
            at_row = rows[pos];
            at = key(model[at_row], index);
        }
    };
    const auto check = [&](int step) {
        ASSERT_EQ(rc_table.eof(), !at.has_value()) << step;
        ASSERT_EQ(rc_table.record_count(),
                  std::count_if(model.begin(), model.end(), [](const Row& r) { return r.alive; }));
        if (at) {
            ASSERT_EQ(rc_table.row().Label, model[at_row].row.Label) << step;
            ASSERT_EQ(rc_table.row().Iorder, model[at_row].row.Iorder) << step;
            ASSERT_EQ(rc_table.row().RCcode, model[at_row].row.RCcode) << step;
            ASSERT_EQ(rc_table.row().selvar, model[at_row].row.selvar) << step;
        }
    };
    std::int64_t next_id = 1;
    for (int step = 0; step < 6000; ++step) {
        const int what = static_cast<int>(random() % 10);
        if (what <= 2 || model.empty()) {
            const RcRow row = random_row(random, 7);
            rc_table.add(row);
            model.push_back({row, next_id++});
            continue;
        }
        if (what == 3) {
            index = static_cast<RcIndex>(random() % 4);
            rc_table.set_index(index);
            const auto rows = ordered();
            rc_table.move_first();
            place(rows, 0);
        } else if (what == 4 && index != RcIndex::none && index != RcIndex::Iorder) {
            const std::string code = probes[random() % 7], label = labels[random() % 6];
            const bool found = rc_table.seek(SeekCompare::at_or_after, code, label);
            const auto rows = ordered();
            const Key probe{rc_text_key(code), true, rc_text_key(label), 0, 0};
            std::size_t pos = 0;
            while (pos < rows.size() && key(model[rows[pos]], index) < probe)
                ++pos;
            place(rows, pos);
            ASSERT_EQ(found, at.has_value()) << step;
            if (!found) // no current row: nothing to walk from
                continue;
        } else if (what == 5 && at) {
            rc_table.move_previous();
            const auto rows = ordered();
            std::size_t pos = 0;
            while (pos < rows.size() && key(model[rows[pos]], index) < *at)
                ++pos;
            place(rows, pos == 0 ? rows.size() : pos - 1);
            if (!at) // before the first row: the walk starts again
                continue;
        } else if (what == 6 && at && model[at_row].alive) {
            rc_table.delete_current();
            model[at_row].alive = false;
            continue;
        } else if (what == 7 && at && model[at_row].alive) {
            RcRow row = rc_table.row();
            row.Label = labels[random() % 6];
            row.Iorder = static_cast<std::int32_t>(random() % 7);
            row.selvar = labels[random() % 6];
            if (random() % 3 == 0)
                row.RCcode = codes[random() % 6];
            rc_table.update(row);
            model[at_row].row = row;
            at = key(model[at_row], index);
            continue;
        } else if (at) {
            rc_table.move_next();
            const auto rows = ordered();
            std::size_t pos = 0;
            while (pos < rows.size() && !(*at < key(model[rows[pos]], index)))
                ++pos;
            place(rows, pos);
        } else {
            continue;
        }
        check(step);
        if (HasFatalFailure())
            return;
    }
}

// A seek that lands among many rows of another kind, not yet sorted, finds
// their first row without sorting them; walking on from it, either way, and
// deleting it keep the index order.
TEST_F(RcData, ASeekThatLandsAmongManyWaitingRowsWalksOnInOrder)
{
    std::vector<std::pair<std::string, int>> lines; // label key, Iorder
    const auto fill = [&] {
        TB_init();
        lines.clear();
        std::mt19937 random(7);
        for (int k = 1; k <= 6000; ++k) {
            const std::string label = "e" + std::to_string(random() % 3000);
            add("L", label.c_str(), k);
            lines.push_back({rc_text_key(label), k});
        }
        add("C", "x", 1);
        std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rc_table.set_index(RcIndex::ldex);
        // No row of kind "D": the seek lands on the first row of kind "L".
        ASSERT_FALSE(rc_table.seek(SeekCompare::equal, "D", ""));
        ASSERT_TRUE(rc_table.seek(SeekCompare::at_or_after, "D", ""));
        ASSERT_EQ(rc_table.row().Iorder, lines.front().second);
    };
    fill();
    rc_table.delete_current();
    lines.erase(lines.begin());
    std::size_t k = 0;
    for (rc_table.move_next(); !rc_table.eof(); rc_table.move_next(), ++k) {
        ASSERT_LT(k, lines.size());
        ASSERT_EQ(rc_table.row().Iorder, lines[k].second) << k;
    }
    EXPECT_EQ(k, lines.size());

    fill();
    rc_table.move_previous();
    ASSERT_FALSE(rc_table.bof());
    EXPECT_EQ(rc_table.row().RCcode, "C");
}

// Rows that change kind leave entries behind in their old part whose keys
// no longer sort there; a seek into that part still finds its first row.
TEST_F(RcData, ASeekFindsTheFirstRowAfterRowsChangedKind)
{
    for (const char* label : {"a", "b", "c", "d", "e", "f", "g", "h"})
        add("P", label, 1);
    rc_table.set_index(RcIndex::ldex);
    rc_table.move_first(); // sorts the part
    for (const char* label : {"b", "e"}) {
        ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "P", label));
        RcRow row = rc_table.row();
        row.RCcode = "C";
        rc_table.update(row);
    }
    ASSERT_TRUE(rc_table.seek(SeekCompare::at_or_after, "P", ""));
    EXPECT_EQ(rc_table.row().Label, "a");
    ASSERT_TRUE(rc_table.seek(SeekCompare::equal, "P", "c"));
    EXPECT_EQ(rc_table.row().Label, "c");
    EXPECT_EQ(walk(), (std::vector<std::string>{"C:b", "C:e", "P:a", "P:c", "P:d", "P:f", "P:g", "P:h"}));
}

// A walk of one kind visits exactly the rows of that code, in index order,
// also after edits and deletes; a flag set on the way changes no order and
// is read back, through the row and without it.
TEST_F(RcData, AWalkOfOneKindVisitsItsRowsInIndexOrder)
{
    std::mt19937 random(11);
    for (int k = 0; k < 400; ++k)
        rc_table.add(random_row(random, 9));
    for (const RcIndex index : {RcIndex::ldex, RcIndex::Iorder, RcIndex::Selvix}) {
        rc_table.set_index(index);
        // Some rows go, some change kind or key: they wait to be sorted again.
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            const auto what = random() % 12;
            if (what == 0) {
                rc_table.delete_current();
            } else if (what == 1) {
                RcRow row = rc_table.row();
                row.RCcode = codes[random() % 6];
                row.Label = labels[random() % 6];
                row.selvar = labels[random() % 6];
                rc_table.update(row);
            }
        }
        for (const char* probe : {"R", "r", "C", "P", "", " ", "Q"}) {
            using Seen = std::tuple<std::string, std::optional<std::int32_t>, std::optional<std::string>>;
            const auto seen_now = [] {
                const RcRow& row = rc_table.row();
                return Seen{row.Label, row.Iorder, row.selvar};
            };
            std::vector<std::int32_t> expected; // places in the whole walk
            std::vector<Seen> expected_rows;
            std::vector<std::pair<std::string, bool>> all;
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
                all.emplace_back(rc_table.row().Label, rc_table.row().selectcode);
                if (rc_table.row().RCcode == probe) {
                    expected.push_back(static_cast<std::int32_t>(all.size() - 1));
                    expected_rows.push_back(seen_now());
                }
            }
            std::vector<Seen> seen;
            std::int32_t bound = 0;
            rc_table.each_of_code(probe, [&](std::int32_t rows) {
                bound = rows;
                ASSERT_EQ(rc_table.code(), probe);
                ASSERT_EQ(rc_table.selected(), rc_table.row().selectcode);
                seen.push_back(seen_now());
                rc_table.set_selected(!rc_table.selected());
            });
            ASSERT_TRUE(seen == expected_rows) << "kind \"" << probe << "\"";
            EXPECT_GE(bound, static_cast<std::int32_t>(seen.size()));
            // The same walk afterwards: the visited rows flipped, nothing moved.
            std::size_t k = 0, next = 0;
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next(), ++k) {
                ASSERT_LT(k, all.size());
                ASSERT_EQ(rc_table.row().Label, all[k].first) << k;
                const bool visited = next < expected.size() && expected[next] == static_cast<std::int32_t>(k);
                if (visited)
                    ++next;
                ASSERT_EQ(rc_table.row().selectcode, visited ? !all[k].second : all[k].second) << k;
            }
            EXPECT_EQ(k, all.size());
            // The flags walked back by a walk of the flag alone; every third
            // row kept gets another key in the other indexes on the way,
            // which the walk must step past as move_next would.
            std::vector<Seen> flipped_back;
            int step = 0;
            rc_table.each_flag_of_code(
                probe,
                [&](std::int32_t, bool& selected) {
                    EXPECT_EQ(selected, rc_table.row().selectcode);
                    flipped_back.push_back(seen_now());
                    selected = !selected;
                    return step++ % 3 == 0;
                },
                [&](bool kept) {
                    EXPECT_EQ(kept, (step - 1) % 3 == 0);
                    if (!kept)
                        return;
                    RcRow row = rc_table.row();
                    if (index != RcIndex::Selvix)
                        row.selvar = labels[random() % 6];
                    if (index != RcIndex::ldex)
                        row.Label = labels[random() % 6];
                    rc_table.update(row);
                });
            ASSERT_TRUE(flipped_back == expected_rows) << "kind \"" << probe << "\"";
            k = 0;
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next(), ++k)
                ASSERT_EQ(rc_table.row().selectcode, all[k].second) << k;
        }
    }
}

// The flags of a kind set or gathered at once are those a walk of the kind
// in the Iorder index sets or gathers, among deleted rows, rows that
// changed kind or Iorder, Iorders given twice and codes that differ only in
// case; the selected row on view follows.
TEST_F(RcData, AKindsFlagsSetOrGatheredAtOnceAreThoseOfAWalk)
{
    std::mt19937 random(23);
    // Rows in three of the table's blocks of rows.
    for (int k = 0; k < 13000; ++k) {
        RcRow row = random_row(random, 40);
        row.selectcode = random() % 2;
        rc_table.add(row);
    }
    rc_table.set_index(RcIndex::Iorder);
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
        const auto what = random() % 10;
        if (what == 0) {
            rc_table.delete_current();
        } else if (what == 1) {
            RcRow row = rc_table.row();
            row.RCcode = codes[random() % 6];
            row.Iorder = static_cast<std::int32_t>(random() % 40) - 2;
            rc_table.update(row);
        }
    }
    const auto walked_flags = [](const char* code) {
        std::vector<bool> flags;
        rc_table.set_index(RcIndex::Iorder);
        rc_table.each_of_code(code, [&](std::int32_t) {
            const std::optional<std::int32_t> order = rc_table.iorder();
            if (!order || *order < 1)
                return;
            const auto k = static_cast<std::size_t>(*order - 1);
            if (k >= flags.size())
                flags.resize(k + 1, false);
            flags[k] = rc_table.selected();
        });
        return flags;
    };
    const auto every_flag = [] {
        std::vector<bool> flags;
        rc_table.set_index(RcIndex::ldex);
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
            flags.push_back(rc_table.selected());
        return flags;
    };
    for (const char* probe : {"R", "r", "C", "P", "", " ", "Q"}) {
        SCOPED_TRACE(std::string("kind \"") + probe + "\"");
        EXPECT_EQ(rc_table.selected_by_iorder(probe), walked_flags(probe));
        for (const bool selected : {true, false}) {
            // Each way from the same flags: a walk, then the row flags at once.
            const std::vector<bool> before = every_flag();
            rc_table.set_index(RcIndex::Iorder);
            rc_table.each_of_code(probe, [&](std::int32_t) { rc_table.set_selected(selected); });
            const std::vector<bool> by_walk = every_flag();
            std::size_t k = 0;
            rc_table.set_index(RcIndex::ldex);
            for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next())
                rc_table.set_selected(before[k++]);
            rc_table.move_first();
            const bool first_was = rc_table.row().selectcode; // the row on view
            rc_table.set_selected_of_code(probe, selected);
            EXPECT_EQ(rc_table.row().selectcode, rc_table.code() == probe ? selected : first_was);
            EXPECT_EQ(every_flag(), by_walk);
        }
    }
}

// A kind's rows in the order of a walk in the Iorder index, kept from one
// call to the next, are those a walk passes, and the cursor stands where the
// walk leaves it, after every kind of change: rows added, deleted, re-keyed,
// a code changed in case alone, another index walked.
TEST_F(RcData, AKindsRowsKeptInWalkOrderFollowEveryChange)
{
    std::mt19937 random(31);
    // Labels that tell the rows apart.
    for (int k = 0; k < 9000; ++k) {
        RcRow row = random_row(random, 40);
        row.Label = "row " + std::to_string(k);
        rc_table.add(row);
    }
    const auto same_cursor = [](const RcTable::Cursor& a, const RcTable::Cursor& b) {
        return std::tie(a.index, a.at, a.slot, a.part, a.pos, a.generation, a.deleted, a.no_match) ==
               std::tie(b.index, b.at, b.slot, b.part, b.pos, b.generation, b.deleted, b.no_match);
    };
    const auto check = [&](const char* code) {
        SCOPED_TRACE(std::string("kind \"") + code + "\"");
        std::vector<std::string> walked;
        rc_table.set_index(RcIndex::Iorder);
        const std::int32_t rows = rc_table.seek_code(code);
        rc_table.set_index(RcIndex::Iorder);
        rc_table.each_of_code(code, [&](std::int32_t) { walked.push_back(rc_table.row().Label); });
        const RcTable::Cursor after_walk = rc_table.cursor();
        // Twice: made by a walk, then kept.
        for (int pass = 0; pass < 2; ++pass) {
            rc_table.set_index(RcIndex::ldex);
            rc_table.move_first();
            const RcTable::KindSlots& kind = rc_table.iorder_slots(code);
            EXPECT_EQ(kind.rows, rows);
            std::vector<std::string> kept;
            RcRow row;
            for (const std::int32_t slot : kind.slots) {
                rc_table.row_into_at(slot, row);
                kept.push_back(row.Label + (row.RCcode == code ? "" : " of another code"));
            }
            EXPECT_EQ(kept, walked) << "pass " << pass;
            EXPECT_TRUE(same_cursor(rc_table.cursor(), after_walk)) << "pass " << pass;
        }
    };
    for (int change = 0; change < 12; ++change) {
        SCOPED_TRACE("change " + std::to_string(change));
        // "R" last and first: its walk is kept across the change.
        for (const char* code : {"R", "r", "C", "", "R"})
            check(code);
        // One kind of change between the checks, to a few rows.
        rc_table.set_index(RcIndex::Iorder);
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next()) {
            if (random() % 40)
                continue;
            RcRow row = rc_table.row();
            if (change % 4 == 0) {
                rc_table.delete_current();
                continue;
            }
            if (change % 4 == 1)
                row.Iorder = static_cast<std::int32_t>(random() % 40);
            if (change % 4 == 2 && (row.RCcode == "R" || row.RCcode == "r"))
                row.RCcode = row.RCcode == "R" ? "r" : "R"; // the same key in every index
            if (change % 4 != 3)
                rc_table.update(row);
        }
        if (change % 4 == 3)
            for (int k = 0; k < 50; ++k)
                rc_table.add(random_row(random, 40));
    }
}

// Every field comes back as it was stored, set or unset, after an add and
// after updates that change some texts and keep others.
TEST_F(RcData, EveryFieldComesBackAsStored)
{
    const auto same = [](const RcRow& a, const RcRow& b) {
        return std::tie(a.Label, a.xmin, a.ymin, a.xmax, a.size, a.ymax, a.selectcode, a.total, a.intra, a.RCcode,
                        a.selvar, a.Iorder, a.color, a.nxy) == std::tie(b.Label, b.xmin, b.ymin, b.xmax, b.size, b.ymax,
                                                                        b.selectcode, b.total, b.intra, b.RCcode,
                                                                        b.selvar, b.Iorder, b.color, b.nxy);
    };
    RcRow full;
    full.Label = "Amsterdam Centraal";
    full.xmin = -1.5, full.ymin = 2.25, full.xmax = 3e9, full.size = 0.125, full.ymax = -7;
    full.selectcode = true;
    full.total = 0.0, full.intra = -2.5;
    full.RCcode = "C";
    full.selvar = "";
    full.Iorder = 0, full.color = -1, full.nxy = 2147483647;
    RcRow bare; // every optional unset, every text empty
    RcRow long_texts = full;
    long_texts.Label = std::string(50, 'L');
    long_texts.selvar = std::string(50, 's');
    long_texts.RCcode = "Rx";
    RcRow cut = long_texts;
    cut.Label.resize(32);
    cut.selvar->resize(40);
    cut.RCcode = "R";

    // Labels of a fixed-width field, with their trailing blanks, beside a
    // selvar that follows them in the pool.
    RcRow padded = full;
    padded.Label = "street 0" + std::string(24, ' ');
    RcRow blanks_only = full;
    blanks_only.Label = std::string(32, ' ');
    RcRow blanks_beyond = full;
    blanks_beyond.Label = "a b" + std::string(47, ' ');
    RcRow blanks_cut = blanks_beyond;
    blanks_cut.Label.resize(32);

    const std::vector<std::pair<RcRow, RcRow>> cases = {{full, full},
                                                        {bare, bare},
                                                        {long_texts, cut},
                                                        {padded, padded},
                                                        {blanks_only, blanks_only},
                                                        {blanks_beyond, blanks_cut}};
    for (const auto& [stored, expected] : cases) {
        rc_table.create();
        rc_table.set_index(RcIndex::none);
        rc_table.add(stored);
        rc_table.move_first();
        EXPECT_TRUE(same(rc_table.row(), expected)) << stored.Label;
    }

    // Updates of the current row show at once, whichever texts change.
    rc_table.create();
    rc_table.set_index(RcIndex::none);
    rc_table.add(full);
    rc_table.add(bare);
    rc_table.move_first();
    RcRow changed = rc_table.row();
    changed.selvar = "north";
    changed.total.reset();
    rc_table.update(changed);
    EXPECT_TRUE(same(rc_table.row(), changed)) << "the label kept, selvar changed";
    changed.Label = "Utrecht";
    rc_table.update(changed);
    EXPECT_TRUE(same(rc_table.row(), changed)) << "the label changed, selvar kept";
    changed.Label = "Utrecht   ";
    rc_table.update(changed);
    EXPECT_TRUE(same(rc_table.row(), changed)) << "only the trailing blanks changed";
    rc_table.move_next();
    EXPECT_TRUE(same(rc_table.row(), bare)) << "the next row is untouched";
    rc_table.move_previous();
    EXPECT_TRUE(same(rc_table.row(), changed));
}

// Thousands of rows, mostly points, some with an extent or sums, many with
// sums of zero, and edits that give a row of a plain stretch an extent
// later: every row comes back as it was stored, a negative zero included.
TEST_F(RcData, ManyRowsComeBackAsStoredAfterEdits)
{
    const auto same = [](const RcRow& a, const RcRow& b) {
        return std::tie(a.Label, a.xmin, a.ymin, a.xmax, a.size, a.ymax, a.selectcode, a.total, a.intra, a.RCcode,
                        a.selvar, a.Iorder, a.color, a.nxy) == std::tie(b.Label, b.xmin, b.ymin, b.xmax, b.size, b.ymax,
                                                                        b.selectcode, b.total, b.intra, b.RCcode,
                                                                        b.selvar, b.Iorder, b.color, b.nxy) &&
               std::signbit(a.xmax) == std::signbit(b.xmax) && std::signbit(a.size) == std::signbit(b.size) &&
               std::signbit(a.total.value_or(1)) == std::signbit(b.total.value_or(1));
    };
    std::vector<RcRow> model;
    rc_table.set_index(RcIndex::none);
    for (int k = 0; k < 10000; ++k) {
        RcRow row;
        row.RCcode = k % 2 ? "R" : "C";
        row.Label = "P" + std::to_string(k);
        row.xmin = row.xmax = k;
        row.ymin = row.ymax = -k;
        row.Iorder = k + 1;
        row.color = -1;
        row.nxy = 1;
        if (k % 5000 == 7) {
            row.xmax = k + 0.5;
            row.size = 2;
        }
        if (k % 3 == 0)
            row.total = 0.0; // before and after a row of the same stretch with sums
        if (k == 4100)
            row.total = 3;
        if (k == 9995)
            row.total = -0.0;
        if (k == 4101)
            row.intra = -1;
        if (k == 9990)
            row.xmin = 0.0, row.xmax = -0.0; // equal, yet not the same
        model.push_back(row);
        rc_table.add(row);
    }
    const auto check = [&](const char* when) {
        std::size_t k = 0;
        for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next(), ++k) {
            ASSERT_LT(k, model.size()) << when;
            ASSERT_TRUE(same(rc_table.row(), model[k])) << when << ": row " << k;
        }
        EXPECT_EQ(k, model.size()) << when;
    };
    check("as added");
    for (const int k : {9000, 8200, 12, 4100}) {
        rc_table.move_first();
        for (int step = 0; step < k; ++step)
            rc_table.move_next();
        RcRow changed = model[static_cast<std::size_t>(k)];
        changed.ymax = changed.ymin + 1;
        changed.size = 0.25;
        changed.intra = 0.5;
        changed.Label += "x";
        model[static_cast<std::size_t>(k)] = changed;
        rc_table.update(changed);
    }
    check("after edits");
}

// Texts of many rows run past the first megabytes of the text store, where
// it takes its room in larger pieces; each row keeps its own.
TEST_F(RcData, TextsOfManyRowsComeBackAsStored)
{
    rc_table.set_index(RcIndex::none);
    auto label = [](int k) {
        return "L" + std::string(static_cast<std::size_t>(k % 31), static_cast<char>('a' + k % 26)) + std::to_string(k);
    };
    auto selvar = [](int k) { return k % 3 ? "S" + std::to_string(k * 7) + std::string(20, 'v') : std::string(); };
    constexpr int rows = 150000;
    for (int k = 0; k < rows; ++k) {
        RcRow row;
        row.RCcode = "R";
        row.Label = label(k).substr(0, rc_label_width);
        row.selvar = selvar(k);
        row.Iorder = k + 1;
        rc_table.add(row);
    }
    int k = 0;
    for (rc_table.move_first(); !rc_table.eof(); rc_table.move_next(), ++k) {
        ASSERT_EQ(rc_table.row().Label, label(k).substr(0, rc_label_width)) << "row " << k;
        ASSERT_EQ(rc_table.row().selvar, selvar(k)) << "row " << k;
    }
    EXPECT_EQ(k, rows);
}

TEST_F(RcData, LongTextsAreCutToTheFieldWidth)
{
    add("R", std::string(40, 'x').c_str(), 1);
    rc_table.move_first();
    EXPECT_EQ(rc_table.row().Label, std::string(32, 'x'));
}

} // namespace
} // namespace qv

// "RC data": the row/column work table with one row per loaded map object,
// origin and destination, and its one shared cursor `rc_table`. An
// in-process table with three non-unique indexes, each kept as one flat array
// of rows per kind code, sorted when it is next used after rows were added or
// re-keyed, so that a seek among the few rows of one kind does not sort the
// many of another:
//   ldex    RCcode, Label    (text keys compare ignoring case and trailing blanks)
//   Iorder  RCcode, Iorder
//   Selvix  RCcode, selvar
// Seek positions on the first row, in index order, whose key satisfies the
// comparison. Walking with MoveNext after Delete goes on with the row that
// followed the deleted one. Only the loaders add and delete rows; every user
// chooses its index before it seeks or walks.
#pragma once

#include "platform/hugepages.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qv {

inline constexpr std::size_t rc_label_width = 32;
inline constexpr std::size_t rc_selvar_width = 40;

// RCcode values.
namespace rc_code {
inline constexpr const char* origin = "R";
inline constexpr const char* destination = "C";
inline constexpr const char* polygon = "P";
inline constexpr const char* line = "L";
} // namespace rc_code

// One row; an unset optional is a field without a value.
struct RcRow {
    std::string Label;
    double xmin = 0;
    double ymin = 0;
    double xmax = 0;
    double size = 0;
    double ymax = 0;
    bool selectcode = false;
    std::optional<double> total;
    std::optional<double> intra;
    std::string RCcode;
    std::optional<std::string> selvar;
    std::optional<std::int32_t> Iorder;
    std::optional<std::int32_t> color;
    std::optional<std::int32_t> nxy;
};

enum class RcIndex { none, ldex, Iorder, Selvix };
enum class SeekCompare { equal, at_or_after }; // "=" and ">="

class RcTable {
public:
    bool is_open() const { return open_; }
    void create(); // a new, empty table, cursor on index ldex
    void close();

    void set_index(RcIndex index);
    RcIndex index() const { return index_; }

    // Seek on the current index; false (NoMatch) leaves no current row.
    bool seek(SeekCompare compare, std::string_view code, std::string_view text);
    bool seek(SeekCompare compare, std::string_view code, std::int32_t iorder);
    // Seeks the first row, in the current index, of the kind `code` as keys
    // compare it (ignoring case and trailing blanks): in every index the rows
    // of one kind follow one another. Returns how many rows the index holds
    // in the part of that kind, an upper bound of the kind's rows; 0 (and no
    // current row) when there is none.
    std::int32_t seek_code(std::string_view code);
    // Calls visit(rows) with the cursor on each row whose code is `code`, in
    // the order of the current index; `rows` is what seek_code gave. visit
    // may update the row, but not its code or its key in this index.
    template <class Visit> void each_of_code(std::string_view code, Visit&& visit)
    {
        const std::int32_t rows = seek_code(code);
        if (rows == 0)
            return;
        walk_code(code, [&] { visit(rows); });
    }
    // each_of_code for a visitor of the selection flag alone:
    // decide(rows, selected) may change `selected`, which is stored as
    // set_selected() stores it; then done(kept), with what decide returned,
    // the cursor still on the row.
    template <class Decide, class Done> void each_flag_of_code(std::string_view code, Decide&& decide, Done&& done)
    {
        const std::int32_t rows = seek_code(code);
        if (rows == 0)
            return;
        // Inline in the walk's loop, so that what the step reads stays in registers.
        walk_code(
            code, [&]() __attribute__((always_inline)) {
                Mark& mark = marks_[static_cast<std::size_t>(current_slot_)];
                const bool before = (mark.flags & selected_bit) != 0;
                bool selected = before;
                const bool kept = decide(rows, selected);
                if (selected != before) {
                    mark.flags =
                        static_cast<std::uint8_t>(selected ? mark.flags | selected_bit : mark.flags & ~selected_bit);
                    if (view_slot_ == current_slot_)
                        view_.selectcode = selected;
                }
                done(kept);
            });
    }
    bool no_match() const { return no_match_; }

    void move_first();
    void move_last();
    void move_next();
    void move_previous();
    // Both are true on an empty table.
    bool eof() const { return at_ == Position::after || live_ == 0; }
    bool bof() const { return at_ == Position::before || live_ == 0; }
    std::int32_t record_count() const;

    // The current row; run-time error 3021 when there is none. The reference
    // holds this row until the cursor goes to another row or the row is
    // updated: keep a copy to use it longer.
    const RcRow& row() const;
    // The current row written into `out`, whose texts keep their room.
    void row_into(RcRow& out) const;
    // The current row's code and selection flag, read without making the row.
    std::string_view code() const;
    bool selected() const;
    std::optional<std::int32_t> iorder() const;
    // Whether the current row is of the kind `code` as keys compare it.
    bool code_is(std::string_view code) const;
    // The current row's code against `code`: another kind, the same kind as
    // keys compare it, or the same bytes.
    enum class CodeMatch { other, kind, exact };
    CodeMatch code_match(std::string_view code) const;
    // Edit and Update of the current row in one step; the row stays current.
    void update(const RcRow& changed);
    // update() of the selection flag alone, which is in no key.
    void set_selected(bool selected);
    // The flag of every row whose code is `code` (the same bytes), as a
    // walk of each_of_code setting each would leave them, without the walk:
    // the cursor stays where it is.
    void set_selected_of_code(std::string_view code, bool selected);
    // The flags of the rows whose code is `code`, each at its Iorder less 1
    // (rows without one, or below 1, left out; the last row of an Iorder
    // given twice counts), as a walk of each_of_code in the Iorder index
    // would gather them: false where no row has that Iorder.
    std::vector<bool> selected_by_iorder(std::string_view code) const;
    // The rows whose code is `code` (the same bytes), by slot, in the order
    // a walk of each_of_code in the index Iorder passes them, and the
    // `rows` seek_code gave; the cursor is left on that index where the walk
    // leaves it. The walk is made once and kept while no row is written,
    // deleted or re-keyed and no array sorted: a model run selects among
    // the same objects many times.
    struct KindSlots {
        std::int32_t rows = 0;
        std::vector<std::int32_t> slots;
    };
    const KindSlots& iorder_slots(std::string_view code);
    // The selection flag of the row in `slot`, read and stored as selected()
    // and set_selected() do for the cursor's row.
    bool selected_at(std::int32_t slot) const
    {
        return (marks_[static_cast<std::size_t>(slot)].flags & selected_bit) != 0;
    }
    void set_selected_at(std::int32_t slot, bool selected)
    {
        Mark& mark = marks_[static_cast<std::size_t>(slot)];
        mark.flags = static_cast<std::uint8_t>(selected ? mark.flags | selected_bit : mark.flags & ~selected_bit);
        if (view_slot_ == slot)
            view_.selectcode = selected;
    }
    // row_into() of the row in `slot`.
    void row_into_at(std::int32_t slot, RcRow& out) const;
    // Room for `rows` more rows, where a load knows how many come: the
    // marks and flags of the rows grow once, not by doubling.
    void reserve(std::size_t rows);
    // AddNew and Update: the current row does not change.
    void add(const RcRow& row);
    // Deletes the current row; MoveNext then goes to the row that followed.
    void delete_current();

    // The cursor alone, so that a reader can walk and put it back.
    struct Cursor {
        RcIndex index = RcIndex::none;
        int at = 0;
        std::int32_t slot = -1;
        int part = 0;
        std::size_t pos = 0;
        std::uint64_t generation = 0;
        bool deleted = false;
        bool no_match = false;
    };
    Cursor cursor() const;
    void restore(const Cursor& saved);

    struct Fold; // upper case of each byte, looked up while comparing keys

private:
    struct Stored;
    static constexpr std::uint8_t selected_bit = 1;   // of Stored::flags
    static constexpr std::uint8_t has_code_bit = 128; // of Stored::flags and Mark::flags
    static constexpr std::uint8_t listed_state = 1;   // of Order::state
    // each_of_code from the row the seek found. The step of a walk of one
    // kind as move_next takes it, without its look-ups: while the cursor's
    // array stays settled and the cursor on its entry, the next row is the
    // array's next listed entry. Anything that could change that (rows
    // added, deleted or re-keyed, an array sorted, the cursor moved) counts
    // in changes_ or moves the cursor, and the walk goes on through
    // move_next. Inline, with `visit`: a selection walks every object of a
    // kind, many times in a model run.
    template <class F> void walk_code(std::string_view code, F&& visit)
    {
        const bool none = code.empty();
        const char c = none ? 0 : code[0];
        const bool single = code.size() == 1;
        while (!eof()) {
            const Part* p = steady_part();
            if (!p) {
                const CodeMatch match = code_match(code);
                if (match == CodeMatch::other)
                    return;
                if (match == CodeMatch::exact)
                    visit();
                move_next();
                continue;
            }
            // In a settled array every listed entry is a row of its part.
            const int part = current_part_;
            const std::vector<std::uint8_t>& state = order().state;
            const std::uint64_t changes = changes_;
            for (;;) {
                const std::int32_t slot = current_slot_;
                const std::size_t pos = current_pos_;
                const Mark mark = marks_[static_cast<std::size_t>(slot)];
                // code_is_exactly() by the mark.
                if (mark.flags & has_code_bit ? single && mark.code == c : none)
                    visit();
                else if (!same_kind(slot, code))
                    return;
                if (changes_ != changes || at_ != Position::row || current_slot_ != slot || current_pos_ != pos ||
                    current_part_ != part || current_generation_ != p->generation) {
                    move_next();
                    break;
                }
                const std::vector<std::int32_t>& sorted = p->sorted;
                std::size_t next = pos + 1;
                while (next < sorted.size() && !(alive_[static_cast<std::size_t>(sorted[next])] &&
                                                 state[static_cast<std::size_t>(sorted[next])] == listed_state))
                    ++next;
                if (next == sorted.size()) {
                    first_from(part + 1, 0);
                    break;
                }
                current_pos_ = next;
                current_slot_ = sorted[next];
            }
        }
    }
    struct Key {
        std::string code;
        std::string text; // upper-cased, trailing blanks removed; Selvix null sorts first
        bool has_value = false;
        std::int32_t number = 0;
        std::int64_t id = 0; // insertion order breaks ties
    };
    // One index: row slots in key order, in one part per kind code (the
    // code's first byte as the key compares it, part 0 for no code), since
    // every key starts with the code. Entries of deleted rows stay until the
    // part is next compacted (their keys still sort where they are); rows
    // added since the index was last read wait beyond `state` until then,
    // and re-keyed ones in the `pending` of the part of their new key.
    struct Part {
        std::vector<std::int32_t> sorted;
        std::vector<std::int32_t> pending;
        std::size_t stale = 0;        // entries of `sorted` no longer listed here
        std::uint64_t generation = 1; // changes whenever `sorted` is rebuilt
        int peeks = 0;                // first rows found without settling, since it last was
        // A listed row went to another part: its entry here no longer sorts
        // where it stands, and a search of `sorted` would go astray.
        bool moved_out = false;
    };
    static constexpr int part_count = 257;
    // Waiting rows from which a seek that lands in a part finds its first
    // row by a look at each rather than by sorting them.
    static constexpr std::size_t peek_rows = 4096;
    struct Order {
        std::vector<Part> parts = std::vector<Part>(part_count);
        std::vector<std::uint8_t> state; // per slot seen: listed, pending or out
    };
    enum class Position { none, row, before, after };

    void require_open() const;
    Key key_of(std::int32_t slot, RcIndex index) const;
    int compare(const Key& key, std::int32_t slot, RcIndex index, const Fold& fold) const;
    bool row_less(std::int32_t a, std::int32_t b, RcIndex index, const Fold& fold) const;
    int part_of(std::int32_t slot, RcIndex index) const;
    // Whether two states of a row sort alike in `index`.
    bool same_key(const Stored& a, const Stored& b, RcIndex index, const Fold& fold) const;
    const Stored& current() const;
    Order& order() { return orders_[static_cast<int>(index_)]; }
    void hand_out();
    Part& settle(int part);
    // Whether settle has nothing to do in the part once the rows added are
    // handed out.
    static bool settled(const Part& part)
    {
        return part.pending.empty() && !part.moved_out && part.stale * 4 <= part.sorted.size();
    }
    bool listed(int part, std::size_t pos) const;
    // Whether `slot` is listed in `part` of `o`, the order of the current index.
    bool listed_slot(const Order& o, int part, std::int32_t slot) const;
    void rekey(RcIndex index, std::int32_t slot, int old_part);
    // The part of the cursor's entry when a walk may step through its array
    // by entries: the cursor on a listed row of a settled part. Null otherwise.
    const Part* steady_part() const;
    // Whether the row in `slot` is of the kind `code` as keys compare it.
    bool same_kind(std::int32_t slot, std::string_view code) const;
    void position_at(int part, std::size_t pos);
    void first_from(int part, std::size_t pos);
    bool peek_first(int part);
    void last_before(int part, std::size_t pos);
    // The first entry at or beyond `probe`, as a part and a position in it.
    std::pair<int, std::size_t> lower_bound(const Key& probe);

    // The code and the selection flag of each row, by slot, apart from the
    // rows: a walk over the flags of one kind, which a selection makes of
    // every object, reads two bytes a row, not the row. `flags` holds
    // has_code as Stored::flags does and the selection flag, which only a
    // Mark holds.
    struct Mark {
        char code; // as Stored::code
        std::uint8_t flags;
    };
    // The mark of a row as put() stores it.
    static Mark mark_of(const Stored& row, bool selected);
    // A row as the table keeps it: the texts in a shared pool, the optionals
    // as flags, and what most rows leave at its default kept aside: 40 bytes
    // where an RcRow takes 208, since a location file may bring millions of
    // rows. A label's trailing blanks are counted, not kept: a map's labels
    // come in fields of fixed width.
    struct Stored {
        double xmin, ymin;
        std::uint64_t text : 56;        // the label without its trailing blanks, then selvar, in `texts_`
        std::uint64_t label_blanks : 8; // blanks that follow the label
        std::int32_t Iorder, color, nxy;
        std::uint8_t label_size, selvar_size;
        char code;
        std::uint8_t flags;
    };
    // xmax, ymax and size of the rows of a group that holds a row whose
    // extent is not its point (xmin, ymin, size 0); total and intra of a
    // group that holds a row with either.
    struct Extent {
        double xmax, ymax, size;
    };
    struct Sums {
        double total, intra;
    };
    static constexpr std::size_t group_rows = 4096;
    // Texts in chunks that never move; an entry never spans two chunks.
    class Texts {
    public:
        static constexpr std::size_t chunk = std::size_t{1} << 16;
        std::uint64_t put(std::string_view a, std::string_view b, HugeArena& arena);
        const char* at(std::uint64_t offset) const { return chunks_[offset / chunk] + offset % chunk; }

    private:
        std::vector<char*> chunks_; // in the table's arena
        std::size_t used_ = chunk;  // in the last chunk
    };
    // Rows in blocks that double in size and are never filled before they
    // are written, so that adding never copies or clears the rows already
    // there; a row's insertion id is its slot + 1.
    class Rows {
    public:
        std::size_t size() const { return size_; }
        Stored& operator[](std::size_t k) { return *at(k); }
        const Stored& operator[](std::size_t k) const { return *at(k); }
        void push_back(const Stored& row, HugeArena& arena);
        // visit(slot, row) for every row in slot order, a block at a time:
        // for loops over the whole table, with no look-up of each row.
        template <class Visit> void each(Visit&& visit) const
        {
            std::size_t slot = 0;
            for (std::size_t b = 0; b < blocks_.size() && slot < size_; ++b) {
                const std::size_t end =
                    std::min(size_, (std::size_t{1} << (first_bits + b + 1)) - (std::size_t{1} << first_bits));
                for (Stored* row = blocks_[b]; slot < end; ++slot, ++row)
                    visit(slot, *row);
            }
        }

    private:
        static constexpr int first_bits = 12; // the first block's 4,096 rows
        // Block b holds 2^(first_bits + b) rows, from slot 2^(first_bits + b)
        // - 2^first_bits on. Here, as every step of a walk asks for rows.
        Stored* at(std::size_t k) const
        {
            const std::size_t j = k + (std::size_t{1} << first_bits);
            const int high = static_cast<int>(std::bit_width(j)) - 1;
            return blocks_[static_cast<std::size_t>(high - first_bits)] + (j - (std::size_t{1} << high));
        }
        std::vector<Stored*> blocks_; // in the table's arena
        std::size_t size_ = 0;
    };

    // Writes `row` into `slot`, its texts cut to their widths; the texts of
    // the row there are used again when `existing` and they did not change.
    void put(std::size_t slot, const RcRow& row, bool existing);
    // xmax, ymax and size of the row in `slot`, whose xmin and ymin `row` holds.
    Extent extent_of(std::size_t slot, const Stored& row) const;
    std::string_view label_of(const Stored& row) const;
    std::string_view selvar_of(const Stored& row) const;
    static std::string_view code_of(const Stored& row);
    static bool code_is_exactly(const Stored& row, std::string_view code);

    bool open_ = false;
    RcIndex index_ = RcIndex::none;
    // The rows, their texts, extents and sums: freed with the table.
    HugeArena arena_;
    Rows rows_;
    std::vector<Extent*> extents_; // per group of rows, or null
    std::vector<Sums*> sums_;      // likewise
    Texts texts_;
    // The current row as an RcRow, made when row() is asked for another
    // slot than last time or after an update.
    mutable RcRow view_;
    mutable std::int32_t view_slot_ = -1;
    std::vector<Mark> marks_;
    std::vector<std::uint8_t> alive_;
    std::int32_t live_ = 0;
    Order orders_[4];
    Position at_ = Position::none;
    std::int32_t current_slot_ = -1;
    int current_part_ = 0;
    std::size_t current_pos_ = 0;
    std::uint64_t current_generation_ = 0;
    bool current_deleted_ = false;
    bool no_match_ = false;
    // Counts whatever may re-order an index or its listing: a walk that
    // steps by array entries goes on only while it stands still.
    std::uint64_t changes_ = 0;
    // Counts whatever changes which rows a walk of an index passes or their
    // order: a row written, deleted or re-keyed, an array sorted.
    std::uint64_t layout_ = 0;
    struct KindWalk {
        bool kept = false;
        std::string code;
        std::uint64_t layout = 0;
        KindSlots found;
        Cursor end;
    };
    KindWalk kind_walk_; // iorder_slots' last walk
};

extern RcTable rc_table;

// Creates "RC data" afresh, empty, with its cursor on index ldex.
void TB_init();

// The label key of a text: compared ignoring case and trailing blanks.
std::string rc_text_key(std::string_view text);

} // namespace qv

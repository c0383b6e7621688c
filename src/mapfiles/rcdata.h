// "RC data": the row/column work table with one row per loaded map object,
// origin and destination, and its one shared cursor `rc_table`. An
// in-process table with three non-unique indexes:
//   ldex    RCcode, Label    (text keys compare ignoring case and trailing blanks)
//   Iorder  RCcode, Iorder
//   Selvix  RCcode, selvar
// Seek positions on the first row, in index order, whose key satisfies the
// comparison. Walking with MoveNext after Delete goes on with the row that
// followed the deleted one. Only the loaders add and delete rows; every user
// chooses its index before it seeks or walks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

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
    bool no_match() const { return no_match_; }

    void move_first();
    void move_last();
    void move_next();
    void move_previous();
    // Both are true on an empty table.
    bool eof() const { return at_ == Position::after || rows_.empty(); }
    bool bof() const { return at_ == Position::before || rows_.empty(); }
    std::int32_t record_count() const;

    // The current row; run-time error 3021 when there is none.
    const RcRow& row() const;
    // Edit and Update of the current row in one step; the row stays current.
    void update(const RcRow& changed);
    // AddNew and Update: the current row does not change.
    void add(RcRow row);
    // Deletes the current row; MoveNext then goes to the row that followed.
    void delete_current();

private:
    struct Key {
        std::string code;
        std::string text; // upper-cased, trailing blanks removed; Selvix null sorts first
        bool has_value = false;
        std::int32_t number = 0;
        std::int64_t id = 0;        // insertion order breaks ties
        const RcRow* row = nullptr; // the row in rows_, not compared
        bool operator<(const Key& other) const;
    };
    enum class Position { none, row, before, after };

    void require_open() const;
    Key key_of(const RcRow& row, std::int64_t id, RcIndex index) const;
    const std::set<Key>* ordered() const;
    void index_row(std::int64_t id, bool insert);
    // Copies the current row's key out of the index before it changes.
    void keep_current_key();
    void position_at(std::set<Key>::const_iterator it, const std::set<Key>& keys);

    bool open_ = false;
    RcIndex index_ = RcIndex::none;
    std::map<std::int64_t, RcRow> rows_;
    std::set<Key> by_ldex_, by_iorder_, by_selvix_, by_id_;
    std::int64_t next_id_ = 1;
    Position at_ = Position::none;
    Key current_{}; // key of the current row in the current index, unless current_at_ holds it
    std::int64_t current_id_ = 0;
    // Where the current row stands in the current index while that index
    // is unchanged (moving on then needs no search), and the row itself.
    std::set<Key>::const_iterator current_at_{};
    bool current_at_valid_ = false;
    const RcRow* current_row_ = nullptr;
    bool current_deleted_ = false;
    bool no_match_ = false;
};

extern RcTable rc_table;

// Creates "RC data" afresh, empty, with its cursor on index ldex.
void TB_init();

// The label key of a text: compared ignoring case and trailing blanks.
std::string rc_text_key(std::string_view text);

} // namespace qv

// The in-memory work tables "Topo data" and "Node data", and position keys.
#include "bna/worktables.h"

#include "shell/numtext.h"

#include "shell/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv::bnaio {

namespace {
std::string trimmed_half(const PositionKey& key, std::size_t from)
{
    std::string_view half = key.view().substr(from, key_half);
    while (!half.empty() && half.back() == ' ')
        half.remove_suffix(1);
    return std::string(half);
}

void put_half(PositionKey& key, std::size_t from, const std::string& text)
{
    for (std::size_t i = 0; i < key_half; ++i)
        key.text[from + i] = i < text.size() ? text[i] : ' ';
}
} // namespace

std::string PositionKey::x_text() const
{
    return trimmed_half(*this, 0);
}

std::string PositionKey::y_text() const
{
    return trimmed_half(*this, key_half);
}

std::size_t PositionKeyHash::operator()(const PositionKey& key) const noexcept
{
    // FNV-1a over the 26 bytes.
    std::uint64_t hash = 1469598103934665603ull;
    for (char c : key.text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash);
}

double decimal7(float value)
{
    // Most coordinates lie between 1E-06 and 1E+07. There a single times
    // 10^k (k up to 12) is exact in a double, so rounding it to a whole
    // number of 7 digits (half to even, as the text does) and dividing by
    // 10^k again gives the double nearest the 7-digit text, without the
    // text.
    static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1e-6 && magnitude < 1e7) {
        std::size_t k = 0;
        while (magnitude * powers[k] < 1e6)
            ++k;
        const double digits = std::nearbyint(static_cast<double>(value) * powers[k]);
        return digits / powers[k];
    }
    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::scientific, 6).ptr;
    double result = 0;
    std::from_chars(buffer, end, result);
    return result;
}

float normalise7(float value)
{
    return static_cast<float>(decimal7(value));
}

std::string key_text(float value, char separator)
{
    return general_text(value, 7, separator);
}

PositionKey position_key(float x, float y)
{
    PositionKey key;
    put_half(key, 0, key_text(x, shell.decimal_separator));
    put_half(key, key_half, key_text(y, shell.decimal_separator));
    return key;
}

void TopoData::clear()
{
    rows_.clear();
    rows_.shrink_to_fit();
    order_.clear();
    order_.shrink_to_fit();
    code_list_of.clear();
    code_list_of.shrink_to_fit();
    code_lists.clear();
    code_lists.shrink_to_fit();
    order_valid_ = false;
    open_ = false;
}

void TopoData::append(const TopoRow& row)
{
    rows_.push_back(row);
    order_valid_ = false;
}

const std::vector<std::uint32_t>& TopoData::xydex() const
{
    if (order_valid_)
        return order_;
    order_.resize(rows_.size());
    for (std::uint32_t i = 0; i < order_.size(); ++i)
        order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return rows_[a].xy < rows_[b].xy; });
    order_valid_ = true;
    return order_;
}

std::pair<std::size_t, std::size_t> TopoData::seek(const PositionKey& key) const
{
    const auto& order = xydex();
    const auto less_key = [this](std::uint32_t index, const PositionKey& k) { return rows_[index].xy < k; };
    const auto key_less = [this](const PositionKey& k, std::uint32_t index) { return k < rows_[index].xy; };
    const auto first = std::lower_bound(order.begin(), order.end(), key, less_key);
    const auto last = std::upper_bound(first, order.end(), key, key_less);
    return {static_cast<std::size_t>(first - order.begin()), static_cast<std::size_t>(last - order.begin())};
}

std::array<std::string, 4> TopoData::lblpls(std::size_t row) const
{
    // Before cycle 4, and in lblpls1 of a list too long to store: one blank
    // each, or nothing for the rows cycle 1 left empty.
    const std::string written(rows_[row].code_list_blank ? 1 : 0, ' ');
    if (code_list_of.empty())
        return {written, written, written, written};
    const std::string& list = code_lists[code_list_of[row]];
    if (list.empty())
        return {written, " ", " ", " "};
    // Slices of 255 characters; fields the list does not reach stay empty,
    // so a slice of one blank is never taken for a placeholder.
    std::array<std::string, 4> fields;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t from = k * 255;
        if (from < list.size())
            fields[k] = list.substr(from, 255);
    }
    return fields;
}

void NodeData::clear()
{
    nodes_.clear();
    keys_.clear();
    keys_.shrink_to_fit();
    open_ = false;
}

std::int32_t NodeData::find(const PositionKey& key) const
{
    const auto it = nodes_.find(key);
    return it == nodes_.end() ? 0 : it->second;
}

void NodeData::append(const PositionKey& key, std::int32_t node)
{
    nodes_.emplace(key, node);
    keys_.push_back(key);
}

} // namespace qv::bnaio

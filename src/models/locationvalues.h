// The model's per-location value arrays, which every model command sets
// back to their defaults before it runs.
#pragma once

#include "platform/dbase.h"

#include <cstddef>
#include <limits>
#include <vector>

namespace qv {

// Values by location (from 1) that know the span written since their
// defaults were last set: setting them again visits that span only, where
// a command that wrote nothing would otherwise pay a visit of every value.
// Every way in that can write marks what it may write: an element by
// index, the whole array for the rest (edit() hands the array itself to
// code that fills it).
class LocationValues {
public:
    using Values = std::vector<dbase::Value>;

    LocationValues() = default;
    LocationValues(const LocationValues& other) : values_(other.values_) {}
    LocationValues& operator=(const LocationValues& other)
    {
        edit() = other.values_;
        return *this;
    }
    LocationValues& operator=(const Values& values)
    {
        edit() = values;
        return *this;
    }
    LocationValues& operator=(Values&& values)
    {
        edit() = std::move(values);
        return *this;
    }

    const Values& values() const { return values_; }
    operator const Values&() const { return values_; }
    Values& edit()
    {
        written_from_ = 0;
        written_to_ = everything;
        return values_;
    }

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    const dbase::Value& operator[](std::size_t k) const { return values_[k]; }
    dbase::Value& operator[](std::size_t k)
    {
        if (k < written_from_)
            written_from_ = k;
        if (k >= written_to_)
            written_to_ = k + 1;
        return values_[k];
    }
    Values::const_iterator begin() const { return values_.begin(); }
    Values::const_iterator end() const { return values_.end(); }
    void resize(std::size_t n) { edit().resize(n); }
    void assign(std::size_t n, const dbase::Value& v) { edit().assign(n, v); }
    void clear() { edit().clear(); }

    // `size` values: 0 from 1 to `zeros`, Null elsewhere.
    void set_defaults(std::size_t size, std::size_t zeros);

private:
    static constexpr std::size_t everything = std::numeric_limits<std::size_t>::max();
    Values values_;
    // What may differ from the defaults last set: [written_from_, written_to_).
    std::size_t written_from_ = 0;
    std::size_t written_to_ = everything;
    std::size_t default_size_ = 0;
    std::size_t default_zeros_ = 0;
};

} // namespace qv

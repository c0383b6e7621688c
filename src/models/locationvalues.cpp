/*
 * Puts the default values back by visiting only the span written since the last call, or every
 * value when the size or zero count has changed.
 */
#include "models/locationvalues.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace qv {

void LocationValues::set_defaults(std::size_t size, std::size_t zeros)
{
    std::size_t from = written_from_;
    std::size_t to = written_to_;
    if (size != default_size_ || zeros != default_zeros_) {
        from = 0;
        to = everything;
    }
    values_.resize(size);
    // Cuts `everything` to the real size; with nothing written since the last call, from is the
    // maximum and the loop is skipped.
    to = std::min(to, size);
    for (std::size_t k = from; k < to; ++k) {
        dbase::Value& v = values_[k];
        if (k >= 1 && k <= zeros) {
            // Read before written: a value already 0 leaves its line clean.
            if (double* d = std::get_if<double>(&v)) {
                if (std::bit_cast<std::uint64_t>(*d) != 0)
                    *d = 0.0;
            } else {
                v = 0.0;
            }
        } else if (v.index() != 0) {
            v = dbase::Value{};
        }
    }
    default_size_ = size;
    default_zeros_ = zeros;
    written_from_ = everything;
    written_to_ = 0;
}

} // namespace qv

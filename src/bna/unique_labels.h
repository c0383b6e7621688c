// Unique primary labels of a BNA file: the labels given out in one run, and
// the renaming of an object whose label was given out before.
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace qv {

// Every label given out in the current run, kept from the file or made
// here; letter case counts.
using LabelBook = std::set<std::string>;

// `in` is a label field as a BNA header holds it: a double quote, the label,
// a double quote and a comma. When its label was given out before, `out`
// becomes the field of label + "-k", k the smallest number whose label was
// not given out yet, and `relabelled` grows by one; otherwise `out` is left
// as it is. The label given out is recorded either way.
void make_unique_label(LabelBook& book, std::string& out, const std::string& in, std::int32_t& relabelled);

} // namespace qv

// Unique BNA labels.
#include "bna/unique_labels.h"

#include "shell/trace.h"

namespace qv {

void make_unique_label(LabelBook& book, std::string& out, const std::string& in, std::int32_t& relabelled)
{
    TraceFrame frame("make_unique_label");
    const std::string label = in.size() >= 3 ? in.substr(1, in.size() - 3) : std::string();
    if (book.insert(label).second)
        return;
    // "-k" may itself stand in the file (A, A, A-1): the numbers skip every
    // label already given out, so no two objects leave with the same one.
    for (std::int64_t k = 1;; ++k) {
        const std::string made = label + "-" + std::to_string(k);
        if (book.insert(made).second) {
            out = "\"" + made + "\",";
            ++relabelled;
            return;
        }
    }
}

} // namespace qv

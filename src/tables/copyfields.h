// Copy Fields Across Tables: the Join Tables dialog, its front end, and the
// executor that rebuilds the target table with chosen fields of a source
// table, record by record by a key field of each, inside its COPY FIELDS
// section (the batch runner calls the same executor).
#pragma once

#include "platform/dbase.h"
#include "platform/ui_driver.h"
#include "tables/removefields.h"
#include "tables/state.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// Controls with index 0 are the target's, with index 1 the source's.
class QuorJoinForm final : public ModalForm {
public:
    std::string form_name() const override { return "QuorJoin"; }

    std::array<std::string, 2> TXTname; // the tables' paths
    std::array<ListControl, 2> CBXkey;  // key fields; the key is the text
    SelectList LBXfields;               // the source's fields to copy

    void CBbrowse_Click(int index);
    void CbOK_Click();
    void CbCancel_Click();
    void close_box() override { CbCancel_Click(); }
};

void quorjoin_init();
void table_join_effe();

// The name a copied field takes in the target: upper case, a leading digit d
// as the letter of code 64 + d, and a suffix "_1", "_2" ... while it equals
// one of the target's names. Error 5 when the suffixes run out.
std::string join_field_name(const std::string& name, const std::vector<std::string>& target_names);

// A key as both tables are compared by: a text trimmed and cut to 32
// characters, a number in its shortest form with "." as decimal mark.
// `as_type` is the source key's field; the target's value is converted to
// its kind. No key (nullopt) for Null or a text that is no number where a
// number is wanted; such a key matches nothing.
std::optional<std::string> join_key(const dbase::Value& value, const dbase::Field& as_type);

} // namespace qv

// Several finished work files put in place as one result. The work files are
// made durable, then a journal naming each rename and removal is put in place
// in one rename, which is the point of commit; the renames and removals
// follow in order and the journal goes. A kill before the journal leaves
// every target as it was; a kill after it leaves the journal, and whoever
// next opens or builds the result finishes it (journal_recover), so it is
// then wholly the new result.
//
// Lines: "R <work>\t<target>" and "D <target>". A name without a '/' is in
// the journal's folder; an absolute path names a file in another folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

struct Journal {
    struct Rename {
        std::string work, target;
    };
    std::vector<Rename> renames;      // in commit order
    std::vector<std::string> removals; // after the renames
};

// Commits `journal` as above, stopping at each FaultPoint::commit_rename (the
// journal's own rename first). Failures before the journal are run-time
// errors with every target as it was; a failure during the renames is a
// run-time error too, and the journal stays for the next open to finish.
// `at_commit` runs once the journal is in place: from then on the work files
// belong to the journal, whatever fails.
void journal_commit(const std::string& journal_path, const Journal& journal,
                    const std::function<void()>& at_commit = {});

// Which lines of a left journal to carry out: each entry as written in it,
// `work` and `target` resolved against the journal's folder only after the
// check, so a journal that was altered cannot move other files.
struct JournalRules {
    std::function<bool(const std::string& work, const std::string& target)> rename;
    std::function<bool(const std::string& target)> removal;
};
// Finishes the commit a killed run left at `journal_path`; nothing when
// there is none. A rename whose work file is gone was done before the kill.
// The journal stays when a rename fails, for the next try.
void journal_recover(const std::string& journal_path, const JournalRules& rules);

// A name that may stand in a journal for a file of its own folder: a plain
// file name.
bool journal_plain_name(const std::string& name);

// A result of files in several places (a model's fields in the location
// table and its result tables), each work file ".~<pid>-<n>-<name>.tyd"
// beside its target, all paths absolute. The journal lies beside the first
// target and a marker naming it beside every other one, each
// ".~<NAME>.commit"; the open of any target finishes the commit
// (journal_recover_beside). Nothing to rename is nothing to do.
void journal_commit_spread(const Journal& journal, const std::function<void()>& at_commit = {});
// Finishes the spread commit that a killed run left beside `target`.
void journal_recover_beside(const std::string& target);

} // namespace qv

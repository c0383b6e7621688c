// Several finished work files put in place as one result. The work files are
// made durable, then a journal naming each rename and removal is put in place
// in one rename, which is the point of commit; the renames and removals
// follow in order and the journal goes. A kill before the journal leaves
// every target as it was; a kill after it leaves the journal, and whoever
// next opens, writes, copies or builds any file it names finishes it first
// (journal_settle), so it is then wholly the new result.
//
// The rule every clean-up keeps: a work file that an unfinished journal
// names belongs to that journal, and one of a running process to that
// process; neither is removed by anyone else (WorkFileKeep). A journal is
// found from any of its targets by the marker ".~<NAME>.commit" beside it,
// keyed by the target's whole name in capitals and naming the journal. The
// committing process holds a lock (flock) on the journal and every marker
// from before their names appear until the commit is done; whoever finishes
// a journal holds its lock too, so two processes finish it once and a
// second waits, then sees the finished set.
//
// Lines: "R <work>\t<target>" and "D <target>"; a marker's line is
// "J <journal>". A name without a '/' is in the journal's folder; an
// absolute path names a file in another folder. A journal moves only a work
// file made for its target in the target's folder, and removes only a file
// of its own folder or a marker.
#pragma once

#include <functional>
#include <set>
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

// Finishes the commit a killed run left at `journal_path`; nothing when
// there is none. A rename whose work file is gone was done before the kill.
// The journal stays when a rename fails, for the next try.
void journal_recover(const std::string& journal_path);

// Finishes every unfinished journal that names `path` (found by its marker),
// waiting for a commit that a running process is making.
void journal_settle(const std::string& path);
// Finishes every journal of `folder` that no running process is making; the
// end-of-run sweep does so before it removes work files.
void journal_settle_folder(const std::string& folder);

// Whether `name` is the name of a journal or a marker.
bool journal_file_name(const std::string& name);

// What clean-ups of `folder` leave: the work files its journals (and those
// its markers point to) still name, and those of a running process other
// than this one.
class WorkFileKeep {
public:
    explicit WorkFileKeep(const std::string& folder);
    bool kept(const std::string& name) const;

private:
    std::string folder_;
    std::set<std::string> named_;
};

// A result of files in several places (a model's fields in the location
// table and its result tables), each work file ".~<pid>-<n>-<name>.tyd"
// beside its target, all paths absolute. The journal lies beside the first
// target, at its marker's name. Nothing to rename is nothing to do.
void journal_commit_spread(const Journal& journal, const std::function<void()>& at_commit = {});

} // namespace qv

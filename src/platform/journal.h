// Several finished work files put in place as one result. The work files are
// made durable, then a journal naming each rename and removal is put in place
// in one rename, which is the point of commit; the renames and removals
// follow in order and the journal goes. A kill before the journal leaves
// every target as it was; a kill after it leaves the journal, and whoever
// next opens, writes, copies or builds any file it names finishes it first
// (journal_settle), so it is then wholly the new result.
//
// The one way to a journal is the marker ".~<NAME>.commit" beside each file
// it renames or removes, keyed by the file's whole name in capitals: the
// journal itself lies at its first target's marker, every other marker names
// it. The committing process holds a lock (flock) on the journal and every
// marker from before their names appear until the commit is done; whoever
// finishes a journal holds its lock too, so two processes finish it once and
// a second waits, then sees the finished set.
//
// A journal and a marker name plain files of the folder they lie in, and
// nothing outside it, so a folder moved or copied settles itself and never
// touches another folder; a commit whose files lie in several folders puts
// one journal in each. A journal lies at the marker of its first target and
// a marker leads only to a journal that names its file, so a journal copied
// from another set is refused. Each ends with a checksum: one that is cut,
// emptied or overwritten is carried out not at all, and every file it names
// is refused, by name, until the set is rebuilt. Journals and markers are
// read only as small plain files, never through a link.
//
// Each target's identity (absence, or size and a hash of its bytes; of a
// file over 64 MiB, of 256 blocks spread over it) is recorded at the commit, so that a copy or a touch that changes its
// times changes nothing. A target that holds neither what it held nor what the commit put there was changed since: when
// nothing had been put in place yet, the journal is dropped with a notice and the user's files stay; when some of the
// set is new already, the set is torn and every file of it is refused until it is rebuilt. Two commits in one folder,
// by two copies of the program, take turns on the folder's lock.
//
// The rule every clean-up keeps: a work file that an unfinished journal
// names belongs to that journal, and one of a running process to that
// process; neither is removed by anyone else (WorkFileKeep).
#pragma once

#include "platform/fingerprint.h"
#include "platform/folderlist.h"
#include "platform/hook.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv {

struct Journal {
    struct Rename {
        std::string work, target; // paths; the work file lies beside its target
        // The work file's identity as its writer made it from the bytes it
        // wrote ("<size>=<StreamFingerprint>"), or empty: the commit then
        // reads the file for it.
        std::string work_identity = {};
        // The work file as its writer left it (of the descriptor it wrote
        // through), when known: it is put in place only while its name
        // still leads to that file.
        std::optional<FileIdentity> work_file = {};
        // The file at the target as the command read it (none: no file
        // stood there), when `target_read`: the commit replaces only that
        // file, and one another program changed or replaced since stays.
        bool target_read = false;
        std::optional<FileIdentity> target_as_read = {};
    };
    std::vector<Rename> renames;       // in commit order
    std::vector<std::string> removals; // paths, after the renames
};

// Commits `journal` as above, stopping at each FaultPoint::commit_rename (the
// journal's own rename first). Each file that stands at a target is taken
// from its name in one exchange with its work file, and what was taken is
// compared with what the journal recorded (its file, length, times, and no
// name added meanwhile): where another program changed it, it is put back
// and the set is as it was. A target where no file stood takes its work
// file only while still no file stands there. A commit that cannot finish does not begin:
// a target that this user may not replace in its folder (another user's
// file in a folder with the sticky bit, a folder it may not write) is
// refused before anything is written, naming the file and whose it is.
// Failures before the journal are run-time errors with every target as it
// was; a rename that fails during the renames is undone with those before it
// (each replaced file keeps a second name, made before the journal at a name
// no one can guess, until the set is whole), so the set is as it was and no
// journal stays. Where an undo step fails, or the process is killed in the
// undo, the journal and every second name stay, and the next open makes the
// set whole from them, old or new; where a file has no second name (no
// links) the change goes on instead, and only a failure that lasts leaves
// the journal for the next open to finish.
// `at_commit` runs once the journal is in place: from then on the work files
// belong to the journal, whatever fails. Nothing to do is nothing to commit.
void journal_commit(const Journal& journal, const std::function<void()>& at_commit = {});

// The refusal of a file another program changed or replaced while a
// command worked on it: it stays as that program left it.
[[noreturn]] void refuse_changed_meanwhile(const std::string& path);

// Finishes every unfinished journal that names `path` (found by its marker),
// waiting for a commit that a running process is making. Another owner's
// journal of a set with files of this user's is finished when its owner
// could have made the change and this user may carry it all out; else the
// refusal names that owner. A journal whose change cannot be finished
// gives every file it put in place its old bytes back from its second name
// where all can be, with a notice; one that can do neither (damaged, its
// work file gone, a rename that fails, its folders moved apart) is a
// run-time error naming the file, the set and the journal, and stays.
void journal_settle(const std::string& path);
// Finishes every journal of `folder` that no running process is making and
// that can be finished; the end-of-run sweep does so before it removes work
// files. Never an error.
void journal_settle_folder(const std::string& folder);
// Settles once more every folder where a step back of this process (an
// undo, a recovery) failed and left its journal, as the end of the run
// does, whatever folder the set lies in. Never an error.
void journal_settle_left();

// Why this user may not replace the file at `path` by a rename in its
// folder, as a commit's check before it begins finds it (another user's
// file in a shared folder, an unchangeable mark, a folder it may not
// write), with what would let it; empty when it may.
std::string journal_unreplaceable(const std::string& path);

// Whether `name` is the name of a journal or a marker.
bool journal_file_name(const std::string& name);

// What a journal dropped because the user changed its files says, to the
// user (the shell fills it); standard error while nobody does.
using JournalNotice = void (*)(const std::string& text);
Hook<JournalNotice>& journal_notice_hook();

// What clean-ups of `folder` leave: the work files its journals (and those
// its markers point to) still name, and those of a running process other
// than this one. A work file of a process that has ended is looked for in
// the journals as they are once its end is seen, so a commit that put its
// journal in place and died after this was made keeps its files.
class WorkFileKeep {
public:
    explicit WorkFileKeep(const std::string& folder);
    // From a listing of `folder` read just before (folder_list), which a
    // sweep shares; a work file of a process seen to end reads it again.
    WorkFileKeep(const std::string& folder, const std::optional<std::vector<FolderEntry>>& listed);
    bool kept(const std::string& name) const;

private:
    void read_journals() const;
    void read_journals(const std::optional<std::vector<FolderEntry>>& listed) const;

    std::string folder_;
    mutable std::set<std::string> named_;
    // The files (in capitals) of sets whose markers stand: their second
    // names stay.
    mutable std::set<std::string> unsettled_;
    mutable std::set<long> ended_before_read_;
};

} // namespace qv

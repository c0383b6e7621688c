// Replacing a whole file: the output is written beside its target under a
// work name of this process (".~w<pid>-<n>-<name>.tyd", which the clean-up of
// dead processes' work files knows), made durable and renamed over the
// target, and the rename made durable too, so the target is either what it
// was or the complete output.
#pragma once

#include "platform/hook.h"
#include "platform/namefind.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// What file_replace does with the file that stands at its target. The new
// file takes over the mode and group of the one it replaces.
enum class Replaced {
    refused_when_read_only, // a read-only file is refused (the output rule); new times
    keeps_mode_and_times,   // the same, and the new file takes over its times
    keeps_read_only,        // a read-only file is replaced and read-only again; times kept (a picture)
};
// Writes `bytes` to a work file beside `target` and renames it over the
// target (the file a link there leads to). A directory at the target is
// refused; a new file gets the mode the umask leaves. Failures are run-time
// errors naming the target.
void file_replace(const std::string& target, std::string_view bytes, Replaced old = Replaced::refused_when_read_only);
// The same for a file of two parts, written one after the other: a large
// body needs no copy behind its head.
void file_replace(const std::string& target, std::string_view head, std::string_view body,
                  Replaced old = Replaced::refused_when_read_only);
// The one step that puts a finished work file in place, for every writer
// that builds its output beside the target itself: a journal naming the
// target is finished first (journal.h), the work file takes over the mode
// of the file it replaces (work_file_take_mode), is made durable and
// renamed over the target, and the rename made durable. Failures are
// run-time errors naming the target; the work file then goes. A target with
// other names (hard links) is refused, as the rename would leave them on the
// old bytes; only the program's own files (a run's report), which no user
// keeps a second name of to read, are put in place over such a name.
enum class OtherNames { refused, left };
// An output that grows while the run goes (a run's report), whose lines are
// flushed but never synced, gains nothing by waiting for the disk when it is
// put in place: it is renamed at once.
enum class Synced { yes, no };
// A symbolic link at `target` is replaced by what it leads to
// (output_target, files.h), unless `links` keeps it: the run's report and a
// Full log, made anew at their own names, replace a link there.
void file_put_in_place(const std::string& work, const std::string& target,
                       OtherNames other_names = OtherNames::refused, Synced synced = Synced::yes,
                       Links links = Links::followed);
// Copies the file `from` over `to` the same way: `to` is the whole copy or
// stays as it was. Failures are run-time errors naming the file that failed.
void file_copy_over(const std::string& from, const std::string& to);
// Copies the file `from` into the work file `work` of `target`, made anew
// (work_file_create); failures name `from` or `target`, and leave no work file.
void work_file_copy(const std::string& from, const std::string& work, const std::string& target);
// The same for a journal or its marker: the new file is locked (flock)
// from before its name appears, readable by all (mode 644), and the
// returned descriptor, read-write at the file, holds that lock until it is
// closed. Settles nothing first.
int file_replace_locked(const std::string& target, std::string_view bytes);

// A work file of hundreds of megabytes is synced before it is put in
// place: started on its way to the disk while the rest is made, the sync
// waits for little more than the last stretch. Each writer of such a file
// tells it the bytes it wrote to `fd`; safe from several threads.
class EarlyWriteback {
public:
    EarlyWriteback() = default;
    EarlyWriteback(const EarlyWriteback& other) : unstarted_(other.unstarted_.load()) {}
    EarlyWriteback& operator=(const EarlyWriteback& other)
    {
        unstarted_ = other.unstarted_.load();
        return *this;
    }
    void wrote(int fd, std::int64_t bytes);

private:
    std::atomic<std::int64_t> unstarted_{0};
};

// Told the target of every output put in place: by file_replace,
// file_put_in_place (so file_copy_over and every writer beside its target)
// and a journal's commit. The batch runner fills it to name what a replay
// wrote outside its workspace. It may be told from any thread.
using PutInPlaceWatch = void (*)(const std::string& target);
extern constinit Hook<PutInPlaceWatch> put_in_place_hook;
void put_in_place_told(const std::string& target);

// Refuses (error 70, naming the file) to put a new file in the place of
// `path` where the file there has other names (hard links): a rename
// replaces this name only, and would leave the others on the old bytes.
void refuse_other_names(const std::string& path);

} // namespace qv

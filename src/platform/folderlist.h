// Reading the names of a folder. Every listing the program makes passes
// folder_list, so that a run's listings can be counted. A folder of a few
// thousand names or more on a local file system that is read a second time
// is watched from before that reading, and its kept names follow every
// change any process makes there: it is read no more. Smaller folders cost
// little to read again, and a queue made at all holds the process's end
// until the kernel has taken it apart: they are kept by their times, and a
// run among them makes no queue. Elsewhere a look-up
// in any letter case and the sweep of another process's work files share
// one kept listing of each folder, read again when the folder has changed,
// and what another process may have put there is never taken from such a
// listing where safety hangs on it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct FolderEntry {
    std::string name;
    unsigned char type; // the kind the listing gives (DT_REG, DT_LNK, DT_DIR...), DT_UNKNOWN where it gives none
};

// The entries of `folder` ("" is the current folder) as it stands now, in
// no particular order, without "." and "..": from its watched names, else read now;
// nullopt when the folder cannot be read. A name may be gone since.
std::optional<std::vector<FolderEntry>> folder_list(const std::string& folder);
// The same, only the entries whose names `wanted` takes: a folder of many
// thousand names is not copied for a few.
std::optional<std::vector<FolderEntry>> folder_list(const std::string& folder,
                                                    const std::function<bool(std::string_view)>& wanted);
// Whether an entry of `folder` is a plain file, through a link (as
// std::filesystem::is_regular_file), or a link itself; the listing's kind
// where it gives one, else a look at the name.
bool entry_is_plain_file(const std::string& folder, const FolderEntry& entry);
bool entry_is_link(const std::string& folder, const FolderEntry& entry);
// How many listings this process has made (folder reads): what a test counts.
std::uint64_t folder_listings();
// How many of those read a crowded folder in parts at once, one stretch of
// its names' hash positions a part, where its file system finds names by
// their hashes (ext4's hashed folders): each part costs the kernel its share.
std::uint64_t folder_listings_in_parts();
// Whether folders may be watched; a test of the other way of keeping their
// names turns it off. On again at the state reset.
void folder_watch_allowed(bool allowed);
// Folders watched as in a run: only a large one read a second time. The
// state reset lets a test's folders be watched at their first listing.
void folder_watch_as_in_a_run();
// The program lists no more folders for now: every watch is given up here,
// while the kernel can take them apart in the background, since a queue
// that still watches folders when the process ends holds its end until they
// are gone. The queue itself stays open (closing it waits the same way); a
// later listing reads the folder and watches it again.
void folder_watches_end();

// How far a kept listing of a folder that is not watched may be behind the
// folder (a watched one never is). `unchanged`: the folder
// stands as it was when it was read (its times and identity) and was read
// long enough after its last change that a change within the same tick of
// its clock cannot hide. `own_writes`: besides, a change of the folder found at the
// first look after the program noted a write there (folder_write_noted) is
// taken as that write's, and the folder as last looked at is taken as read;
// a name another process makes there meanwhile may be missed until the
// folder changes with no write noted. What the program knows it wrote
// decides, not how long ago: a run is read as often however fast it runs.
// Only the output rule, which compares files it finds standing by identity
// and names it does not find by their capitals, and the first target's look
// for second names take it.
enum class FolderTrust { unchanged, own_writes };

// The names of `folder` that equal `name` ignoring the case of ASCII
// letters, in byte order, from its kept listing; nullopt when the folder
// cannot be read. A name may be gone since: whoever takes one looks at it.
std::optional<std::vector<std::string>> folder_names_nocase(const std::string& folder, std::string_view name,
                                                            FolderTrust trust = FolderTrust::unchanged);
// The names of `folder` that begin with `prefix`, from its kept listing
// (current for `trust`), in byte order; empty when it cannot be read.
std::vector<std::string> folder_names_starting(const std::string& folder, std::string_view prefix,
                                               FolderTrust trust = FolderTrust::unchanged);
// Whether `folder` as it stands now holds no name that begins with
// `prefix` and that `counts` takes, by a listing that vouches for it (a
// watched folder's, or one read since its last change by anyone); false
// where no listing does: the folder is not read for the question.
bool folder_known_without(const std::string& folder, std::string_view prefix,
                          const std::function<bool(const std::string&)>& counts);
// Look-ups in any letter case in one watched folder for one short task
// (the output rule's look at a write): the folder's changes are taken in and
// the folder at its path found once, at the first look-up, and its kept
// names, which follow every change, answer each name with no look at the
// disk. Where no watch vouches for the folder, nothing is answered and the
// caller looks at the names itself.
class WatchedLookup {
public:
    explicit WatchedLookup(std::string folder);
    // The names of the folder that equal `name` ignoring the case of ASCII
    // letters, in byte order; nullopt where no watch vouches for the folder.
    std::optional<std::vector<std::string>> nocase(std::string_view name);

private:
    std::string key_;
    bool looked_ = false;
    bool watched_ = false;
    std::uint64_t dev_ = 0, ino_ = 0;
};
// The program is about to write `path`: its name joins the kept listing of
// its folder, and the next change of that folder found is taken as this
// write's (own_writes). A kept listing that fell behind the folder before
// is dropped first.
void folder_write_noted(const std::string& path);

} // namespace qv

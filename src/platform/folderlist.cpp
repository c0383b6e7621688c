// Folder listings and the kept listings of look-ups (see folderlist.h).
#include "platform/folderlist.h"

#include "platform/state_registry.h"
#include "platform/workers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdint>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <map>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace qv {

namespace folderlist_detail {
namespace {

// How long after its last change a folder's listing may hide a change made
// within the same tick of its clock: a tick of the kernel's coarse clock,
// or two seconds on a file system that keeps whole seconds (or two).
constexpr std::int64_t racy_fine = 50'000'000;
constexpr std::int64_t racy_coarse = 2'000'000'000;
// Folders watched at once: a few per run, and never many of the user's
// watches.
constexpr std::size_t most_watched = 64;
// A queue made at all holds the process's end until the kernel has taken it
// apart (milliseconds, more under load), which a short run would feel: a
// folder is kept by its times, and watched only when it is read a second
// time and its last listing held this many names, where reading it again at
// each change would cost more than the watch.
constexpr std::size_t watch_from_names = 2000;
// A folder whose size on disk says it holds about that many names (some
// 20 to 30 bytes a name on ext4, tmpfs, xfs and btrfs) is watched from its
// first reading: a run beside thousands of files reads them once.
constexpr off_t watch_from_bytes = 40'000;
constexpr std::uint32_t watch_events =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A folder this large on disk (some 8,000 names) whose file system finds
// its names by a hash of each is read in parts at once, one a stretch of
// this size, at most so many: one reading of 100,000 names costs the kernel
// some 35 ms, a third of a short run.
constexpr off_t parts_from_bytes = 256 * 1024;
constexpr off_t bytes_a_part = 128 * 1024;
constexpr long most_parts = 8;
// The hash positions of a hashed folder run up to this one, its end.
constexpr std::uint64_t hashed_end = 0x7FFF'FFFF'FFFF'FFFFULL;

std::atomic<std::uint64_t> listings{0};
std::atomic<std::uint64_t> listings_in_parts{0};

bool equal_nocase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return x == y || ((x | 0x20) == (y | 0x20) && (x | 0x20) >= 'a' && (x | 0x20) <= 'z');
           });
}

// A name's hash ignoring the case of ASCII letters: its capitals taken eight
// bytes at a time, so that a folder of many thousand names is hashed at
// little more than the cost of reading it.
std::size_t hash_nocase(std::string_view name)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = ones * 0x80;
    constexpr std::uint64_t mix = 0x9E3779B97F4A7C15ULL;
    // Each byte from 'a' to 'z' as its capital; the others as they are.
    const auto capitals = [](std::uint64_t word) {
        const std::uint64_t low = word & ~highs; // no byte carries into the next
        const std::uint64_t from_a = (low + (0x80 - 'a') * ones) & highs;
        const std::uint64_t past_z = (low + (0x80 - 'z' - 1) * ones) & highs;
        return word ^ ((from_a & ~past_z & ~word) >> 2);
    };
    const auto take = [&](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ capitals(word)) * mix;
        return hash ^ (hash >> 29);
    };
    std::uint64_t hash = name.size() * mix;
    const std::size_t size = name.size();
    if (size < 8) {
        std::uint64_t word = 0;
        for (std::size_t at = 0; at < size; ++at)
            word |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[at])) << (8 * at);
        hash = take(hash, word);
    } else {
        std::uint64_t word = 0;
        for (std::size_t at = 0; at + 8 <= size; at += 8) {
            std::memcpy(&word, name.data() + at, 8);
            hash = take(hash, word);
        }
        // The last eight bytes, which may overlap the words before.
        if (size % 8 != 0) {
            std::memcpy(&word, name.data() + size - 8, 8);
            hash = take(hash, word);
        }
    }
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

// A table of places in a list, open addressing with linear probing; a
// removed place's slot is passed over until the table is made again.
struct Slots {
    static constexpr std::uint32_t empty = UINT32_MAX;
    static constexpr std::uint32_t gone = UINT32_MAX - 1;
    std::vector<std::uint32_t> at;
    std::size_t used = 0; // slots not empty

    void reset(std::size_t size)
    {
        at.assign(size, empty);
        used = 0;
    }
    void put(std::size_t hash, std::uint32_t place)
    {
        const std::size_t mask = at.size() - 1;
        std::size_t slot = hash & mask;
        while (at[slot] < gone)
            slot = (slot + 1) & mask;
        if (at[slot] == empty)
            ++used;
        at[slot] = place;
    }
    // The slot that holds `place`, which is in the table.
    std::size_t holding(std::size_t hash, std::uint32_t place) const
    {
        const std::size_t mask = at.size() - 1;
        std::size_t slot = hash & mask;
        while (at[slot] != place)
            slot = (slot + 1) & mask;
        return slot;
    }
    // Calls `take(place)` for each place in the probe of `hash`; stops
    // where it returns true.
    template <class Take> void probe(std::size_t hash, Take take) const
    {
        if (at.empty())
            return;
        const std::size_t mask = at.size() - 1;
        for (std::size_t slot = hash & mask; at[slot] != empty; slot = (slot + 1) & mask)
            if (at[slot] != gone && take(at[slot]))
                return;
    }
};

// A folder's names as one flat list, their bytes side by side in one store,
// found by name and by name in any letter case through a table of their
// places: a folder of many thousand names is taken in and kept current at
// little more than the cost of reading it, with no allocation a name.
class Names {
public:
    // A name read from the folder; `done` ends the reading.
    void add(std::string_view name, unsigned char type)
    {
        entries_.push_back({bytes_.size(), static_cast<std::uint32_t>(name.size()), type});
        bytes_.append(name);
    }
    // The same, with the name's hash taken now: each part of a folder read
    // in parts hashes its own names.
    void add_hashed(std::string_view name, unsigned char type)
    {
        add(name, type);
        hashes_.push_back(hash_nocase(name));
    }
    // The names of `part` after these, in its order.
    void append(const Names& part)
    {
        const std::size_t at = bytes_.size();
        bytes_.append(part.bytes_);
        for (Entry entry : part.entries_) {
            entry.at += at;
            entries_.push_back(entry);
        }
        hashes_.insert(hashes_.end(), part.hashes_.begin(), part.hashes_.end());
    }
    void done()
    {
        dotted_.clear();
        for (std::size_t at = 0; at < entries_.size(); ++at)
            if (name(at).starts_with('.'))
                dotted_.emplace(name(at));
        rehash();
    }
    // Room for about `count` names of some 20 bytes, not touched until
    // taken; a folder's size on disk says how many, up to a few million.
    void expect(std::size_t count)
    {
        count = std::min<std::size_t>(count, 1 << 22);
        entries_.reserve(count);
        bytes_.reserve(count * 20);
        hashes_.reserve(count);
    }
    std::size_t size() const { return entries_.size(); }
    // Calls `take(name, type)` for each name.
    template <class Take> void each(Take take) const
    {
        for (std::size_t at = 0; at < entries_.size(); ++at)
            take(name(at), entries_[at].type);
    }
    bool contains(std::string_view name) const { return find(name) != npos; }
    void set(std::string_view name, unsigned char type)
    {
        if (const std::size_t at = find(name); at != npos) {
            entries_[at].type = type;
            return;
        }
        add(name, type);
        if (name.starts_with('.'))
            dotted_.emplace(name);
        if ((by_capitals_.used + 1) * 2 > by_capitals_.at.size()) {
            rehash();
            return;
        }
        by_capitals_.put(hash_nocase(name), static_cast<std::uint32_t>(entries_.size() - 1));
    }
    void erase(std::string_view name)
    {
        const std::size_t found = find(name);
        if (found == npos)
            return;
        const auto at = static_cast<std::uint32_t>(found);
        if (name.starts_with('.'))
            dotted_.erase(std::string(name));
        by_capitals_.at[by_capitals_.holding(hash_nocase(name), at)] = Slots::gone;
        const auto last = static_cast<std::uint32_t>(entries_.size() - 1);
        dropped_ += entries_[at].size;
        if (at != last) {
            // The last name takes the freed place; its bytes stay where they
            // are until the table is made again.
            by_capitals_.at[by_capitals_.holding(hash_nocase(this->name(last)), last)] = at;
            entries_[at] = entries_[last];
        }
        entries_.pop_back();
    }
    // The names equal to `name` ignoring the case of ASCII letters, in byte
    // order.
    std::vector<std::string> nocase(std::string_view name) const
    {
        std::vector<std::string> found;
        by_capitals_.probe(hash_nocase(name), [&](std::uint32_t at) {
            if (equal_nocase(this->name(at), name))
                found.emplace_back(this->name(at));
            return false;
        });
        std::sort(found.begin(), found.end());
        return found;
    }
    bool none_starting(std::string_view prefix, const std::function<bool(const std::string&)>& counts) const
    {
        if (prefix.starts_with('.')) {
            for (auto it = dotted_.lower_bound(prefix); it != dotted_.end() && it->starts_with(prefix); ++it)
                if (counts(*it))
                    return false;
            return true;
        }
        std::string taken;
        for (std::size_t at = 0; at < entries_.size(); ++at)
            if (name(at).starts_with(prefix) && counts(taken.assign(name(at))))
                return false;
        return true;
    }
    // The names that begin with `prefix`, in byte order. Those that begin
    // with "." (the program's own work files, markers and journals) are kept
    // apart, so that a look for them costs nothing where there are none,
    // however many other names the folder holds.
    std::vector<std::string> starting(std::string_view prefix) const
    {
        std::vector<std::string> found;
        if (prefix.starts_with('.')) {
            for (auto it = dotted_.lower_bound(prefix); it != dotted_.end() && it->starts_with(prefix); ++it)
                found.push_back(*it);
            return found;
        }
        for (std::size_t at = 0; at < entries_.size(); ++at)
            if (name(at).starts_with(prefix))
                found.emplace_back(name(at));
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    static constexpr std::size_t npos = SIZE_MAX;

    struct Entry {
        std::size_t at;     // where its bytes begin in bytes_
        std::uint32_t size; // how many
        unsigned char type;
    };
    std::vector<Entry> entries_;
    std::string bytes_;
    std::size_t dropped_ = 0; // bytes of names erased, left in bytes_
    std::vector<std::size_t> hashes_; // each name's, where its reading took them, until the table is made
    std::set<std::string, std::less<>> dotted_; // the names that begin with "."
    // One table for both looks: a name is found among those alike in any
    // case, so a folder of many thousand names is hashed once.
    Slots by_capitals_;

    std::string_view name(std::size_t at) const { return {bytes_.data() + entries_[at].at, entries_[at].size}; }
    std::size_t find(std::string_view name) const
    {
        std::size_t found = npos;
        by_capitals_.probe(hash_nocase(name), [&](std::uint32_t at) {
            if (this->name(at) != name)
                return false;
            found = at;
            return true;
        });
        return found;
    }
    void rehash()
    {
        if (dropped_ > 0 && dropped_ * 2 > bytes_.size()) {
            // Most of the store is names erased: the rest moves together.
            std::string kept;
            kept.reserve(bytes_.size() - dropped_);
            for (Entry& entry : entries_) {
                const std::size_t at = kept.size();
                kept.append(bytes_, entry.at, entry.size);
                entry.at = at;
            }
            bytes_ = std::move(kept);
            dropped_ = 0;
        }
        std::size_t size = 16;
        while (size < entries_.size() * 4)
            size *= 2;
        by_capitals_.reset(size);
        const bool hashed = hashes_.size() == entries_.size();
        for (std::uint32_t at = 0; at < entries_.size(); ++at)
            by_capitals_.put(hashed ? hashes_[at] : hash_nocase(name(at)), at);
        hashes_ = {};
    }
};

// One folder's names as last read, by the path they were read by, where no
// watch vouches for them.
struct Kept {
    bool read = false;
    Names names;
    // How many names the folder held when last read, whatever became of the
    // listing since: a folder read again is watched by that size.
    std::optional<std::size_t> last_read;
    // The folder when last looked at; whether it changed too lately to vouch
    // for the listing; whether the listing was read at it, not carried over a
    // change taken as the program's own.
    struct stat seen {};
    bool racy = false;
    bool verified = false;
    // The program noted a write there since the folder was last looked at:
    // the next change found is taken as that write's.
    bool own_pending = false;
};

// A folder whose every change the kernel reports: its names stay current,
// whatever path it is named by and whoever changes it.
using FolderId = std::pair<dev_t, ino_t>;
struct Watched {
    std::string path; // a path it was read by, to look at a changed name
    int watch = -1;
    Names names;
};

// The process's one queue of changes. A forked copy shares the queue with
// its parent: it takes none of the parent's changes, but opens its own.
struct Watcher {
    int fd = -1;
    pid_t owner = 0;
    bool unavailable = false; // no queue could be opened: the folders' times vouch
    bool allowed = true;
    // A folder is watched when read again with this many names at its last
    // reading; a test's folders are watched at their first.
    bool at_first_read = false;
    std::size_t from_names = watch_from_names;
    off_t from_bytes = watch_from_bytes;
    std::map<FolderId, Watched> folders;
    std::unordered_map<int, FolderId> by_watch;
};

std::mutex mutex;
std::unordered_map<std::string, Kept> kept;
Watcher watcher;

void unwatch_all()
{
    // In a forked copy this closes its own descriptor: the parent's queue
    // and watches stay.
    if (watcher.fd >= 0)
        ::close(watcher.fd);
    watcher.fd = -1;
    watcher.folders.clear();
    watcher.by_watch.clear();
}

void forget()
{
    const std::lock_guard<std::mutex> lock(mutex);
    kept.clear();
    unwatch_all();
    watcher.unavailable = false;
    watcher.allowed = true;
    // A test's folders are watched from their first listing.
    watcher.at_first_read = true;
    watcher.from_names = 0;
    watcher.from_bytes = 0;
    listings = 0;
    listings_in_parts = 0;
}

std::string folder_key(const std::string& folder)
{
    std::string key = folder.empty() ? "." : folder;
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

std::string folder_of(const std::string& path)
{
    const std::size_t cut = path.rfind('/');
    return cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
}

std::string path_in(const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool same_folder(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether the folder changed so lately (or, by its clock, later than now)
// that another change in the same tick would leave its times as they are.
bool racy(const struct stat& folder)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t changed = std::max<std::int64_t>(
        static_cast<std::int64_t>(folder.st_mtim.tv_sec) * 1'000'000'000 + folder.st_mtim.tv_nsec,
        static_cast<std::int64_t>(folder.st_ctim.tv_sec) * 1'000'000'000 + folder.st_ctim.tv_nsec);
    const std::int64_t margin = folder.st_mtim.tv_nsec == 0 ? racy_coarse : racy_fine;
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - changed < margin;
}

// Whether `k` stands for `folder` as `trust` takes it. A change found
// after a noted write, at the first look since, is taken as that write's and
// carried into the listing, which then vouches only for own_writes; a change
// nobody noted is another's, and the folder is read again. Updates what `k`
// has seen.
bool still_current(Kept& k, const struct stat& folder, FolderTrust trust)
{
    if (!k.read)
        return false;
    const bool same = same_folder(k.seen, folder);
    const bool taken = trust == FolderTrust::own_writes
                           ? same || k.own_pending
                           : k.verified && same && !k.racy;
    if (!taken)
        return false;
    if (!same) {
        k.seen = folder;
        k.verified = false;
        k.own_pending = false;
    }
    k.racy = racy(folder);
    return true;
}

// File systems whose every change passes through this kernel, so that a
// watch hears of it: not one shared over a network or served by a process.
bool changes_all_seen(const struct statfs& fs)
{
    constexpr long kinds[] = {EXT4_SUPER_MAGIC,      TMPFS_MAGIC,      XFS_SUPER_MAGIC, BTRFS_SUPER_MAGIC,
                              OVERLAYFS_SUPER_MAGIC, F2FS_SUPER_MAGIC, RAMFS_MAGIC};
    return std::find(std::begin(kinds), std::end(kinds), static_cast<long>(fs.f_type)) != std::end(kinds);
}

unsigned char kind_of(mode_t mode)
{
    return S_ISREG(mode)    ? DT_REG
           : S_ISDIR(mode)  ? DT_DIR
           : S_ISLNK(mode)  ? DT_LNK
           : S_ISFIFO(mode) ? DT_FIFO
           : S_ISSOCK(mode) ? DT_SOCK
           : S_ISCHR(mode)  ? DT_CHR
           : S_ISBLK(mode)  ? DT_BLK
                            : DT_UNKNOWN;
}

// A forked copy leaves its parent's queue and watched folders to the parent.
void own_queue()
{
    if (watcher.fd >= 0 && watcher.owner != ::getpid())
        unwatch_all();
}

// Every watch taken off the queue, which stays open: the kernel takes the
// watches apart in the background, and a queue that watches nothing closes
// at once.
void unwatch_all_kept_open()
{
    own_queue();
    if (watcher.fd < 0)
        return;
    for (const auto& [watch, id] : watcher.by_watch)
        ::inotify_rm_watch(watcher.fd, watch);
    // The names go with the process, which ends next: taking a listing of
    // many thousand names apart name by name costs what reading it did.
    static auto* const let_go = new std::vector<std::map<FolderId, Watched>>();
    let_go->push_back(std::move(watcher.folders));
    watcher.folders.clear();
    watcher.by_watch.clear();
}

// The queue, opened on first use in this process; false where none can be.
bool watcher_ready()
{
    own_queue();
    if (watcher.fd >= 0)
        return true;
    if (watcher.unavailable || !watcher.allowed)
        return false;
    watcher.fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    watcher.owner = ::getpid();
    watcher.unavailable = watcher.fd < 0;
    return watcher.fd >= 0;
}

void unwatch(int watch)
{
    const auto it = watcher.by_watch.find(watch);
    if (it == watcher.by_watch.end())
        return;
    ::inotify_rm_watch(watcher.fd, watch);
    watcher.folders.erase(it->second);
    watcher.by_watch.erase(it);
}

bool still_at(const Watched& w, const FolderId& id)
{
    struct stat folder {};
    return ::stat(w.path.c_str(), &folder) == 0 && FolderId{folder.st_dev, folder.st_ino} == id;
}

// Every change queued so far applied to the watched folders' names. The
// kernel queues a change within the call that makes it, so whatever any
// process has finished is here. A changed name is looked at as it stands
// now, whatever the order of its changes; a queue that overflowed, a folder
// moved, removed or no longer at its path is forgotten and read again.
void drain()
{
    own_queue();
    if (watcher.fd < 0)
        return;
    std::map<int, std::set<std::string>> changed;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(watcher.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        if (got <= 0) {
            unwatch_all();
            watcher.unavailable = true;
            return;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::copy_n(buffer + at, sizeof event, reinterpret_cast<char*>(&event));
            const char* name = buffer + at + sizeof event;
            at += static_cast<ssize_t>(sizeof event + event.len);
            if (event.mask & IN_Q_OVERFLOW) {
                // Changes were lost: every watched listing is read again.
                unwatch_all();
                return;
            }
            if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
                unwatch(event.wd);
            else if (event.len > 0 && watcher.by_watch.contains(event.wd))
                changed[event.wd].insert(std::string(name));
        }
    }
    for (const auto& [watch, names] : changed) {
        const auto found = watcher.by_watch.find(watch);
        if (found == watcher.by_watch.end())
            continue;
        const FolderId id = found->second;
        Watched& w = watcher.folders.at(id);
        bool sound = still_at(w, id);
        for (auto name = names.begin(); sound && name != names.end(); ++name) {
            struct stat entry {};
            if (::lstat(path_in(w.path, *name).c_str(), &entry) == 0)
                w.names.set(*name, kind_of(entry.st_mode));
            else if (errno == ENOENT)
                w.names.erase(*name);
            else
                sound = false;
        }
        if (!sound || !still_at(w, id))
            unwatch(watch);
    }
}

// One stretch of a hashed folder's names: those at hash positions from
// `from` to before `to`, through a descriptor of its own. Each name's
// position is the one the name before it gives as the next, so the first
// name's is not known: where the stretch holds no name, its first is the
// next stretch's first too, and the only one it holds.
struct Stretch {
    std::uint64_t from = 0, to = 0;
    Names names;
    std::string first; // the first name read, "." and ".." too
    std::size_t read = 0;
    bool sound = true; // false: the folder did not read as a hashed one
};

// The names of `s` from the open folder `fd`, set to its first position.
void read_stretch_from(int fd, Stretch& s)
{
    alignas(dirent64) char buffer[32768];
    std::uint64_t next = s.from; // the position of the next name, once known
    bool known = false;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            s.sound = false;
        if (got <= 0)
            return;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (known && next >= s.to)
                return;
            const std::string_view name = entry->d_name;
            if (s.read++ == 0)
                s.first = name;
            if (name != "." && name != "..")
                s.names.add_hashed(name, entry->d_type);
            // A hashed folder gives its names in the order of their
            // positions.
            const auto position = static_cast<std::uint64_t>(entry->d_off);
            if (known && position < next) {
                s.sound = false;
                return;
            }
            next = position;
            known = true;
        }
    }
}

void read_stretch(int folder, Stretch& s)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::lseek(fd, static_cast<off_t>(s.from), SEEK_SET) == static_cast<off_t>(s.from))
        read_stretch_from(fd, s);
    else
        s.sound = false;
    if (fd >= 0)
        ::close(fd);
}

// The names of the open folder `fd` read in parts where its file system
// finds them by their hashes (ext4's hashed folders); false where it does
// not or a part did not read as such, and nothing is taken.
bool read_in_parts(int fd, const struct stat& folder, const struct statfs& fs, Names& names)
{
    if (fs.f_type != EXT4_SUPER_MAGIC || folder.st_size < parts_from_bytes)
        return false;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 || (flags & FS_INDEX_FL) == 0)
        return false;
    const long parts = std::min({core_count(), most_parts, static_cast<long>(folder.st_size / bytes_a_part)});
    if (parts < 2)
        return false;
    std::vector<Stretch> stretches(static_cast<std::size_t>(parts));
    for (std::size_t k = 0; k < stretches.size(); ++k) {
        stretches[k].from = hashed_end / stretches.size() * k;
        stretches[k].to = k + 1 == stretches.size() ? hashed_end : hashed_end / stretches.size() * (k + 1);
        stretches[k].names.expect(static_cast<std::size_t>(folder.st_size / parts / 16));
    }
    run_parts(parts, [&](long k) { read_stretch(fd, stretches[static_cast<std::size_t>(k)]); });
    if (std::any_of(stretches.begin(), stretches.end(), [](const Stretch& s) { return !s.sound; }))
        return false;
    names.expect(static_cast<std::size_t>(folder.st_size / 16));
    for (std::size_t k = 0; k < stretches.size(); ++k)
        if (k + 1 == stretches.size() || stretches[k].read != 1 || stretches[k].first != stretches[k + 1].first)
            names.append(stretches[k].names);
    return true;
}

// The names of the open folder `dir`, counted as a listing; closes it.
void read_names(DIR* dir, const struct stat& folder, const struct statfs& fs, Names& names)
{
    ++listings;
    names = {};
    if (read_in_parts(::dirfd(dir), folder, fs, names)) {
        ++listings_in_parts;
        ::closedir(dir);
        names.done();
        return;
    }
    // Room for as many names as its size on disk may hold (some 20 bytes a
    // name and more): a crowded folder's list is not copied as it grows,
    // and room never taken is never touched.
    names.expect(std::max<std::size_t>(static_cast<std::size_t>(std::max<off_t>(folder.st_size, 0)) / 16, 64));
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        names.add(name, entry->d_type);
    }
    ::closedir(dir);
    names.done();
}

// `key` read now: watched from before its first name is read where its file
// system and the queue allow, else kept by its path with its times. Null
// when it cannot be read.
const Names* read_folder(const std::string& key)
{
    const int fd = ::open(key.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folder {};
    struct statfs fs {};
    if (fd < 0 || ::fstat(fd, &folder) != 0 || ::fstatfs(fd, &fs) != 0) {
        if (fd >= 0)
            ::close(fd);
        kept.erase(key);
        return nullptr;
    }
    int watch = -1;
    const auto known = kept.find(key);
    const bool worth_a_watch =
        watcher.at_first_read || folder.st_size >= watcher.from_bytes ||
        (known != kept.end() && known->second.last_read && *known->second.last_read >= watcher.from_names);
    if (worth_a_watch && changes_all_seen(fs) && watcher.folders.size() < most_watched && watcher_ready())
        // The folder opened, not its path, which may name another by now.
        watch = ::inotify_add_watch(watcher.fd, ("/proc/self/fd/" + std::to_string(fd)).c_str(), watch_events);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        if (watch >= 0 && !watcher.by_watch.contains(watch))
            ::inotify_rm_watch(watcher.fd, watch);
        kept.erase(key);
        return nullptr;
    }
    Names names;
    read_names(dir, folder, fs, names);
    if (watch >= 0) {
        const FolderId id{folder.st_dev, folder.st_ino};
        Watched& w = watcher.folders[id];
        w.path = key;
        w.watch = watch;
        w.names = std::move(names);
        watcher.by_watch[watch] = id;
        kept.erase(key);
        return &w.names;
    }
    Kept& k = kept[key];
    k.read = true;
    k.last_read = names.size();
    k.verified = true;
    k.seen = folder;
    k.racy = racy(folder);
    k.names = std::move(names);
    return &k.names;
}

// The names of `key` as they stand: a watched folder's, a kept listing that
// is current for `trust`, or read now. With `fresh`, only a watched folder's
// or read now. Null when the folder cannot be read. The mutex is held.
const Names* listing(const std::string& key, FolderTrust trust, bool fresh)
{
    drain();
    struct stat folder {};
    if (::stat(key.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        kept.erase(key);
        return nullptr;
    }
    if (const auto w = watcher.folders.find({folder.st_dev, folder.st_ino}); w != watcher.folders.end())
        return &w->second.names;
    Kept& k = kept[key];
    if (!fresh && still_current(k, folder, trust))
        return &k.names;
    return read_folder(key);
}

} // namespace

// A test's folders are not the next test's.
const bool kept_reset = register_state_reset(forget);

} // namespace folderlist_detail

std::optional<std::vector<FolderEntry>> folder_list(const std::string& folder)
{
    return folder_list(folder, {});
}

std::optional<std::vector<FolderEntry>> folder_list(const std::string& folder,
                                                    const std::function<bool(std::string_view)>& wanted)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    const folderlist_detail::Names* names =
        folderlist_detail::listing(folderlist_detail::folder_key(folder), FolderTrust::unchanged, true);
    if (names == nullptr)
        return std::nullopt;
    std::vector<FolderEntry> taken;
    if (!wanted)
        taken.reserve(names->size());
    names->each([&](std::string_view name, unsigned char type) {
        if (!wanted || wanted(name))
            taken.push_back({std::string(name), type});
    });
    return taken;
}

bool entry_is_plain_file(const std::string& folder, const FolderEntry& entry)
{
    if (entry.type == DT_REG)
        return true;
    if (entry.type != DT_LNK && entry.type != DT_UNKNOWN)
        return false;
    struct stat info {};
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + entry.name;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool entry_is_link(const std::string& folder, const FolderEntry& entry)
{
    if (entry.type != DT_UNKNOWN)
        return entry.type == DT_LNK;
    struct stat info {};
    const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + entry.name;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::uint64_t folder_listings_in_parts()
{
    return folderlist_detail::listings_in_parts;
}

std::uint64_t folder_listings()
{
    return folderlist_detail::listings;
}

void folder_watch_as_in_a_run()
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    folderlist_detail::watcher.at_first_read = false;
    folderlist_detail::watcher.from_names = folderlist_detail::watch_from_names;
    folderlist_detail::watcher.from_bytes = folderlist_detail::watch_from_bytes;
}

void folder_watch_allowed(bool allowed)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    folderlist_detail::watcher.allowed = allowed;
    if (!allowed)
        folderlist_detail::unwatch_all();
}

void folder_watches_end()
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    folderlist_detail::unwatch_all_kept_open();
}

std::optional<std::vector<std::string>> folder_names_nocase(const std::string& folder, std::string_view name,
                                                            FolderTrust trust)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    const folderlist_detail::Names* k = folderlist_detail::listing(folderlist_detail::folder_key(folder), trust, false);
    if (k == nullptr)
        return std::nullopt;
    return k->nocase(name);
}

std::vector<std::string> folder_names_starting(const std::string& folder, std::string_view prefix,
                                               FolderTrust trust)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    const folderlist_detail::Names* k =
        folderlist_detail::listing(folderlist_detail::folder_key(folder), trust, false);
    return k == nullptr ? std::vector<std::string>{} : k->starting(prefix);
}

bool folder_known_without(const std::string& folder, std::string_view prefix,
                          const std::function<bool(const std::string&)>& counts)
{
    const std::string key = folderlist_detail::folder_key(folder);
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    folderlist_detail::drain();
    struct stat at {};
    if (::stat(key.c_str(), &at) != 0 || !S_ISDIR(at.st_mode))
        return false;
    if (const auto w = folderlist_detail::watcher.folders.find({at.st_dev, at.st_ino});
        w != folderlist_detail::watcher.folders.end())
        return w->second.names.none_starting(prefix, counts);
    const auto k = folderlist_detail::kept.find(key);
    if (k == folderlist_detail::kept.end() || !folderlist_detail::still_current(k->second, at, FolderTrust::unchanged))
        return false;
    return k->second.names.none_starting(prefix, counts);
}

void folder_write_noted(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string key = folderlist_detail::folder_key(folderlist_detail::folder_of(path));
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    folderlist_detail::own_queue();
    struct stat folder {};
    const bool stands = ::stat(key.c_str(), &folder) == 0;
    // A watched folder hears of the write itself, and of a write that fails
    // to make the name.
    if (stands && folderlist_detail::watcher.folders.contains({folder.st_dev, folder.st_ino}))
        return;
    folderlist_detail::Kept& k = folderlist_detail::kept[key];
    if (!stands || !folderlist_detail::still_current(k, folder, FolderTrust::own_writes)) {
        // Behind the folder already: read again at the next look.
        k.read = false;
        k.names = {};
    } else if (!name.empty() && !k.names.contains(name)) {
        k.names.set(name, DT_UNKNOWN);
    }
    k.own_pending = true;
}

WatchedLookup::WatchedLookup(std::string folder) : key_(folderlist_detail::folder_key(folder)) {}

std::optional<std::vector<std::string>> WatchedLookup::nocase(std::string_view name)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    if (!looked_) {
        looked_ = true;
        folderlist_detail::drain(); // a forked copy's first: its own queue
        struct stat folder {};
        if (::stat(key_.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
            folderlist_detail::watcher.folders.contains({folder.st_dev, folder.st_ino})) {
            watched_ = true;
            dev_ = folder.st_dev;
            ino_ = folder.st_ino;
        }
    }
    if (!watched_)
        return std::nullopt;
    // A watch let go since (another thread took in its end) vouches no more.
    const auto w = folderlist_detail::watcher.folders.find({static_cast<dev_t>(dev_), static_cast<ino_t>(ino_)});
    if (w == folderlist_detail::watcher.folders.end()) {
        watched_ = false;
        return std::nullopt;
    }
    return w->second.names.nocase(name);
}

} // namespace qv

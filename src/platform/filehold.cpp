// The hold of table files in memory: its entries, known by the file's key,
// what it keeps of their bytes, and the commit that puts them in place.
#include "platform/filehold.h"

#include "platform/dbase_files.h"

#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "platform/filereplace.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/run_error.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::dbase {

namespace dbase_detail {
namespace {

// A held file another program replaced or changed since the hold read it
// is not replaced by what was made of the bytes read.
[[noreturn]] void raise_changed_meanwhile(const std::string& path)
{
    refuse_changed_meanwhile(path);
}

FileHold* active_hold = nullptr;

} // namespace

// A file with another name (a hard link) is refused before it is replaced.
void refuse_second_name(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_nlink < 2)
        return;
    // The second name of a commit that a killed run left goes first.
    journal_settle(path);
    refuse_other_names(path);
}

// The hold that holds `path`, nullptr when none does.
FileHold* hold_of(const std::string& path)
{
    return active_hold && active_hold->holds(path) ? active_hold : nullptr;
}

} // namespace dbase_detail

// ---------------------------------------------------------------- hold

FileHold::FileHold()
{
    assert(!dbase_detail::active_hold && "one hold at a time");
    dbase_detail::active_hold = this;
}

FileHold::~FileHold()
{
    for (Entry& e : entries_)
        drop_file(e);
    if (dbase_detail::active_hold == this)
        dbase_detail::active_hold = nullptr;
}

FileHold* FileHold::current()
{
    return dbase_detail::active_hold;
}

std::string FileHold::key_of(const std::string& path) const
{
    if (path.empty())
        return {};
    // A relative path is known by the absolute one it names now: it names
    // another file once the working folder changes.
    std::error_code ec;
    const std::string where = path.front() == '/' ? path : fs::absolute(path, ec).string();
    const bool kept = !ec;
    if (kept) {
        const std::lock_guard<std::mutex> lock(keys_mutex_);
        if (const auto found = keys_.find(where); found != keys_.end())
            return found->second;
    }
    std::string key;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        key = file_key_text({true, st.st_dev, st.st_ino, {}});
    } else {
        // A name that does not stand as given is a held file only when it
        // is a held file's name in another letter case: the case-blind
        // look-up, which reads its folders, is spared for the work files
        // and tables a command names by the hundred. (Held files have no
        // other names.)
        const bool may_be_held = std::any_of(entries_.begin(), entries_.end(),
                                             [&](const Entry& e) { return may_be_one_absent(e.path, path); });
        key = may_be_held ? file_key_text(file_key(path)) : "?" + path;
    }
    if (kept) {
        const std::lock_guard<std::mutex> lock(keys_mutex_);
        keys_.emplace(where, key);
    }
    return key;
}

FileHold::Entry* FileHold::find(const std::string& path)
{
    const std::string& key = key_of(path);
    for (Entry& e : entries_)
        if (e.key == key)
            return &e;
    return nullptr;
}

const FileHold::Entry* FileHold::find(const std::string& path) const
{
    return const_cast<FileHold*>(this)->find(path);
}

bool FileHold::holds(const std::string& path) const
{
    return !entries_.empty() && find(path) != nullptr;
}

void FileHold::hold(const std::string& path, bool read)
{
    // A model's steps hold their table again at each step.
    if (find(path))
        return;
    // The file that stands in any letter case, settled: it is read, and
    // replaced at the commit, at its name on disk.
    const std::string found = file_lookup_nocase(path);
    {
        // What was found since may have been made or replaced outside the hold.
        const std::lock_guard<std::mutex> lock(keys_mutex_);
        keys_.clear();
    }
    if (find(found))
        return;
    // Another run that will write it goes first: what is read here is what
    // that run put in place.
    // A table and its backup share one lock.
    std::shared_ptr<TableLock> table_lock;
    const std::string lock_path = TableLock::lock_path(found);
    for (const Entry& held : entries_)
        if (held.lock && held.lock->path() == lock_path)
            table_lock = held.lock;
    if (!table_lock)
        table_lock = std::make_shared<TableLock>(found);
    dbase_detail::refuse_second_name(found);
    Entry e{found, file_key_text(file_key(found)), nullptr, nullptr};
    e.lock = std::move(table_lock);
    e.unread = !read;
    // The identity of the file read: looked at again when the file changed
    // while it was read.
    for (int look = 0; look < 16; ++look) {
        e.read_at = clock_now_ns();
        const std::optional<FileIdentity> before = file_identity(found);
        e.original = read ? dbase_detail::read_if_there(found) : nullptr;
        e.read_as = file_identity(found);
        if (before == e.read_as && (!read || bool(e.original) == bool(e.read_as)))
            break;
    }
    e.now = e.original;
    e.generation = ++generations_; // what nothing was kept at
    entries_.push_back(std::move(e));
    // A name looked at before was no held file's: it may be this one's.
    const std::lock_guard<std::mutex> lock(keys_mutex_);
    keys_.clear();
}

std::optional<FileIdentity> FileHold::check_unchanged(const Entry& e) const
{
    const std::optional<FileIdentity> now = file_identity(e.path);
    bool same = false;
    if (!now || !e.read_as)
        same = !now && !e.read_as;
    else if (now->device != e.read_as->device || now->inode != e.read_as->inode)
        same = false; // another file in its place
    else if (*now == *e.read_as && identity_settled(*e.read_as, e.read_at))
        same = true; // not written since it was read
    else if (e.original)
        same = dbase_detail::file_holds(e.path, *e.original);
    else
        same = *now == *e.read_as; // held unread: its times tell
    if (!same)
        dbase_detail::raise_changed_meanwhile(e.path);
    return now;
}

void FileHold::drop_file(Entry& e)
{
    if (!e.file.empty())
        ::unlink(e.file.c_str());
    e.file.clear();
}

void FileHold::load(Entry& e)
{
    if (!e.file.empty()) {
        e.now = dbase_detail::read_whole_file(e.file);
        changed(e);
        drop_file(e);
    } else if (untouched(e)) {
        if (auto bytes = dbase_detail::read_if_there(e.path)) {
            e.now = std::move(bytes);
            changed(e);
        }
    }
}

std::shared_ptr<const std::string> FileHold::bytes(const std::string& path) const
{
    const Entry* e = find(path);
    if (!e)
        return nullptr;
    const std::string disk = disk_file(path);
    std::error_code ec;
    if (!disk.empty())
        return fs::exists(disk, ec) ? dbase_detail::read_whole_file(disk) : nullptr;
    return e->now;
}

std::string FileHold::disk_file(const std::string& path) const
{
    const Entry* e = find(path);
    if (!e)
        return {};
    if (!e->file.empty())
        return e->file;
    return untouched(*e) ? file_lookup_nocase(e->path) : std::string();
}

std::string* FileHold::writable(const std::string& path, long readers, const std::vector<std::pair<int, int>>* changes)
{
    Entry* e = find(path);
    if (e)
        load(*e);
    if (!e || !e->now)
        return nullptr;
    // Its writer may change any byte; the numbers of fields it does not
    // change stand.
    const std::uint64_t before = e->generation;
    std::vector<Entry::Numbers> kept = std::move(e->numbers);
    changed(*e);
    if (changes) {
        std::erase_if(kept, [&](const Entry::Numbers& n) {
            return n.at != before || std::any_of(changes->begin(), changes->end(), [&](const std::pair<int, int>& c) {
                       return n.offset < c.first + c.second && c.first < n.offset + n.field.length;
                   });
        });
        for (Entry::Numbers& n : kept)
            n.at = e->generation;
        e->numbers = std::move(kept);
    }
    // Every held string is made as a std::string (never const), so a string
    // that no one else shares may change.
    if (e->now != e->original && e->now.use_count() == 1 + readers)
        return const_cast<std::string*>(e->now.get());
    // A copy, into the pages of bytes set aside when they are free: fresh
    // pages cost more to touch than the copy itself.
    std::shared_ptr<std::string> copy = fresh_bytes();
    copy->assign(*e->now);
    e->now = std::move(copy); // the same bytes: what is kept of them stands
    return const_cast<std::string*>(e->now.get());
}

const FileHold::Entry::Numbers* FileHold::kept(const std::string& path, const std::string* bytes, int offset,
                                               const Field& field) const
{
    const Entry* e = find(path);
    if (!e || !bytes || e->now.get() != bytes)
        return nullptr;
    for (const Entry::Numbers& n : e->numbers)
        if (n.at == e->generation && n.offset == offset && n.field == field)
            return &n;
    return nullptr;
}

std::shared_ptr<const std::vector<double>> FileHold::numbers(const std::string& path, const std::string* bytes,
                                                             int offset, const Field& field) const
{
    const Entry::Numbers* n = kept(path, bytes, offset, field);
    return n ? n->values : nullptr;
}

std::shared_ptr<const std::vector<double>> FileHold::written(const std::string& path, const std::string* bytes,
                                                             int offset, const Field& field) const
{
    const Entry::Numbers* n = kept(path, bytes, offset, field);
    return n ? n->written : nullptr;
}

void FileHold::keep_numbers(const std::string& path, const std::string* bytes, int offset, const Field& field,
                            std::shared_ptr<const std::vector<double>> numbers,
                            std::shared_ptr<const std::vector<double>> written)
{
    if (numbers)
        keep(path, bytes, {offset, field, std::move(numbers), std::move(written), nullptr});
}

void FileHold::keep_cells(const std::string& path, const std::string* bytes, int offset, const Field& field,
                          std::shared_ptr<const Cells> cells)
{
    if (cells)
        keep(path, bytes, {offset, field, nullptr, nullptr, std::move(cells)});
}

void FileHold::keep(const std::string& path, const std::string* bytes, Entry::Numbers kept)
{
    Entry* e = find(path);
    if (!e || !bytes || e->now.get() != bytes)
        return;
    std::erase_if(e->numbers,
                  [&](const Entry::Numbers& n) { return n.at != e->generation || n.offset == kept.offset; });
    kept.at = e->generation;
    e->numbers.push_back(std::move(kept));
}

std::shared_ptr<const FileHold::Cells> FileHold::cells(const std::string& path, const std::string* bytes, int offset,
                                                       const Field& field) const
{
    const Entry::Numbers* n = kept(path, bytes, offset, field);
    return n ? n->cells : nullptr;
}

std::size_t FileHold::held_room(const std::string& path) const
{
    const Entry* e = find(path);
    return e && e->now ? e->now->capacity() : 0;
}

std::shared_ptr<std::string> FileHold::fresh_bytes()
{
    // Bytes replaced while a table still read them are free once it let go.
    if ((!spare_ || spare_.use_count() != 1) && retired_ && retired_.use_count() == 1)
        spare_ = std::move(retired_);
    retired_.reset();
    std::shared_ptr<const std::string> taken = std::move(spare_);
    if (!taken || taken.use_count() != 1)
        return std::make_shared<std::string>();
    auto bytes = std::const_pointer_cast<std::string>(std::move(taken));
    bytes->clear();
    return bytes;
}

void FileHold::set_aside(std::shared_ptr<const std::string> replaced)
{
    // Only bytes that nothing else will read again (the table it is
    // rebuilt from, at most, which lets go soon): a run holds at most one
    // table more than it reads.
    if (replaced.use_count() == 1)
        spare_ = std::move(replaced);
    else
        retired_ = std::move(replaced);
}

std::shared_ptr<const std::string> FileHold::original(const std::string& path) const
{
    const Entry* e = find(path);
    return e ? e->original : nullptr;
}

bool FileHold::all_live(const std::string& path, const std::string* bytes) const
{
    const Entry* e = find(path);
    return e && bytes && e->live_at == e->generation && e->now.get() == bytes;
}

void FileHold::mark_all_live(const std::string& path, const std::string* bytes)
{
    if (Entry* e = find(path); e && bytes && e->now.get() == bytes)
        e->live_at = e->generation;
}

void FileHold::writes_become(const std::string& path, std::shared_ptr<const std::string> bytes)
{
    if (Entry* e = find(path))
        e->written = std::move(bytes);
}

bool FileHold::copy_keeps(const std::string& from, const std::string& to) const
{
    const Entry* source = find(from);
    const Entry* target = find(to);
    return source && target && source->now && source->file.empty() && target->written &&
           target->now == target->written && target->file.empty();
}

void FileHold::set(const std::string& path, std::shared_ptr<const std::string> bytes)
{
    if (Entry* e = find(path)) {
        drop_file(*e);
        if (e->written)
            bytes = e->written;
        changed(*e);
        // The bytes replaced are kept for the next copy (writable) or table
        // written (fresh_bytes).
        if (e->now && e->now != e->original && e->now != bytes)
            set_aside(std::move(e->now));
        e->now = std::move(bytes);
    }
}

void FileHold::set_file(const std::string& path, const std::string& work, const std::string& identity,
                        const std::optional<FileIdentity>& made)
{
    Entry* e = find(path);
    if (!e) {
        file_put_in_place(work, path);
        return;
    }
    if (e->written) {
        ::unlink(work.c_str());
        set(path, e->written);
        return;
    }
    drop_file(*e);
    changed(*e);
    if (e->now && e->now != e->original)
        set_aside(std::move(e->now));
    e->now = nullptr;
    e->file = work;
    e->file_identity = identity;
    e->file_made = made;
}

void FileHold::commit(const Journal& with, const std::function<void()>& at_commit)
{
    // Every file is written beside its target before the first is renamed,
    // so that a failed write changes none of them, and the renames are
    // journalled, so that a kill among them is finished by the next open.
    std::vector<Entry*> changed;
    Journal journal;
    try {
        for (Entry& e : entries_) {
            if (!e.file.empty()) {
                const std::optional<FileIdentity> read = check_unchanged(e);
                check_replaceable(e.path);
                journal.renames.push_back({fs::absolute(e.file).string(), fs::absolute(e.path).string(),
                                           e.file_identity, e.file_made, true, read});
                changed.push_back(&e);
                continue;
            }
            // A file held unread is written only when its bytes are not
            // those on the disk already.
            if (!e.now || e.now == e.original || (e.original && *e.now == *e.original) ||
                (e.unread && !e.original && dbase_detail::file_holds(e.path, *e.now)))
                continue;
            const std::optional<FileIdentity> read = check_unchanged(e);
            check_replaceable(e.path);
            std::optional<FileIdentity> made;
            const std::string work = dbase_detail::write_beside(e.path, *e.now, &made);
            journal.renames.push_back(
                {fs::absolute(work).string(), fs::absolute(e.path).string(), {}, made, true, read});
            changed.push_back(&e);
        }
    } catch (...) {
        // A work file the hold was given stays its own until it is destroyed.
        for (std::size_t k = 0; k < changed.size(); ++k)
            if (changed[k]->file.empty())
                std::remove(journal.renames[k].work.c_str());
        throw;
    }
    std::vector<bool> given(changed.size());
    // The file each rename puts in place, which the hold holds from then on.
    std::vector<std::optional<FileIdentity>> placed(changed.size());
    for (std::size_t k = 0; k < changed.size(); ++k) {
        given[k] = !changed[k]->file.empty();
        placed[k] = file_identity(journal.renames[k].work);
    }
    journal.renames.insert(journal.renames.end(), with.renames.begin(), with.renames.end());
    journal.removals.insert(journal.removals.end(), with.removals.begin(), with.removals.end());
    bool committed = false;
    try {
        journal_commit(journal, [&] {
            committed = true;
            // The journal owns the work files from here on.
            for (Entry* e : changed)
                e->file.clear();
            if (at_commit)
                at_commit();
        });
    } catch (...) {
        if (!committed)
            for (std::size_t k = 0; k < changed.size(); ++k)
                if (!given[k])
                    std::remove(journal.renames[k].work.c_str());
        throw;
    }
    for (std::size_t k = 0; k < changed.size(); ++k) {
        Entry& e = *changed[k];
        if (given[k]) {
            // Its bytes are the file's now, read from the disk when asked for.
            e.unread = true;
            e.now = e.original = nullptr;
            this->changed(e);
        } else {
            e.original = e.now;
        }
        // Another file found there already was put there by someone else:
        // its next commit is refused.
        e.read_at = clock_now_ns();
        const std::optional<FileIdentity> now = file_identity(e.path);
        e.read_as =
            now && placed[k] && now->device == placed[k]->device && now->inode == placed[k]->inode ? now : placed[k];
    }
    // The files put in place, and made, have keys of their own now: the
    // names known for each are its names still.
    for (Entry* e : changed) {
        std::string key = file_key_text(file_key(e->path));
        if (key == e->key)
            continue;
        const std::lock_guard<std::mutex> lock(keys_mutex_);
        for (auto& [name, known] : keys_)
            if (known == e->key)
                known = key;
        e->key = std::move(key);
    }
}

} // namespace qv::dbase

// The hold of table files in memory for a command of many steps, beside
// the table reader and writer (dbase.h) that read and write through it.
#pragma once

#include "platform/dbase.h"
#include "platform/filereplace.h"
#include "platform/journal.h"
#include "platform/tablelock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv::dbase {

// Files held in memory while a command of many steps works on them: while
// a hold is active, a Table of a held path reads the held bytes, and a
// TableWriter or copy_file_over whose target is held replaces the held
// bytes instead of the file. The files on disk change only at commit(),
// each built beside its target and renamed over it; a hold destroyed
// without commit leaves them as they were. One hold is active at a time.
// A held table written larger than is worth holding is held as a finished
// work file beside its target (set_file), which a Table reads from disk.
// Held files are one file however they are named (file_key): in any letter
// case, through "..", a linked folder or a hard link. A commit replaces a
// file only while it is the one the hold read; one that another program
// replaced or changed meanwhile stays, and the commit changes nothing. A
// file with another name (a hard link) is refused when it is held.
// Each held file is locked (TableLock) from before it is read until the
// hold is gone, so two runs never write one table from the same read.
class FileHold {
public:
    FileHold();
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    // The active hold, nullptr when there is none.
    static FileHold* current();
    bool holds(const std::string& path) const;
    // Holds `path` with its present bytes (a missing file is held as
    // missing); commit() writes the held files in this order. A file the
    // command writes whole without reading it first is held unread: its
    // bytes are read from the disk only when asked for before it is written,
    // so that a large old table costs nothing to replace.
    void hold(const std::string& path, bool read = true);
    // The bytes as held now and as read by hold(); nullptr for a missing
    // file or a path not held.
    std::shared_ptr<const std::string> bytes(const std::string& path) const;
    std::shared_ptr<const std::string> original(const std::string& path) const;
    void set(const std::string& path, std::shared_ptr<const std::string> bytes);
    // The same with the bytes in `work`, a finished durable work file beside
    // `path`, which the hold owns from now on: commit() renames it over
    // `path`, and the hold removes it when it is replaced or not committed.
    // `identity` is the work file's as its writer made it (Journal::Rename).
    // `made` is the work file as its writer's descriptor found it.
    void set_file(const std::string& path, const std::string& work, const std::string& identity = {},
                  const std::optional<FileIdentity>& made = {});
    // The file whose bytes a reader of `path` reads from the disk: the work
    // file given to set_file, or `path` itself while it is held unread;
    // empty when the held bytes are in memory (or `path` is not held).
    std::string disk_file(const std::string& path) const;
    // From now on a write of `path` (set, a copy or a table written over it)
    // leaves it holding `bytes`: a backup that is to hold what a file was
    // before a command of many steps, whatever each step copies to it, and
    // that shares no bytes with the file the steps write in place.
    void writes_become(const std::string& path, std::shared_ptr<const std::string> bytes);
    // Whether a copy of `from` over `to` would leave the hold as it is: `to`
    // holds what its writes become already, and `from` is held in memory.
    bool copy_keeps(const std::string& from, const std::string& to) const;
    // The bytes held now for `path`, to be changed in place: these very
    // bytes when nothing shares them but `readers` tables that read them and
    // they are not the bytes as read, else a copy of them, held from now
    // on. Null for a missing file or a path not held.
    // A writer that changes only the bytes `changes` (offset in a record,
    // length) of each record keeps the numbers read of other fields.
    std::string* writable(const std::string& path, long readers,
                          const std::vector<std::pair<int, int>>* changes = nullptr);
    // The numbers of a field (at `offset` in each record) of the held bytes
    // `bytes` as Table::numbers reads them, when kept since they were read
    // or written (keep_numbers); null otherwise. Kept only while those bytes
    // are what the hold holds and no write has changed the field.
    std::shared_ptr<const std::vector<double>> numbers(const std::string& path, const std::string* bytes, int offset,
                                                       const Field& field) const;
    // With `written`, the bytes of every cell of the field are those of the
    // value whose key (a number, or a NaN of its own for Null, True and
    // False) it holds: a write in place of the next values need touch only
    // the cells whose value changed.
    void keep_numbers(const std::string& path, const std::string* bytes, int offset, const Field& field,
                      std::shared_ptr<const std::vector<double>> numbers,
                      std::shared_ptr<const std::vector<double>> written = nullptr);
    // The keys kept with the numbers of the field, when kept with them.
    std::shared_ptr<const std::vector<double>> written(const std::string& path, const std::string* bytes, int offset,
                                                       const Field& field) const;
    // What the cells of a field written in place from cells given encoded
    // hold: every distinct cell's bytes one after another, and for each
    // record the one it holds. Kept as the numbers are.
    struct Cells {
        std::string bytes;
        std::vector<std::int32_t> of;
    };
    void keep_cells(const std::string& path, const std::string* bytes, int offset, const Field& field,
                    std::shared_ptr<const Cells> cells);
    std::shared_ptr<const Cells> cells(const std::string& path, const std::string* bytes, int offset,
                                       const Field& field) const;
    // An empty string for a writer's new bytes of a held file: the pages of
    // the bytes set aside when nothing else holds them, else new ones.
    std::shared_ptr<std::string> fresh_bytes();
    // The room of the bytes held in memory now for `path` (their capacity),
    // 0 when none are: nothing is read.
    std::size_t held_room(const std::string& path) const;
    // Whether `bytes`, held now for `path`, were found with every record's
    // deletion flag a blank (live, as written here) and nothing has written
    // them since (set, writable): a table opened on them again, and a rebuild
    // in place, need not look at each record's flag.
    bool all_live(const std::string& path, const std::string* bytes) const;
    void mark_all_live(const std::string& path, const std::string* bytes);
    // Writes every held file whose bytes changed, beside it, and renames
    // them, with the renames of `with` (work files beside their targets,
    // absolute paths), under one journal; the hold stays active.
    void commit(const Journal& with = {}, const std::function<void()>& at_commit = {});

private:
    struct Entry {
        std::string path, key;
        std::shared_ptr<const std::string> original, now;
        // Advanced by every change of the held bytes: what is kept of them
        // (all_live, the numbers) stands while it was kept at this one.
        std::uint64_t generation = 0;
        std::uint64_t live_at = 0;                  // the generation last found all live, or 0
        std::shared_ptr<const std::string> written; // what a write leaves, when set
        std::string file;                           // a work file holding `now` in its place (set_file), or empty
        std::string file_identity;                  // the work file's, as written, or empty
        std::optional<FileIdentity> file_made;      // the work file as its writer made it, when known
        bool unread = false;                        // held without its bytes, which are the disk's until a write
        // The file at `path` as the hold read it (or as its last commit left
        // it), none where no file stood: a commit replaces only that file.
        std::optional<FileIdentity> read_as;
        long long read_at = 0; // the clock when it was read
        struct Numbers {
            int offset = 0;
            Field field;
            std::shared_ptr<const std::vector<double>> values;
            std::shared_ptr<const std::vector<double>> written; // see keep_numbers
            std::shared_ptr<const Cells> cells;                 // see keep_cells
            std::uint64_t at = 0;                               // the generation they were kept at
        };
        std::vector<Numbers> numbers;    // see numbers()
        std::shared_ptr<TableLock> lock; // taken before the read, let go with the hold
    };
    // The held bytes of `e` change (or are given up): whatever was kept of
    // them goes.
    void changed(Entry& e)
    {
        e.generation = ++generations_;
        e.numbers.clear();
    }
    std::uint64_t generations_ = 0;
    // Whether `e` is held unread and nothing has written it since.
    static bool untouched(const Entry& e) { return e.unread && !e.now && e.file.empty(); }
    // Turns `e` into held bytes in memory: its work file or the unread file read.
    void load(Entry& e);
    static void drop_file(Entry& e);
    Entry* find(const std::string& path);
    const Entry* find(const std::string& path) const;
    // The numbers kept for a field of `bytes`, while they are the file's now.
    const Entry::Numbers* kept(const std::string& path, const std::string* bytes, int offset, const Field& field) const;
    // Keeps what was read or written of a field of `bytes`, in the place of
    // what was kept of it, while they are the file's now.
    void keep(const std::string& path, const std::string* bytes, Entry::Numbers kept);
    // The file's key (file_key): its device and inode where it stands.
    std::string key_of(const std::string& path) const;
    // Refuses the commit of `e` when the file at its name is no longer the
    // one the hold read: another program replaced or changed it meanwhile.
    // What it found there, which the journal then holds the file to.
    std::optional<FileIdentity> check_unchanged(const Entry& e) const;
    std::vector<Entry> entries_;
    // The keys of absolute paths asked about during the hold: a model's
    // steps ask for the same few tables hundreds of times, and each key
    // costs a stat (and the case-blind look-up, for a name that does not
    // stand but may be a held file's). A key stays true while the
    // held files stand as they are: a hold or a commit, which may make a
    // file or put another in its place, starts the cache anew.
    mutable std::unordered_map<std::string, std::string> keys_;
    mutable std::mutex keys_mutex_;
    // Keeps replaced bytes for fresh_bytes: as spare_ when nothing reads
    // them any more, else as retired_ until their reader lets go.
    void set_aside(std::shared_ptr<const std::string> replaced);
    // Held bytes that were replaced and that nothing reads any more.
    std::shared_ptr<const std::string> spare_;
    // The bytes last replaced while a table still read them (a rebuild's
    // source): spare once that table is gone.
    std::shared_ptr<const std::string> retired_;
};

} // namespace qv::dbase

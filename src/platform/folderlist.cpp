// Folder listings and the kept listings of look-ups (see folderlist.h).
#include "platform/folderlist.h"

#include "platform/state_registry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace qv {

namespace folderlist_detail {
namespace {

using Clock = std::chrono::steady_clock;

// How long a change of a folder is taken as the program's own write, and how
// long after its last change a folder's listing may hide a change made
// within the same tick of its clock: a tick of the kernel's coarse clock,
// or two seconds on a file system that keeps whole seconds (or two).
constexpr std::chrono::seconds own_window{2};
constexpr std::int64_t racy_fine = 50'000'000;
constexpr std::int64_t racy_coarse = 2'000'000'000;

std::atomic<std::uint64_t> listings{0};

std::string ascii_upper(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// One folder's names as last read, by their capitals.
struct Kept {
    bool read = false;
    std::unordered_multimap<std::string, std::string> by_upper; // a name by its capitals
    // The folder when last looked at; whether it changed too lately to vouch
    // for the listing; whether the listing was read at it, not carried over a
    // change taken as the program's own.
    struct stat seen {};
    bool racy = false;
    bool verified = false;
    Clock::time_point own_until{};
};

std::mutex mutex;
std::unordered_map<std::string, Kept> kept;

void forget()
{
    const std::lock_guard<std::mutex> lock(mutex);
    kept.clear();
    listings = 0;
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

bool current(const Kept& k, const struct stat& folder, FolderTrust trust)
{
    if (!k.read)
        return false;
    if (trust == FolderTrust::own_writes && Clock::now() <= k.own_until)
        return true;
    return k.verified && same_folder(k.seen, folder) && !k.racy;
}

// The kept listing of `key`, read again unless it is current; null when the
// folder cannot be read. The mutex is held.
Kept* listing(const std::string& key, FolderTrust trust)
{
    struct stat folder {};
    if (::stat(key.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        kept.erase(key);
        return nullptr;
    }
    Kept& k = kept[key];
    if (current(k, folder, trust)) {
        if (!same_folder(k.seen, folder)) {
            k.seen = folder;
            k.verified = false;
        }
        k.racy = racy(folder);
        return &k;
    }
    // The folder is looked at before it is read: a change during the read
    // shows at the next look.
    const std::optional<std::vector<FolderEntry>> entries = folder_list(key);
    if (!entries) {
        kept.erase(key);
        return nullptr;
    }
    k.read = true;
    k.verified = true;
    k.seen = folder;
    k.racy = racy(folder);
    k.by_upper.clear();
    k.by_upper.reserve(entries->size());
    for (const FolderEntry& entry : *entries)
        k.by_upper.emplace(ascii_upper(entry.name), entry.name);
    return &k;
}

} // namespace

// A test's folders are not the next test's.
const bool kept_reset = register_state_reset(forget);

} // namespace folderlist_detail

std::optional<std::vector<FolderEntry>> folder_list(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return std::nullopt;
    ++folderlist_detail::listings;
    std::vector<FolderEntry> entries;
    entries.reserve(64);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        entries.push_back({std::string(name), entry->d_type});
    }
    ::closedir(dir);
    return entries;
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

std::uint64_t folder_listings()
{
    return folderlist_detail::listings;
}

std::optional<std::vector<std::string>> folder_names_nocase(const std::string& folder, std::string_view name,
                                                            FolderTrust trust)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    const folderlist_detail::Kept* k = folderlist_detail::listing(folderlist_detail::folder_key(folder), trust);
    if (k == nullptr)
        return std::nullopt;
    std::vector<std::string> names;
    const auto [from, to] = k->by_upper.equal_range(folderlist_detail::ascii_upper(name));
    for (auto it = from; it != to; ++it)
        names.push_back(it->second);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> folder_names_starting(const std::string& folder, std::string_view prefix)
{
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    const folderlist_detail::Kept* k =
        folderlist_detail::listing(folderlist_detail::folder_key(folder), FolderTrust::unchanged);
    std::vector<std::string> names;
    if (k == nullptr)
        return names;
    const std::string upper = folderlist_detail::ascii_upper(prefix);
    for (const auto& [key, name] : k->by_upper)
        if (key.starts_with(upper) && name.starts_with(prefix))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

void folder_write_noted(const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::string key = folderlist_detail::folder_key(folderlist_detail::folder_of(path));
    const std::lock_guard<std::mutex> lock(folderlist_detail::mutex);
    folderlist_detail::Kept& k = folderlist_detail::kept[key];
    struct stat folder {};
    if (::stat(key.c_str(), &folder) != 0 || !folderlist_detail::current(k, folder, FolderTrust::own_writes)) {
        // Behind the folder already: read again at the next look.
        k.read = false;
        k.by_upper.clear();
    } else if (!name.empty()) {
        std::string upper = folderlist_detail::ascii_upper(name);
        const auto [from, to] = k.by_upper.equal_range(upper);
        if (std::none_of(from, to, [&](const auto& entry) { return entry.second == name; }))
            k.by_upper.emplace(std::move(upper), name);
    }
    k.own_until = folderlist_detail::Clock::now() + folderlist_detail::own_window;
}

} // namespace qv

// Full and workspace-relative file references.
#include "workspace/references.h"

#include "platform/file_lookup.h"
#include "platform/filekey.h"
#include "shell/paths.h"
#include "shell/state.h"
#include "shell/text.h"
#include "shell/trace.h"

#include <filesystem>

namespace qv {

namespace references_detail {
namespace {
// The workspace folder of the rule, with one separator at its end.
std::string workspace_form(std::string_view label)
{
    const std::string base = trim_blanks(label).empty() ? shell.workspace_folder : std::string(label);
    std::string folder = path_strip_backslash(path_expand(base));
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// Whether two folders are one: two spellings of a folder that stands, as
// every file is compared; a name written on a system with drive letters in
// any letter case; any other folder that is not there only as named alike.
bool references_same_folder(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (a.size() >= 2 && a[1] == ':')
        return to_upper(a) == to_upper(b);
    const FileKey key = file_key(a);
    return key.stands && key == file_key(b);
}

std::string in_workspace(std::string_view name, std::string_view label)
{
    return path_expand(workspace_form(label) + std::string(name));
}
} // namespace
} // namespace references_detail

bool reference_is_full(std::string_view reference)
{
    if (reference.empty())
        return false;
    return reference[0] == '/' || reference[0] == '\\' || (reference.size() >= 2 && reference[1] == ':');
}

std::string fullpath_yesno(std::string_view file_name, std::string_view workspace_label, bool full_paths)
{
    return guarded("fullpath_yesno", [&]() -> std::string {
        const std::string name(file_name);
        if (name.empty())
            return {};
        if (full_paths)
            return reference_is_full(name) ? name : references_detail::in_workspace(name, workspace_label);
        std::string folder, file;
        splitname(name, folder, file);
        if (references_detail::references_same_folder(to_native_separators(folder),
                                                      references_detail::workspace_form(workspace_label)))
            return file;
        return name;
    });
}

std::string reference_fullpath(std::string& reference, std::string_view workspace_label)
{
    if (!reference.empty() && !reference_is_full(reference))
        reference = references_detail::in_workspace(path_filename(reference), workspace_label);
    return reference;
}

} // namespace qv

// Helpers of the project tests: project files and recent lists written
// into the test's workspace.
#pragma once

#include "project/state.h"
#include "support/test_env.h"
#include "workspace/projectfile.h"
#include "workspace/projectrecord.h"
#include "workspace/recentprojects.h"
#include "workspace/state.h"

#include <string>
#include <vector>

namespace qv::test {

inline std::string record_bytes(const ProjectRecord& record)
{
    const ProjectRecordBytes bytes = encode(record);
    return std::string(bytes.begin(), bytes.end());
}

// A record as environment_defaults leaves it, with a version.
inline ProjectRecord default_record(float version = 7.4f)
{
    environment_defaults();
    ProjectRecord record = qv::workspace.project_record;
    record.version = version;
    return record;
}

// The recent list's records, as the file holds them, blanks removed.
inline std::vector<std::string> recent_entries_on_disk()
{
    const std::string bytes = read_file(recent_list_path());
    std::vector<std::string> entries;
    for (std::size_t at = 0; at + recent_record_length <= bytes.size(); at += recent_record_length)
        entries.push_back(record_field(bytes.substr(at, recent_record_length)));
    return entries;
}

inline void write_recent_list(const std::vector<std::string>& entries, const std::string& tail = {})
{
    std::string bytes;
    for (const std::string& entry : entries)
        bytes += record_text(entry, recent_record_length);
    write_file(recent_list_path(), bytes + tail);
}

} // namespace qv::test

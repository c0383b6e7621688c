// Kills at a chosen point: `body` runs in a forked copy of the test, which
// kills itself with SIGKILL the nth time it reaches `where`, as a kill -9 at
// that moment would.
#pragma once

#include "platform/faults.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

// Whether the copy was killed there (false: `body` ended first).
inline bool killed_at(FaultPoint where, long nth, const std::function<void()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
#if defined(__SANITIZE_THREAD__)
        // The sanitizer keeps the parent's kept threads on its books in the
        // copy, and a thread the copy starts may be given one's id: under it
        // the copy works its parts on its own thread.
        ::setenv("QUORVAN_CORES", "1", 1);
#endif
        inject_kill(where, nth);
        body();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Makes `folder` hold exactly `wanted` (names and bytes, as folder_files
// gives them) again, for the next kill.
inline void restore_files(const TempFolder& folder, const std::map<std::string, std::string>& wanted)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        std::filesystem::remove_all(entry.path());
    for (const auto& [name, bytes] : wanted)
        write_file(folder.file(name), bytes);
}

// The user's files in `folder`: not the session's work tables (*.tyd) nor
// the work files of a killed writer (".~...").
inline std::map<std::string, std::string> user_files(const TempFolder& folder)
{
    auto found = folder_files(folder.str());
    std::erase_if(found, [](const auto& e) { return e.first.ends_with(".tyd") || e.first.starts_with(".~"); });
    return found;
}

// Fails the test for every work file of a killed writer left in `folder`.
inline void expect_no_work_files(const TempFolder& folder)
{
    for (const auto& [name, bytes] : folder_files(folder.str()))
        EXPECT_FALSE(name.starts_with(".~")) << "a work file is left: " << name;
}

} // namespace qv::test

// What the benchmarks start from: a folder of their own, removed at the end,
// and the program's start state with a scripted driver that never waits.
#pragma once

#include "platform/files.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/state.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace qv::bench {

class BenchFolder {
public:
    explicit BenchFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("quorvan-bench-" + name + "-" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Closes every file and resets the program's state, with `ui` as driver and
// `folder` as workspace, application and program folder, in interactive mode.
inline void program_reset(ScriptedUi& ui, const BenchFolder& folder)
{
    file_close_all();
    reset_program_state();
    set_ui_driver(&ui);
    ui.clear_transcript();
    shell.workspace_folder = shell.application_folder = shell.program_folder = folder.str();
    shell.io_mode = io::interactive;
}

} // namespace qv::bench

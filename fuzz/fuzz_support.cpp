// The shared frame of the fuzz targets.
#include "fuzz_support.h"

#include "platform/files.h"
#include "platform/run_error.h"
#include "platform/scripted_ui.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "project/questions.h"
#include "shell/state.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::fuzz {

namespace {

// The folder of this process, removed when it ends.
struct Workspace {
    fs::path path = fs::temp_directory_path() / ("quorvan-fuzz-" + std::to_string(::getpid()));
    Workspace() { fs::create_directories(path); }
    ~Workspace()
    {
        // The error-code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& workspace()
{
    // Created on the first call and shared by every later one; being static, it lives until the
    // process exits.
    static const Workspace folder;
    return folder.path;
}

void empty_workspace()
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(workspace(), ec))
        fs::remove_all(entry.path(), ec);
}

} // namespace

// The views point into `data` and hold no copy. At least one part comes back even for empty input,
// so callers may use the first without a check. With `parts` 2, three separated pieces a, b, c
// give "a" and then b and c still joined by their separator.
std::vector<std::string_view> split_members(const std::uint8_t* data, std::size_t size, std::size_t parts)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        const std::size_t at = rest.find(member_separator);
        if (at == std::string_view::npos)
            break;
        out.push_back(rest.substr(0, at));
        rest.remove_prefix(at + member_separator.size());
    }
    out.push_back(rest);
    return out;
}

std::string workspace_file(const std::string& name)
{
    return (workspace() / name).string();
}

std::string write_member(const std::string& name, std::string_view bytes)
{
    const std::string path = workspace_file(name);
    // The stream closes on return, so the bytes are written out before a caller opens the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void run(const std::function<void()>& body)
{
    // Files left open by an earlier input are closed before the state is reset and the folder
    // emptied.
    file_close_all();
    reset_program_state();
    empty_workspace();
    auto ui = std::make_unique<ScriptedUi>();
    ui->record_yields = false;
    for (int k = 0; k < 64; ++k)
        ui->queue_reply(reply::yes);
    set_ui_driver(ui.get());
    shell.program_folder = workspace().string();
    shell.application_folder = workspace().string();
    shell.workspace_folder = workspace().string();
    shell.io_mode = io::interactive;
    try {
        body();
    } catch (const ProgramEnd&) {
    } catch (const UnexpectedInteraction&) {
    }
    // Reached after a normal end and after both accepted exceptions. The driver is detached before
    // `ui` destroys it, so no pointer to it is left behind.
    file_close_all();
    set_ui_driver(nullptr);
}

} // namespace qv::fuzz

// Test environment.
#include "support/test_env.h"

#include "platform/files.h"
#include "platform/state_registry.h"
#include "platform/ui_driver.h"
#include "shell/state.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv::test {

TempFolder::TempFolder()
{
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("quorvan-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string fixture_path(const std::string& name)
{
    return std::string(QUORVAN_FIXTURES) + "/" + name;
}

void ProgramTest::SetUp()
{
    file_close_all();
    reset_program_state();
    set_ui_driver(&ui);
    shell.program_folder = workspace.str();
    shell.application_folder = workspace.str();
    shell.workspace_folder = workspace.str();
    shell.io_mode = io::interactive;
}

void ProgramTest::TearDown()
{
    file_close_all();
    set_ui_driver(nullptr);
    reset_program_state();
}

}  // namespace qv::test

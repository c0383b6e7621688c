// What every test starts from: program state reset, a scripted ui driver
// in place, and a temporary folder of its own as workspace.
#pragma once

#include "platform/scripted_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qv::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
std::string fixture_path(const std::string& name);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedUi ui;
    TempFolder workspace;
};

}  // namespace qv::test

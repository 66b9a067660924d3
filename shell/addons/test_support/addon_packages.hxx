// Fixture for the add-on manager's tests: a temporary application folder with
// packages under "Addons\", copies of the test module, and its start/stop log.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

class AddonPackages : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Addons\<folder>\<folder>.xml with the text, and Addons\<folder>\bin\ when asked.
    void add_package(const std::string& folder, const std::string& xml, bool bin = true);
    // A copy of the test module at Addons\<folder>\<relative> (sub-folders made as needed).
    void add_module(const std::string& folder, const std::string& relative);
    // A file of other bytes at Addons\<folder>\<relative>.
    void add_file(const std::string& folder, const std::string& relative, const std::string& bytes);
    // The lines the test modules logged ("start name.dll", "stop name.dll"), oldest first.
    std::vector<std::string> module_log() const;

    std::string root_;      // the application folder, with a trailing backslash
    std::string packages_;  // root_ + "Addons\\"

private:
    std::string previous_folder_;
};

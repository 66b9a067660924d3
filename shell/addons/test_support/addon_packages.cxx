#include "shell/addons/test_support/addon_packages.hxx"

#include <sstream>

#include "appframe/addons.h"
#include "appframe/paths.h"
#include "platform/files/path_hooks.hxx"
#include "test_support.hxx"

namespace {
const char* const kLogVariable = "APPFRAME_ADDON_TEST_LOG";

void make_parent_folders(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    ASSERT_EQ(0u, directory_create_recursive(path.substr(0, slash).c_str())) << path;
}
}  // namespace

void AddonPackages::SetUp() {
    root_ = test_support::make_temp_dir("addons");
    packages_ = root_ + "Addons\\";
    previous_folder_ = platform::application_folder();
    platform::set_application_folder(root_.c_str());
    SetEnvironmentVariableA(kLogVariable, (root_ + "modules.log").c_str());
}

void AddonPackages::TearDown() {
    UnloadAddons();
    platform::set_application_folder(previous_folder_.c_str());
    SetEnvironmentVariableA(kLogVariable, nullptr);
}

void AddonPackages::add_package(const std::string& folder, const std::string& xml, bool bin) {
    std::string path = packages_ + folder + "\\" + folder + ".xml";
    make_parent_folders(path);
    ASSERT_TRUE(test_support::write_file(path, xml));
    if (!bin) return;
    ASSERT_EQ(0u, directory_create_recursive((packages_ + folder + "\\bin").c_str()));
}

void AddonPackages::add_module(const std::string& folder, const std::string& relative) {
    std::string path = packages_ + folder + "\\" + relative;
    make_parent_folders(path);
    ASSERT_TRUE(CopyFileA((test_support::bin_dir() + "addon_test_module.dll").c_str(), path.c_str(), FALSE)) << path;
}

void AddonPackages::add_file(const std::string& folder, const std::string& relative, const std::string& bytes) {
    std::string path = packages_ + folder + "\\" + relative;
    make_parent_folders(path);
    ASSERT_TRUE(test_support::write_file(path, bytes));
}

std::vector<std::string> AddonPackages::module_log() const {
    std::istringstream text(test_support::read_file(root_ + "modules.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

#include "path_environment.hxx"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "platform/files/path_hooks.hxx"
#include "test_support.hxx"

namespace path_test {
namespace {

DWORD fake_string(DWORD number, char* buffer, DWORD size) {
    const char* text = number == kNumberedFolder ? "NumberedDir"
                       : number == 36864         ? kProductFolder
                       : number == 36896         ? kTemporaryFolder
                       : number == 62753         ? kOpenFailure
                                                 : nullptr;
    if (!text) return 0;
    lstrcpynA(buffer, text, static_cast<int>(size));
    return static_cast<DWORD>(std::strlen(buffer));
}

const char* fake_caption() { return kCaption; }

class PathEnvironment : public testing::Environment {
public:
    void SetUp() override {
        platform::set_application_folder(app_dir().c_str());
        platform::set_resource_string_proc(fake_string);
        platform::set_application_caption_proc(fake_caption);
    }
};

[[maybe_unused]] testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new PathEnvironment);

}  // namespace

const std::string& app_dir() {
    static const std::string dir = test_support::make_temp_dir("app");
    return dir;
}

}  // namespace path_test

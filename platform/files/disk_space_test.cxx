#include <gtest/gtest.h>

#include <string>

#include "appframe/files.h"
#include "platform/files/disk_space.hxx"
#include "test_support/path_environment.hxx"

namespace {

ULONGLONG whole(const VAR64& value) { return (ULONGLONG(value.hi) << 32) | value.lo; }

}  // namespace

TEST(DiskSpace, RootsAreTheDriveOrTheNetworkShare) {
    struct Case {
        const char* path;
        const char* root;
    } cases[] = {
        {"C:\\a\\b.txt", "C:\\"},
        {"Z:\\", "Z:\\"},
        {"\\\\server\\share\\a\\b", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
    };
    for (const Case& c : cases) {
        char root[MAX_PATH] = "";
        ASSERT_TRUE(platform::disk_space_root(c.path, root)) << c.path;
        EXPECT_STREQ(c.root, root);
    }
}

TEST(DiskSpace, NullPathMeansTheApplicationFoldersDrive) {
    const std::string root = path_test::app_dir().substr(0, 3);
    ULARGE_INTEGER free_expected{}, total_expected{};
    ASSERT_TRUE(GetDiskFreeSpaceExA(root.c_str(), &free_expected, &total_expected, nullptr));
    VAR64 free_bytes = {1, 1};
    ASSERT_EQ(0u, file_disk_space_size(nullptr, nullptr, &free_bytes));
    // Other programs write to the same disk meanwhile: allow a little movement.
    const ULONGLONG slack = 64ull << 20;
    EXPECT_NEAR(double(free_expected.QuadPart), double(whole(free_bytes)), double(slack));
    VAR64 total = {}, free_again = {};
    ASSERT_EQ(0u, file_disk_space_size((path_test::app_dir() + "x\\y.dat").c_str(), &total, &free_again));
    EXPECT_EQ(total_expected.QuadPart, whole(total));
    EXPECT_GE(whole(total), whole(free_again));
    EXPECT_EQ(0u, file_disk_space_size("relative\\name", &total, nullptr));  // in the application folder
}

TEST(DiskSpace, AMissingDriveFailsWithClearedOutputs) {
    if (GetDriveTypeA("Q:\\") != DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "Q: exists here";
    VAR64 total = {1, 1}, free_bytes = {1, 1};
    EXPECT_EQ(0xFFFFFFFFu, file_disk_space_size("Q:\\data", &total, &free_bytes));
    EXPECT_EQ(0u, whole(total));
    EXPECT_EQ(0u, whole(free_bytes));
}

// Cabinets as the host and the other modules see them: the two exports, and a
// folder packed and unpacked across the boundary.
#include <string>

#include "test_support/library.hxx"

namespace {
using Convert = DWORD(__stdcall*)(const char*, const char*);
}  // namespace

TEST_F(LibraryExports, CabinetFunctionsAreExportedUndecorated) {
    expect_exports({"cab_to_dir", "dir_to_cab"});
    EXPECT_EQ(nullptr, proc<FARPROC>("cab_to_dir@8"));
    EXPECT_EQ(nullptr, proc<FARPROC>("dir_to_cab@8"));
}

TEST_F(LibraryExports, CabinetRoundTripAcrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    const std::string dir = test_support::make_temp_dir("cabdll"), src = dir + "src\\", out = dir + "out\\";
    CreateDirectoryA(src.c_str(), nullptr);
    ASSERT_TRUE(test_support::write_file(src + "one.txt", "one"));
    ASSERT_TRUE(test_support::write_file(src + "two.txt", "two"));
    ASSERT_EQ(0u, proc<Convert>("dir_to_cab")(src.c_str(), (dir + "pack.cab").c_str()));
    ASSERT_EQ(0u, proc<Convert>("cab_to_dir")((dir + "pack.cab").c_str(), out.c_str()));
    EXPECT_EQ("one", test_support::read_file(out + "one.txt"));
    EXPECT_EQ("two", test_support::read_file(out + "two.txt"));
    EXPECT_EQ(0xFFFFFFFFu, proc<Convert>("dir_to_cab")(src.c_str(), (dir + "pack.zip").c_str()));
}

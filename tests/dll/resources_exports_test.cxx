// Whole binary resources copied to files, as a module calls the library for them.
#include <string>

#include "appframe/resources.h"
#include "test_support/library.hxx"

namespace {

using RegisterSelfProc = DWORD(__stdcall*)(HMODULE, HMODULE*);
using UnregisterProc = DWORD(__stdcall*)(HMODULE);
using CopyProc = DWORD(__stdcall*)(const char*, FILETYPE, const char*, const char*);

}  // namespace

TEST_F(LibraryExports, AResourceOfARegisteredModuleIsCopiedToARealFile) {
    auto register_self = proc<RegisterSelfProc>("resource_file_register_self");
    auto unregister = proc<UnregisterProc>("resource_file_unregister");
    auto copy = proc<CopyProc>("resource_copy_to_file");
    ASSERT_TRUE(register_self && unregister && copy);
    HMODULE overlay = LoadLibraryA((test_support::bin_dir() + "Resources\\overlay_a.fll").c_str());
    ASSERT_NE(nullptr, overlay);
    HMODULE registered = nullptr;
    ASSERT_EQ(0u, register_self(overlay, &registered));
    const std::string dir = test_support::make_temp_dir("res_copy_dll");
    const std::string name = dir + "payload";

    // Type 41 is a text file: the name gains ".txt"; an existing file is replaced whole.
    test_support::write_file(name + ".txt", "old contents, longer than the resource itself");
    EXPECT_EQ(0u, copy(name.c_str(), 41, "PAYLOAD", MAKEINTRESOURCEA(10)));
    EXPECT_EQ("resource payload of A", test_support::read_file(name + ".txt"));
    // A resource nobody has writes nothing; a folder that does not exist cannot take the file.
    EXPECT_EQ(APPFRAME_FAIL, copy((dir + "none").c_str(), 0, "MISSING", MAKEINTRESOURCEA(10)));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir + "none").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, copy((dir + "no_folder\\x").c_str(), 0, "PAYLOAD", MAKEINTRESOURCEA(10)));

    // Once the module is forgotten its resources are not found.
    EXPECT_EQ(0u, unregister(overlay));
    EXPECT_EQ(APPFRAME_FAIL, copy((dir + "after").c_str(), 0, "PAYLOAD", MAKEINTRESOURCEA(10)));
    FreeLibrary(overlay);
}

// The command line, paths and file types as the host and the other modules see them.
#include <string>

#include "test_support/library.hxx"

namespace {
using SwitchExists = int(__stdcall*)(DWORD);
using StringGet = DWORD(__stdcall*)(DWORD, char*, DWORD);
using GetExtension = const char*(__stdcall*)(int);
using Register = DWORD(__stdcall*)(char*, int*);
using MakeN = DWORD(__stdcall*)(char*, const char*, const char*, const char*, DWORD);
using Split = DWORD(__stdcall*)(const char*, char*, DWORD, char*, DWORD, char*, DWORD, int*);
using ShellPath = DWORD(__stdcall*)(const GUID&, DWORD, char*, DWORD, const char*, const char*);
using PathText = DWORD(__stdcall*)(const char*);
using SameFile = BOOL(__stdcall*)(const char*, const char*);
}  // namespace

TEST_F(LibraryExports, PathAndCommandLineFunctionsAreExportedUndecorated) {
    expect_exports({"command_line_switch_exists", "command_line_string_get", "command_line_int_get",
                    "command_line_float_get", "command_line_switch_clear", "file_path_qualify", "file_path_make_n",
                    "file_path_split", "file_name_length", "file_name_temp", "file_name_validate",
                    "file_is_full_path", "file_is_network_path", "file_generate_unique_name", "file_app_dir",
                    "file_shell_path_make", "file_shell_path_make_temp", "file_type_register",
                    "get_file_extension", "find_file_extension", "is_same_file", "add_user_write_permission",
                    "directory_copy", "directory_create", "directory_create_recursive", "directory_delete",
                    "directory_exist"});
    EXPECT_EQ(nullptr, proc<FARPROC>("file_path_make_n@20"));
}

TEST_F(LibraryExports, CommandLineTableAnswersAcrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    auto exists = proc<SwitchExists>("command_line_switch_exists");
    auto string_get = proc<StringGet>("command_line_string_get");
    EXPECT_EQ(-1, exists(38));
    EXPECT_EQ(0, exists(28));  // nothing parsed in this process's library
    char out[16] = "untouched";
    EXPECT_EQ(0xFFFFFFFFu, string_get(28, out, sizeof out));
    EXPECT_STREQ("untouched", out);
}

TEST_F(LibraryExports, FileTypesAndPathsAcrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    auto extension = proc<GetExtension>("get_file_extension");
    auto register_type = proc<Register>("file_type_register");
    auto split = proc<Split>("file_path_split");
    auto make_n = proc<MakeN>("file_path_make_n");
    EXPECT_STREQ(".cfg", extension(36));
    EXPECT_STREQ("", extension(-2));
    char text[] = ".dllx";
    int type = 0;
    ASSERT_EQ(0u, register_type(text, &type));
    EXPECT_EQ(79, type);
    EXPECT_STREQ(".DLLX", extension(79));
    char base[MAX_PATH];
    int split_type = 0;
    ASSERT_EQ(0u, split("C:\\a\\name.DllX", nullptr, 0, nullptr, 0, base, MAX_PATH, &split_type));
    EXPECT_STREQ("name", base);
    EXPECT_EQ(79, split_type);
    char path[MAX_PATH];
    ASSERT_EQ(0u, make_n(path, "C", "\\Dir\\", "f.txt", sizeof path));
    EXPECT_STREQ("C:\\Dir\\f.txt", path);
}

TEST_F(LibraryExports, FoldersAcrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    auto shell_path = proc<ShellPath>("file_shell_path_make");
    auto create = proc<PathText>("directory_create_recursive");
    auto exist = proc<PathText>("directory_exist");
    auto remove = proc<PathText>("directory_delete");
    auto same = proc<SameFile>("is_same_file");
    auto permission = proc<PathText>("add_user_write_permission");
    const GUID roaming = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
    char out[1100];
    ASSERT_EQ(0u, shell_path(roaming, 0, out, sizeof out, nullptr, "a.cfg"));
    std::string made = out;
    EXPECT_NE(std::string::npos, made.find("\\Kestrom\\Velatrix v3\\a.cfg")) << made;
    EXPECT_EQ(0u, exist(made.substr(0, made.size() - 6).c_str()));

    std::string root = test_support::make_temp_dir("dll_paths");
    std::string deep = root + "x\\y";
    EXPECT_EQ(0u, create(deep.c_str()));
    EXPECT_EQ(0u, exist(deep.c_str()));
    EXPECT_TRUE(same((root + "x\\y").c_str(), (root + "x\\.\\y\\").c_str()));
    EXPECT_EQ(0u, permission(deep.c_str()));
    EXPECT_EQ(87u, permission(nullptr));
    EXPECT_EQ(0u, remove((root + "x").c_str()));
    EXPECT_EQ(0xFFFFFFFFu, exist(deep.c_str()));
}

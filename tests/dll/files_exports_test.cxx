// The file functions as the host and the other modules see them.
#include <string>

#include "appframe/files.h"
#include "test_support/library.hxx"

namespace {

using OpenProc = DWORD(__stdcall*)(IStream**, const char*, FILETYPE, FILEMODE);
using CreateProc = DWORD(__stdcall*)(IStream**, const char*, FILETYPE);
using CloseProc = DWORD(__stdcall*)(IStream*);
using ReadProc = DWORD(__stdcall*)(IStream*, void*, DWORD, DWORD*);
using WriteProc = DWORD(__stdcall*)(IStream*, const void*, DWORD, DWORD*);
using SizeGetProc = DWORD(__stdcall*)(IStream*, DWORD*);
using NameProc = DWORD(__stdcall*)(const char*, FILETYPE);
using TwoNamesProc = DWORD(__stdcall*)(const char*, FILETYPE, const char*, FILETYPE);
using FindOpenProc = DWORD(__stdcall*)(HANDLE*, const char*, const char*, FILETYPE);
using FindNextProc = DWORD(__stdcall*)(HANDLE, FINDDATA*);
using FindCloseProc = DWORD(__stdcall*)(HANDLE*);

}  // namespace

TEST_F(LibraryExports, FileFunctionsAreExportedUndecorated) {
    expect_exports({"file_open", "file_open_abort", "file_create", "file_close", "file_close_abort", "file_read",
                    "file_read_abort", "file_write", "file_position_get", "file_position_set",
                    "file_position_set_abort", "file_size_get", "file_size_set", "file_get_time",
                    "file_opened_memory_map", "file_opened_memory_unmap", "file_memory_map", "file_memory_unmap",
                    "file_exist", "file_attributes_get", "file_attributes_set", "file_delete", "file_copy",
                    "file_move", "file_replace", "file_find_open", "file_find_next", "file_find_close",
                    "file_disk_space_size"});
    EXPECT_EQ(nullptr, proc<FARPROC>("file_open@16"));
}

TEST_F(LibraryExports, FileRoundTripThroughTheLibrary) {
    auto open = proc<OpenProc>("file_open");
    auto create = proc<CreateProc>("file_create");
    auto close = proc<CloseProc>("file_close");
    auto read = proc<ReadProc>("file_read");
    auto write = proc<WriteProc>("file_write");
    auto size_get = proc<SizeGetProc>("file_size_get");
    auto exist = proc<NameProc>("file_exist");
    auto remove = proc<NameProc>("file_delete");
    auto copy = proc<TwoNamesProc>("file_copy");
    auto find_open = proc<FindOpenProc>("file_find_open");
    auto find_next = proc<FindNextProc>("file_find_next");
    auto find_close = proc<FindCloseProc>("file_find_close");
    ASSERT_TRUE(open && create && close && read && write && size_get && exist && remove && copy && find_open &&
                find_next && find_close);
    const std::string dir = test_support::make_temp_dir("files_dll");
    const std::string text(6000, 'f');

    IStream* stream = nullptr;
    ASSERT_EQ(0u, create(&stream, (dir + "round").c_str(), 41));
    DWORD done = 0;
    EXPECT_EQ(0u, write(stream, text.data(), static_cast<DWORD>(text.size()), &done));
    EXPECT_EQ(text.size(), done);
    EXPECT_EQ(0u, close(stream));
    ASSERT_EQ(0u, copy((dir + "copy").c_str(), 41, (dir + "round").c_str(), 41));

    ASSERT_EQ(0u, open(&stream, (dir + "copy").c_str(), 41, FILEMODE_READ));
    DWORD size = 0;
    EXPECT_EQ(0u, size_get(stream, &size));
    EXPECT_EQ(text.size(), size);
    std::string back(7000, '\0');
    EXPECT_EQ(0u, read(stream, back.data(), static_cast<DWORD>(back.size()), &done));
    EXPECT_EQ(text, back.substr(0, done));
    EXPECT_EQ(0u, close(stream));

    HANDLE search = nullptr;
    ASSERT_EQ(0u, find_open(&search, dir.c_str(), "c*", 41));
    FINDDATA entry;
    ASSERT_EQ(0u, find_next(search, &entry));
    EXPECT_STREQ("copy", entry.name);
    EXPECT_EQ(41, entry.type);
    EXPECT_EQ(6000u, entry.size.lo);
    EXPECT_EQ(0xFFFFFFFFu, find_next(search, &entry));
    EXPECT_EQ(0u, find_close(&search));

    EXPECT_EQ(0u, remove((dir + "copy").c_str(), 41));
    EXPECT_EQ(0xFFFFFFFFu, exist((dir + "copy").c_str(), 41));
    EXPECT_EQ(0u, exist((dir + "round").c_str(), 41));
}

// The file functions as the host and the other modules see them.
#include <cstring>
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

namespace {

using PositionGetProc = DWORD(__stdcall*)(IStream*, DWORD*);
using PositionSetProc = DWORD(__stdcall*)(IStream*, DWORD, FILEPOSITION);
using SizeSetProc = DWORD(__stdcall*)(IStream*, DWORD);
using TimeProc = DWORD(__stdcall*)(IStream*, FILETIME*, FILETIME*, FILETIME*);
using OpenedMapProc = DWORD(__stdcall*)(IStream*, void**, DWORD*);
using OpenedUnmapProc = DWORD(__stdcall*)(IStream*, void*);
using MapProc = DWORD(__stdcall*)(const char*, FILETYPE, FILEMODE, void**, DWORD*);
using UnmapProc = DWORD(__stdcall*)(void**);
using AttributesGetProc = DWORD(__stdcall*)(FILEATTRIBUTES*, const char*, FILETYPE);
using AttributesSetProc = DWORD(__stdcall*)(FILEATTRIBUTES, const char*, FILETYPE);

}  // namespace

// What a module does with a file once it is open, and with files as a whole, on real files.
TEST_F(LibraryExports, FilePositionsSizesTimesViewsAndMovesThroughTheLibrary) {
    auto open = proc<OpenProc>("file_open");
    auto create = proc<CreateProc>("file_create");
    auto close = proc<CloseProc>("file_close");
    auto read = proc<ReadProc>("file_read");
    auto write = proc<WriteProc>("file_write");
    auto position_get = proc<PositionGetProc>("file_position_get");
    auto position_set = proc<PositionSetProc>("file_position_set");
    auto size_get = proc<SizeGetProc>("file_size_get");
    auto size_set = proc<SizeSetProc>("file_size_set");
    auto get_time = proc<TimeProc>("file_get_time");
    auto opened_map = proc<OpenedMapProc>("file_opened_memory_map");
    auto opened_unmap = proc<OpenedUnmapProc>("file_opened_memory_unmap");
    auto map = proc<MapProc>("file_memory_map");
    auto unmap = proc<UnmapProc>("file_memory_unmap");
    auto attributes_get = proc<AttributesGetProc>("file_attributes_get");
    auto attributes_set = proc<AttributesSetProc>("file_attributes_set");
    auto exist = proc<NameProc>("file_exist");
    auto move = proc<TwoNamesProc>("file_move");
    auto replace = proc<TwoNamesProc>("file_replace");
    ASSERT_TRUE(open && create && close && read && write && position_get && position_set && size_get && size_set &&
                get_time && opened_map && opened_unmap && map && unmap && attributes_get && attributes_set && exist &&
                move && replace);
    const std::string dir = test_support::make_temp_dir("files_dll_more");
    const std::string a = dir + "a", b = dir + "b", c = dir + "c";

    IStream* stream = nullptr;
    ASSERT_EQ(0u, create(&stream, a.c_str(), 41));
    DWORD done = 0;
    ASSERT_EQ(0u, write(stream, "0123456789", 10, &done));
    DWORD position = 0;
    EXPECT_EQ(0u, position_get(stream, &position));
    EXPECT_EQ(10u, position);
    EXPECT_EQ(0u, position_set(stream, 4, FILEPOSITION_BEGIN));
    EXPECT_EQ(0u, write(stream, "xy", 2, &done));
    EXPECT_EQ(0u, position_set(stream, static_cast<DWORD>(-3), FILEPOSITION_END));
    EXPECT_EQ(0u, position_get(stream, &position));
    EXPECT_EQ(7u, position);
    EXPECT_EQ(0u, size_set(stream, 8));
    DWORD size = 0;
    EXPECT_EQ(0u, size_get(stream, &size));
    EXPECT_EQ(8u, size);
    FILETIME written{};
    EXPECT_EQ(0u, get_time(stream, nullptr, nullptr, &written));
    EXPECT_NE(0u, written.dwHighDateTime) << "the last write has a time";
    EXPECT_EQ(0u, close(stream));
    EXPECT_EQ("0123xy67", test_support::read_file(a + ".txt"));

    // A view of an open file, and of a file by name.
    ASSERT_EQ(0u, open(&stream, a.c_str(), 41, FILEMODE_READ_WRITE));
    void* view = nullptr;
    size = 0;
    ASSERT_EQ(0u, opened_map(stream, &view, &size));
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(8u, size);
    EXPECT_EQ(0, std::memcmp(view, "0123xy67", 8));
    EXPECT_EQ(0u, opened_unmap(stream, view));
    EXPECT_EQ(0u, close(stream));
    view = nullptr;
    ASSERT_EQ(0u, map(a.c_str(), 41, FILEMODE_READ_WRITE, &view, &size));
    ASSERT_NE(nullptr, view);
    static_cast<char*>(view)[0] = 'Z';
    EXPECT_EQ(0u, unmap(&view));
    EXPECT_EQ(nullptr, view);
    EXPECT_EQ("Z123xy67", test_support::read_file(a + ".txt"));
    EXPECT_EQ(APPFRAME_FAIL, map((dir + "none").c_str(), 41, FILEMODE_READ, &view, &size));

    // Attributes, a move and a replace that keeps the destination's attributes.
    EXPECT_EQ(0u, attributes_set(FILEATTRIBUTES_HIDDEN, a.c_str(), 41));
    FILEATTRIBUTES attributes = 0;
    EXPECT_EQ(0u, attributes_get(&attributes, a.c_str(), 41));
    EXPECT_NE(0u, attributes & FILEATTRIBUTES_HIDDEN);
    ASSERT_EQ(0u, move(b.c_str(), 41, a.c_str(), 41));
    EXPECT_EQ(APPFRAME_FAIL, exist(a.c_str(), 41));
    EXPECT_EQ(APPFRAME_FAIL, move(b.c_str(), 41, a.c_str(), 41)) << "nothing left to move";
    ASSERT_TRUE(test_support::write_file(c + ".txt", "new contents"));
    EXPECT_EQ(0u, replace(b.c_str(), 41, c.c_str(), 41));
    EXPECT_EQ("new contents", test_support::read_file(b + ".txt"));
    EXPECT_EQ(APPFRAME_FAIL, exist(c.c_str(), 41));
    EXPECT_EQ(0u, attributes_get(&attributes, b.c_str(), 41));
    EXPECT_NE(0u, attributes & FILEATTRIBUTES_HIDDEN) << "the replaced file's attributes stay";
    EXPECT_EQ(APPFRAME_FAIL, replace(b.c_str(), 41, c.c_str(), 41)) << "a missing source leaves the destination";
    EXPECT_EQ("new contents", test_support::read_file(b + ".txt"));
}

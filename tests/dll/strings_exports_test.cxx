// String, image and table functions as the host and the other modules see them.
#include <cstring>

#include "appframe/image.h"
#include "appframe/strings.h"
#include "appframe/tables.h"
#include "test_support/library.hxx"

TEST_F(LibraryExports, StringImageAndTableFunctionsAreExportedUndecorated) {
    expect_exports({"string_compare", "string_compare_n", "string_compare_ignore_case",
                    "string_compare_ignore_case_n", "string_compare_ui_sort", "string_copy_n",
                    "string_concatenate_n", "string_duplicate", "string_length", "string_strip_char",
                    "string_to_float", "parse_substrings", "parse_substrings_delimiter", "image_create",
                    "image_resize", "image_destroy", "table_create_entry", "table_delete_entry", "table_delete_all",
                    "table_deinit", "table_enumerate_entry", "table_enumerate_entry_reverse", "table_find_entry",
                    "table_find_index", "strtbl_create", "strtbl_destroy", "strtbl_add", "strtbl_find",
                    "strtbl_remove", "strtbl_purge", "strtbl_get_data_ptr", "strtbl_enum"});
    EXPECT_EQ(nullptr, proc<FARPROC>("string_copy_n@12"));
    // Library-internal helpers stay unexported.
    EXPECT_EQ(nullptr, proc<FARPROC>("string_to_guid"));
}

TEST_F(LibraryExports, StringsCrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    auto duplicate = proc<char*(__stdcall*)(const char*)>("string_duplicate");
    auto copy_n = proc<char*(__stdcall*)(char*, const char*, DWORD)>("string_copy_n");
    auto split = proc<void(__stdcall*)(char*, SUBSTRING*, DWORD)>("parse_substrings");
    auto to_float = proc<BOOL(__stdcall*)(const char*, float*)>("string_to_float");
    auto free_ = proc<DWORD(__stdcall*)(void**)>("memory_free");
    auto heap = proc<HANDLE(__stdcall*)()>("memory_get_heaphandle");

    char* copy = duplicate("from the library");
    ASSERT_NE(nullptr, copy);
    EXPECT_STREQ("from the library", copy);
    EXPECT_TRUE(HeapValidate(heap(), 0, copy));  // the DLL's own heap, freed through it
    void* block = copy;
    free_(&block);
    char small[5];
    EXPECT_EQ(small, copy_n(small, "truncated", sizeof small));
    EXPECT_STREQ("trun", small);
    char list[] = "x, y\\,z";
    SUBSTRING fields[3];
    split(list, fields, 3);
    EXPECT_STREQ("y,z", fields[1].text);
    EXPECT_EQ(0u, fields[2].length);
    float value = 0;
    EXPECT_TRUE(to_float("0.25", &value));
    EXPECT_EQ(0.25f, value);
}

namespace {
// The library's table_delete_entry, called back from inside its own enumeration.
void(__stdcall* g_delete_entry)(void*, void*) = nullptr;
void* APPFRAME_CALL delete_odd(void* entry, void* table) {
    if (*static_cast<DWORD*>(entry) % 2) g_delete_entry(table, entry);
    return nullptr;
}
}  // namespace

TEST_F(LibraryExports, TablesAndImagesCrossTheBoundary) {
    ASSERT_NE(nullptr, module_);
    auto create_entry = proc<void*(__stdcall*)(void*)>("table_create_entry");
    auto enumerate = proc<void*(__stdcall*)(void*, void*, TABLE_ENUM_PROC)>("table_enumerate_entry");
    auto find = proc<void*(__stdcall*)(void*, DWORD, const void*, DWORD, BOOL)>("table_find_entry");
    auto deinit = proc<void(__stdcall*)(void*)>("table_deinit");
    TABLE table = {};
    table.grow_step = 2;
    table.entry_length = 8;
    g_delete_entry = proc<void(__stdcall*)(void*, void*)>("table_delete_entry");
    for (DWORD i = 0; i < 5; ++i) *static_cast<DWORD*>(create_entry(&table)) = i;
    EXPECT_EQ(6u, table.capacity);
    EXPECT_EQ(nullptr, enumerate(&table, &table, delete_odd));
    ASSERT_EQ(3, table.count);
    const DWORD key = 4;
    EXPECT_EQ(static_cast<char*>(table.entries) + 16, find(&table, 0, &key, 4, FALSE));
    deinit(&table);
    EXPECT_EQ(nullptr, table.entries);

    auto strtbl_create_ = proc<DWORD(__stdcall*)(int, DWORD, DWORD, _StringTable**)>("strtbl_create");
    auto strtbl_add_ = proc<const char*(__stdcall*)(_StringTable*, const char*)>("strtbl_add");
    auto strtbl_find_ = proc<const char*(__stdcall*)(_StringTable*, const char*)>("strtbl_find");
    auto strtbl_destroy_ = proc<DWORD(__stdcall*)(_StringTable**)>("strtbl_destroy");
    _StringTable* strings = nullptr;
    ASSERT_EQ(0u, strtbl_create_(0, 4, 0, &strings));
    const char* stored = strtbl_add_(strings, "Tahoma,8");
    EXPECT_EQ(stored, strtbl_find_(strings, "TAHOMA,8"));
    EXPECT_EQ(0u, strtbl_destroy_(&strings));
    EXPECT_EQ(nullptr, strings);

    auto image_create_ = proc<int(__stdcall*)(IMAGE**, DWORD, DWORD, IMG_FORMAT)>("image_create");
    auto image_destroy_ = proc<int(__stdcall*)(IMAGE*)>("image_destroy");
    IMAGE* image = nullptr;
    ASSERT_EQ(0, image_create_(&image, 3, 2, 5));
    EXPECT_EQ(12u, image->stride);
    EXPECT_EQ(24u, image->size);
    EXPECT_EQ(-1, image_create_(&image, 3, 2, 19));
    EXPECT_EQ(0, image_destroy_(image));
}

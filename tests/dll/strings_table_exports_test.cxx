// The string functions and the string and entry tables, case by case, through the
// built library's exports.
#include <mbstring.h>

#include <cstring>
#include <map>
#include <string>

#include "appframe/strings.h"
#include "appframe/tables.h"
#include "test_support/library.hxx"

namespace {

using StringExports = LibraryExports;

// The case-ignoring comparisons are the C library's own, whose order of bytes above 0x7F is its own.
constexpr int kAsTheCLibrary = 2;

int sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

TEST_F(StringExports, ComparisonsAnswerCaseByCase) {
    auto compare = proc<decltype(&string_compare)>("string_compare");
    auto compare_n = proc<decltype(&string_compare_n)>("string_compare_n");
    auto compare_case_n = proc<decltype(&string_compare_ignore_case_n)>("string_compare_ignore_case_n");
    auto ui_sort = proc<decltype(&string_compare_ui_sort)>("string_compare_ui_sort");
    ASSERT_TRUE(compare && compare_n && compare_case_n && ui_sort);
    struct Case {
        const char* a;
        const char* b;
        DWORD n;
        int exact, exact_n, case_n, sorted;
    };
    const Case cases[] = {
        {"abc", "abc", 3, 0, 0, 0, 0},
        {"abc", "abd", 2, -1, 0, 0, -1},
        {"ABC", "abc", 3, -1, -1, 0, 0},
        {"abc", "ab", 3, 1, 1, 1, 1},
        {"\xE9t\xE9", "et\xE9", 3, 1, 1, kAsTheCLibrary, 1},  // bytes above 0x7F compare as unsigned
        {"Zeta", "alpha", 1, -1, -1, 1, 1},       // by bytes, upper case first; for people, by letters
        {"", "", 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = std::string("'") + c.a + "' and '" + c.b + "'";
        EXPECT_EQ(c.exact, compare(c.a, c.b)) << what;
        EXPECT_EQ(c.exact_n, sign(compare_n(c.a, c.b, c.n))) << what;
        const int case_n = c.case_n == kAsTheCLibrary
                               ? sign(_mbsnbicmp(reinterpret_cast<const unsigned char*>(c.a),
                                                 reinterpret_cast<const unsigned char*>(c.b), c.n))
                               : c.case_n;
        EXPECT_EQ(case_n, sign(compare_case_n(c.a, c.b, c.n))) << what;
        EXPECT_EQ(c.sorted, ui_sort(c.a, c.b)) << what;
    }
}

TEST_F(StringExports, LengthStripAndBoundedConcatenation) {
    auto length = proc<decltype(&string_length)>("string_length");
    auto strip = proc<decltype(&string_strip_char)>("string_strip_char");
    auto concatenate = proc<decltype(&string_concatenate_n)>("string_concatenate_n");
    ASSERT_TRUE(length && strip && concatenate);
    EXPECT_EQ(5u, length("hello"));
    EXPECT_EQ(0u, length(""));
    EXPECT_EQ(0u, length(nullptr));

    char text[] = "a-b--c-";
    EXPECT_EQ(text, strip(text, '-'));
    EXPECT_STREQ("abc", text);
    char none[] = "plain";
    EXPECT_STREQ("plain", strip(none, 'x'));
    EXPECT_EQ(nullptr, strip(nullptr, 'x'));

    struct Join {
        const char* first;
        const char* second;
        DWORD size;
        const char* result;
    };
    for (const Join& j : {Join{"ab", "cd", 16, "abcd"}, Join{"ab", "cdef", 5, "abcd"}, Join{"abcd", "e", 5, "abcd"},
                          Join{"", "xyz", 3, "xy"}}) {
        char buffer[16] = {};
        std::strcpy(buffer, j.first);
        EXPECT_EQ(buffer, concatenate(buffer, j.second, j.size));
        EXPECT_STREQ(j.result, buffer) << j.first << " + " << j.second << " in " << j.size;
    }
    char full[4] = {'a', 'b', 'c', 'd'};  // no NUL within the size: nothing is added
    concatenate(full, "x", 4);
    EXPECT_EQ(0, std::memcmp(full, "abcd", 4));
}

// What strtbl_enum reported, by text.
std::map<std::string, DWORD> g_seen;
void APPFRAME_CALL note_entry(_StringTable*, void* context, const char* text, DWORD references, void* user_data) {
    g_seen[text] = references;
    if (user_data) *static_cast<DWORD*>(user_data) += 1;
    ++*static_cast<int*>(context);
}

TEST_F(StringExports, StringTablePurgeAndEnumeration) {
    auto create = proc<decltype(&strtbl_create)>("strtbl_create");
    auto destroy = proc<decltype(&strtbl_destroy)>("strtbl_destroy");
    auto add = proc<decltype(&strtbl_add)>("strtbl_add");
    auto find = proc<decltype(&strtbl_find)>("strtbl_find");
    auto purge = proc<decltype(&strtbl_purge)>("strtbl_purge");
    auto enumerate = proc<decltype(&strtbl_enum)>("strtbl_enum");
    auto data = proc<decltype(&strtbl_get_data_ptr)>("strtbl_get_data_ptr");
    ASSERT_TRUE(create && destroy && add && find && purge && enumerate && data);
    _StringTable* table = nullptr;
    ASSERT_EQ(0u, create(8, sizeof(DWORD), STRTBL_LOCKING, &table));
    for (const char* text : {"one", "two", "two", "three", "three", "three"}) ASSERT_NE(nullptr, add(table, text));
    *static_cast<DWORD*>(data(table, find(table, "two"))) = 100;

    int calls = 0;
    g_seen.clear();
    enumerate(table, note_entry, &calls);
    EXPECT_EQ(3, calls);
    EXPECT_EQ((std::map<std::string, DWORD>{{"one", 1}, {"three", 3}, {"two", 2}}), g_seen);
    EXPECT_EQ(101u, *static_cast<DWORD*>(data(table, find(table, "two")))) << "each entry's own data";

    // A purge frees the entry whatever its count, and answers no text.
    EXPECT_EQ(nullptr, purge(table, "three"));
    EXPECT_EQ(nullptr, find(table, "three"));
    EXPECT_EQ(nullptr, purge(table, "absent"));
    EXPECT_EQ(nullptr, purge(table, std::string(70000, 'x').c_str())) << "longer than any entry";
    calls = 0;
    g_seen.clear();
    enumerate(table, note_entry, &calls);
    EXPECT_EQ(2, calls);
    enumerate(nullptr, note_entry, &calls);
    EXPECT_EQ(2, calls) << "no table, no calls";
    EXPECT_EQ(0u, destroy(&table));
}

TEST_F(StringExports, EntryTableDeleteAllKeepsItsStorage) {
    auto create_entry = proc<decltype(&table_create_entry)>("table_create_entry");
    auto delete_all = proc<decltype(&table_delete_all)>("table_delete_all");
    auto find_index = proc<decltype(&table_find_index)>("table_find_index");
    auto deinit = proc<decltype(&table_deinit)>("table_deinit");
    ASSERT_TRUE(create_entry && delete_all && find_index && deinit);
    TABLE table = {};
    table.grow_step = 4;
    table.entry_length = 4;
    for (DWORD i = 0; i < 6; ++i) *static_cast<DWORD*>(create_entry(&table)) = i;
    void* storage = table.entries;
    delete_all(&table);
    EXPECT_EQ(0, table.count);
    EXPECT_EQ(storage, table.entries) << "the entries' room is kept for the next ones";
    EXPECT_EQ(nullptr, find_index(&table, 0));
    *static_cast<DWORD*>(create_entry(&table)) = 42;
    EXPECT_EQ(42u, *static_cast<DWORD*>(find_index(&table, 0)));
    deinit(&table);
}

}  // namespace

#include <gtest/gtest.h>

#include <vector>

#include "appframe/memory.h"
#include "platform/containers/growable_array.hxx"
#include "platform/containers/sorted_array.hxx"

using platform::GrowableArray;
using platform::SortedArray;

namespace {

struct Record {
    int a = 0;
    int b = 0;
};

struct NamedRow {
    const char* name = nullptr;
    int row;
};

struct MenuSubItem {
    DWORD id;  // left for the caller
    DWORD value[4] = {};
};

template <typename T>
std::vector<int> capacities_while_appending(GrowableArray<T>& array, int n) {
    std::vector<int> seen;
    for (int i = 0; i < n; ++i) {
        array.Append(T{});
        if (seen.empty() || seen.back() != array.capacity) seen.push_back(array.capacity);
    }
    return seen;
}

template <typename Array>
std::vector<DWORD> keys(const Array& array) {
    std::vector<DWORD> result;
    for (int i = 0; i < array.count; ++i) result.push_back(Array::key_of(array[i]));
    return result;
}

}  // namespace

TEST(GrowableArray, LayoutAndLargestCounts) {
    static_assert(sizeof(GrowableArray<char[276]>) == 16);
    EXPECT_EQ(2147483647, GrowableArray<char>::kMaxCount);
    EXPECT_EQ(536870911, GrowableArray<int>::kMaxCount);
    EXPECT_EQ(178956970, GrowableArray<char[12]>::kMaxCount);
    EXPECT_EQ(76695844, GrowableArray<char[28]>::kMaxCount);
    EXPECT_EQ(7780737, GrowableArray<char[276]>::kMaxCount);
    GrowableArray<int> array;
    EXPECT_EQ(0, array.count);
    EXPECT_EQ(0, array.capacity);
    EXPECT_EQ(5, array.grow_step);
    EXPECT_EQ(4, array.flags);
    EXPECT_EQ(nullptr, array.data);
}

TEST(GrowableArray, GrowthByDoublingByRoundingAndFromAZeroStep) {
    GrowableArray<int> doubling;
    EXPECT_EQ((std::vector<int>{5, 10, 20, 40}), capacities_while_appending(doubling, 21));
    EXPECT_EQ(1, doubling.flags & 1);
    GrowableArray<int> rounding(16);
    EXPECT_EQ(0, rounding.flags);
    EXPECT_EQ((std::vector<int>{16, 32, 48}), capacities_while_appending(rounding, 40));
    GrowableArray<int> zero(0);
    EXPECT_EQ((std::vector<int>{5, 10, 15}), capacities_while_appending(zero, 11));
    EXPECT_EQ(5, zero.grow_step);
    GrowableArray<int> exact;
    EXPECT_EQ(1, exact.Reserve(7, true));
    EXPECT_EQ(7, exact.capacity);
}

TEST(GrowableArray, ReserveEdges) {
    GrowableArray<int> array;
    for (int i = 0; i < 8; ++i) array.Append(i);
    int* block = array.data;
    EXPECT_EQ(1, array.Reserve(10, false));  // the current capacity: nothing changes
    EXPECT_EQ(block, array.data);
    EXPECT_EQ(1, array.Reserve(7, false));  // 10 again by doubling: count is not lowered
    EXPECT_EQ(8, array.count);
    EXPECT_EQ(0, array.Reserve(-1, false));
    EXPECT_EQ(0, array.Reserve(GrowableArray<int>::kMaxCount + 1, false));
    EXPECT_EQ(8, array.count);
    EXPECT_EQ(block, array.data);
    EXPECT_EQ(1, array.Reserve(3, false));  // 5: shrinks and keeps the first elements
    EXPECT_EQ(5, array.capacity);
    EXPECT_EQ(3, array.count);
    EXPECT_EQ(2, array[2]);
    EXPECT_EQ(1, array.Reserve(0, false));
    EXPECT_EQ(0, array.count);
    EXPECT_EQ(0, array.capacity);
    EXPECT_EQ(nullptr, array.data);
}

TEST(GrowableArray, SetSizeClampsAndNeverShrinks) {
    GrowableArray<Record> array;
    EXPECT_EQ(0, array.SetSize(-3));
    EXPECT_EQ(0, array.count);
    EXPECT_EQ(12, array.SetSize(12));
    EXPECT_EQ(20, array.capacity);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(0, array[i].a);  // zeroing constructors ran
    array[3].a = 33;
    Record* block = array.data;
    EXPECT_EQ(4, array.SetSize(4));
    EXPECT_EQ(block, array.data);
    EXPECT_EQ(20, array.capacity);
    EXPECT_EQ(33, array[3].a);
}

TEST(GrowableArray, InsertRemoveAndAppendNew) {
    GrowableArray<int> array;
    for (int i = 0; i < 5; ++i) array.Append(i * 10);
    *array.InsertAt(2) = 15;
    *array.InsertAt(6) = 99;  // at count
    array.RemoveAt(0);
    *array.AppendNew() = 7;
    EXPECT_EQ((std::vector<int>{10, 15, 20, 30, 40, 99, 7}), std::vector<int>(array.data, array.data + array.count));
    array.RemoveAt(array.count - 1);
    EXPECT_EQ(6, array.count);
    EXPECT_EQ(99, array[5]);
}

namespace {
// Counts copies made from a block the array has already let go of.
struct Tracked;
const GrowableArray<Tracked>* g_watched = nullptr;
const Tracked* g_old_block = nullptr;
int g_stale_copies = 0;
struct Tracked {
    int value = 0;
    Tracked() = default;
    explicit Tracked(int v) : value(v) {}
    Tracked(const Tracked& source) : value(source.value) {
        const bool in_old = g_old_block && &source >= g_old_block && &source < g_old_block + 5;
        if (in_old && g_watched->data != g_old_block) ++g_stale_copies;
    }
};
}  // namespace

TEST(GrowableArray, AppendOfAnOwnElementCopiesItBeforeGrowing) {
    GrowableArray<Tracked> array;
    for (int i = 0; i < 5; ++i) array.Append(Tracked(i));
    ASSERT_EQ(array.count, array.capacity);
    g_watched = &array;
    g_old_block = array.data;
    array.Append(array[4]);  // growing frees the block the element lives in
    g_old_block = nullptr;
    EXPECT_EQ(0, g_stale_copies);
    EXPECT_EQ(4, array[5].value);
}

TEST(GrowableArray, CopyAssignmentTakesStepNotFlagsAndFreeStorageResets) {
    GrowableArray<int> source(16);
    for (int i = 0; i < 3; ++i) source.Append(i);
    GrowableArray<int> copy;
    copy.Append(42);
    copy = source;
    EXPECT_EQ(16, copy.grow_step);
    EXPECT_EQ(4 | 1, copy.flags);
    EXPECT_EQ(16, copy.capacity);  // the source's step with the copy's own doubling
    EXPECT_EQ((std::vector<int>{0, 1, 2}), std::vector<int>(copy.data, copy.data + copy.count));
    EXPECT_NE(source.data, copy.data);
    copy = copy;
    EXPECT_EQ(3, copy.count);
    GrowableArray<int> empty;
    copy = empty;
    EXPECT_EQ(0, copy.count);
    EXPECT_EQ(nullptr, copy.data);

    GrowableArray<int> never;
    never.FreeStorage();
    EXPECT_EQ(0, never.count);
    EXPECT_EQ(4, never.flags);
    source.FreeStorage();
    EXPECT_EQ(0, source.count);
    EXPECT_EQ(0, source.capacity);
    EXPECT_EQ(nullptr, source.data);
    EXPECT_EQ(0, source.flags & 1);
    source.Append(5);
    EXPECT_EQ(5, source[0]);
}

TEST(SortedArray, UnsignedKeysFindAndAdd) {
    SortedArray<MenuSubItem> array;
    MenuSubItem* place = reinterpret_cast<MenuSubItem*>(1);
    const DWORD absent = 3;
    EXPECT_FALSE(array.Find(&absent, &place));
    EXPECT_EQ(nullptr, place);  // the data pointer of an array that never allocated
    int index = -1;
    const DWORD value[4] = {1, 2, 3, 4};
    for (DWORD key : {0x80000000u, 7u, 0x7FFFFFFFu, 0u, 9u}) EXPECT_EQ(1, array.Add(key, value, &index)) << key;
    EXPECT_EQ(2, index);  // 9 went in before the two large keys
    EXPECT_EQ((std::vector<DWORD>{0, 7, 9, 0x7FFFFFFF, 0x80000000}), keys(array));
    EXPECT_EQ(4u, array[2].value[3]);
    index = -1;
    EXPECT_EQ(0, array.Add(7u, value, &index));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(5, array.count);
    const DWORD seven = 7, eight = 8, big = 0xFFFFFFFF;
    EXPECT_TRUE(array.Find(&seven, &place));
    EXPECT_EQ(&array[1], place);
    EXPECT_FALSE(array.Find(&eight, &place));
    EXPECT_EQ(&array[2], place);
    EXPECT_FALSE(array.Find(&big, &place));
    EXPECT_EQ(array.data + array.count, place);  // one past the last
    EXPECT_TRUE(array.Find(&seven));
}

TEST(SortedArray, NameKeysIgnoreCase) {
    SortedArray<NamedRow, const char*> array;
    for (const char* name : {"sim", "Alpha", "pause", "Beta"}) EXPECT_EQ(1, array.Add(name, 1));
    EXPECT_EQ(0, array.Add("SIM", 2));
    ASSERT_EQ(4, array.count);
    EXPECT_STREQ("Alpha", array[0].name);
    EXPECT_STREQ("sim", array[3].name);
    const char* key = "BETA";
    NamedRow* place = nullptr;
    EXPECT_TRUE(array.Find(&key, &place));
    EXPECT_STREQ("Beta", place->name);
    EXPECT_EQ(1, array.SetSize(5) - 4);
    EXPECT_EQ(nullptr, array[4].name);  // a new named entry starts with a null name
}

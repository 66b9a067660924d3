#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "appframe/tables.h"
#include "platform/strings/tables.hxx"

namespace {

struct Entry {
    DWORD id;
    const char* name;
    DWORD payload;
};

// A table of entries with ids 0..n-1.
class Table : public testing::Test {
protected:
    void SetUp() override {
        table_.grow_step = 4;
        table_.entry_length = sizeof(Entry);
    }
    void TearDown() override { table_deinit(&table_); }

    void fill(DWORD n) {
        for (DWORD i = 0; i < n; ++i) static_cast<Entry*>(table_create_entry(&table_))->id = i;
    }
    std::vector<DWORD> ids() {
        std::vector<DWORD> result;
        for (LONG i = 0; i < table_.count; ++i) result.push_back(static_cast<Entry*>(table_find_index(&table_, i))->id);
        return result;
    }
    Entry* by_id(DWORD id) { return static_cast<Entry*>(table_find_entry(&table_, 0, &id, sizeof id, FALSE)); }

    TABLE table_ = {};
};

// Enumeration context: the ids visited, the ids to delete when visited, and an optional stop id.
struct Visit {
    TABLE* table;
    std::vector<DWORD> seen;
    std::vector<DWORD> delete_on;  // pairs: when visiting [2k], delete the entry with id [2k+1]
    DWORD stop_at = 0xFFFFFFFF;
    bool nest = false;
};

void* APPFRAME_CALL visit(void* e, void* context) {
    auto* v = static_cast<Visit*>(context);
    const DWORD id = static_cast<Entry*>(e)->id;
    v->seen.push_back(id);
    for (size_t k = 0; k + 1 < v->delete_on.size(); k += 2) {
        if (v->delete_on[k] != id) continue;
        DWORD doomed = v->delete_on[k + 1];
        table_delete_entry(v->table, table_find_entry(v->table, 0, &doomed, sizeof doomed, FALSE));
    }
    if (v->nest) {
        v->nest = false;
        Visit inner{v->table};
        inner.delete_on = {id, id};
        table_enumerate_entry(v->table, &inner, visit);
    }
    return id == v->stop_at ? e : nullptr;
}

}  // namespace

TEST_F(Table, CreateGrowsByTheStepAndZeroesEachEntry) {
    auto* first = static_cast<Entry*>(table_create_entry(&table_));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(4u, table_.capacity);
    first->payload = 7;
    fill(4);
    EXPECT_EQ(8u, table_.capacity);
    EXPECT_EQ(5, table_.count);
    auto* fifth = static_cast<Entry*>(table_find_index(&table_, 4));
    EXPECT_EQ(3u, fifth->id);
    EXPECT_EQ(nullptr, fifth->name);
    EXPECT_EQ(0u, fifth->payload);
    EXPECT_EQ(nullptr, table_find_index(&table_, 5));  // index count
    EXPECT_EQ(nullptr, table_find_index(&table_, 0xFFFFFFFF));
}

TEST_F(Table, DeleteAllKeepsTheBlockForReuse) {
    fill(6);
    void* block = table_.entries;
    table_delete_all(&table_);
    EXPECT_EQ(0, table_.count);
    EXPECT_EQ(8u, table_.capacity);
    table_create_entry(&table_);
    EXPECT_EQ(block, table_.entries);
    table_deinit(&table_);
    EXPECT_EQ(nullptr, table_.entries);
    EXPECT_EQ(0u, table_.capacity);
}

TEST(TableLimits, OversizedBlocksZeroLengthsAndStepsAreRefusedWithoutChange) {
    struct Case {
        LONG grow_step;
        DWORD entry_length;
    } cases[] = {{16, 0}, {0, 8}, {-4, 8}, {0x10000, 0x10001}, {0x40000000, 4}};
    for (const Case& c : cases) {
        TABLE table = {};
        table.grow_step = c.grow_step;
        table.entry_length = c.entry_length;
        EXPECT_EQ(nullptr, table_create_entry(&table)) << c.grow_step << " x " << c.entry_length;
        EXPECT_EQ(0u, table.capacity);
        EXPECT_EQ(0, table.count);
        EXPECT_EQ(nullptr, table.entries);
        table_delete_entry(&table, nullptr);  // length 0 is not divided by
    }
}

TEST_F(Table, DeleteOutsideEnumerationMovesTheRestDown) {
    fill(5);
    table_delete_entry(&table_, by_id(1));
    EXPECT_EQ((std::vector<DWORD>{0, 2, 3, 4}), ids());
    table_delete_entry(&table_, by_id(4));
    EXPECT_EQ((std::vector<DWORD>{0, 2, 3}), ids());
    table_delete_entry(&table_, reinterpret_cast<char*>(table_.entries) + 3 * sizeof(Entry));  // past count
    EXPECT_EQ((std::vector<DWORD>{0, 2, 3}), ids());
}

TEST_F(Table, FindComparesKeyBytesInPlaceOrThroughPointers) {
    fill(3);
    const char* names[] = {"alpha", "beta", "gamma"};
    for (DWORD i = 0; i < 3; ++i) by_id(i)->name = names[i];
    EXPECT_EQ(by_id(2), table_find_entry(&table_, offsetof(Entry, id), &(const DWORD&)2u, 4, FALSE));
    char searched[] = "beta";  // another copy: the pointed-to bytes are compared, not the pointers
    const char* key = searched;
    EXPECT_EQ(by_id(1), table_find_entry(&table_, offsetof(Entry, name), &key, 5, TRUE));
    const char* missing = "delta";
    EXPECT_EQ(nullptr, table_find_entry(&table_, offsetof(Entry, name), &missing, 6, TRUE));
    EXPECT_EQ(by_id(0), table_find_entry(&table_, 0, "", 0, FALSE));  // key size 0: the first entry
    table_delete_all(&table_);
    EXPECT_EQ(nullptr, table_find_entry(&table_, 0, "", 0, FALSE));
}

TEST_F(Table, CallbacksMayDeleteEntriesDuringEnumeration) {
    struct Case {
        bool reverse;
        std::vector<DWORD> delete_on;
        std::vector<DWORD> seen;
        std::vector<DWORD> left;
    } cases[] = {
        {false, {2, 2}, {0, 1, 2, 3, 4}, {0, 1, 3, 4}},               // its own entry
        {false, {1, 3, 1, 4, 2, 0}, {0, 1, 2}, {1, 2}},               // later and earlier entries
        {false, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}, {0, 1, 2, 3, 4}, {}},  // all of them
        {true, {4, 4, 3, 1}, {4, 3, 2, 0}, {0, 2, 3}},
        {false, {0, 2, 1, 2}, {0, 1, 3, 4}, {0, 1, 3, 4}},  // the same entry twice takes only it
    };
    for (const Case& c : cases) {
        fill(5);
        Visit v{&table_};
        v.delete_on = c.delete_on;
        EXPECT_EQ(nullptr, (c.reverse ? table_enumerate_entry_reverse : table_enumerate_entry)(&table_, &v, visit));
        EXPECT_EQ(c.seen, v.seen);
        EXPECT_EQ(c.left, ids());
        EXPECT_EQ(0u, table_.deferred_delete);
        EXPECT_EQ(0, table_.enumeration_depth);
        table_delete_all(&table_);
    }
}

TEST_F(Table, NestedEnumerationDefersUntilTheOutermostEnds) {
    fill(4);
    Visit outer{&table_};
    outer.nest = true;  // at entry 0 an inner enumeration deletes entry 0
    outer.delete_on = {1, 3};
    table_enumerate_entry(&table_, &outer, visit);
    EXPECT_EQ((std::vector<DWORD>{0, 1, 2}), outer.seen);  // 3 was deleted before its turn
    EXPECT_EQ((std::vector<DWORD>{1, 2}), ids());
}

TEST_F(Table, StoppingEarlyReturnsTheValueAndStillAppliesDeletions) {
    fill(4);
    Visit v{&table_};
    v.delete_on = {0, 0, 1, 3};
    v.stop_at = 1;
    void* visited_address = by_id(1);
    // The callback's value is handed back as it is, although the removals have since moved entry 1.
    EXPECT_EQ(visited_address, table_enumerate_entry(&table_, &v, visit));
    EXPECT_EQ((std::vector<DWORD>{0, 1}), v.seen);
    EXPECT_EQ((std::vector<DWORD>{1, 2}), ids());
}

namespace {
void* APPFRAME_CALL append_while_small(void* e, void* context) {
    auto* table = static_cast<TABLE*>(context);
    if (table->count < 6) static_cast<Entry*>(table_create_entry(table))->id = 10 + table->count;
    (void)e;
    return nullptr;
}
// Once: deletes entry 2, empties the table and fills it again with ids 100 to 103.
void* APPFRAME_CALL refill_once(void*, void* context) {
    auto* table = static_cast<TABLE*>(context);
    if (table->count != 4 || static_cast<Entry*>(table_find_index(table, 0))->id == 100) return nullptr;
    table_delete_entry(table, table_find_index(table, 2));
    table_delete_all(table);
    for (DWORD id = 100; id < 104; ++id) static_cast<Entry*>(table_create_entry(table))->id = id;
    return nullptr;
}
}  // namespace

TEST_F(Table, EntriesAppendedByACallbackAreVisitedInTheSamePass) {
    fill(2);
    Visit counter{&table_};
    table_enumerate_entry(&table_, &table_, append_while_small);
    EXPECT_EQ(6, table_.count);
    table_enumerate_entry(&table_, &counter, visit);
    EXPECT_EQ(6u, counter.seen.size());
}

TEST_F(Table, DeletionsBeforeADeleteAllDoNotTakeNewEntries) {
    fill(4);
    table_enumerate_entry(&table_, &table_, refill_once);
    EXPECT_EQ((std::vector<DWORD>{100, 101, 102, 103}), ids());
    platform::table_pending_deletes_free();
}

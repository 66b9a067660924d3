// Keyed tables. Deleting from a table that is being enumerated only records
// the deletion in a library-wide list; the outermost enumeration applies it
// when it ends, so callbacks may delete any entry, their own included.
#include "platform/strings/tables.hxx"

#include <algorithm>
#include <cstring>
#include <vector>

#include "appframe/memory.h"
#include "appframe/tables.h"

namespace {

struct PendingDelete {
    TABLE* table;
    DWORD index;
};

// Tables of different owners may be enumerated on different threads, and
// they all share this list.
TABLE g_pending = {0, 0, 32, sizeof(PendingDelete), 0, 0, nullptr};
SRWLOCK g_pending_lock = SRWLOCK_INIT;

class PendingLock {
public:
    explicit PendingLock(bool exclusive) : exclusive_(exclusive) {
        exclusive_ ? AcquireSRWLockExclusive(&g_pending_lock) : AcquireSRWLockShared(&g_pending_lock);
    }
    ~PendingLock() {
        exclusive_ ? ReleaseSRWLockExclusive(&g_pending_lock) : ReleaseSRWLockShared(&g_pending_lock);
    }
    PendingLock(const PendingLock&) = delete;
    PendingLock& operator=(const PendingLock&) = delete;

private:
    bool exclusive_;
};

TABLE* as_table(void* table) { return static_cast<TABLE*>(table); }
PendingDelete* pending_at(LONG i) { return static_cast<PendingDelete*>(g_pending.entries) + i; }

char* entry_at(const TABLE* table, DWORD index) {
    return static_cast<char*>(table->entries) + index * table->entry_length;
}

void remove_at(TABLE* table, DWORD index) {
    const DWORD tail = static_cast<DWORD>(table->count) - 1 - index;
    memory_copy(entry_at(table, index), entry_at(table, index + 1), tail * table->entry_length);
    --table->count;
}

bool is_pending_locked(const TABLE* table, DWORD index) {
    for (LONG i = 0; i < g_pending.count; ++i) {
        if (pending_at(i)->table == table && pending_at(i)->index == index) return true;
    }
    return false;
}

// Removes the table's records from the list and returns their indexes.
std::vector<DWORD> take_pending_locked(const TABLE* table) {
    std::vector<DWORD> indexes;
    LONG kept = 0;
    for (LONG i = 0; i < g_pending.count; ++i) {
        if (pending_at(i)->table == table)
            indexes.push_back(pending_at(i)->index);
        else
            *pending_at(kept++) = *pending_at(i);
    }
    g_pending.count = kept;
    return indexes;
}

void apply_deferred_deletes(TABLE* table) {
    std::vector<DWORD> indexes;
    {
        PendingLock lock(true);
        indexes = take_pending_locked(table);
        table->deferred_delete = 0;
    }
    // From the highest index down, so that each removal takes exactly the entry that was deleted.
    std::sort(indexes.begin(), indexes.end(), std::greater<DWORD>());
    for (DWORD index : indexes) {
        if (index < static_cast<DWORD>(table->count)) remove_at(table, index);
    }
}

// Deletions recorded for entries that no longer exist must not take later ones.
void drop_pending(TABLE* table) {
    if (!table->deferred_delete) return;
    PendingLock lock(true);
    take_pending_locked(table);
    table->deferred_delete = 0;
}

void* enumerate(TABLE* table, void* context, TABLE_ENUM_PROC callback, bool reverse) {
    ++table->enumeration_depth;
    void* result = nullptr;
    // count is read again at each step: entries appended by a callback are visited in the same pass.
    for (LONG i = 0; i < table->count; ++i) {
        const DWORD visited = static_cast<DWORD>(reverse ? table->count - 1 - i : i);
        if (table->deferred_delete) {
            PendingLock lock(false);
            if (is_pending_locked(table, visited)) continue;
        }
        result = callback(entry_at(table, visited), context);
        if (result) break;
    }
    if (--table->enumeration_depth == 0 && table->deferred_delete) apply_deferred_deletes(table);
    return result;
}

}  // namespace

namespace platform {

void table_pending_deletes_free() {
    PendingLock lock(true);
    table_deinit(&g_pending);
}

}  // namespace platform

APPFRAME_API void* APPFRAME_CALL table_create_entry(void* t) {
    TABLE* table = as_table(t);
    if (static_cast<DWORD>(table->count) == table->capacity) {
        // Nothing changes unless the grown block has room and its size fits in 32 bits.
        const long long capacity = static_cast<long long>(table->capacity) + table->grow_step;
        const unsigned long long bytes = static_cast<unsigned long long>(capacity) * table->entry_length;
        if (table->grow_step <= 0 || table->entry_length == 0 || capacity > 0x7FFFFFFF || bytes > 0xFFFFFFFFull)
            return nullptr;
        memory_realloc(MEMORY_POOL_LIBRARY, static_cast<DWORD>(bytes), &table->entries);
        table->capacity = static_cast<DWORD>(capacity);
    }
    char* entry = entry_at(table, static_cast<DWORD>(table->count));
    std::memset(entry, 0, table->entry_length);
    ++table->count;
    return entry;
}

APPFRAME_API void APPFRAME_CALL table_delete_entry(void* t, void* entry) {
    TABLE* table = as_table(t);
    if (table->entry_length == 0 || table->count <= 0) return;
    const char* first = static_cast<const char*>(table->entries);
    const char* at = static_cast<const char*>(entry);
    if (at < first || static_cast<DWORD>(at - first) / table->entry_length >= static_cast<DWORD>(table->count))
        return;  // not an entry of this table
    const DWORD index = static_cast<DWORD>(at - first) / table->entry_length;
    if (table->enumeration_depth > 0) {
        PendingLock lock(true);
        if (table->deferred_delete && is_pending_locked(table, index)) return;  // deleted once already
        auto* record = static_cast<PendingDelete*>(table_create_entry(&g_pending));
        record->table = table;
        record->index = index;
        table->deferred_delete = 1;
        return;
    }
    remove_at(table, index);
}

APPFRAME_API void APPFRAME_CALL table_delete_all(void* t) {
    TABLE* table = as_table(t);
    table->count = 0;
    drop_pending(table);
}

APPFRAME_API void APPFRAME_CALL table_deinit(void* t) {
    TABLE* table = as_table(t);
    memory_free(&table->entries);
    table->count = 0;
    table->capacity = 0;
    if (table != &g_pending) drop_pending(table);
}

APPFRAME_API void* APPFRAME_CALL table_enumerate_entry(void* table, void* context, TABLE_ENUM_PROC callback) {
    return enumerate(as_table(table), context, callback, false);
}

APPFRAME_API void* APPFRAME_CALL table_enumerate_entry_reverse(void* table, void* context,
                                                              TABLE_ENUM_PROC callback) {
    return enumerate(as_table(table), context, callback, true);
}

APPFRAME_API void* APPFRAME_CALL table_find_entry(void* t, DWORD key_offset, const void* key, DWORD key_size,
                                                  BOOL by_pointer) {
    const TABLE* table = as_table(t);
    // By pointer, the entry's field and the key argument each hold a pointer to the key bytes.
    const void* searched = by_pointer ? *static_cast<const void* const*>(key) : key;
    for (DWORD i = 0; i < static_cast<DWORD>(table->count); ++i) {
        const char* field = entry_at(table, i) + key_offset;
        const void* candidate = by_pointer ? *reinterpret_cast<const void* const*>(field) : field;
        if (std::memcmp(candidate, searched, key_size) == 0) return entry_at(table, i);
    }
    return nullptr;
}

APPFRAME_API void* APPFRAME_CALL table_find_index(void* t, DWORD index) {
    const TABLE* table = as_table(t);
    return index < static_cast<DWORD>(table->count) ? entry_at(table, index) : nullptr;
}

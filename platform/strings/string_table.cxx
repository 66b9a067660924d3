// String tables: interned 8-bit strings in a hash table, reference counted,
// each with an optional user data area in front of its entry.
#include <cstddef>
#include <cstring>

#include "appframe/memory.h"
#include "appframe/tables.h"

namespace {
// The user data area (user_data_size bytes) lies directly before this.
struct StringEntry {
    StringEntry* next;
    WORD reference_count;
    WORD length;
    char text[1];
};
static_assert(offsetof(StringEntry, text) == 8, "string entry layout");
}  // namespace

struct _StringTable {
    CRITICAL_SECTION lock;  // used when STRTBL_LOCKING is set
    int bucket_count;
    DWORD user_data_size;
    DWORD flags;
    StringEntry* buckets[1];  // bucket_count heads
};

namespace {

constexpr int kDefaultBuckets = 71;
constexpr DWORD kMaxLength = 0xFFFF;  // the entry keeps its length in 16 bits
// Larger sizes would wrap the block sizes computed from them.
constexpr DWORD kMaxUserData = 0x7FFF0000;
constexpr int kMaxBuckets = 0x1FFFFFF0;

StringEntry* entry_of(const char* text) {
    return reinterpret_cast<StringEntry*>(const_cast<char*>(text) - offsetof(StringEntry, text));
}

void free_entry(const _StringTable* table, StringEntry* entry) {
    void* block = reinterpret_cast<char*>(entry) - table->user_data_size;
    memory_free(&block);
}

class TableLock {
public:
    explicit TableLock(_StringTable* table) : lock_(table->flags & STRTBL_LOCKING ? &table->lock : nullptr) {
        if (lock_) EnterCriticalSection(lock_);
    }
    ~TableLock() {
        if (lock_) LeaveCriticalSection(lock_);
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    CRITICAL_SECTION* lock_;
};

DWORD bucket_of(const _StringTable* table, const char* text, DWORD length) {
    const bool fold = !(table->flags & STRTBL_CASE_SENSITIVE);
    DWORD sum = 0;
    for (DWORD i = 0; i < length; ++i) {
        DWORD c = static_cast<unsigned char>(text[i]);
        if (fold && c >= 'a' && c <= 'z') c -= 32;
        sum += c / 2 + c * 3;
    }
    return sum % static_cast<DWORD>(table->bucket_count);
}

// The link that points at the matching entry of a bucket (its target is null when none matches).
StringEntry** find_link(_StringTable* table, StringEntry** head, const char* text, DWORD length) {
    StringEntry** link = head;
    for (; *link; link = &(*link)->next) {
        const StringEntry* entry = *link;
        if (entry->length != length) continue;
        // Identical bytes match either way; the system's comparison is slow, so it only decides the rest.
        if (std::memcmp(entry->text, text, length) == 0) break;
        if (!(table->flags & STRTBL_CASE_SENSITIVE) && lstrcmpiA(entry->text, text) == 0) break;
    }
    return link;
}

StringEntry** lookup(_StringTable* table, const char* text, DWORD length) {
    return find_link(table, &table->buckets[bucket_of(table, text, length)], text, length);
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL strtbl_create(int bucket_count, DWORD user_data_size, DWORD flags,
                                               _StringTable** table) {
    *table = nullptr;
    if (bucket_count < 0 || bucket_count > kMaxBuckets || user_data_size > kMaxUserData) return APPFRAME_FAIL;
    if (bucket_count == 0) bucket_count = kDefaultBuckets;
    void* block = nullptr;
    const DWORD bytes = offsetof(_StringTable, buckets) + bucket_count * sizeof(StringEntry*);
    memory_alloc(MEMORY_POOL_LIBRARY, bytes, &block, 1);
    auto* created = static_cast<_StringTable*>(block);
    created->bucket_count = bucket_count;
    created->user_data_size = (user_data_size + 3) & ~3u;
    created->flags = flags;
    if (flags & STRTBL_LOCKING) InitializeCriticalSectionAndSpinCount(&created->lock, 100);
    *table = created;
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL strtbl_destroy(_StringTable** table) {
    _StringTable* doomed = *table;
    if (!doomed) return 0;
    for (int b = 0; b < doomed->bucket_count; ++b) {
        for (StringEntry* entry = doomed->buckets[b]; entry;) {
            StringEntry* next = entry->next;
            free_entry(doomed, entry);
            entry = next;
        }
    }
    if (doomed->flags & STRTBL_LOCKING) DeleteCriticalSection(&doomed->lock);
    void* block = doomed;
    memory_free(&block);
    *table = nullptr;
    return 0;
}

APPFRAME_API const char* APPFRAME_CALL strtbl_add(_StringTable* table, const char* text) {
    const size_t length = std::strlen(text);
    if (length > kMaxLength) return nullptr;
    TableLock lock(table);
    StringEntry** head = &table->buckets[bucket_of(table, text, static_cast<DWORD>(length))];
    StringEntry** link = find_link(table, head, text, static_cast<DWORD>(length));
    if (StringEntry* entry = *link) {
        if (entry->reference_count == 0xFFFF) return nullptr;  // a wrapped count would free an entry in use
        ++entry->reference_count;
        return entry->text;
    }
    void* block = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, table->user_data_size + static_cast<DWORD>(length) + 9, &block, 1);
    auto* entry = reinterpret_cast<StringEntry*>(static_cast<char*>(block) + table->user_data_size);
    entry->reference_count = 1;
    entry->length = static_cast<WORD>(length);
    std::memcpy(entry->text, text, length + 1);
    entry->next = *head;
    *head = entry;
    return entry->text;
}

APPFRAME_API const char* APPFRAME_CALL strtbl_find(_StringTable* table, const char* text) {
    const size_t length = std::strlen(text);
    if (length > kMaxLength) return nullptr;
    TableLock lock(table);
    const StringEntry* entry = *lookup(table, text, static_cast<DWORD>(length));
    return entry ? entry->text : nullptr;
}

APPFRAME_API const char* APPFRAME_CALL strtbl_remove(_StringTable* table, const char* text) {
    const size_t length = std::strlen(text);
    if (length > kMaxLength) return nullptr;
    TableLock lock(table);
    StringEntry** link = lookup(table, text, static_cast<DWORD>(length));
    StringEntry* entry = *link;
    if (!entry) return nullptr;
    if (--entry->reference_count > 0) return entry->text;
    *link = entry->next;
    free_entry(table, entry);
    return nullptr;
}

// Frees the entry whatever its count; there is never a stored text to return.
APPFRAME_API const char* APPFRAME_CALL strtbl_purge(_StringTable* table, const char* text) {
    const size_t length = std::strlen(text);
    if (length > kMaxLength) return nullptr;
    TableLock lock(table);
    StringEntry** link = lookup(table, text, static_cast<DWORD>(length));
    if (StringEntry* entry = *link) {
        *link = entry->next;
        free_entry(table, entry);
    }
    return nullptr;
}

APPFRAME_API void* APPFRAME_CALL strtbl_get_data_ptr(_StringTable* table, const char* text) {
    if (!table->user_data_size) return nullptr;
    return reinterpret_cast<char*>(entry_of(text)) - table->user_data_size;
}

APPFRAME_API void APPFRAME_CALL strtbl_enum(_StringTable* table, STRTBL_ENUM_PROC callback, void* context) {
    if (!table) return;
    TableLock lock(table);
    for (int b = 0; b < table->bucket_count; ++b) {
        for (StringEntry* entry = table->buckets[b]; entry;) {
            StringEntry* next = entry->next;  // the callback may free this entry
            void* user_data = table->user_data_size ? reinterpret_cast<char*>(entry) - table->user_data_size : nullptr;
            callback(table, context, entry->text, entry->reference_count, user_data);
            entry = next;
        }
    }
}

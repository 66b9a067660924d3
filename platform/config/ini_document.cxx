#include "platform/config/ini_document.hxx"

#include <cstdio>
#include <cstring>

#include "appframe/memory.h"
#include "modules/utility.h"
#include "appframe/strings.h"
#include "platform/config/ini_key_order.hxx"
#include "platform/config/ini_text.hxx"

namespace platform {

namespace {

constexpr DWORD kTableGrowth = 50;
constexpr LONG kSectionEntrySize = sizeof(SectionEntry);
constexpr LONG kKeyEntrySize = sizeof(KeyEntry);
constexpr DWORD kIndexedNameSize = 256;

// The entries and the order index share one block, the entries first.
void free_table(NameTable& table) {
    memory_free(reinterpret_cast<void**>(&table.entries));
    table.order = nullptr;
}

// Room for kTableGrowth more entries: one new block, both parts copied over.
void grow_table(NameTable& table) {
    const DWORD capacity = table.capacity + kTableGrowth;
    const DWORD entry_bytes = capacity * static_cast<DWORD>(table.entry_size);
    void* block = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, entry_bytes + capacity * sizeof(DWORD), &block, 0);
    BYTE* entries = static_cast<BYTE*>(block);
    DWORD* order = reinterpret_cast<DWORD*>(entries + entry_bytes);
    if (table.count) {
        std::memcpy(entries, table.entries, table.count * static_cast<DWORD>(table.entry_size));
        std::memcpy(order, table.order, table.count * sizeof(DWORD));
    }
    free_table(table);
    table.entries = entries;
    table.order = order;
    table.capacity = capacity;
}

}  // namespace

IniDocument::IniDocument(const char* file_name)
    : sections_{0, 0, kSectionEntrySize, nullptr, nullptr},
      file_name_(nullptr),
      text_(nullptr),
      text_length_(0),
      current_(nullptr) {
    const DWORD length = static_cast<DWORD>(std::strlen(file_name));
    memory_alloc(MEMORY_POOL_LIBRARY, length + 1, reinterpret_cast<void**>(&file_name_), 0);
    std::memcpy(file_name_, file_name, length + 1);
}

IniDocument::~IniDocument() {
    for (DWORD i = 0; i < sections_.count; ++i) free_table(static_cast<SectionEntry*>(sections_.entry(i))->keys);
    free_table(sections_);
    memory_free(reinterpret_cast<void**>(&file_name_));
    memory_free(reinterpret_cast<void**>(&text_));
}

int IniDocument::SectionExists(const char* section) { return SelectSection(section) ? 1 : 0; }

int IniDocument::KeyExists(const char* section, const char* key) {
    return SelectSection(section) && find_key(key) ? 1 : 0;
}

DWORD IniDocument::GetString(const char* section, const char* key, char* out, DWORD size) {
    if (!SelectSection(section)) return 0;
    const KeyEntry* entry = find_key(key);
    if (!entry) return 0;
    if (!entry->value) {
        if (size) out[0] = '\0';
        return 0;
    }
    string_copy_n(out, entry->value, size);
    const DWORD length = static_cast<DWORD>(std::strlen(entry->value));
    return length < size ? length : size;
}

DWORD IniDocument::GetIndexSectionCount(const char* name) {
    char indexed[kIndexedNameSize];
    DWORD count = 0;
    for (;; ++count) {
        std::snprintf(indexed, sizeof indexed, "%s.%d", name, static_cast<int>(count));
        if (!SectionExists(indexed)) return count;
    }
}

DWORD IniDocument::GetSectionNames(char* out, DWORD size) {
    if (sections_.count == 0 || size == 0) return 0;
    // The last byte is kept for the NUL that ends the list.
    const DWORD room = size - 1;
    DWORD used = 0;
    for (DWORD i = 0; i < sections_.count; ++i) {
        const char* name = static_cast<const SectionEntry*>(sections_.entry(i))->name;
        const DWORD length = static_cast<DWORD>(std::strlen(name));
        if (used + length + 1 > room) {
            // Cut this name so that it and the list still end inside the buffer.
            if (used < room) string_copy_n(out + used, name, room - used);
            const DWORD written = used < room ? used + static_cast<DWORD>(std::strlen(out + used)) : used;
            std::memset(out + written, 0, size - written);
            return size;
        }
        std::memcpy(out + used, name, length + 1);
        used += length + 1;
    }
    out[used] = '\0';
    return used + 1;
}

int IniDocument::AddKey(const char* key, const char* value) {
    if (!current_) {
        ContentErrorReportImpl("Key values exist outside of a section: \n File:%s\n Key:%s\n", file_name_, key);
        return 0;
    }
    const int position = FindName(key, &current_->keys);
    if (position >= 0) {
        ContentErrorReportImpl("Found Duplicate Key Name\n File:%s\n Section:%s\n Key:%s\n", file_name_,
                               current_->name, key);
        return 0;
    }
    static_cast<KeyEntry*>(InsertName(key, ~position, &current_->keys))->value = value;
    return 1;
}

int IniDocument::AddSection(char* name) {
    const int position = FindName(name, &sections_);
    if (position >= 0) {
        ContentErrorReportImpl("Duplicate Section Name\n File: %s\n Section: %s\n", file_name_, name);
        current_ = static_cast<SectionEntry*>(sections_.entry(sections_.order[position]));
        return 0;
    }
    // Inserting may move the entries, so the current section is taken after it.
    current_ = static_cast<SectionEntry*>(InsertName(name, ~position, &sections_));
    current_->keys = NameTable{0, 0, kKeyEntrySize, nullptr, nullptr};
    return 1;
}

int IniDocument::SelectSection(const char* name) {
    const int position = FindName(name, &sections_);
    if (position < 0) return 0;
    current_ = static_cast<SectionEntry*>(sections_.entry(sections_.order[position]));
    return 1;
}

int IniDocument::FindName(const char* name, NameTable* table) {
    int low = 0, high = static_cast<int>(table->count);
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const int order = ini_compare_names(name, table->name_at(middle));
        if (order == 0) return middle;
        if (order > 0)
            low = middle + 1;
        else
            high = middle;
    }
    return ~low;
}

void* IniDocument::InsertName(const char* name, int position, NameTable* table) {
    if (table->count >= table->capacity) grow_table(*table);
    std::memmove(table->order + position + 1, table->order + position, (table->count - position) * sizeof(DWORD));
    table->order[position] = table->count;
    void* entry = table->entry(table->count);
    for (LONG i = 0; i < table->entry_size / 4; ++i) static_cast<DWORD*>(entry)[i] = 0;
    *static_cast<const char**>(entry) = name;
    ++table->count;
    return entry;
}

void IniDocument::set_parsed_keys(const std::vector<IniParsedKey>& keys, IniParseScratch& scratch) {
    if (keys.empty()) return;
    if (!current_ || current_->keys.count) {  // outside a section (reported there), or added to
        for (const IniParsedKey& key : keys) AddKey(key.name, key.value);
        return;
    }
    const DWORD n = static_cast<DWORD>(keys.size());
    std::vector<const char*>& names = scratch.names;
    names.resize(n);
    scratch.lengths.resize(n);
    for (DWORD i = 0; i < n; ++i) names[i] = keys[i].name, scratch.lengths[i] = keys[i].name_length;
    std::vector<DWORD>& order = scratch.order;
    order.resize(n);
    scratch.same.resize(n);
    ini_order_names(names.data(), n, order.data(), scratch.ordering, scratch.same.data(), scratch.lengths.data());
    // Equal names lie side by side, in file order: all but the first are duplicates.
    std::vector<DWORD>& number = scratch.number;  // a kept key's entry number; kDropped for a duplicate
    number.assign(n, 0);
    constexpr DWORD kDropped = 0xFFFFFFFFu;
    for (DWORD i = 1; i < n; ++i)
        if (scratch.same[i]) number[order[i]] = kDropped;
    DWORD kept = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (number[i] == kDropped) {
            ContentErrorReportImpl("Found Duplicate Key Name\n File:%s\n Section:%s\n Key:%s\n", file_name_,
                                   current_->name, keys[i].name);
        } else {
            number[i] = kept++;
        }
    }
    NameTable& table = current_->keys;
    free_table(table);
    table.count = 0;
    table.capacity = 0;
    while (table.capacity < kept) table.capacity += kTableGrowth;
    const DWORD entry_bytes = table.capacity * static_cast<DWORD>(table.entry_size);
    void* block = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, entry_bytes + table.capacity * sizeof(DWORD), &block, 0);
    table.entries = static_cast<BYTE*>(block);
    table.order = reinterpret_cast<DWORD*>(table.entries + entry_bytes);
    auto* entries = reinterpret_cast<KeyEntry*>(table.entries);
    for (DWORD i = 0; i < n; ++i)
        if (number[i] != kDropped) entries[number[i]] = KeyEntry{keys[i].name, keys[i].value};
    for (DWORD i = 0; i < n; ++i)
        if (number[order[i]] != kDropped) table.order[table.count++] = number[order[i]];
}

namespace {

// The hash of an ASCII name, case folded; false for a name with a byte above ASCII.
bool ascii_hash(const char* name, DWORD* hash) {
    DWORD h = 2166136261u;
    for (const auto* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p & 0x80) return false;
        h = (h ^ (*p + (static_cast<unsigned>(*p - 'A') < 26u ? 32u : 0u))) * 16777619u;
    }
    *hash = h;
    return true;
}

}  // namespace

int IniParsedSections::find(const char* name) const {
    DWORD hash;
    if (!ascii_hash(name, &hash)) {
        const auto found = multibyte.find(name);
        return found == multibyte.end() ? -1 : static_cast<int>(*found);
    }
    if (slots.empty()) return -1;
    const DWORD mask = static_cast<DWORD>(slots.size()) - 1;
    for (DWORD at = hash & mask; slots[at]; at = (at + 1) & mask)
        if (ini_compare_names(entries[slots[at] - 1].name, name) == 0) return static_cast<int>(slots[at] - 1);
    return -1;
}

void IniParsedSections::add(const char* name, DWORD length) {
    entries.push_back(SectionEntry{name, NameTable{0, 0, kKeyEntrySize, nullptr, nullptr}});
    lengths.push_back(length);
    const DWORD number = static_cast<DWORD>(entries.size());  // + 1
    DWORD hash;
    if (!ascii_hash(name, &hash)) {
        multibyte.insert(number - 1);
        return;
    }
    if (2 * (hashed + 1) > slots.size()) {  // at most half full
        std::vector<DWORD> old;
        old.swap(slots);
        slots.assign(old.empty() ? 64 : old.size() * 2, 0);
        for (DWORD entry : old)
            if (entry) {
                DWORD h = 0;
                ascii_hash(entries[entry - 1].name, &h);
                DWORD at = h & (slots.size() - 1);
                while (slots[at]) at = (at + 1) & (slots.size() - 1);
                slots[at] = entry;
            }
    }
    DWORD at = hash & (slots.size() - 1);
    while (slots[at]) at = (at + 1) & (slots.size() - 1);
    slots[at] = number;
    ++hashed;
}

int IniDocument::add_parsed_section(char* name, DWORD length, IniParsedSections& parsed) {
    const int found = parsed.find(name);
    if (found >= 0) {
        ContentErrorReportImpl("Duplicate Section Name\n File: %s\n Section: %s\n", file_name_, name);
        current_ = &parsed.entries[found];
        return 0;
    }
    parsed.add(name, length);
    current_ = &parsed.entries.back();
    return 1;
}

void IniDocument::set_parsed_sections(IniParsedSections& parsed, IniParseScratch& scratch) {
    const DWORD n = static_cast<DWORD>(parsed.entries.size());
    if (n == 0) return;
    const SectionEntry* const old_current = current_;
    const bool current_parsed = current_ >= parsed.entries.data() && current_ < parsed.entries.data() + n;
    if (sections_.count) {  // sections made before: each joins them as AddSection would have placed it
        for (const SectionEntry& entry : parsed.entries) {
            const int position = FindName(entry.name, &sections_);
            auto* made = static_cast<SectionEntry*>(InsertName(entry.name, position < 0 ? ~position : position, &sections_));
            made->keys = entry.keys;
            if (&entry == old_current) current_ = made;
        }
        return;
    }
    free_table(sections_);
    sections_.capacity = (n + kTableGrowth - 1) / kTableGrowth * kTableGrowth;  // as steps of 50 would leave it
    const DWORD entry_bytes = sections_.capacity * static_cast<DWORD>(sections_.entry_size);
    void* block = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, entry_bytes + sections_.capacity * sizeof(DWORD), &block, 0);
    sections_.entries = static_cast<BYTE*>(block);
    sections_.order = reinterpret_cast<DWORD*>(sections_.entries + entry_bytes);
    std::memcpy(sections_.entries, parsed.entries.data(), n * sizeof(SectionEntry));
    // No two of them are equal: their order is the names' order.
    scratch.names.resize(n);
    for (DWORD i = 0; i < n; ++i) scratch.names[i] = parsed.entries[i].name;
    ini_order_names(scratch.names.data(), n, sections_.order, scratch.ordering, nullptr, parsed.lengths.data());
    sections_.count = n;
    if (current_parsed) current_ = static_cast<SectionEntry*>(sections_.entry(static_cast<DWORD>(old_current - parsed.entries.data())));
    parsed.entries.clear();
    parsed.lengths.clear();
    parsed.slots.clear();
    parsed.hashed = 0;
    parsed.multibyte.clear();
}

KeyEntry* IniDocument::find_key(const char* key) {
    const int position = FindName(key, &current_->keys);
    return position < 0 ? nullptr : static_cast<KeyEntry*>(current_->keys.entry(current_->keys.order[position]));
}

}  // namespace platform

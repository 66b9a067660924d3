// A parsed INI document: sections and keys indexed by name, with every name
// and value pointing into the document's own copy of the text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "platform/config/ini_key_order.hxx"

namespace platform {

// Entries in insertion order, plus an index of entry numbers sorted by name
// (case ignored). The first word of every entry is its name.
struct NameTable {
    DWORD count;
    DWORD capacity;
    LONG entry_size;
    DWORD* order;
    BYTE* entries;

    void* entry(DWORD number) const { return entries + number * static_cast<DWORD>(entry_size); }
    const char* name_at(DWORD position) const { return *static_cast<const char* const*>(entry(order[position])); }
};

struct KeyEntry {
    const char* name;
    const char* value;  // null: no "=", or only blanks after it
};

struct SectionEntry {
    const char* name;
    NameTable keys;
};

static_assert(sizeof(NameTable) == 20);
static_assert(sizeof(KeyEntry) == 8);
static_assert(sizeof(SectionEntry) == 24 && offsetof(SectionEntry, keys) == 4);

// A key a parser met in the current section.
struct IniParsedKey {
    const char* name;
    const char* value;
};

// Room the key placement works in, kept by a parser from one section to the next.
struct IniParseScratch {
    std::vector<const char*> names;
    std::vector<DWORD> order, number;
    std::vector<BYTE> same;
    IniOrderScratch ordering;
};

class IniDocument {
public:
    // Takes a copy of file_name.
    explicit IniDocument(const char* file_name);
    virtual ~IniDocument();

    IniDocument(const IniDocument&) = delete;
    IniDocument& operator=(const IniDocument&) = delete;

    virtual int SectionExists(const char* section);
    virtual int KeyExists(const char* section, const char* key);
    // The value's length when below size, else size; 0 when absent or valueless.
    virtual DWORD GetString(const char* section, const char* key, char* out, DWORD size);
    virtual DWORD GetIndexSectionCount(const char* name);
    // Names in file order, each NUL-ended, and one more NUL; bytes written.
    virtual DWORD GetSectionNames(char* out, DWORD size);
    virtual int AddKey(const char* key, const char* value);
    virtual int AddSection(char* name);
    virtual int SelectSection(const char* name);
    // Position of an equal name in the order index, else ~(insertion position).
    virtual int FindName(const char* name, NameTable* table);
    virtual void* InsertName(const char* name, int position, NameTable* table);

    const char* GetFileName() const { return file_name_; }

protected:
    // The entry for key in the current section, or null.
    KeyEntry* find_key(const char* key);
    // Gives the current section the keys a parser met in it, in file order,
    // as AddKey would one after another (the later of two equal names is
    // reported and dropped), but sorted once: n log n whatever the names share.
    // bound: one past the last byte of the text the names lie in.
    void set_parsed_keys(const std::vector<IniParsedKey>& keys, IniParseScratch& scratch, const char* bound);

    NameTable sections_;
    char* file_name_;
    char* text_;
    DWORD text_length_;
    SectionEntry* current_;
};

}  // namespace platform

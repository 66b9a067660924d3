// A parsed INI document: sections and keys indexed by name, with every name
// and value pointing into the document's own copy of the text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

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

// The first eight bytes of a name, ASCII letters lower-cased, as one number
// that orders like the names do when two of them differ; 0 when a byte above
// ASCII comes first (such names compare through the multibyte rules).
ULONGLONG ini_name_prefix(const char* name);

// The keys a parser added to the current section: by entry number, their
// prefixes, and whether any has none. Emptied whenever the section changes.
struct IniParsedKeys {
    std::vector<ULONGLONG> prefixes;
    bool unknown = false;
    void clear() {
        prefixes.clear();
        unknown = false;
    }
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
    // As AddKey, for a parser that adds the keys of the current section one
    // after another, so that most comparisons are of two numbers.
    int add_parsed_key(const char* key, const char* value, IniParsedKeys& parsed);

    NameTable sections_;
    char* file_name_;
    char* text_;
    DWORD text_length_;
    SectionEntry* current_;
};

}  // namespace platform

// A parsed INI document: sections and keys indexed by name, with every name
// and value pointing into the document's own copy of the text.
#pragma once

#include <windows.h>

#include <cstddef>
#include <set>
#include <vector>

#include "platform/config/ini_key_order.hxx"
#include "platform/config/ini_text.hxx"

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
    DWORD name_length;
};

// Room the key placement works in, kept by a parser from one section to the next.
struct IniParseScratch {
    std::vector<const char*> names;
    std::vector<DWORD> lengths, order, number;
    std::vector<BYTE> same;
    IniOrderScratch ordering;
};

// The sections a parser made, in file order, and what finds a name among
// them: a hash of the ASCII names (case folded) and, for names with bytes above
// ASCII, which compare by the multibyte rules and never equal an ASCII name, an
// ordered set. The section table is made from them once the text is read, so
// that neither its order index nor its entries move as each section comes.
struct IniParsedSections {
    struct ByName {
        using is_transparent = void;
        const std::vector<SectionEntry>* entries;
        const char* name_of(DWORD number) const { return (*entries)[number].name; }
        static const char* name_of(const char* name) { return name; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return ini_compare_names(name_of(a), name_of(b)) < 0;
        }
    };
    IniParsedSections() = default;
    IniParsedSections(const IniParsedSections&) = delete;
    IniParsedSections& operator=(const IniParsedSections&) = delete;
    // The number of an equal name, or -1.
    int find(const char* name) const;
    void add(const char* name, DWORD length);  // a name find did not find, as the next section

    std::vector<SectionEntry> entries;
    std::vector<DWORD> lengths;  // of the entries' names
    std::vector<DWORD> slots;  // entry number + 1 of ASCII names by hash, 0 for none; a power of two
    DWORD hashed = 0;
    std::set<DWORD, ByName> multibyte{ByName{&entries}};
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
    void set_parsed_keys(const std::vector<IniParsedKey>& keys, IniParseScratch& scratch);
    // As AddSection, for a parser that makes a text's sections one after another.
    int add_parsed_section(char* name, DWORD length, IniParsedSections& parsed);
    // Makes the section table of the parsed sections, once the text is read.
    void set_parsed_sections(IniParsedSections& parsed, IniParseScratch& scratch);

    NameTable sections_;
    char* file_name_;
    char* text_;
    DWORD text_length_;
    SectionEntry* current_;
};

}  // namespace platform

#include "platform/config/ini_file.hxx"

#include <cstring>

#include "platform/config/ini_text.hxx"

namespace platform {

namespace {

struct IniLine {
    char* key;
    char* value;
    DWORD key_length;
};

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

char* skip_line_ends(char* p) {
    while (is_line_end(*p)) ++p;
    return p;
}

char* next_line(char* p) {
    while (*p && !is_line_end(*p)) ++p;
    return skip_line_ends(p);
}

// Reads one line at p, cutting its key and value tokens in place with NULs;
// returns where the next line starts (at the NUL when the text ends).
char* read_line(char* p, const IniByteClasses& bytes, IniLine& line) {
    line = IniLine{nullptr, nullptr, 0};
    bool quoted = false;
    char* token = nullptr;      // the open token
    char* token_end = nullptr;  // after its last non-blank character
    char* next = nullptr;
    for (;;) {
        const unsigned char kind = bytes.of(*p);
        if (kind & IniByteClasses::kSpace) {
            ++p;
            continue;
        }
        if (!(kind & IniByteClasses::kStop)) {
            // A run of plain characters, stepped by whole characters: a lead
            // byte takes its trail byte with it unless that is the final NUL.
            if (!token) token = p;
            for (unsigned char f = kind;; f = bytes.of(*p)) {
                if (f == 0) {
                    // Two plain bytes at a time. The second is read only after the first
                    // was found plain (so not the final NUL): it is at worst that NUL.
                    ++p;
                    while (!bytes.of(p[0]) && !bytes.of(p[1])) p += 2;
                } else if (f == IniByteClasses::kLead) {
                    p += p[1] ? 2 : 1;
                } else {
                    break;
                }
            }
            token_end = p;
            continue;
        }
        const char c = *p;
        if (c == '\0') {
            next = p;
            break;
        }
        if (c == '\r' || c == '\n') {
            next = skip_line_ends(p);
            break;
        }
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ';' || (c == '/' && p[1] == '/'))) {
            next = next_line(p);
            break;
        } else if (c == '=' && token) {
            if (line.key) {  // a second "=" drops the whole line
                line = IniLine{nullptr, nullptr, 0};
                return next_line(p);
            }
            *token_end = '\0';
            line.key = token;
            line.key_length = static_cast<DWORD>(token_end - token);
            token = nullptr;
            ++p;
            continue;
        }
        // Any other of these characters is part of a token.
        if (!token) token = p;
        token_end = ++p;
    }
    // The line end is found before the token is cut: the NUL may land on it.
    if (token) {
        *token_end = '\0';
        if (!line.key) {
            line.key = token;
            line.key_length = static_cast<DWORD>(token_end - token);
        } else {
            line.value = token;
            // '"' is never a trail byte, so a byte test finds a closing quote.
            if (*token == '"') {
                ++line.value;
                if (token_end - 1 != token && token_end[-1] == '"') token_end[-1] = '\0';
            }
        }
    }
    return next;
}

}  // namespace

IniFile::IniFile(const char* file_name) : IniDocument(file_name) { Parse(); }

IniFile::~IniFile() = default;

namespace {

// The name of a section line "[name]", cut in place, and its length; null for a line that names none.
char* section_name_of(char* line, DWORD* name_length = nullptr) {
    size_t length = 0;
    unsigned char high = 0;  // the bits above ASCII of any byte
    for (; line[length]; ++length) high |= static_cast<unsigned char>(line[length]) & 0x80;
    if (length < 3) return nullptr;
    // No lead byte in an ASCII line: its last byte is its last character.
    char* last = high ? CharPrevA(line, line + length) : line + length - 1;
    if (*last != ']') return nullptr;
    *last = '\0';
    if (name_length) *name_length = static_cast<DWORD>(last - line - 1);
    return line + 1;
}

}  // namespace

int IniFile::AddSection(char* line) {
    char* name = section_name_of(line);
    return name ? IniDocument::AddSection(name) : 0;
}

int IniFile::Parse() {
    if (!ini_read_file(file_name_, &text_, &text_length_)) return 0;
    ParseText(text_, text_length_);
    return 1;
}

void IniFile::ParseText(char* text, DWORD length) {
    const IniByteClasses bytes;
    char* const end = text + length;
    bool accepting = true;  // keys before the first section reach AddKey, which reports them
    std::vector<IniParsedKey> keys;  // of the current section, placed when it ends
    IniParseScratch scratch;
    IniParsedSections sections;
    for (char* p = text; p < end && *p;) {
        IniLine line;
        p = read_line(p, bytes, line);
        if (!line.key) continue;
        if (line.key[0] == '[') {
            set_parsed_keys(keys, scratch);
            keys.clear();
            DWORD name_length = 0;
            char* name = section_name_of(line.key, &name_length);
            accepting = name && add_parsed_section(name, name_length, sections) != 0;
        } else if (accepting) {
            if (current_)
                keys.push_back({line.key, line.value, line.key_length});
            else
                AddKey(line.key, line.value);
        }
    }
    set_parsed_keys(keys, scratch);
    set_parsed_sections(sections, scratch);
}

IniFile* IniFile_Create(const char* file_name) { return new IniFile(file_name); }

}  // namespace platform

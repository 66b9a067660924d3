// SimParseCommand: splits a line into argv by the C runtime's command-line rules
// (the command name takes quotes but no backslash escapes; the arguments take
// both), into one block holding argv and the texts.
#include <new>

#include "shell/console/console.hxx"

namespace shell {
namespace {

bool is_blank(WCHAR c) { return c == L' ' || c == L'\t'; }

// Counts (argv null) or fills the arguments; chars counts the characters with their NULs.
class Tokens {
public:
    Tokens(WCHAR** argv, WCHAR* text) : argv_(argv), text_(text) {}
    void begin() {
        if (argv_) argv_[argc_] = text_ + chars_;
        ++argc_;
    }
    void put(WCHAR c) {
        if (text_) text_[chars_] = c;
        ++chars_;
    }
    void put(WCHAR c, unsigned times) {
        while (times--) put(c);
    }
    void finish() {
        put(L'\0');
        if (argv_) argv_[argc_] = nullptr;
    }
    DWORD argc() const { return argc_; }
    DWORD chars() const { return chars_; }

private:
    WCHAR** argv_;
    WCHAR* text_;
    DWORD argc_ = 0;
    DWORD chars_ = 0;
};

void parse_command_tokens(const WCHAR* p, Tokens& tokens) {
    bool quoted = false;
    tokens.begin();
    for (; *p; ++p) {
        if (*p == L'"') {
            quoted = !quoted;
        } else if (!quoted && is_blank(*p)) {
            ++p;
            break;
        } else {
            tokens.put(*p);
        }
    }
    tokens.finish();

    quoted = false;
    for (;;) {
        while (is_blank(*p)) ++p;
        if (!*p) break;
        tokens.begin();
        for (;;) {
            unsigned backslashes = 0;
            while (*p == L'\\') ++p, ++backslashes;
            if (*p == L'"') {
                tokens.put(L'\\', backslashes / 2);
                if (backslashes % 2) {
                    tokens.put(L'"');
                } else if (quoted && p[1] == L'"') {
                    tokens.put(L'"');  // a doubled quote inside quotes: one quote, still inside
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
                continue;
            }
            tokens.put(L'\\', backslashes);
            if (!*p || (!quoted && is_blank(*p))) break;
            tokens.put(*p++);
        }
        tokens.finish();
    }
}

}  // namespace
}  // namespace shell

APPFRAME_API HRESULT APPFRAME_CALL SimParseCommand(const WCHAR* line, _SIMCONSOLECOMMAND* command, void** block) {
    if (!command || !block) return E_POINTER;
    command->argv = nullptr;
    command->argc = 0;
    *block = nullptr;
    if (!line) return E_INVALIDARG;

    shell::Tokens count(nullptr, nullptr);
    shell::parse_command_tokens(line, count);
    const size_t pointers = count.argc() + 1;
    BYTE* storage = new (std::nothrow) BYTE[sizeof(WCHAR*) * pointers + sizeof(WCHAR) * count.chars()];
    if (!storage) return E_OUTOFMEMORY;
    WCHAR** argv = reinterpret_cast<WCHAR**>(storage);
    shell::Tokens fill(argv, reinterpret_cast<WCHAR*>(storage + sizeof(WCHAR*) * pointers));
    shell::parse_command_tokens(line, fill);
    command->argv = argv;
    command->argc = fill.argc();
    *block = storage;
    return S_OK;
}

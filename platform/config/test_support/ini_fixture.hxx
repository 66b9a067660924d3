// Writes INI texts to files in a temporary folder and parses them.
#pragma once

#include <memory>
#include <string>

#include "platform/config/ini_file.hxx"
#include "test_support.hxx"

namespace ini_test {

struct DocumentDeleter {
    void operator()(platform::IniDocument* document) const { delete document; }
};
using Document = std::unique_ptr<platform::IniFile, DocumentDeleter>;

// A new file holding text, in a folder of its own.
inline std::string write_ini(const std::string& text) {
    const std::string path = test_support::make_temp_dir("ini") + "test.ini";
    test_support::write_file(path, text);
    return path;
}

inline Document parse(const std::string& text) { return Document(platform::IniFile_Create(write_ini(text).c_str())); }

// The value of a key as GetString gives it into a large buffer, or "<absent>".
inline std::string value_of(platform::IniDocument& document, const char* section, const char* key) {
    if (!document.KeyExists(section, key)) return "<absent>";
    char out[1024] = "untouched";
    document.GetString(section, key, out, sizeof out);
    return out;
}

}  // namespace ini_test

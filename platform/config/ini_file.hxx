// An INI document read from a file: the whole file is read once and parsed in place.
#pragma once

#include "platform/config/ini_document.hxx"

namespace platform {

class IniFile : public IniDocument {
public:
    // Stores the name and parses the file; a file that cannot be read gives an empty document.
    explicit IniFile(const char* file_name);
    ~IniFile() override;

    // Takes the whole bracketed line, "[name]".
    int AddSection(char* line) override;
    // Loads and parses the file; 0 when it could not be read.
    virtual int Parse();
    // Parses text in place: length bytes and a NUL after them. Names and values
    // point into it, so it must outlive the document (Parse gives it the file's
    // bytes, which the document owns).
    void ParseText(char* text, DWORD length);
};

IniFile* IniFile_Create(const char* file_name);

// Reads a whole file into a new memory-manager block of its size plus one byte,
// NUL-terminated; false (and no block) when it is missing, empty or unreadable.
bool ini_read_file(const char* file_name, char** text, DWORD* length);

}  // namespace platform

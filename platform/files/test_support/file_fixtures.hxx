// Helpers of the file-function tests: stream contents, a cabinet layer that
// serves members from memory and counts what it was asked, and compressed
// scenery files.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files/cabinet_hooks.hxx"

namespace file_test {

// Paths compare without regard to case, as the cabinet layer compares them.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return _stricmp(a.c_str(), b.c_str()) < 0; }
};

// Everything from the stream's position to its end.
std::string read_rest(IStream* stream);

// Registered as the cabinet layer for its lifetime. Paths are the qualified
// paths the file functions pass; members and folders are what exists inside.
class FakeCabinets {
public:
    FakeCabinets();
    ~FakeCabinets();
    void add_member(const std::string& path, const std::string& bytes) { members[path] = bytes; }
    void add_folder(const std::string& path) { folders.insert(path); }
    // The entries a search pattern finds, in order (names as the cabinet stores them).
    void add_search(const std::string& pattern, std::vector<std::string> names) { searches[pattern] = names; }

    std::map<std::string, std::string, NoCase> members;
    std::set<std::string, NoCase> folders;
    std::map<std::string, std::vector<std::string>, NoCase> searches;
    int opens = 0, copies = 0, inits = 0, shutdowns = 0, open_searches = 0;
    std::vector<DWORD> ageing_times;

private:
    platform::CabinetFileSystem table_;
};

// A scenery file whose data the utility module expands: a header of 128 bytes
// (or 168 with the long-header mark), the compressed-data header, then the data.
struct CompressedScenery {
    bool long_header = false;
    std::string header_fill = "H";
    std::string data;               // what the file expands to after its header
    long long declared_length = -1;  // -1: the data's real length
    size_t cut_packed = 0;          // bytes cut from the end of the compressed data
    std::string bytes() const;
    DWORD header_length() const { return long_header ? 168 : 128; }
};

}  // namespace file_test

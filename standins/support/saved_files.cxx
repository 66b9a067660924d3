#include "standins/support/saved_files.hxx"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <utility>

#include "standins/support/library_exports.hxx"

namespace standin {
namespace {

// {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
const GUID kDocumentsFolder = {0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};
std::mutex g_mutex;  // the budgets' lists

bool device_name(const char* name, size_t length) {
    size_t base = 0;
    while (base < length && name[base] != '.') ++base;
    while (base > 0 && name[base - 1] == ' ') --base;
    char upper[5] = {};
    if (base < 3 || base > 4) return false;
    for (size_t i = 0; i < base; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    if (base == 3) return !std::strcmp(upper, "CON") || !std::strcmp(upper, "PRN") || !std::strcmp(upper, "AUX") ||
                          !std::strcmp(upper, "NUL");
    return (!std::strncmp(upper, "COM", 3) || !std::strncmp(upper, "LPT", 3)) && upper[3] >= '1' && upper[3] <= '9';
}

std::string full_upper(const char* path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return std::string();
    std::string text(full, length);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

bool plain_file_name(const char* name, size_t length) {
    if (!name || length == 0 || length >= MAX_PATH) return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || std::strchr("<>:\"/\\|?*", c)) return false;
    }
    if (name[length - 1] == '.' || name[length - 1] == ' ') return false;  // also "." and ".."
    return !device_name(name, length);
}

bool documents_path(const char* name, char* out, DWORD size) {
    using Make = DWORD(__stdcall*)(REFGUID, DWORD, char*, DWORD, const char*, const char*);
    auto make = library_function<Make>("file_shell_path_make", 24);
    if (!make || make(kDocumentsFolder, 0, out, size, nullptr, name) != 0) return false;
    return std::strlen(out) + 1 < size;  // the join cuts silently: a name that filled the buffer was cut
}

bool inside_documents(const char* path) {
    char folder[MAX_PATH];
    if (!path || !documents_path("", folder, sizeof folder)) return false;
    std::string base = full_upper(folder);
    const std::string full = full_upper(path);
    if (base.empty() || full.empty()) return false;
    if (base.back() != '\\') base += '\\';
    if (full.size() <= base.size() || full.compare(0, base.size(), base) != 0) return false;
    // Each part below the folder as it was given (the full form has folded "." and ".." away already).
    for (size_t at = base.size(); at < full.size();) {
        size_t end = full.find('\\', at);
        if (end == std::string::npos) end = full.size();
        if (!plain_file_name(full.data() + at, end - at)) return false;
        at = end + 1;
    }
    return true;
}

long saving_session() {
    using Saving = int(__stdcall*)();
    auto saving = library_function<Saving>("VelaLink_SavingSession", 0);
    return saving ? saving() : kUserSave;
}

bool SavedFiles::take(const char* path, long session) {
    const std::string key = full_upper(path);
    if (key.empty()) return false;
    using Live = BOOL(__stdcall*)(int);
    auto live = library_function<Live>("VelaLink_SessionLive", 4);
    std::lock_guard<std::mutex> lock(g_mutex);
    // Files of sessions that ended leave the budgets (each session asked about once).
    std::vector<std::pair<long, bool>> asked;
    const auto ended = [&](const Made& m) {
        if (m.session == kUserSave) return false;
        auto it = std::find_if(asked.begin(), asked.end(), [&](const auto& a) { return a.first == m.session; });
        if (it == asked.end()) it = asked.insert(asked.end(), {m.session, live && live(m.session)});
        return !it->second;
    };
    made_.erase(std::remove_if(made_.begin(), made_.end(), ended), made_.end());
    if (std::any_of(made_.begin(), made_.end(), [&](const Made& m) { return m.path == key; })) return true;
    const auto mine = std::count_if(made_.begin(), made_.end(), [&](const Made& m) { return m.session == session; });
    const auto sessions = std::count_if(made_.begin(), made_.end(), [](const Made& m) { return m.session != kUserSave; });
    if (session == kUserSave ? static_cast<size_t>(mine) >= kMostNewSavedFiles
                             : static_cast<size_t>(mine) >= kMostNewSavedFilesPerSession ||
                                   static_cast<size_t>(sessions) >= kMostNewSavedFilesOfAllSessions)
        return false;
    made_.push_back({key, session});  // taken before the write: a failed write still used it
    return true;
}

bool SavedFiles::write_taken(const char* path, const void* data, size_t size) {
    const std::string temporary = std::string(path) + ".saving";
    if (temporary.size() >= MAX_PATH) return false;
    HANDLE out = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // No flush to the disk: saves run on the main thread, and a busy disk's flush would stall its frames.
    const bool whole = GetFileType(out) == FILE_TYPE_DISK &&
                       WriteFile(out, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    CloseHandle(out);
    if (whole && MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileA(temporary.c_str());
    return false;
}

void SavedFiles::forget() {
    std::lock_guard<std::mutex> lock(g_mutex);
    made_.clear();
}

bool read_file_bounded(const char* path, size_t most, std::vector<char>* bytes) {
    // Network paths and the device namespace could hold the main thread on a read that never ends.
    if (!path || (path[0] == '\\' && path[1] == '\\')) return false;
    HANDLE in = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool read = GetFileType(in) == FILE_TYPE_DISK && GetFileSizeEx(in, &size) &&
                static_cast<unsigned long long>(size.QuadPart) <= most;
    if (read) {
        bytes->resize(static_cast<size_t>(size.QuadPart) + 1);  // one byte more tells a file that grew
        DWORD got = 0;
        read = ReadFile(in, bytes->data(), static_cast<DWORD>(bytes->size()), &got, nullptr) && got <= most;
        bytes->resize(got);
    }
    CloseHandle(in);
    return read;
}

}  // namespace standin

// Building a cabinet from a folder (every file under it) or from one file. Each
// member is stored uncompressed in a folder of its own (inside the library a
// caller may ask for one shared folder and MSZIP), under its path relative to
// the folder packed. The cabinet library's memory comes from the C runtime here.
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinet_library.hxx"
#include "platform/files/cabinets.hxx"
#include "platform/files/file_system.hxx"

namespace platform {
namespace {

constexpr ULONG kLargestCabinet = 2147483647;

bool is_folder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// In each folder the sub-folders first, depth first, then the folder's files.
void collect(const std::string& folder, const std::string& relative, std::vector<CabinetBuildFile>& files) {
    WIN32_FIND_DATAA found;
    std::vector<std::string> folders, names;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders : names).push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    for (const std::string& sub : folders) collect(folder + "\\" + sub, relative + sub + "\\", files);
    for (const std::string& name : names) files.push_back({folder + "\\" + name, relative + name});
}

void* DIAMONDAPI heap_alloc(ULONG bytes) { return std::malloc(bytes); }
void DIAMONDAPI heap_free(void* block) { std::free(block); }

// The library's files are Windows handles, not C runtime descriptors: under Wine
// the library keeps a temporary file open for every folder until the cabinet is
// flushed, and the runtime's 2048 descriptors would end a build of a folder per
// file at about 2,000 files.
HANDLE handle_of(INT_PTR file) { return reinterpret_cast<HANDLE>(file); }

INT_PTR DIAMONDAPI build_open(char* name, int flags, int, int* error, void*) {
    const INT_PTR file = cabinet_file_open_handle(name, flags, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (file == -1) *error = static_cast<int>(GetLastError());
    return file;
}
UINT DIAMONDAPI build_read(INT_PTR file, void* buffer, UINT count, int* error, void*) {
    DWORD done = 0;
    if (ReadFile(handle_of(file), buffer, count, &done, nullptr)) return done;
    *error = static_cast<int>(GetLastError());
    return static_cast<UINT>(-1);
}
UINT DIAMONDAPI build_write(INT_PTR file, void* buffer, UINT count, int* error, void*) {
    DWORD done = 0;
    if (WriteFile(handle_of(file), buffer, count, &done, nullptr)) return done;
    *error = static_cast<int>(GetLastError());
    return static_cast<UINT>(-1);
}
int DIAMONDAPI build_close(INT_PTR file, int* error, void*) {
    if (CloseHandle(handle_of(file))) return 0;
    *error = static_cast<int>(GetLastError());
    return -1;
}
LONG DIAMONDAPI build_seek(INT_PTR file, LONG distance, int origin, int* error, void*) {
    const DWORD at = SetFilePointer(handle_of(file), distance, nullptr, origin);
    if (at == INVALID_SET_FILE_POINTER) *error = static_cast<int>(GetLastError());
    return static_cast<LONG>(at);
}
int DIAMONDAPI build_delete(char* name, int* error, void*) {
    if (DeleteFileA(name)) return 0;
    *error = static_cast<int>(GetLastError());
    return -1;
}

// The library's temporary files, in a folder of the build's own. The library
// asks for one per folder of the cabinet and keeps them until the end, and
// making a file in a folder costs Wine a walk through the folder's names, so
// they are spread over sub-folders of at most 256 files each.
class BuildTemporaries {
public:
    BuildTemporaries() {
        char temp[MAX_PATH];
        const DWORD length = GetTempPathA(MAX_PATH, temp);
        if (length == 0 || length >= MAX_PATH) return;
        static LONG builds = 0;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            char folder[MAX_PATH];
            std::snprintf(folder, sizeof folder, "%scab%lx_%lx_%lx", temp, GetCurrentProcessId(), GetTickCount(),
                          static_cast<unsigned long>(InterlockedIncrement(&builds)));
            if (CreateDirectoryA(folder, nullptr)) root_ = folder;
        }
    }
    ~BuildTemporaries() {
        for (DWORD group = 0; group * kGroup < next_; ++group) {
            const std::string folder = root_ + "\\" + std::to_string(group);
            if (RemoveDirectoryA(folder.c_str())) continue;
            for (DWORD k = group * kGroup; k < next_ && k < (group + 1) * kGroup; ++k) DeleteFileA(name(k).c_str());
            RemoveDirectoryA(folder.c_str());
        }
        if (!root_.empty()) RemoveDirectoryA(root_.c_str());
    }
    bool make(char* out, int size) {
        if (root_.empty()) return false;
        const DWORD k = next_++;
        if (k % kGroup == 0 && !CreateDirectoryA((root_ + "\\" + std::to_string(k / kGroup)).c_str(), nullptr))
            return false;
        const std::string made = name(k);
        if (static_cast<int>(made.size()) >= size) return false;
        std::strcpy(out, made.c_str());
        return true;
    }

private:
    static constexpr DWORD kGroup = 256;
    std::string name(DWORD k) const {
        return root_ + "\\" + std::to_string(k / kGroup) + "\\" + std::to_string(k % kGroup) + ".tmp";
    }
    std::string root_;
    DWORD next_ = 0;
};

BOOL DIAMONDAPI temp_file(char* name, int size, void* context) {
    return static_cast<BuildTemporaries*>(context)->make(name, size);
}
int DIAMONDAPI file_placed(PCCAB, char*, LONG, BOOL, void*) { return 0; }
BOOL DIAMONDAPI next_cabinet(PCCAB cabinet, ULONG, void*) {
    std::snprintf(cabinet->szCab, sizeof cabinet->szCab, "FCISample%02d.cab", cabinet->iCab);
    return TRUE;
}
LONG DIAMONDAPI status(UINT, ULONG, ULONG, void*) { return 0; }

// The source's time and attributes for the library, then the source opened for it to read.
INT_PTR DIAMONDAPI open_info(char* name, USHORT* date, USHORT* time, USHORT* attributes, int* error, void*) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info;
    FILETIME local;
    *date = *time = *attributes = 0;
    if (GetFileInformationByHandle(file, &info) && FileTimeToLocalFileTime(&info.ftLastWriteTime, &local)) {
        FileTimeToDosDateTime(&local, date, time);
        *attributes = static_cast<USHORT>(info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                                   FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
    }
    CloseHandle(file);
    return build_open(name, _O_RDONLY | _O_BINARY, 0, error, nullptr);
}

ULONGLONG file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return ULONGLONG{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
}

bool add_all(const CabinetLibrary& library, HFCI context, const std::vector<CabinetBuildFile>& files,
             bool folder_per_file, TCOMP compression) {
    bool folder_holds_data = false;
    for (size_t i = 0; i < files.size(); ++i) {
        char source[MAX_PATH], name[CB_MAX_FILENAME];
        const CabinetBuildFile& file = files[i];
        if (file.source.empty() || file.source.size() >= sizeof source || file.name.size() >= sizeof name)
            return false;
        std::strcpy(source, file.source.c_str());
        std::strcpy(name, file.name.c_str());
        // A folder of its own for every file, so that one member costs only its own
        // folder. An empty file joins the folder before it: the cabinet library
        // under Wine cannot write a folder without data.
        const bool empty = file_size(file.source) == 0;
        const bool new_folder = folder_per_file && i > 0 && !empty && folder_holds_data;
        if (new_folder && !library.FCIFlushFolder(context, next_cabinet, status)) return false;
        if (!library.FCIAddFile(context, source, name, FALSE, next_cabinet, status, open_info, compression))
            return false;
        folder_holds_data = folder_holds_data || !empty;
    }
    return true;
}

}  // namespace

bool cabinet_build(const char* drive_folder, const char* cabinet_name, const std::vector<CabinetBuildFile>& files,
                   bool folder_per_file, bool compress) {
    const CabinetLibrary* library = cabinet_library();
    if (files.empty() || !library) return false;
    CCAB cabinet{};
    cabinet.cb = kLargestCabinet;
    cabinet.cbFolderThresh = kLargestCabinet;
    cabinet.iCab = 1;
    std::strcpy(cabinet.szDisk, "SKYRUNE");
    lstrcpynA(cabinet.szCab, cabinet_name, sizeof cabinet.szCab);
    lstrcpynA(cabinet.szCabPath, drive_folder, sizeof cabinet.szCabPath);
    ERF error{};
    BuildTemporaries temporaries;
    HFCI context = library->FCICreate(&error, file_placed, heap_alloc, heap_free, build_open, build_read,
                                      build_write, build_close, build_seek, build_delete, temp_file, &cabinet,
                                      &temporaries);
    if (!context) return false;
    bool built = add_all(*library, context, files, folder_per_file, compress ? tcompTYPE_MSZIP : tcompTYPE_NONE);
    built = built && library->FCIFlushCabinet(context, FALSE, next_cabinet, status);
    built = library->FCIDestroy(context) && built;
    return built;
}

}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL dir_to_cab(const char* source, const char* cabinet) {
    char path[MAX_PATH], drive[MAX_PATH], folder[MAX_PATH], base[MAX_PATH], name[MAX_PATH];
    FILETYPE type = 0;
    if (!cabinet || !source || !*source || file_path_qualify(path, MAX_PATH, cabinet, FILETYPE_NONE) != 0)
        return APPFRAME_FAIL;
    if (file_path_split(path, drive, MAX_PATH, folder, MAX_PATH, base, MAX_PATH, &type) != 0 ||
        type != kCabinetFileType)
        return APPFRAME_FAIL;
    if (std::snprintf(path, sizeof path, "%s%s", drive, folder) >= MAX_PATH || directory_exist(path) != 0 ||
        std::snprintf(name, sizeof name, "%s%s", base, get_file_extension(type)) >= MAX_PATH)
        return APPFRAME_FAIL;

    std::vector<CabinetBuildFile> files;
    std::string root = source;
    while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
    if (is_folder(root.c_str())) {
        collect(root, "", files);
    } else if (GetFileAttributesA(root.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const size_t cut = root.find_last_of("\\/");
        files.push_back({root, cut == std::string::npos ? root : root.substr(cut + 1)});
    } else {
        return APPFRAME_FAIL;
    }
    return cabinet_build(path, name, files) ? 0 : APPFRAME_FAIL;
}

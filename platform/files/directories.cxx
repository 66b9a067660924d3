// Folder operations.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>

#include "platform/files/paths.hxx"

namespace {

constexpr size_t kShellPathMax = 257;
constexpr DWORD kShellFailure = 0x80004005;
constexpr FILEOP_FLAGS kCopyFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
constexpr FILEOP_FLAGS kDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;

bool is_folder(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The text before the last separator; '/' counts too, as in the temporary sub-folders.
size_t parent_length(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? 0 : slash;
}

bool directory_create_tree(std::string path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
    if (path.empty()) return false;
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return is_folder(path.c_str());
    if (size_t parent = parent_length(path); parent && !directory_create_tree(path.substr(0, parent))) return false;
    CreateDirectoryA(path.c_str(), nullptr);
    return is_folder(path.c_str());  // also when another thread made it meanwhile
}

// One path as a shell operation list: the text and two NUL characters.
struct ShellList {
    char text[kShellPathMax + 5] = {};
};

DWORD run_shell_operation(UINT operation, const ShellList& from, const ShellList* to, FILEOP_FLAGS flags) {
    SHFILEOPSTRUCTA op{};
    op.wFunc = operation;
    op.pFrom = from.text;
    op.pTo = to ? to->text : nullptr;
    op.fFlags = flags;
    return SHFileOperationA(&op) == 0 && !op.fAnyOperationsAborted ? 0 : kShellFailure;
}

}  // namespace

APPFRAME_API DWORD APPFRAME_CALL directory_create(const char* name) {
    char qualified[MAX_PATH];
    if (file_path_qualify(qualified, MAX_PATH, name, 0) != 0) return APPFRAME_FAIL;
    return CreateDirectoryA(qualified, nullptr) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL directory_create_recursive(const char* path) {
    if (!path) return APPFRAME_FAIL;
    return directory_create_tree(path) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL directory_exist(const char* path) {
    return path && is_folder(path) ? 0 : APPFRAME_FAIL;
}

APPFRAME_API DWORD APPFRAME_CALL directory_copy(const char* source, const char* destination, BYTE content_only) {
    if (!source || !destination) return APPFRAME_FAIL;
    if (std::strlen(source) > kShellPathMax || std::strlen(destination) > kShellPathMax) return APPFRAME_FAIL;
    ShellList from, to;
    std::strcpy(from.text, source);
    if (content_only) std::strcat(from.text, "\\*");  // the folder's content, not the folder
    std::strcpy(to.text, destination);
    return run_shell_operation(FO_COPY, from, &to, kCopyFlags);
}

APPFRAME_API DWORD APPFRAME_CALL directory_delete(const char* path) {
    if (!path) return 4;
    if (!is_folder(path)) return 0;
    if (std::strlen(path) > kShellPathMax) return APPFRAME_FAIL;
    ShellList from;
    std::strcpy(from.text, path);
    return run_shell_operation(FO_DELETE, from, nullptr, kDeleteFlags);
}

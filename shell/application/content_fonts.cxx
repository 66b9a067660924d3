// The content's private fonts: added at start-up, removed at shut-down.
#include <string>

#include "appframe/paths.h"
#include "modules/content.h"
#include "shell/application/startup.hxx"

namespace shell {
namespace {

constexpr FILETYPE kFileTypeTrueType = 74;  // ".ttf"

using FontResourceEx = int(WINAPI*)(LPCSTR, DWORD, PVOID);

// Adds or removes every ".ttf" file of the folder.
void font_folder_set(const char* folder, bool add, FontResourceEx function) {
    const std::string pattern = std::string(folder) + "\\*.ttf";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char path[MAX_PATH];
        const std::string name = std::string(folder) + "\\" + found.cFileName;
        if (file_path_qualify(path, MAX_PATH, name.c_str(), kFileTypeTrueType) != 0) continue;
        if (function)
            function(path, FR_PRIVATE, nullptr);
        else if (add)
            AddFontResourceA(path);
        else
            RemoveFontResourceA(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace

void content_fonts_set(bool add) {
    if (!HasContentManager()) return;
    IContentManager* manager = content_manager_get(nullptr, 0);
    if (!manager) return;
    HMODULE gdi = GetModuleHandleA("gdi32.dll");
    auto function = reinterpret_cast<FontResourceEx>(reinterpret_cast<void*>(
        gdi ? GetProcAddress(gdi, add ? "AddFontResourceExA" : "RemoveFontResourceExA") : nullptr));
    const int count = manager->GetFolderCount(CONTENT_FOLDERS_FONTS);
    for (int i = 0; i < count; ++i)
        if (const char* folder = manager->GetFolder(CONTENT_FOLDERS_FONTS, i)) font_folder_set(folder, add, function);
}

}  // namespace shell

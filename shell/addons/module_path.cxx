// Module paths from package descriptions stay inside the package's "bin" folder:
// a description is outside input and must not choose which code is loaded.
#include <cstring>

#include "shell/addons/addon_manager.hxx"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Relative, no drive or stream, and no ".." below the starting folder.
bool stays_inside(const std::string& text) {
    if (!text.empty() && is_separator(text[0])) return false;
    if (text.find(':') != std::string::npos) return false;
    int depth = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string part = text.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

std::string full_path(const std::string& path) {
    char buffer[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, buffer, nullptr);
    return length && length < MAX_PATH ? std::string(buffer, length) : std::string();
}

}  // namespace

namespace shell {

bool addon_module_path(const std::string& bin, const std::string& text, std::string& path) {
    if (!stays_inside(text)) return false;
    path = bin + text;
    for (char& c : path)
        if (c == '/') c = '\\';  // the loader wants backslashes
    size_t last_part = path.rfind('\\') + 1;
    if (path.find('.', last_part) == std::string::npos) path += ".dll";
    if (path.size() >= MAX_PATH) return false;
    // The system's own reading of the path must agree (it trims dots and spaces from parts).
    std::string root = full_path(bin), resolved = full_path(path);
    return !root.empty() && resolved.size() > root.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, resolved.c_str(), static_cast<int>(root.size()),
                          root.c_str(), static_cast<int>(root.size())) == CSTR_EQUAL;
}

}  // namespace shell

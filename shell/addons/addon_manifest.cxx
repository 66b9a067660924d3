// Reading a package description through the utility module's XML reader and
// loading the modules it lists. What could not be read or loaded is told to the
// user through the host's message callback, one message a package.
#include <cstdio>
#include <cwchar>
#include <vector>

#include "appframe/application.h"
#include "appframe/strings.h"
#include "modules/utility.h"
#include "shell/addons/addon_manager.hxx"

namespace {

bool is_element(const CXmlNode& node, const wchar_t* name) { return _wcsicmp(node.GetName(), name) == 0; }

std::wstring to_wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

// No best-fit mapping: a look-alike character must not turn into a separator or a dot.
std::string to_8bit(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(static_cast<size_t>(length - 1));
    return narrow;
}

// The leading decimal digits; 0 when absent or not numeric.
DWORD version_part(const CXmlNode& node, const wchar_t* attribute) {
    const wchar_t* text = node.GetAttribute(attribute);
    DWORD value = 0;
    for (; text && *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + static_cast<DWORD>(*text - L'0');
    return value;
}

constexpr size_t kShownTextLength = 120;  // of a name or module text in a message
constexpr size_t kShownProblems = 8;      // modules named in one message

// A text from a description as a message shows it: on one line, and not too long.
std::string shown(const std::string& text) {
    std::string line = text.substr(0, kShownTextLength);
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20) c = '?';
    return text.size() > kShownTextLength ? line + "..." : line;
}

void tell_user(const std::string& text) { ErrorMsgEx(0, text.c_str(), 0); }

// Loads one listed module; what went wrong, or an empty text when it loaded.
std::string load_module(const std::string& bin, const wchar_t* text) {
    const std::string listed = to_8bit(text);
    std::string path;
    if (!shell::addon_module_path(bin, listed, path)) return "\"" + shown(listed) + "\" names no file inside its bin folder";
    if (!shell::addon_file_exists(path)) return "\"" + shown(listed) + "\" is not in its bin folder";
    DWORD old_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &old_mode);
    HMODULE module = LoadLibraryA(path.c_str());
    const DWORD error = module ? 0 : GetLastError();
    SetThreadErrorMode(old_mode, nullptr);
    if (!module) {
        char code[48];
        std::snprintf(code, sizeof code, " does not load (error %lu)", error);
        return "\"" + shown(listed) + "\"" + code;
    }
    shell::addon_manager().modules.push_back(module);
    return {};
}

void tell_modules_not_loaded(const char* name, const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string text = "The add-on \"" + shown(name) + "\" is missing modules it lists:";
    for (size_t i = 0; i < problems.size() && i < kShownProblems; ++i) text += "\n" + problems[i];
    if (problems.size() > kShownProblems)
        text += "\nand " + std::to_string(problems.size() - kShownProblems) + " more";
    tell_user(text);
}

}  // namespace

namespace shell {

bool addon_file_exists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool addon_load_manifest(const std::string& folder, const std::string& description, const std::string& bin) {
    AddonRecord record{};
    string_copy_n(record.folder, folder.c_str(), sizeof record.folder);
    string_copy_n(record.name, folder.c_str(), sizeof record.name);
    CXmlDoc document;
    if (!document.Load(to_wide(description).c_str())) {
        tell_user("The add-on \"" + shown(folder) + "\" is not loaded: its description Addons\\" + shown(folder) + "\\" +
                  shown(folder) + ".xml cannot be read");
        return false;
    }
    std::vector<std::string> problems;
    for (CXmlNode child = document.GetDocumentElement().GetFirstChild(); child.IsValid();
         child = child.GetNextSibling()) {
        if (is_element(child, L"Name")) {
            string_copy_n(record.name, to_8bit(child.GetText()).c_str(), sizeof record.name);
        } else if (is_element(child, L"Version")) {
            record.major = version_part(child, L"Major");
            record.minor = version_part(child, L"Minor");
            record.sub = version_part(child, L"Sub");
        } else if (is_element(child, L"LoadList")) {
            for (CXmlNode module = child.GetFirstChild(); module.IsValid(); module = module.GetNextSibling())
                if (is_element(module, L"Module"))
                    if (std::string problem = load_module(bin, module.GetText()); !problem.empty())
                        problems.push_back(problem);
        }
    }
    tell_modules_not_loaded(record.name, problems);
    addon_manager().packages.push_back(record);
    return true;
}

}  // namespace shell

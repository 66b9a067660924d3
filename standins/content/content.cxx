// Stand-in for the content module: a content manager with scripted readiness,
// folder lists and add-on path variables.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "standins/content/control.h"
#include "standins/log/module_log.hxx"

namespace {

class ContentManager;

// Weather themes: "<name>.wtb" in the folders of the list's kind.
class ThemeList final : public IContentList {
public:
    explicit ThemeList(ContentManager& manager) : manager_(manager) {}
    bool Find(const char* name, char* path) override;

private:
    ContentManager& manager_;
};

class ContentManager final : public IContentManager {
public:
    DWORD GetReadyStatus() override {
        std::lock_guard<std::mutex> lock(mutex);
        return status;
    }
    int GetFolderCount(int kind) override {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = folders.find(kind);
        return it == folders.end() ? 0 : static_cast<int>(it->second.size());
    }
    const char* GetFolder(int kind, int index) override {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = folders.find(kind);
        if (it == folders.end() || index < 0 || static_cast<size_t>(index) >= it->second.size()) return nullptr;
        return it->second[static_cast<size_t>(index)].c_str();
    }
    const char* GetSplashImagePath() override {
        std::lock_guard<std::mutex> lock(mutex);
        return splash_image.empty() ? nullptr : splash_image.c_str();
    }

    bool ExpandAddonPath(const char* input, char* output) override {
        std::lock_guard<std::mutex> lock(mutex);
        const bool expanded = expand(input ? input : "", output);
        standin::log_call("content", "ExpandAddonPath(%s) = %d", standin::text_arg(input), expanded);
        return expanded;
    }
    IContentList* GetContentList(int kind) override {
        standin::log_call("content", "GetContentList(%d)%s", kind, kind == CONTENT_LIST_WEATHER_THEMES ? "" : " none");
        return kind == CONTENT_LIST_WEATHER_THEMES ? &themes : nullptr;
    }
    bool expand(const std::string& input, char* output) {
        output[0] = '\0';
        std::string result;
        for (size_t i = 0; i < input.size(); ++i) {
            if (input[i] != '%') {
                result += input[i];
                continue;
            }
            const size_t end = input.find('%', i + 1);
            if (end == std::string::npos) return false;
            auto found = variables.find(input.substr(i + 1, end - i - 1));
            if (found == variables.end()) return false;
            result += found->second;
            i = end;
        }
        if (result.size() >= 260) return false;
        memcpy(output, result.c_str(), result.size() + 1);
        return true;
    }

    std::mutex mutex;
    std::map<std::string, std::string> variables;
    DWORD status = 0;
    std::map<int, std::vector<std::string>> folders;
    std::string splash_image;
    bool made = false;
    bool fail_next = false;
    std::string failure;
    ThemeList themes{*this};
};

bool ThemeList::Find(const char* name, char* path) {
    std::lock_guard<std::mutex> lock(manager_.mutex);
    path[0] = '\0';
    const std::string item = standin::text_arg(name);
    // A name, never a path: nothing outside the list's folders is found.
    const bool plain = !item.empty() && item.find_first_of("\\/:") == std::string::npos && item.find("..") == std::string::npos;
    bool found = false;
    for (const std::string& folder : manager_.folders[CONTENT_LIST_WEATHER_THEMES]) {
        if (!plain) break;
        const std::string candidate = folder + "\\" + item + ".wtb";
        const DWORD attributes = GetFileAttributesA(candidate.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        standin::copy_out(candidate, path, 260);
        found = true;
        break;
    }
    standin::log_call("content", "Find(%s) = %d", item.c_str(), found);
    return found;
}

ContentManager g_manager;

}  // namespace

STANDIN_MODULE_ENTRY_POINTS(content)

MODULE_FUNCTION IContentManager* MODULE_CALL content_manager_get(char* error, int size) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    if (!g_manager.made && g_manager.fail_next) {
        g_manager.fail_next = false;
        standin::copy_out(g_manager.failure, error, size);
        standin::log_call("content", "content_manager_get() failed: %s", g_manager.failure.c_str());
        return nullptr;
    }
    g_manager.made = true;
    return &g_manager;
}

MODULE_FUNCTION BOOL MODULE_CALL HasContentManager(void) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    return g_manager.made ? TRUE : FALSE;
}

MODULE_FUNCTION void MODULE_CALL fe_reset(int flag) { standin::log_call("content", "fe_reset(%d)", flag); }

MODULE_FUNCTION void MODULE_CALL standin_content_set_ready_status(DWORD status) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    g_manager.status = status;
}

MODULE_FUNCTION void MODULE_CALL standin_content_add_folder(int kind, const char* folder) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    g_manager.folders[kind].push_back(standin::text_arg(folder));
}

MODULE_FUNCTION void MODULE_CALL standin_content_fail_next_get(const char* reason) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    g_manager.fail_next = true;
    g_manager.failure = standin::text_arg(reason);
}

MODULE_FUNCTION void MODULE_CALL standin_content_set_splash_image(const char* path) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    g_manager.splash_image = path ? path : "";
}

MODULE_FUNCTION void MODULE_CALL standin_content_set_path_variable(const char* name, const char* value) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    g_manager.variables[standin::text_arg(name)] = standin::text_arg(value);
}

MODULE_FUNCTION void MODULE_CALL standin_content_reset(void) {
    std::lock_guard<std::mutex> lock(g_manager.mutex);
    g_manager.variables.clear();
    g_manager.status = 0;
    g_manager.folders.clear();
    g_manager.splash_image.clear();
    g_manager.made = false;
    g_manager.fail_next = false;
    g_manager.failure.clear();
}

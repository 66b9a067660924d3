// Messages posted from a second process: this program started again with
// --post-messages, which posts and exits before any test runs.
#include <cstdio>
#include <cstring>
#include <string>

#include "test_support.hxx"

namespace test_support {
namespace {
constexpr const char* kMode = " --post-messages";
}

DWORD post_from_second_process(const std::vector<OutsidePost>& posts) {
    std::string args = kMode + 1;
    char one[64];
    for (const OutsidePost& p : posts) {
        std::snprintf(one, sizeof one, " --post=%lx:%x:%lx:%lx", reinterpret_cast<unsigned long>(p.window),
                      p.message, static_cast<unsigned long>(p.wparam), static_cast<unsigned long>(p.lparam));
        args += one;
    }
    return run_self(args);
}

bool posts_asked(DWORD* refused) {
    const char* line = GetCommandLineA();
    if (!std::strstr(line, kMode)) return false;
    *refused = 0;
    for (const char* at = std::strstr(line, "--post="); at; at = std::strstr(at + 1, "--post=")) {
        unsigned long window = 0, message = 0, wparam = 0, lparam = 0;
        if (std::sscanf(at, "--post=%lx:%lx:%lx:%lx", &window, &message, &wparam, &lparam) != 4 ||
            !PostMessageA(reinterpret_cast<HWND>(window), message, wparam, static_cast<LPARAM>(lparam)))
            ++*refused;
    }
    return true;
}

}  // namespace test_support

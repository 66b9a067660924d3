#include "shell/application/test_support/app_fixture.hxx"

#include <cstdio>

#include "standins/log/control.h"
#include "test_support.hxx"

namespace app_test {
namespace {

std::vector<shell::MonitorDesc>& scripted() {
    static std::vector<shell::MonitorDesc> monitors;
    return monitors;
}

}  // namespace

void set_install_key(const char* product, bool present) {
    const std::string path = std::string("SOFTWARE\\Wow6432Node\\Kestrom\\") + product;
    if (!present) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
        return;
    }
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
        ERROR_SUCCESS)
        RegCloseKey(key);
}

void set_install_keys(bool present) {
    set_install_key("Velatrix v3 Content", present);
    set_install_key("Velatrix v3 Scenery", present);
}

std::vector<std::string>& messages() {
    static std::vector<std::string> list;
    return list;
}

int __stdcall record_message(DWORD id, const char* text, const char*, UINT, DWORD icon, HMODULE) {
    messages().push_back(std::to_string(id) + (text ? std::string(":") + text : "") + (icon == 101 ? "" : "!icon"));
    return IDOK;
}

std::vector<std::string> module_entries(const char* suffix) {
    std::vector<std::string> out;
    const std::string marker = std::string("_module_") + suffix + "(";
    for (int i = 0; i < standin_log_count(); ++i) {
        char call[256];
        standin_log_get(i, call, sizeof call);
        const std::string text = call;
        const size_t at = text.find(marker);
        if (at != std::string::npos) out.push_back(text.substr(0, at));
    }
    return out;
}

void script_monitors(const std::vector<STANDIN_G2D_DEVICE>& devices) {
    standin_graphics2d_script_devices(devices.data(), static_cast<int>(devices.size()));
    auto& list = scripted();
    list.clear();
    for (const STANDIN_G2D_DEVICE& d : devices) {
        shell::MonitorDesc m{};
        m.info.cbSize = sizeof m.info;
        m.info.rcMonitor = m.info.rcWork = d.screen;
        m.info.dwFlags = (d.screen.left == 0 && d.screen.top == 0) ? MONITORINFOF_PRIMARY : 0;
        lstrcpynA(m.info.szDevice, d.name, sizeof m.info.szDevice);
        m.colour_bits = d.bits_per_pixel;
        list.push_back(m);
    }
    shell::SystemQueries& q = shell::system_queries();
    q.monitors = [](shell::MonitorDesc* out, size_t capacity) {
        size_t n = 0;
        for (; n < scripted().size() && n < capacity; ++n) out[n] = scripted()[n];
        return n;
    };
    q.same_display_format = [] {
        for (const auto& m : scripted())
            if (m.colour_bits != scripted().front().colour_bits) return false;
        return true;
    };
    q.screen_colour_bits = [](int* bits) {
        *bits = scripted().empty() ? 32 : scripted().front().colour_bits;
        return true;
    };
    q.virtual_screen = [] {
        RECT all{};
        for (const auto& m : scripted()) UnionRect(&all, &all, &m.info.rcMonitor);
        return all;
    };
    q.preferred_monitor = [](MONITORINFOEXA*) { return false; };
}

ChildRun run_child(const std::string& name, const std::string& folder, const std::string& extra_args) {
    const std::string out = folder + "\\report.txt";
    DeleteFileA(out.c_str());
    SetEnvironmentVariableA("APP_TEST_CASE", name.c_str());
    test_support::set_child_output_path(out);
    const DWORD code =
        test_support::run_self("--gtest_filter=AppChild.Run --child -CFGDIR:" + folder + " " + extra_args, 120000);
    const std::string report = test_support::read_file(out);
    return {code, report.empty() ? "exit=" + std::to_string(code) : report};
}

std::string child_case() {
    char name[128] = "";
    GetEnvironmentVariableA("APP_TEST_CASE", name, sizeof name);
    return name;
}

void child_report(const std::string& report) { test_support::write_file(test_support::child_output_path(), report); }

std::string hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

}  // namespace app_test

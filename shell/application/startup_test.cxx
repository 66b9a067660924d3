// Start-up and shut-down as a whole, each case in a child process with a
// settings folder of its own, against the stand-in modules.
#include <gtest/gtest.h>
#include <windows.h>

#include <knownfolders.h>

#include <atomic>

#include "appframe/application.h"
#include "appframe/paths.h"
#include "platform/resources/resources.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/startup.hxx"
#include "shell/application/test_support/app_fixture.hxx"
#include "standins/graphics2d/control.h"
#include "standins/log/control.h"
#include "test_support.hxx"
#include "test_thread.hxx"

using app_test::hex;

namespace {

unsigned g_frames = 0;
int g_start_argument = 0;
BOOL g_callable_in_start = FALSE;
bool g_exit_in_start = false;

void __stdcall on_start(DWORD argument) {
    g_start_argument = static_cast<int>(argument);
    g_callable_in_start = IsOkToCallModules();
    if (g_exit_in_start) application_exit(1);
}
void __stdcall on_frame() {
    if (++g_frames == 3) application_exit(1);
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
    return out;
}

// Start-up, a run of the main loop when it started, and shut-down; the report.
std::string run_application(bool run) {
    IApplication* application = GetApplication();
    const APPOPEN callbacks{on_start, nullptr, on_frame, nullptr};
    application_open(&callbacks);
    const DWORD result = application->Initialize(GetModuleHandleA(nullptr), SW_SHOWNORMAL,
                                                 app_test::child_case() == "run_flag_0" ? 0 : 1,
                                                 app_test::record_message, app_test::child_case() != "first_instance_0");
    HWND window = application->GetWindowHandle(0);
    std::string report = "result=" + hex(result) + " msgs=" + join(app_test::messages());
    if (result == 0) {
        report += " start=" + std::to_string(g_start_argument) + " callable=" + std::to_string(g_callable_in_start) +
                  " visible=" + std::to_string(IsWindowVisible(window) != FALSE);
        if (run) {
            const DWORD ran = application->Run();
            report += " run=" + std::to_string(ran) + " frames>=3:" + std::to_string(g_frames >= 3);
        }
    } else {
        report += " window=" + std::to_string(window != nullptr && IsWindow(window));
    }
    application->Shutdown();
    report += " init=" + join(app_test::module_entries("init")) + " deinit=" + join(app_test::module_entries("deinit"));
    report += " boxes=" + std::to_string(test_support::message_boxes().size());
    return report;
}

void product_marker(const char* name, bool temp, char* path) {
    if (temp) file_shell_path_make_temp(0, path, MAX_PATH, nullptr, name);
    else file_shell_path_make(FOLDERID_RoamingAppData, 0, path, MAX_PATH, nullptr, name);
    test_support::write_file(path, "x");
}

// The temporary folder's deletion, with the resource string (named) or without it (empty).
std::string temp_case(bool named) {
    shell::app_state().host_instance = GetModuleHandleA(nullptr);
    if (named) {
        platform::language_library_default_path_set((test_support::bin_dir() + "language.dll").c_str());
        platform::language_library_load();
    }
    char product[MAX_PATH], temp[MAX_PATH];
    product_marker("marker.txt", false, product);
    product_marker("scratch.txt", true, temp);
    shell::temp_folder_delete();
    return "product=" + std::to_string(GetFileAttributesA(product) != INVALID_FILE_ATTRIBUTES) +
           " temp=" + std::to_string(GetFileAttributesA(temp) != INVALID_FILE_ATTRIBUTES);
}

}  // namespace

TEST(AppChild, Run) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    const std::string name = app_test::child_case();
    shell::SystemQueries& q = shell::system_queries();
    app_test::set_install_keys(true);
    if (name == "temp_empty" || name == "temp_named") return app_test::child_report(temp_case(name == "temp_named"));
    if (name == "remote") q.remote_session = [] { return true; };
    if (name == "memory_low") q.total_physical_memory = [] { return ULONGLONG{0x4000000 - 1}; };
    if (name == "memory_exact") q.total_physical_memory = [] { return ULONGLONG{0x4000000}; };
    if (name == "disk_low" || name == "disk_low_allowed")
        q.free_disk_bytes = [](ULONGLONG* b) { return *b = 0x1E00000 - 1, true; };
    if (name == "disk_exact") q.free_disk_bytes = [](ULONGLONG* b) { return *b = 0x1E00000, true; };
    if (name == "no_content" || name == "no_keys") app_test::set_install_key("Velatrix v3 Content", false);
    if (name == "no_scenery" || name == "no_keys") app_test::set_install_key("Velatrix v3 Scenery", false);
    if (name == "locale") q.ansi_code_page = [] { return 1251u; };
    if (name == "reset_keys") q.reset_keys_held = [] { return true; };
    if (name == "timer_coarse") q.timer_caps = [](UINT* lo, UINT* hi) { return *lo = 100, *hi = 1000, true; };
    if (name == "splash") CreateWindowA("STATIC", "Velatrix\xAE v3 Dialog", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    if (name == "bad_hardware") standin_graphics2d_status_set(-1);
    if (name == "module_exit") standin_log_fail_init("weather");
    g_exit_in_start = name == "exit_in_start";
    app_test::child_report(run_application(name == "full" || name == "timer_coarse" || name == "run_flag_0"));
}

namespace {

const char kInit[] =
    "propertyset,utility,content,graphics2d,viewwindow,graphics3d,aircraft,aiplayer,atc,controls,recording,"
    "facilities,scenario,gps,ambienttraffic,globaldata,multiplayer,panels,vehiclesim,simscheduler,sound,map,"
    "terrain,traffic,visualeffects,weather";
const char kDeinit[] =
    "aircraft,aiplayer,atc,controls,recording,facilities,scenario,gps,ambienttraffic,globaldata,multiplayer,panels,"
    "vehiclesim,simscheduler,sound,map,terrain,traffic,visualeffects,weather,graphics3d,viewwindow,graphics2d,"
    "content,utility,propertyset";
// De-initialisation when start-up ended before the main window.
const char kEarlyDeinit[] = "graphics2d,content,utility,propertyset";

std::string settings_file(const std::string& folder) { return folder + "\\test_shell_application.cfg"; }

}  // namespace

TEST(Startup, FullRunInitialisesTheModulesInOrderRunsFramesAndShutsDown) {
    const std::string folder = test_support::make_temp_dir("app_full");
    const auto run = app_test::run_child("full", folder);
    EXPECT_EQ(0u, run.exit_code);
    EXPECT_EQ(std::string("result=0 msgs= start=1 callable=1 visible=1 run=0 frames>=3:1 init=") + kInit +
                  " deinit=" + kDeinit + " boxes=0",
              run.report);
    // A first run leaves an empty settings file: the seed is not copied.
    EXPECT_TRUE(GetFileAttributesA(settings_file(folder).c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ("", test_support::read_file(settings_file(folder)));
}

TEST(Startup, ChecksGiveTheirResultsAndHostMessages) {
    struct Case {
        const char* name;
        const char* settings;  // written before the run, when not null
        std::string expected_start;
    };
    const std::string refused_early = std::string(" window=0 init= deinit=") + kEarlyDeinit + " boxes=0";
    const std::string started = std::string(" start=1 callable=1 visible=1 init=") + kInit + " deinit=" + kDeinit;
    const Case cases[] = {
        {"remote", nullptr, "result=3 msgs=21" + refused_early},
        {"memory_low", nullptr, "result=FFFFFFFF msgs=6" + refused_early},
        {"memory_exact", nullptr, "result=0 msgs=" + started + " boxes=0"},
        {"disk_low", nullptr, "result=FFFFFFFF msgs=14" + refused_early},
        {"disk_low_allowed", "[MAIN]\r\nALLOW_REMOTE_SESSION=1\r\n", "result=0 msgs=" + started + " boxes=0"},
        {"disk_exact", nullptr, "result=0 msgs=" + started + " boxes=0"},
        {"first_instance_0", nullptr, "result=FFFFFFFF msgs=15" + refused_early},
        {"splash", nullptr, "result=3 msgs=15" + refused_early},
        {"no_content", nullptr,
         "result=10001 msgs=0:Velatrix v3 Content not installed.  Application will now close." + refused_early},
        {"no_scenery", nullptr,
         "result=10001 msgs=0:Velatrix v3 Scenery not installed.  Application will now close." + refused_early},
        {"no_keys", nullptr,
         "result=10001 msgs=0:Velatrix v3 Content and Scenery not installed.  Application will now close." +
             refused_early},
        {"locale", nullptr, "result=0 msgs=" + started + " boxes=1"},
        {"exit_in_start", nullptr, std::string("result=0 msgs= start=1 callable=1 visible=0 init=") + kInit +
                                       " deinit=" + kDeinit + " boxes=0"},
        // The failing module asks for exit: the window goes, and the modules initialised so far are taken down.
        {"module_exit", nullptr, std::string("result=FFFFFFFF msgs= window=0 init=") + kInit + " deinit=" + kDeinit +
                                     " boxes=0"},
        {"timer_coarse", nullptr, "result=0 msgs=" + started.substr(0, started.find(" init=")) +
                                      " run=0 frames>=3:0 init=" + kInit + " deinit=" + kDeinit + " boxes=0"},
        {"run_flag_0", nullptr, "result=0 msgs=" + started.substr(0, started.find(" init=")) +
                                    " run=0 frames>=3:0 init=" + kInit + " deinit=" + kDeinit + " boxes=0"},
    };
    for (const Case& c : cases) {
        const std::string folder = test_support::make_temp_dir(c.name);
        if (c.settings) test_support::write_file(settings_file(folder), c.settings);
        const auto run = app_test::run_child(c.name, folder);
        EXPECT_EQ(c.expected_start, run.report) << c.name;
    }
}

TEST(Startup, BadHardwareWhileBusyEndsTheProcessWithAFailureCode) {
    const auto run = app_test::run_child("bad_hardware", test_support::make_temp_dir("app_hw"));
    EXPECT_EQ(1u, run.exit_code);
    EXPECT_EQ("exit=1", run.report);
}

TEST(Startup, SettingsFileIsReplacedFromTheSeedOnlyAfterAReset) {
    const std::string seed = test_support::bin_dir() + "test_shell_application.ini";
    ASSERT_TRUE(test_support::write_file(seed, "[SEED]\r\nY=2\r\n"));
    const std::string language = "DLL=" + test_support::bin_dir() + "language.dll";
    struct Case {
        const char* name;
        const char* child;
        const char* args;
        bool replaced;
    };
    const Case cases[] = {{"kept", "plain", "", false},
                          {"resetini", "plain", "-RESETINI", true},
                          {"emptycfg", "plain", "-CFG", true},
                          {"keys", "reset_keys", "", true}};
    for (const Case& c : cases) {
        const std::string folder = test_support::make_temp_dir(c.name);
        ASSERT_TRUE(test_support::write_file(settings_file(folder), "[OLD]\r\nX=1\r\n"));
        const auto run = app_test::run_child(c.child, folder, c.args);
        EXPECT_EQ(0u, run.report.find("result=0 ")) << c.name << ": " << run.report;
        const std::string text = test_support::read_file(settings_file(folder));
        EXPECT_EQ(!c.replaced, text.find("[OLD]") != std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(c.replaced, text.find("[SEED]") != std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(c.replaced, text.find(language) != std::string::npos) << c.name << ": " << text;
    }
    DeleteFileA(seed.c_str());
}

TEST(Startup, TemporaryFolderIsNeverTheProductFolder) {
    EXPECT_EQ("product=1 temp=1", app_test::run_child("temp_empty", test_support::make_temp_dir("tmp_e")).report);
    EXPECT_EQ("product=1 temp=0", app_test::run_child("temp_named", test_support::make_temp_dir("tmp_n")).report);
}

namespace {

// A running instance's main window on a thread of its own, answering the hand-over.
class RunningInstance {
public:
    explicit RunningInstance(LRESULT answer) {
        answer_ = answer;
        thread_ = test_support::Thread([this] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "QVWXMAIN";
            RegisterClassA(&wc);
            window_ = CreateWindowA("QVWXMAIN", "", 0, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
            ready_ = true;
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
            DestroyWindow(window_);
            UnregisterClassA("QVWXMAIN", wc.hInstance);
        });
        while (!ready_) Sleep(1);
    }
    ~RunningInstance() {
        PostMessageA(window_, WM_QUIT, 0, 0);
        thread_.join();
    }
    static inline std::atomic<DWORD> received_bytes{0};
    static inline std::atomic<ULONG_PTR> received_tag{0};

private:
    static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
        if (m != WM_COPYDATA) return DefWindowProcA(w, m, wp, lp);
        auto* data = reinterpret_cast<COPYDATASTRUCT*>(lp);
        received_tag = data->dwData;
        received_bytes = data->cbData;
        return answer_;
    }
    static inline LRESULT answer_ = 0;
    test_support::Thread thread_;
    std::atomic<bool> ready_{false};
    HWND window_ = nullptr;
};

}  // namespace

TEST(Startup, SecondInstanceHandsItsCommandLineOverWithoutTouchingTheSettings) {
    for (LRESULT answer : {1, 0}) {
        RunningInstance running(answer);
        const std::string folder = test_support::make_temp_dir(answer ? "second_ok" : "second_no");
        ASSERT_TRUE(test_support::write_file(settings_file(folder), "[OLD]\r\nX=1\r\n"));
        const auto run = app_test::run_child("plain", folder, "-RESETINI");
        const std::string expected = answer ? "result=40002 msgs=" : "result=3 msgs=15";
        EXPECT_EQ(0u, run.report.find(expected + " window=0 init= ")) << run.report;
        EXPECT_EQ(0x20000001u, RunningInstance::received_tag.load());
        EXPECT_EQ(12768u, RunningInstance::received_bytes.load());
        EXPECT_EQ("[OLD]\r\nX=1\r\n", test_support::read_file(settings_file(folder)));
    }
}

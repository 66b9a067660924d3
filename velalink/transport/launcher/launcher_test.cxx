// The endpoint list, the add-on program and module lists with the test tree's
// own add-ons, the unloading at shut-down, and the launch as the host calls it.
#include <winsock2.h>
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/chains.h"
#include "appframe/velalink.h"
#include "platform/config/command_line.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/threads/chains.hxx"
#include "standins/content/control.h"
#include "standins/devkit/control.h"
#include "standins/support/control.hxx"
#include "standins/utility/control.h"
#include "test_support.hxx"
#include "velalink/transport/launcher/launcher.hxx"
#include "velalink/transport/server/velalink_server.hxx"
#include "velalink/transport/trace/trace.hxx"
#include "velalink/transport/trace/trace_outputs.hxx"
#include "velalink/transport/trace/trace_settings.hxx"

using velalink::EndpointConfig;

namespace {

std::string g_trace;
void WINAPI captured_trace(LPCSTR text) { g_trace += text; }

std::vector<std::string> g_started;
void record_start(const EndpointConfig& e) {
    g_started.push_back(e.Protocol + "/" + e.Scope + "/" + e.Address + "/" + e.Port + "/" +
                        std::to_string(e.MaxClients) + "/" + std::to_string(e.MaxRecvSize) + "/" +
                        std::to_string(e.DisableNagle) + (e.AllowedPeers.empty() ? "" : " allowed " + e.AllowedPeers));
}

std::vector<unsigned> g_events;
void APPFRAME_CALL record_event(unsigned code, void*) { g_events.push_back(code); }

// The configuration folder of the whole program: the known-folder cache decides once.
const std::string& config_dir() {
    static const std::string dir = test_support::make_temp_dir("launcher_config");
    return dir;
}

void parse(std::vector<std::string> switches) {
    const std::string cfg = "-CFGDIR:" + config_dir().substr(0, config_dir().size() - 1);
    std::vector<const char*> argv = {"test", cfg.c_str()};
    for (const std::string& s : switches) argv.push_back(s.c_str());
    platform::parse_command_line(static_cast<int>(argv.size()), argv.data());
}

std::string document(const std::string& body) { return "<?xml version=\"1.0\"?>\n<Document>" + body + "</Document>\n"; }
std::string endpoint_entry(const std::string& body) { return "<Endpoint>" + body + "</Endpoint>"; }
std::string addon_entry(const std::string& body) { return "<Addon>" + body + "</Addon>"; }

std::vector<std::string> module_log() {
    std::string text = test_support::read_file(config_dir() + "addons.log");
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> content_errors() {
    return standin::read_texts(standin_utility_content_error_count, standin_utility_content_error_get);
}

bool wait_for_file(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            Sleep(50);  // the program may still be writing
            return true;
        }
        Sleep(10);
    }
    return false;
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        platform::chain_system_init();
        parse({});
        folder_ = test_support::make_temp_dir("launcher");
        ASSERT_TRUE(test_support::write_file(folder_ + "VelaLink.ini",
                                             "[VelaLink]\r\nOutputDebugString=on\r\nLevel=Verbose\r\n"));
        velalink::trace_settings_path_set((folder_ + "VelaLink.ini").c_str());
        velalink::trace_debugger_output_set(captured_trace);
        velalink::trace_start();
        g_trace.clear();
        g_started.clear();
        g_events.clear();
        standin_content_reset();
        standin_utility_reset();
        std::string bin = test_support::bin_dir();
        bin.pop_back();
        standin_content_set_path_variable("TESTBIN", bin.c_str());
        SetEnvironmentVariableA("VELALINK_ADDON_LOG", (config_dir() + "addons.log").c_str());
        DeleteFileA((config_dir() + "addons.log").c_str());
    }
    void TearDown() override {
        velalink::launcher_unload_all();
        velalink::endpoint_start_set(nullptr);
        velalink::server_stop();
        for (const char* name : {"VelaLink.xml", "EXE.xml", "DLL.xml"}) DeleteFileA((config_dir() + name).c_str());
        velalink::trace_close();
        velalink::trace_settings_path_set(nullptr);
        velalink::trace_debugger_output_set(nullptr);
        velalink::trace_level = velalink::TRACE_LEVEL_OFF;
        platform::set_application_folder(nullptr);
        standin_content_reset();
        platform::chain_system_shutdown();
    }
    std::string folder_;
};

const std::vector<std::string> kDefaultPipes = {
    "Pipe/local//0/64/41088/0",
    "Pipe/local//Kestrom Velatrix Classic\\VelaLink/64/41088/0",
    "Pipe/local//Kestrom Velatrix Classic Professional\\VelaLink/64/41088/0",
    "Pipe/local//Kestrom(R) Velatrix\x99\\VelaLink/64/41088/0",
    "Pipe/local//Kestrom Velatrix v2\\VelaLink/64/41088/0",
    "Pipe/local//Kestrom Velatrix v3\\VelaLink/64/41088/0",
};
const std::string kDefaultIPv6 = "IPv6/local//0/64/41088/0";
const std::string kDefaultIPv4 = "IPv4/local//0/64/41088/0";

std::vector<std::string> defaults_plus(std::vector<std::string> before, bool pipes, bool ipv6, bool ipv4) {
    if (pipes) before.insert(before.end(), kDefaultPipes.begin(), kDefaultPipes.end());
    if (ipv6) before.push_back(kDefaultIPv6);
    if (ipv4) before.push_back(kDefaultIPv4);
    return before;
}

TEST_F(LauncherTest, EndpointListsReplaceTheDefaultsTheyNameAndClampTheirLimits) {
    struct Case {
        const char* what;
        std::string file;  // empty: no list
        std::vector<std::string> started;
    } cases[] = {
        {"no list", "", defaults_plus({}, true, true, true)},
        {"unreadable list", "<Document><Endpoint>", defaults_plus({}, true, true, true)},
        {"disabled list", document("<Disabled>True</Disabled>" + endpoint_entry("<Protocol>IPv4</Protocol>")),
         defaults_plus({}, true, true, true)},
        {"a disabled local IPv4 entry on port 0",
         document(
             endpoint_entry("<Disabled>True</Disabled><Protocol>IPv4</Protocol><Scope>local</Scope><Port>0</Port>")),
         defaults_plus({}, true, true, false)},
        {"limits",
         document(endpoint_entry("<Protocol>IPv4</Protocol><Scope>global</Scope><Port>5000</Port>"
                                 "<MaxClients>5000</MaxClients><MaxRecvSize>100</MaxRecvSize>") +
                  endpoint_entry("<Protocol>IPv6</Protocol><MaxClients>7</MaxClients><MaxRecvSize>70000</MaxRecvSize>"
                                 "<DisableNagle>true</DisableNagle><Address>::1</Address>") +
                  endpoint_entry("<MaxClients>-3</MaxClients><Scope></Scope>")),
         defaults_plus({"IPv4/global//5000/1000/41088/0", "IPv6/local/::1/0/7/65535/1", "Auto/local//0/64/41088/0"},
                       true, false, true)},
        {"the peers an endpoint lets in, as written (its start reads them)",
         document(endpoint_entry("<Protocol>IPv4</Protocol><Scope>global</Scope><Port>5000</Port>"
                                 "<AllowedPeers>10.0.0.5, fd00::/8</AllowedPeers>") +
                  endpoint_entry("<Protocol>IPv4</Protocol><Scope>global</Scope><Port>5001</Port>"
                                 "<AllowedPeers></AllowedPeers>")),
         defaults_plus({"IPv4/global//5000/64/41088/0 allowed 10.0.0.5, fd00::/8", "IPv4/global//5001/64/41088/0"},
                       true, true, true)},
        {"a named pipe keeps the default pipes",
         document(endpoint_entry("<Protocol>Pipe</Protocol><Port>Other\\VelaLink</Port>")),
         defaults_plus({"Pipe/local//Other\\VelaLink/64/41088/0"}, true, true, true)},
    };
    velalink::endpoint_start_set(record_start);
    for (const Case& c : cases) {
        g_started.clear();
        const std::string path = folder_ + "list.xml";
        DeleteFileA(path.c_str());
        if (!c.file.empty()) {
            ASSERT_TRUE(test_support::write_file(path, c.file));
        }
        velalink::endpoint_list_start(path.c_str());
        EXPECT_EQ(g_started, c.started) << c.what;
    }
}

TEST_F(LauncherTest, ModulesStartByTheirTypeAndStopInReverseOrder) {
    const std::string list = folder_ + "DLL.xml";
    ASSERT_TRUE(test_support::write_file(
        list, document(addon_entry("<Name>First</Name><Path>%TESTBIN%\\launcher_addon_velalink.dll</Path>"
                                   "<Type>velalink</Type><CommandLine>hello there</CommandLine>") +
                       addon_entry("<Path>%TESTBIN%\\launcher_addon_plain.dll</Path>") +
                       addon_entry("<Disabled>True</Disabled><Path>%TESTBIN%\\launcher_addon_plain2.dll</Path>") +
                       addon_entry("<Path>%TESTBIN%\\launcher_addon_plain2.dll.bak</Path>") +
                       addon_entry("<Path>%TESTBIN%\\launcher_addon_vdk.dll</Path><Type>Vdk</Type>") +
                       addon_entry("<Path>%TESTBIN%\\launcher_addon_nostop.dll</Path>") +
                       addon_entry("<Path>%TESTBIN%\\launcher_addon_velalink.dll</Path><Type>VelaLink</Type>") +
                       addon_entry("<Path>%TESTBIN%\\missing.dll</Path>") +
                       addon_entry("<Path>%NOSUCH%\\launcher_addon_plain2.dll</Path>"))));
    velalink::load_dll_addons(false, false, false, 0, list.c_str());

    EXPECT_EQ(module_log(), (std::vector<std::string>{
                                "launcher_addon_velalink.dll VelaLinkStart hello there panels",
                                "launcher_addon_plain.dll DLLStart  panels",
                                "launcher_addon_vdk.dll DLLStart vdk panels",
                            }));
    ASSERT_EQ(velalink::loaded_addon_count(), 3);
    EXPECT_EQ(velalink::loaded_addon(0)->type, velalink::ADDON_TYPE_VELALINK);
    EXPECT_EQ(velalink::loaded_addon(1)->type, velalink::ADDON_TYPE_PLAIN);
    EXPECT_EQ(velalink::loaded_addon(2)->type, velalink::ADDON_TYPE_VDK);
    EXPECT_EQ(standin_devkit_live_objects(), 0);  // released after the start
    const std::string bin = test_support::bin_dir();
    EXPECT_EQ(content_errors(), (std::vector<std::string>{
                                    "Error loading \"%TESTBIN%\\launcher_addon_nostop.dll.\" in \"" + list + ".\"",
                                    "Error loading \"%TESTBIN%\\launcher_addon_velalink.dll.\" in \"" + list + ".\"",
                                    "Error loading \"%TESTBIN%\\missing.dll.\" in \"" + list + ".\"",
                                    "Error loading \"%NOSUCH%\\launcher_addon_plain2.dll.\" in \"" + list + ".\"",
                                }));
    for (const std::string& line : std::vector<std::string>{
             "DLL Stop Proc not found:  StopProc=\"DLLStop\"  Path=\"" + bin + "launcher_addon_nostop.dll\"",
             "DLL Load Failed:  Error=-2  Path=\"" + bin + "launcher_addon_nostop.dll\"",
             "DLL already loaded:  Path=\"" + bin + "launcher_addon_velalink.dll\"",
             "File not found: Path=\"" + bin + "missing.dll\"",
             "Couldn't expand file's environment variables: Path=\"%NOSUCH%\\launcher_addon_plain2.dll\"",
             "DLL Loaded:  Path=\"" + bin + "launcher_addon_vdk.dll\"",
         })
        EXPECT_NE(g_trace.find(line), std::string::npos) << line << "\n" << g_trace;
    EXPECT_NE(GetModuleHandleA("launcher_addon_plain.dll"), nullptr);
    EXPECT_EQ(GetModuleHandleA("launcher_addon_nostop.dll"), nullptr);

    velalink::launcher_unload_all();
    const std::vector<std::string> log = module_log();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(log.begin() + 3, log.end()),
        (std::vector<std::string>{"launcher_addon_vdk.dll DLLStop  panels", "launcher_addon_plain.dll DLLStop  panels",
                                  "launcher_addon_velalink.dll VelaLinkStop  panels"}));
    EXPECT_EQ(velalink::loaded_addon_count(), 0);
    EXPECT_EQ(GetModuleHandleA("launcher_addon_plain.dll"), nullptr);

    // A list that cannot be read is reported and loads nothing.
    standin_utility_content_errors_clear();
    ASSERT_TRUE(test_support::write_file(list, "<Document><Addon><Path>x.dll</Path></Document>"));
    velalink::load_dll_addons(false, false, false, 0, list.c_str());
    EXPECT_EQ(content_errors(), std::vector<std::string>{"Error parsing \"" + list + ".\""});
    EXPECT_EQ(velalink::loaded_addon_count(), 0);
}

TEST_F(LauncherTest, AModuleWhoseStartFailsIsUnloadedWithoutItsStop) {
    const std::string path = "%TESTBIN%\\launcher_addon_velalink.dll";
    EXPECT_EQ(velalink::load_addon_dll(path.c_str(), "x", velalink::ADDON_TYPE_VELALINK, "fail", "VelaLinkStart",
                                       "VelaLinkStop", false, false, false, false, nullptr, 0, 0),
              E_FAIL);
    EXPECT_NE(g_trace.find("DLL Load Failed:  Error=7"), std::string::npos) << g_trace;
    EXPECT_EQ(velalink::loaded_addon_count(), 0);
    EXPECT_EQ(GetModuleHandleA("launcher_addon_velalink.dll"), nullptr);

    // The export loads a module as a plain one, once.
    const std::string plain = test_support::bin_dir() + "launcher_addon_plain2.dll";
    EXPECT_EQ(VelaLink_LoadModule(plain.c_str()), S_OK);
    EXPECT_EQ(VelaLink_LoadModule(plain.c_str()), E_FAIL);
    EXPECT_EQ(VelaLink_LoadModule((test_support::bin_dir() + "launcher_addon_velalink.dll").c_str()), E_FAIL);
    velalink::launcher_unload_all();
    EXPECT_EQ(module_log(), (std::vector<std::string>{"launcher_addon_velalink.dll VelaLinkStart fail panels",
                                                      "launcher_addon_plain2.dll DLLStart  panels",
                                                      "launcher_addon_plain2.dll DLLStop  panels"}));
}

TEST_F(LauncherTest, ProgramsStartByTheirQuotedFullPathWithTheirArguments) {
    // A folder with a blank in its name, and the application folder for relative paths.
    const std::string spaced = folder_ + "add ons\\";
    CreateDirectoryA(spaced.c_str(), nullptr);
    const std::string program = test_support::bin_dir() + "launcher_addon_program.exe";
    ASSERT_TRUE(CopyFileA(program.c_str(), (spaced + "run.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(program.c_str(), (spaced + "run.exe.bak").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(program.c_str(), (folder_ + "relative.exe").c_str(), FALSE));
    platform::set_application_folder(folder_.c_str());
    standin_content_set_path_variable("SPACED", spaced.substr(0, spaced.size() - 1).c_str());

    const std::string out1 = folder_ + "out1.txt", out2 = folder_ + "out2.txt", out3 = folder_ + "out3.txt";
    const std::string list = folder_ + "EXE.xml";
    ASSERT_TRUE(test_support::write_file(
        list, document(addon_entry("<Name>Spaced</Name><Path>%SPACED%\\run.exe</Path><CommandLine>" + out1 +
                                   " one two</CommandLine>") +
                       addon_entry("<Path>relative.exe</Path><CommandLine>" + out2 + "</CommandLine>") +
                       addon_entry("<Path>%SPACED%\\run.exe.bak</Path><CommandLine>" + out3 + "</CommandLine>") +
                       addon_entry("<Disabled>1</Disabled><Path>%SPACED%\\run.exe</Path><CommandLine>" + out3 +
                                   "</CommandLine>") +
                       addon_entry("<Path>%SPACED%\\absent.exe</Path>"))));
    velalink::launch_exe_addons(false, false, false, 0, list.c_str());

    ASSERT_TRUE(wait_for_file(out1));
    EXPECT_EQ(test_support::read_file(out1), "\"" + spaced + "run.exe\" " + out1 + " one two");
    ASSERT_TRUE(wait_for_file(out2));
    EXPECT_EQ(test_support::read_file(out2), "\"" + folder_ + "relative.exe\" " + out2);
    Sleep(300);
    EXPECT_EQ(GetFileAttributesA(out3.c_str()), INVALID_FILE_ATTRIBUTES);  // neither the .bak nor the disabled one
    EXPECT_NE(g_trace.find("File not found: Path=\"" + spaced + "absent.exe\""), std::string::npos) << g_trace;
    EXPECT_NE(g_trace.find("Exe Launched:  Path=\"" + spaced + "run.exe\"  CommandLine=\"" + out1 + " one two\""),
              std::string::npos)
        << g_trace;
}

TEST_F(LauncherTest, AProgramStartedWhileTheServerRunsKeepsNoneOfItsSockets) {
    EndpointConfig endpoint;
    endpoint.Protocol = "IPv4";
    endpoint.Scope = "local";
    endpoint.Port = "0";
    endpoint.MaxClients = 2;
    endpoint.MaxRecvSize = velalink::kMinRecvSize;
    velalink::server_start(endpoint);
    char text[16] = {};
    DWORD size = sizeof text - 1;
    ASSERT_EQ(RegGetValueA(HKEY_CURRENT_USER, velalink::kPortKeys[0], "VelaLink_Port_IPv4", RRF_RT_REG_SZ, nullptr,
                           text, &size),
              ERROR_SUCCESS);
    const WORD port = static_cast<WORD>(strtoul(text, nullptr, 10));
    ASSERT_NE(port, 0);

    const std::string out = folder_ + "waiting.txt", list = folder_ + "EXE.xml";
    ASSERT_TRUE(test_support::write_file(
        list, document(addon_entry("<Path>" + test_support::bin_dir() + "launcher_addon_program.exe</Path>" +
                                   "<CommandLine>" + out + " wait</CommandLine>"))));
    velalink::launch_exe_addons(false, false, false, 0, list.c_str());
    ASSERT_TRUE(wait_for_file(out));
    const DWORD start = GetTickCount();
    velalink::server_stop();
    EXPECT_LT(GetTickCount() - start, 2000u);  // no socket waits for the program to end

    // The program still runs: the port is closed all the same.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_NE(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    closesocket(s);
    WSACleanup();
}

TEST_F(LauncherTest, ManualLoadAsksBeforeEachProgramAndSkipsOnTheSkipAnswer) {
    const std::string program = test_support::bin_dir() + "launcher_addon_program.exe";
    const std::string out1 = folder_ + "asked1.txt", out2 = folder_ + "asked2.txt";
    const std::string list = folder_ + "EXE.xml";
    std::string path = program;
    ASSERT_TRUE(test_support::write_file(
        list, document("<ManualLoad>True</ManualLoad>" +
                       addon_entry("<Path>" + path + "</Path><CommandLine>" + out1 + "</CommandLine>") +
                       addon_entry("<Path>" + path + "</Path><CommandLine>" + out2 + "</CommandLine>"))));
    standin_utility_alert_answer_push(128);  // skip the first
    standin_utility_alert_answer_push(1);
    velalink::launch_exe_addons(false, false, false, 0, list.c_str());
    ASSERT_TRUE(wait_for_file(out2));
    EXPECT_EQ(GetFileAttributesA(out1.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(LauncherTest, VerboseShowsOneNoticeWindowForTheProgramsOfAList) {
    const std::string program = test_support::bin_dir() + "launcher_addon_program.exe";
    const std::string out1 = folder_ + "noticed1.txt", out2 = folder_ + "noticed2.txt";
    const std::string list = folder_ + "EXE.xml";
    ASSERT_TRUE(test_support::write_file(
        list, document(addon_entry("<Path>" + program + "</Path><CommandLine>" + out1 + "</CommandLine>") +
                       addon_entry("<Path>" + program + "</Path><CommandLine>" + out2 + "</CommandLine>"))));
    standin_utility_log_clear();
    velalink::launch_exe_addons(true, false, false, 0, list.c_str());
    ASSERT_TRUE(wait_for_file(out1));
    ASSERT_TRUE(wait_for_file(out2));
    std::vector<std::string> calls;
    for (const std::string& call : standin::read_texts(standin_utility_log_count, standin_utility_log_get))
        calls.push_back(call.substr(0, call.find('(')) + call.substr(call.rfind(" = ")));
    EXPECT_EQ(calls, (std::vector<std::string>{"CXmlDoc::Load = 1", "QVCreateModeless = window", "QVShowModeless = 1",
                                               "QVUpdateModelessMessage = 1", "QVCloseModeless = 1"}));
}

TEST_F(LauncherTest, SafeModeStartsNothingButStillAnnouncesTheLaunch) {
    ASSERT_TRUE(test_support::write_file(config_dir() + "DLL.xml",
                                         document(addon_entry("<Path>%TESTBIN%\\launcher_addon_plain.dll</Path>"))));
    chain_insert(16, record_event);
    parse({"-SAFEMODE"});
    VelaLink_LaunchAddons();
    EXPECT_EQ(g_events, std::vector<unsigned>{62});
    EXPECT_EQ(velalink::velalink_server(), nullptr);
    EXPECT_FALSE(velalink::server_started());
    EXPECT_EQ(velalink::loaded_addon_count(), 0);
    EXPECT_TRUE(module_log().empty());
    chain_delete(16, record_event);
}

TEST_F(LauncherTest, TheLaunchStartsTheListedEndpointsAndLoadsTheListedModules) {
    // Every default replaced by a disabled entry; one pipe of its own.
    ASSERT_TRUE(test_support::write_file(
        config_dir() + "VelaLink.xml",
        document(
            endpoint_entry("<Disabled>True</Disabled><Protocol>Pipe</Protocol>") +
            endpoint_entry("<Disabled>True</Disabled><Protocol>IPv4</Protocol>") +
            endpoint_entry("<Disabled>True</Disabled><Protocol>IPv6</Protocol>") +
            endpoint_entry("<Protocol>Pipe</Protocol><Port>LauncherTest\\VelaLink</Port><MaxClients>2</MaxClients>"))));
    // The ProgramData and roaming lists are both in the configuration folder here: the list is read once.
    ASSERT_TRUE(test_support::write_file(config_dir() + "DLL.xml",
                                         document(addon_entry("<Path>%TESTBIN%\\launcher_addon_plain.dll</Path>"))));
    // One built-in plug-in in the application folder; the other two are absent.
    platform::set_application_folder(folder_.c_str());
    ASSERT_TRUE(CopyFileA((test_support::bin_dir() + "launcher_addon_vdk.dll").c_str(),
                          (folder_ + "VelaRadar.dll").c_str(), FALSE));
    g_ApplicationGlobals.load_builtin_plugins = 1;
    chain_insert(16, record_event);
    VelaLink_LaunchAddons();
    g_ApplicationGlobals.load_builtin_plugins = 0;
    EXPECT_EQ(g_events, std::vector<unsigned>{62});
    ASSERT_NE(velalink::velalink_server(), nullptr);
    EXPECT_EQ(CommServer_SlotCount(), 2);
    HANDLE pipe = CreateFileA("\\\\.\\pipe\\LauncherTest\\VelaLink", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(pipe, INVALID_HANDLE_VALUE);
    if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
    EXPECT_EQ(module_log(), (std::vector<std::string>{"VelaRadar.dll DLLStart vdk panels",
                                                      "launcher_addon_plain.dll DLLStart  panels"}));
    EXPECT_EQ(velalink::loaded_addon_count(), 2);
    EXPECT_NE(g_trace.find("File not found: Path=\"" + folder_ + "VelaCamera.dll\""), std::string::npos) << g_trace;
    EXPECT_TRUE(content_errors().empty()) << content_errors()[0];
    chain_delete(16, record_event);
}

}  // namespace

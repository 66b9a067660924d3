// A fault on one of the transport's completion threads, while it cuts a real
// client's bytes, is reported as a fault of the main thread is: the
// error-reporting client (the stand-in, registered as the machine's) is
// started on the crash block of the faulting thread, and the process then ends
// with the fault's code.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/crash/crash.hxx"
#include "test_support.hxx"
#include "velalink/transport/connections/test_support/connection_fixture.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"

using namespace connection_test;

namespace {

constexpr char kClientKey[] = "Software\\Microsoft\\PCHealth\\ErrorReporting\\DW\\Installed";

void fault_on_cut(velalink::CommConnection*) { *static_cast<volatile int*>(nullptr) = 1; }

std::string value_of(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find('\n', from) - from);
}

// In the child: one TCP slot, a client whose bytes reach the faulting cut.
void serve_until_the_fault() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    platform::set_report_errors(1);
    char main_thread[32];
    std::snprintf(main_thread, sizeof main_thread, "%lu", GetCurrentThreadId());
    test_support::write_file(std::getenv("CRASH_TEST_MAIN_THREAD"), main_thread);
    velalink::EndpointConfig c;
    c.Protocol = "IPv4";
    c.Scope = "global";
    c.MaxClients = 1;
    c.Port = "0";
    c.MaxRecvSize = 8192;
    CommServer_StartEndpoint(c);
    velalink::CommServerConnection* slot = CommServer_FindConnection(velalink::next_connection_index() - 1);
    sockaddr_in address{};
    int length = sizeof(address);
    getsockname(slot->listening_socket, reinterpret_cast<sockaddr*>(&address), &length);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    velalink::read_cut_hook = fault_on_cut;
    SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    send_all(client, message(16, 1));
    Sleep(30000);  // the fault ends the process long before
}

}  // namespace

TEST(CompletionThreadFault, IsReportedWithItsThreadAndEndsTheProcessWithItsCode) {
    if (test_support::is_child()) {
        serve_until_the_fault();
        return;
    }
    const std::string dir = test_support::make_temp_dir("completion-crash");
    const std::string log = dir + "client.log", main_thread = dir + "main-thread.txt";
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &key, nullptr));
    const std::string client = test_support::bin_dir() + "errorreport.exe";
    RegSetValueExA(key, "DW0200", 0, REG_SZ, reinterpret_cast<const BYTE*>(client.c_str()),
                   static_cast<DWORD>(client.size() + 1));
    RegCloseKey(key);
    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", log.c_str());
    SetEnvironmentVariableA("CRASH_TEST_MAIN_THREAD", main_thread.c_str());

    const DWORD code = test_support::run_self(
        "--child --gtest_filter=CompletionThreadFault.IsReportedWithItsThreadAndEndsTheProcessWithItsCode", 120000);

    SetEnvironmentVariableA("STANDIN_ERRORREPORT_LOG", nullptr);
    SetEnvironmentVariableA("CRASH_TEST_MAIN_THREAD", nullptr);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "DW0200");
        RegCloseKey(key);
    }
    EXPECT_EQ(0xC0000005u, code);
    const std::string report = "\n" + test_support::read_file(log);
    ASSERT_NE(report, "\n") << "the error-reporting client was not started";
    EXPECT_EQ("40092", value_of(report, "size"));
    const std::string faulting = value_of(report, "thread_id");
    EXPECT_FALSE(faulting.empty());
    EXPECT_NE(test_support::read_file(main_thread), faulting) << "reported as the main thread's fault";
    EXPECT_EQ("1", value_of(report, "process_handle"));
}

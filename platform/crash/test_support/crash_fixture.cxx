#include "crash_fixture.hxx"

#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"

namespace {
constexpr char kClientKey[] = "Software\\Microsoft\\PCHealth\\ErrorReporting\\DW\\Installed";
}

void CrashTest::TearDown() {
    platform::set_report_errors(0);
    platform::set_main_window_query(nullptr);
    platform::settings_file_path_set(nullptr);
    platform::set_application_folder(nullptr);
    unregister_client();
}

void CrashTest::register_client(const std::string& path) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &key, nullptr));
    RegSetValueExA(key, "DW0200", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

void CrashTest::unregister_client() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, "DW0200");
    RegCloseKey(key);
}

DWORD CrashTest::run_in_child() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test_support::run_self(std::string("--child --gtest_filter=") + test->test_suite_name() + "." + test->name());
}

namespace {
LONG WINAPI end_with_fault_code(EXCEPTION_POINTERS* pointers) {
    TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    return EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

void CrashTest::end_process_on_unhandled_fault() { SetUnhandledExceptionFilter(end_with_fault_code); }

int access_violation() {
    *static_cast<volatile int*>(nullptr) = 1;
    return 7;
}

int breakpoint() {
    asm volatile("int3");
    return 7;
}

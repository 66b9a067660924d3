// The module's entry points, the content-error report and the control surface.
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

#include "standins/log/control.h"
#include "standins/utility/control.h"
#include "standins/utility/utility_state.hxx"

namespace utility {
namespace {
std::mutex g_script_mutex;
std::deque<DWORD> g_alert_answers;
std::deque<HRESULT> g_alloc_failures;

template <typename T>
bool take(std::deque<T>& queue, T* out) {
    std::lock_guard<std::mutex> lock(g_script_mutex);
    if (queue.empty()) return false;
    *out = queue.front();
    queue.pop_front();
    return true;
}
}  // namespace

standin::TextLog& call_log() {
    static standin::TextLog log;
    return log;
}

standin::TextLog& content_errors() {
    static standin::TextLog log;
    return log;
}

bool take_alert_answer(DWORD* answer) { return take(g_alert_answers, answer); }
bool take_alloc_failure(HRESULT* status) { return take(g_alloc_failures, status); }

}  // namespace utility

UTILITY_FUNCTION void UTILITY_CALL utility_module_init(void) {
    utility::call_log().add("utility_module_init()");
    standin_log_init("utility", "utility_module_init()");
}

UTILITY_FUNCTION void UTILITY_CALL utility_module_deinit(void) {
    utility::call_log().add("utility_module_deinit()");
    standin_log_deinit("utility", "utility_module_deinit()");
}

UTILITY_EXTERN UTILITY_API void __cdecl ContentErrorReportImpl(const char* format, ...) {
    if (!format) {
        utility::call_log().add("ContentErrorReportImpl(null)");
        return;
    }
    va_list args;
    va_start(args, format);
    std::string text = standin::vformat(format, args);
    va_end(args);
    utility::content_errors().add(text);
    utility::call_log().add("ContentErrorReportImpl(" + text + ")");
    OutputDebugStringA(("Content error: " + text + "\n").c_str());
    // The user sees the simulator's content errors: on the host's output here.
    std::fprintf(stderr, "content error: %s\n", text.c_str());
    std::fflush(stderr);
}

UTILITY_FUNCTION int UTILITY_CALL standin_utility_log_count(void) { return utility::call_log().count(); }

UTILITY_FUNCTION int UTILITY_CALL standin_utility_log_get(int index, char* buffer, int size) {
    return utility::call_log().get(index, buffer, size);
}

UTILITY_FUNCTION void UTILITY_CALL standin_utility_log_clear(void) { utility::call_log().clear(); }

UTILITY_FUNCTION int UTILITY_CALL standin_utility_content_error_count(void) {
    return utility::content_errors().count();
}

UTILITY_FUNCTION int UTILITY_CALL standin_utility_content_error_get(int index, char* buffer, int size) {
    return utility::content_errors().get(index, buffer, size);
}

UTILITY_FUNCTION void UTILITY_CALL standin_utility_content_errors_clear(void) { utility::content_errors().clear(); }

UTILITY_FUNCTION void UTILITY_CALL standin_utility_alert_answer_push(DWORD answer) {
    std::lock_guard<std::mutex> lock(utility::g_script_mutex);
    utility::g_alert_answers.push_back(answer);
}

UTILITY_FUNCTION void UTILITY_CALL standin_utility_alloc_failure_push(HRESULT status) {
    std::lock_guard<std::mutex> lock(utility::g_script_mutex);
    utility::g_alloc_failures.push_back(status);
}

UTILITY_FUNCTION void UTILITY_CALL standin_utility_reset(void) {
    utility::call_log().clear();
    utility::content_errors().clear();
    std::lock_guard<std::mutex> lock(utility::g_script_mutex);
    utility::g_alert_answers.clear();
    utility::g_alloc_failures.clear();
}

// The shared call log and the modules' initialised states.
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "standins/log/control.h"
#include "standins/support/library_exports.hxx"
#include "standins/support/text_log.hxx"

namespace {

struct Entry {
    std::string module;
    std::string call;
};

// A long run (the demo) keeps only the latest entries.
constexpr size_t kCapacity = 4096;

std::mutex g_mutex;
std::deque<Entry> g_entries;
std::set<std::string> g_initialised;
std::set<std::string> g_failing;

std::string text(const char* s) { return s ? s : "(null)"; }

void append(std::string module, std::string call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_entries.size() == kCapacity) g_entries.pop_front();
    g_entries.push_back({std::move(module), std::move(call)});
}

template <typename Field>
int copy_entry(int index, char* buffer, int size, Field field) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index < 0 || static_cast<size_t>(index) >= g_entries.size()) return -1;
    return standin::copy_out(g_entries[static_cast<size_t>(index)].*field, buffer, size);
}

// Takes the scripted failure of the module's next initialisation, if any.
bool take_failure(const std::string& module) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_failing.erase(module) != 0;
}

}  // namespace

STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_append(const char* module, const char* call) {
    append(text(module), text(call));
}

STANDIN_LOG_FUNCTION int STANDIN_LOG_CALL standin_log_count(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_entries.size());
}

STANDIN_LOG_FUNCTION int STANDIN_LOG_CALL standin_log_get(int index, char* buffer, int size) {
    return copy_entry(index, buffer, size, &Entry::call);
}

STANDIN_LOG_FUNCTION int STANDIN_LOG_CALL standin_log_module_get(int index, char* buffer, int size) {
    return copy_entry(index, buffer, size, &Entry::module);
}

STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_clear(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
}

STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_init(const char* module, const char* call) {
    std::string name = text(module);
    if (!take_failure(name)) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_initialised.insert(name);
        }
        append(name, text(call));
        return;
    }
    using ExitProc = DWORD(__stdcall*)(DWORD flag);
    auto exit = standin::library_function<ExitProc>("application_exit", 4);
    append(name, text(call) + (exit ? " failed" : " failed, no application_exit"));
    // After the entry, so that what the exit request sets off comes later in the log.
    if (exit) exit(1);
}

STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_deinit(const char* module, const char* call) {
    std::string name = text(module);
    bool was_initialised;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        was_initialised = g_initialised.erase(name) != 0;
    }
    append(name, was_initialised ? text(call) : text(call) + " without init");
}

STANDIN_LOG_FUNCTION BOOL STANDIN_LOG_CALL standin_log_initialised(const char* module) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_initialised.count(text(module)) ? TRUE : FALSE;
}

STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_fail_init(const char* module) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failing.insert(text(module));
}

STANDIN_LOG_FUNCTION void STANDIN_LOG_CALL standin_log_reset(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_entries.clear();
    g_initialised.clear();
    g_failing.clear();
}

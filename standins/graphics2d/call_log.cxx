#include "standins/graphics2d/call_log.hxx"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace graphics2d {
namespace {
// A long run (the demo) draws a frame every turn: keep only the latest entries.
constexpr size_t kCapacity = 8192;
std::mutex g_mutex;
std::deque<std::string> g_log;
}  // namespace

void log_add(std::string text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_log.size() == kCapacity) g_log.pop_front();
    g_log.push_back(std::move(text));
}

void log_call(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_add(text);
}

int log_count() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return static_cast<int>(g_log.size());
}

int log_get(int index, char* buffer, int size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index < 0 || index >= static_cast<int>(g_log.size())) return -1;
    const std::string& text = g_log[static_cast<size_t>(index)];
    if (buffer && size > 0) {
        const size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

void log_clear() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_log.clear();
}

}  // namespace graphics2d

#include "standins/support/text_log.hxx"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace standin {

std::string vformat(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return std::string();
    std::string text(static_cast<size_t>(length), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    return text;
}

std::string utf8(const wchar_t* text) {
    if (!text) return "(null)";
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) return std::string();
    std::string out(static_cast<size_t>(length - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    return out;
}

int copy_out(const std::string& text, char* buffer, int size) {
    if (buffer && size > 0) {
        size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(text.size());
}

void TextLog::add(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (texts_.size() == kCapacity) texts_.pop_front();
    texts_.push_back(std::move(text));
}

void TextLog::addf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    add(vformat(format, args));
    va_end(args);
}

int TextLog::count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(texts_.size());
}

int TextLog::get(int index, char* buffer, int size) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= texts_.size()) return -1;
    return copy_out(texts_[static_cast<size_t>(index)], buffer, size);
}

void TextLog::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    texts_.clear();
}

}  // namespace standin

// Ordered texts a stand-in keeps for tests: the calls it received, the reports
// it was given. Read back through the stand-in's control surface.
#pragma once

#include <cstdarg>
#include <deque>
#include <mutex>
#include <string>

namespace standin {

std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args);
std::string utf8(const wchar_t* text);

// Copies text into a caller's buffer, cut to fit and terminated when size > 0;
// returns the text's full length.
int copy_out(const std::string& text, char* buffer, int size);

class TextLog {
public:
    void add(std::string text);
    void addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int count() const;
    // The text's full length (see copy_out), or -1 when there is no such entry.
    int get(int index, char* buffer, int size) const;
    void clear();

private:
    // A long run (the demo) keeps only its latest entries.
    static constexpr size_t kCapacity = 4096;
    mutable std::mutex mutex_;
    std::deque<std::string> texts_;
};

}  // namespace standin

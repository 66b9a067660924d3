// Test-side helper: reads one of a stand-in's text logs through its control surface.
#pragma once

#include <string>
#include <vector>

#include "standins/log/control.h"

namespace standin {

template <typename Count, typename Get>
std::vector<std::string> read_texts(Count count, Get get) {
    std::vector<std::string> texts;
    for (int i = 0, n = count(); i < n; ++i) {
        int length = get(i, nullptr, 0);
        if (length < 0) break;
        std::string text(static_cast<size_t>(length), '\0');
        get(i, text.data(), length + 1);
        texts.push_back(std::move(text));
    }
    return texts;
}

// One module's entries of the shared log (standins/log/control.h), in order.
inline std::vector<std::string> shared_log_of(const char* module) {
    std::vector<std::string> log;
    for (int i = 0, n = standin_log_count(); i < n; ++i) {
        char from[32], text[512];
        standin_log_module_get(i, from, sizeof from);
        standin_log_get(i, text, sizeof text);
        if (std::string(from) == module) log.push_back(text);
    }
    return log;
}

}  // namespace standin

// Test-side helper: reads one of a stand-in's text logs through its control surface.
#pragma once

#include <string>
#include <vector>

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

}  // namespace standin

// The ordered log of the calls the library made into the 2D graphics stand-in.
#pragma once

#include <string>

namespace graphics2d {

void log_call(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log_add(std::string text);
int log_count();
// Copies entry index (cut to size, terminated); its full length, -1 when absent.
int log_get(int index, char* buffer, int size);
void log_clear();

}  // namespace graphics2d

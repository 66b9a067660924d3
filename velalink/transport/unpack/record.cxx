#include "velalink/transport/unpack/record.hxx"

#include <cstdarg>
#include <cstdio>

namespace velalink::unpack {

void TraceText::add(const char* format, ...) {
    const int room = static_cast<int>(sizeof text_) - used_;
    if (room <= 1) return;
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(text_ + used_, room, format, arguments);
    va_end(arguments);
    if (n > 0) used_ += n < room ? n : room - 1;
}

void TraceText::item(const char* name, const char* format, ...) {
    add("%s%s=", any_ ? ", " : "", name);
    any_ = true;
    const int room = static_cast<int>(sizeof text_) - used_;
    if (room <= 1) return;
    va_list arguments;
    va_start(arguments, format);
    const int n = std::vsnprintf(text_ + used_, room, format, arguments);
    va_end(arguments);
    if (n > 0) used_ += n < room ? n : room - 1;
}

}  // namespace velalink::unpack

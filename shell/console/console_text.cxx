// Text helpers of the console: printf-style printing, the ANSI form of a wide
// argument, and the messages that quote a name.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "shell/console/console.hxx"

namespace shell {

int console_printf(ICommandConsole* console, int type, const char* format, ...) {
    if (!console || !format || !*format) return 0;
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return 0;
    }
    // Exactly the measured length plus one: from the stack up to 1024 bytes, else the C runtime's heap.
    const size_t size = static_cast<size_t>(length) + 1;
    char local[1024];
    char* text = size <= sizeof(local) ? local : static_cast<char*>(std::malloc(size));
    if (text) {
        std::vsnprintf(text, size, format, args);
        console->PrintA(type, text);
        if (text != local) std::free(text);
    }
    va_end(args);
    return text ? length : 0;
}

std::string wide_to_ansi_string(const WCHAR* text) {
    if (!text) return {};
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0 || bytes - 1 > 9999) return {};
    std::string result(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), bytes, nullptr, nullptr) <= 0) return {};
    result.resize(static_cast<size_t>(bytes - 1));
    return result;
}

std::wstring console_message(const WCHAR* format, const WCHAR* argument) {
    std::wstring text = format;
    size_t at = text.find(L"%s");
    if (at != std::wstring::npos) text.replace(at, 2, argument ? argument : L"");
    if (text.size() > 259) text.resize(259);  // the message buffer holds 260 characters
    return text;
}

}  // namespace shell

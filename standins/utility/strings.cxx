// Converted and copied strings, allocated from the library's memory manager so
// that the library may free them with its own delete[] as well.
#include <cwchar>

#include "modules/utility.h"
#include "standins/support/library_exports.hxx"
#include "standins/utility/utility_state.hxx"

namespace {

HRESULT last_error() {
    DWORD error = GetLastError();
    return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Runs make(out) unless a scripted failure is due; logs the outcome.
template <typename Char, typename Make>
HRESULT allocate(const char* function, const void* text, Char** out, Make make) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT status;
    if (!text)
        status = E_INVALIDARG;
    else if (!utility::take_alloc_failure(&status))
        status = make(out);
    utility::call_log().addf("%s() = 0x%08lX", function, static_cast<unsigned long>(status));
    return status;
}

template <typename Char>
Char* new_string(size_t characters) {
    return static_cast<Char*>(standin::library_alloc(characters * sizeof(Char)));
}

// A copy made by convert(buffer, size), which answers as the code-page conversions do: with no
// buffer, the characters the copy takes with its NUL; with one, the characters written, 0 on failure.
template <typename Char, typename Convert>
HRESULT converted(Char** result, Convert convert) {
    const int length = convert(nullptr, 0);
    if (length <= 0) return last_error();
    Char* copy = new_string<Char>(static_cast<size_t>(length));
    if (!copy) return E_OUTOFMEMORY;
    if (convert(copy, length) <= 0) {
        const HRESULT status = last_error();
        standin::library_free(copy);
        return status;
    }
    *result = copy;
    return S_OK;
}

template <typename Char>
void free_string(const char* function, Char** text) {
    if (!text) return;
    utility::call_log().addf("%s(%s)", function, *text ? "string" : "null");
    standin::library_free(*text);
    *text = nullptr;
}

}  // namespace

UTILITY_FUNCTION HRESULT UTILITY_CALL AllocMultiByteToWideChar(const char* text, wchar_t** out) {
    return allocate("AllocMultiByteToWideChar", text, out, [text](wchar_t** result) {
        return converted(result, [text](wchar_t* buffer, int size) {
            return MultiByteToWideChar(CP_ACP, 0, text, -1, buffer, size);
        });
    });
}

UTILITY_FUNCTION HRESULT UTILITY_CALL AllocWideCharToMultiByte(const wchar_t* text, char** out) {
    return allocate("AllocWideCharToMultiByte", text, out, [text](char** result) {
        return converted(result, [text](char* buffer, int size) {
            return WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, size, nullptr, nullptr);
        });
    });
}

UTILITY_FUNCTION HRESULT UTILITY_CALL AllocAndCopyStringW(const wchar_t* text, wchar_t** out) {
    return allocate("AllocAndCopyStringW", text, out, [text](wchar_t** result) -> HRESULT {
        size_t length = std::wcslen(text) + 1;
        wchar_t* copy = new_string<wchar_t>(length);
        if (!copy) return E_OUTOFMEMORY;
        std::wmemcpy(copy, text, length);
        *result = copy;
        return S_OK;
    });
}

UTILITY_FUNCTION void UTILITY_CALL FreeStringA(char** text) { free_string("FreeStringA", text); }

UTILITY_FUNCTION void UTILITY_CALL FreeStringW(wchar_t** text) { free_string("FreeStringW", text); }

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

template <typename Char>
void free_string(const char* function, Char** text) {
    if (!text) return;
    utility::call_log().addf("%s(%s)", function, *text ? "string" : "null");
    standin::library_free(*text);
    *text = nullptr;
}

}  // namespace

UTILITY_FUNCTION HRESULT UTILITY_CALL AllocMultiByteToWideChar(const char* text, wchar_t** out) {
    return allocate("AllocMultiByteToWideChar", text, out, [text](wchar_t** result) -> HRESULT {
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        if (length <= 0) return last_error();
        wchar_t* copy = new_string<wchar_t>(static_cast<size_t>(length));
        if (!copy) return E_OUTOFMEMORY;
        if (MultiByteToWideChar(CP_ACP, 0, text, -1, copy, length) <= 0) {
            HRESULT status = last_error();
            standin::library_free(copy);
            return status;
        }
        *result = copy;
        return S_OK;
    });
}

UTILITY_FUNCTION HRESULT UTILITY_CALL AllocWideCharToMultiByte(const wchar_t* text, char** out) {
    return allocate("AllocWideCharToMultiByte", text, out, [text](char** result) -> HRESULT {
        int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
        if (length <= 0) return last_error();
        char* copy = new_string<char>(static_cast<size_t>(length));
        if (!copy) return E_OUTOFMEMORY;
        if (WideCharToMultiByte(CP_ACP, 0, text, -1, copy, length, nullptr, nullptr) <= 0) {
            HRESULT status = last_error();
            standin::library_free(copy);
            return status;
        }
        *result = copy;
        return S_OK;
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

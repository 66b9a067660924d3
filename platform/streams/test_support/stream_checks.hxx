// Small helpers shared by the stream tests.
#pragma once

#include <string>

#include "appframe/streams.h"

namespace stream_checks {

// Bytes that differ from their neighbours and do not repeat every 256 bytes.
inline std::string pattern(size_t n, unsigned seed = 1) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
    return bytes;
}

// The object's reference count, left as it was.
inline ULONG refs(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

inline LARGE_INTEGER move(LONGLONG value) {
    LARGE_INTEGER m;
    m.QuadPart = value;
    return m;
}

inline ULARGE_INTEGER count(ULONGLONG value) {
    ULARGE_INTEGER c;
    c.QuadPart = value;
    return c;
}

// The stream's position, or ~0 when it cannot be asked.
inline ULONGLONG tell(IStream* stream) {
    ULARGE_INTEGER at{};
    return SUCCEEDED(stream->Seek(move(0), STREAM_SEEK_CUR, &at)) ? at.QuadPart : ~0ull;
}

// Reads count bytes at the current position; the bytes delivered.
inline std::string read(IStream* stream, ULONG n, HRESULT* result = nullptr) {
    std::string bytes(n, '\0');
    ULONG got = 0;
    HRESULT hr = stream->Read(bytes.data(), n, &got);
    if (result) *result = hr;
    bytes.resize(got);
    return bytes;
}

}  // namespace stream_checks

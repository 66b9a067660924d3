// ExecuteCommandBatch: runs the lines of a UTF-16 text file through the console.
#include "appframe/files.h"
#include "appframe/memory.h"
#include "shell/console/console.hxx"

namespace shell {
namespace {

// Batches run one another through .run; past this depth a batch is refused
// instead of running until the stack is gone.
constexpr int kMaxBatchDepth = 16;
int g_batch_depth = 0;

bool failed(DWORD result) { return FAILED(static_cast<HRESULT>(result)); }

// Runs every piece between runs of CR and LF; the text ends with a NUL.
void run_lines(WCHAR* text) {
    WCHAR* p = text;
    while (*p) {
        while (*p == L'\r' || *p == L'\n') ++p;
        WCHAR* start = p;
        while (*p && *p != L'\r' && *p != L'\n') ++p;
        bool more = *p != L'\0';
        *p = L'\0';
        if (*start) ExecuteConsoleCommand(start);
        if (more) ++p;
    }
}

HRESULT run_batch(IStream* stream) {
    DWORD size = 0;
    if (failed(file_size_get(stream, &size)) || size == 0) return E_FAIL;
    // Two bytes beyond the text: room for the closing wide NUL even when the file grew since it was measured.
    void* buffer = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, size + 2, &buffer, 0) != 0 || !buffer) return E_FAIL;
    DWORD read = 0;
    HRESULT result = E_FAIL;
    // The first two bytes are taken for the byte-order mark and skipped unread.
    if (!failed(file_position_set(stream, 2, FILEPOSITION_BEGIN)) && !failed(file_read(stream, buffer, size, &read))) {
        BYTE* bytes = static_cast<BYTE*>(buffer);
        DWORD end = read & ~1u;  // an odd last byte is dropped
        bytes[end] = 0;
        bytes[end + 1] = 0;
        ++g_batch_depth;
        run_lines(static_cast<WCHAR*>(buffer));
        --g_batch_depth;
        result = S_OK;
    }
    memory_free(&buffer);
    return result;
}

}  // namespace
}  // namespace shell

APPFRAME_API HRESULT APPFRAME_CALL ExecuteCommandBatch(const char* file_name) {
    if (!file_name || shell::g_batch_depth >= shell::kMaxBatchDepth) return E_FAIL;
    IStream* stream = nullptr;
    if (shell::failed(file_open(&stream, file_name, 0, FILEMODE_READ)) || !stream) return E_FAIL;
    HRESULT result = shell::run_batch(stream);
    file_close(stream);
    return result;
}

#include "platform/streams/stream_base.hxx"

#include <algorithm>

namespace platform {

bool is_stream_iid(REFIID iid) {
    return IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream);
}

HRESULT stream_copy_to(IStream* source, IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read_total,
                       ULARGE_INTEGER* written_total) {
    if (!target) return STG_E_INVALIDPOINTER;
    BYTE chunk[4096];
    ULONGLONG left = count.QuadPart, read_sum = 0, written_sum = 0;
    HRESULT result = S_OK;
    while (left) {
        ULONG got = 0, put = 0;
        result = source->Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(left, sizeof chunk)), &got);
        read_sum += got;
        if (FAILED(result) || !got) break;
        result = target->Write(chunk, got, &put);
        written_sum += put;
        if (FAILED(result)) break;
        // A short write would put the next chunk where these bytes belong.
        if (put < got) {
            result = E_FAIL;
            break;
        }
        left -= got;
    }
    if (read_total) read_total->QuadPart = read_sum;
    if (written_total) written_total->QuadPart = written_sum;
    return result;
}

}  // namespace platform

#include "platform/config/ini_key_order.hxx"

#include <cstring>
#include <vector>

#include "platform/config/ini_text.hxx"

namespace platform {
namespace {

unsigned fold(unsigned char c) { return c + (static_cast<unsigned>(c - 'A') < 26u ? 32u : 0u); }

// Bytes from offset on, ASCII only, that every name of the range has alike
// (case ignored): they decide nothing among them, so the next chunk is taken after them.
size_t common_ascii_prefix(const char* const* names, const DWORD* items, DWORD n, size_t offset) {
    const auto* first = reinterpret_cast<const unsigned char*>(names[items[0]]) + offset;
    size_t common = 0;
    while (first[common] && !(first[common] & 0x80)) ++common;
    for (DWORD k = 1; k < n && common; ++k) {
        const auto* p = reinterpret_cast<const unsigned char*>(names[items[k]]) + offset;
        size_t i = 0;
        while (i < common && fold(p[i]) == fold(first[i])) ++i;  // a name's NUL stops it
        common = i;
    }
    return common;
}

// Stable, and safe whatever the comparison answers: it never reads outside the range.
template <typename Less>
void merge_sort(DWORD* a, DWORD n, DWORD* scratch, const Less& less) {
    if (n <= 12) {
        for (DWORD i = 1; i < n; ++i) {
            const DWORD v = a[i];
            DWORD j = i;
            for (; j > 0 && less(v, a[j - 1]); --j) a[j] = a[j - 1];
            a[j] = v;
        }
        return;
    }
    const DWORD half = n / 2;
    merge_sort(a, half, scratch, less);
    merge_sort(a + half, n - half, scratch, less);
    if (!less(a[half], a[half - 1])) return;  // the two halves are in order already
    std::memcpy(scratch, a, half * sizeof(DWORD));
    DWORD i = 0, j = half, k = 0;
    while (i < half && j < n) a[k++] = less(a[j], scratch[i]) ? a[j++] : scratch[i++];
    while (i < half) a[k++] = scratch[i++];
}

}  // namespace

IniNameChunk ini_name_chunk(const char* p) {
    ULONGLONG bits = 0;
    int i = 0;
    for (; i < 8; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (!c) break;
        if (c & 0x80) return {0, IniNameChunk::kMultibyte};
        bits = bits << 8 | fold(c);
    }
    if (i == 0) return {0, IniNameChunk::kEnded};
    return i < 8 ? IniNameChunk{bits << (8 * (8 - i)), IniNameChunk::kEnded} : IniNameChunk{bits, IniNameChunk::kFull};
}

// Names are ordered a chunk at a time: a range of names is sorted by the
// chunk after the bytes all of them share, and every run of names whose full
// chunks are equal is ordered again by the next chunk. Names with a byte above
// ASCII in their chunk are compared whole (from the range's offset) with the
// multibyte rules; their order against the others is decided in that chunk.
void ini_order_names(const char* const* names, DWORD count, DWORD* order, IniOrderScratch& scratch, BYTE* same) {
    for (DWORD i = 0; i < count; ++i) order[i] = i;
    if (same) std::memset(same, 0, count);
    if (count < 2) return;
    std::vector<IniNameChunk>& chunks = scratch.chunks;  // by name number, of the range being sorted
    if (chunks.size() < count) chunks.resize(count);
    if (scratch.merge.size() < count / 2 + 1) scratch.merge.resize(count / 2 + 1);
    auto& work = scratch.work;
    work.assign(1, {0, count, 0});
    while (!work.empty()) {
        const IniOrderScratch::Range range = work.back();
        work.pop_back();
        DWORD* const items = order + range.first;
        const DWORD n = range.last - range.first;
        const size_t offset = range.offset + common_ascii_prefix(names, items, n, range.offset);
        for (DWORD i = 0; i < n; ++i) chunks[items[i]] = ini_name_chunk(names[items[i]] + offset);
        const auto less = [&](DWORD a, DWORD b) {
            const IniNameChunk &x = chunks[a], &y = chunks[b];
            if (x.kind != IniNameChunk::kMultibyte && y.kind != IniNameChunk::kMultibyte) return x.bits < y.bits;
            return ini_compare_names(names[a] + offset, names[b] + offset) < 0;
        };
        merge_sort(items, n, scratch.merge.data(), less);
        for (DWORD i = 0; i < n;) {
            const IniNameChunk& chunk = chunks[items[i]];
            DWORD j = i + 1;
            if (chunk.kind == IniNameChunk::kFull) {
                while (j < n && chunks[items[j]].kind == IniNameChunk::kFull && chunks[items[j]].bits == chunk.bits) ++j;
                if (j - i > 1) work.push_back({range.first + i, range.first + j, offset + 8});  // decides within
            } else if (same && i) {
                // Names that end in this chunk alike are equal; names above ASCII are compared whole.
                const IniNameChunk& before = chunks[items[i - 1]];
                if (chunk.kind == IniNameChunk::kEnded)
                    same[range.first + i] = before.kind == IniNameChunk::kEnded && before.bits == chunk.bits;
                else if (before.kind == IniNameChunk::kMultibyte)
                    same[range.first + i] = ini_compare_names(names[items[i - 1]] + offset, names[items[i]] + offset) == 0;
            }
            i = j;
        }
    }
}

}  // namespace platform

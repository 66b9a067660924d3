#include "platform/config/ini_key_order.hxx"

#include <cstring>
#include <vector>

#include "platform/config/ini_text.hxx"

namespace platform {
namespace {

unsigned fold(unsigned char c) { return c + (static_cast<unsigned>(c - 'A') < 26u ? 32u : 0u); }

// One past the NUL of name number i, or null when the lengths are not known.
const char* end_of(const char* const* names, const DWORD* lengths, DWORD i) {
    return lengths ? names[i] + lengths[i] + 1 : nullptr;
}

// How many full chunks from offset on all names of the range have alike. Each
// name is read once, front to back, up to where it leaves the others.
size_t shared_chunks(const char* const* names, const DWORD* lengths, const DWORD* items, DWORD n, size_t offset,
                     std::vector<ULONGLONG>& firsts) {
    firsts.clear();
    const char* end = end_of(names, lengths, items[0]);
    for (const char* p = names[items[0]] + offset;; p += 8) {
        const IniNameChunk chunk = ini_name_chunk(p, names[items[0]], end);
        if (chunk.kind != IniNameChunk::kFull) break;
        firsts.push_back(chunk.bits);
    }
    size_t shared = firsts.size();
    for (DWORD i = 1; i < n && shared; ++i) {
        const char* p = names[items[i]] + offset;
        end = end_of(names, lengths, items[i]);
        size_t k = 0;
        for (; k < shared; ++k, p += 8) {
            const IniNameChunk chunk = ini_name_chunk(p, names[items[i]], end);
            if (chunk.kind != IniNameChunk::kFull || chunk.bits != firsts[k]) break;
        }
        shared = k;
    }
    return shared;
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

IniNameChunk ini_name_chunk(const char* p, const char* first, const char* end) {
    if (!end || p < first || p >= end) return ini_name_chunk(p);
    ULONGLONG w;
    if (end - p >= 8) {
        std::memcpy(&w, p, 8);
    } else if (end - first >= 8) {
        // The name's last eight bytes, those before p shifted out (the bytes come
        // in from the top as 0, after the NUL).
        std::memcpy(&w, end - 8, 8);
        w >>= 8 * (8 - (end - p));
    } else {
        return ini_name_chunk(p);
    }
    constexpr ULONGLONG kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const ULONGLONG nul = (w - kOnes) & ~w & kHigh;  // its lowest bit marks the first NUL
    IniNameChunk::Kind kind = IniNameChunk::kFull;
    if (nul) {
        const int first = __builtin_ctzll(nul) / 8;
        if (first == 0) return {0, IniNameChunk::kEnded};
        w &= (1ull << (8 * first)) - 1;
        kind = IniNameChunk::kEnded;
    }
    if (w & kHigh) return {0, IniNameChunk::kMultibyte};
    // ASCII bytes: adding never carries into the next byte.
    const ULONGLONG upper = ((w + 0x3F3F3F3F3F3F3F3Full) & ~(w + 0x2525252525252525ull)) & kHigh;  // 'A' to 'Z'
    return {__builtin_bswap64(w | upper >> 2), kind};
}

// Names are ordered a chunk at a time: a range of names is sorted by its
// chunk at the range's offset, and every run of names whose full chunks are
// equal is ordered again by the next chunk. Names with a byte above ASCII in
// their chunk are compared whole (from the range's offset) with the multibyte
// rules; their order against the others is decided in that chunk.
void ini_order_names(const char* const* names, DWORD count, DWORD* order, IniOrderScratch& scratch, BYTE* same,
                     const DWORD* lengths) {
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
        // Chunks that every name of the range shares decide nothing: the range is sorted after them.
        const size_t offset = range.offset + 8 * shared_chunks(names, lengths, items, n, range.offset, scratch.firsts);
        for (DWORD i = 0; i < n; ++i)
            chunks[items[i]] = ini_name_chunk(names[items[i]] + offset, names[items[i]], end_of(names, lengths, items[i]));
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

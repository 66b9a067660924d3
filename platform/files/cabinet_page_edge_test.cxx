// The cabinet index reader and the folder reader with their bytes placed at
// the edge of inaccessible memory: an index read from a cabinet ends right
// before a no-access page, whole or cut at every length, and the folder cache
// takes decompressed bytes that end there.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include "page_edge.hxx"
#include "platform/files/cabinet_folders.hxx"
#include "platform/files/cabinets.hxx"

using test_support::EdgeRun;
using test_support::PageEdgeBuffer;
using test_support::run_at_edge;

namespace {

constexpr DWORD kHeader = 36, kFolderEntry = 8, kFileEntry = 16;

void put16(std::string& s, size_t at, unsigned v) {
    s[at] = static_cast<char>(v), s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, DWORD v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// An index of one folder of four blocks and the given members (the last name ends the bytes).
std::string make_index(const std::vector<std::string>& names, bool utf8) {
    std::string index(kHeader + kFolderEntry, '\0');
    std::memcpy(index.data(), "MSCF", 4);
    put16(index, 26, 1);
    put16(index, 28, static_cast<unsigned>(names.size()));
    put16(index, kHeader + 4, 4);  // blocks of the folder
    for (size_t i = 0; i < names.size(); ++i) {
        std::string entry(kFileEntry, '\0');
        put32(entry, 0, 100);                       // size
        put32(entry, 4, static_cast<DWORD>(i * 100));  // offset in the folder
        put16(entry, 14, utf8 ? 0x80 : 0x20);       // attributes
        index += entry + names[i] + '\0';
    }
    put32(index, kHeader, static_cast<DWORD>(index.size()));  // data after the index
    return index;
}

bool prepare(BYTE* index, DWORD length, WORD files) {
    return platform::cabinet_index_prepare(index, length, kHeader + kFolderEntry, files, kHeader, 1);
}

}  // namespace

// A whole index, placed so that its last name's NUL is the last byte before
// the no-access page, prepares as in ordinary memory; cut at every length, or
// with its last name's NUL taken away, it is refused without a read past it.
TEST(CabinetPageEdge, TheIndexReaderStaysInsideTheIndex) {
    const std::vector<std::vector<std::string>> member_lists = {
        {"a"}, {"readme.txt", "texture\\grass.bmp"}, {"x", "y\\z", std::string(255, 'n')},
        {"\xC3\xA4pfel.txt", "caf\xC3\xA9\\\xE2\x82\xAC.dat"}, {"\xC3"}};
    for (const auto& names : member_lists) {
        for (bool utf8 : {false, true}) {
            const std::string index = make_index(names, utf8);
            const WORD files = static_cast<WORD>(names.size());
            std::string ordinary = index;
            const bool expected = prepare(reinterpret_cast<BYTE*>(ordinary.data()), static_cast<DWORD>(index.size()), files);
            for (DWORD length = kHeader + kFolderEntry; length <= index.size(); ++length) {
                PageEdgeBuffer placed(std::string_view(index).substr(0, length));
                bool ok = false;
                const EdgeRun run = run_at_edge([&] { ok = prepare(placed.bytes(), length, files); });
                ASSERT_FALSE(run.faulted) << run.describe() << " preparing " << length << " of " << index.size()
                                          << " bytes";
                if (length == index.size()) {
                    EXPECT_EQ(expected, ok);
                    EXPECT_EQ(0, std::memcmp(ordinary.data(), placed.data(), length)) << names.front();
                } else if (length + 1 < index.size() || index.back() != '\0') {
                    EXPECT_FALSE(ok) << length;
                }
            }
            // No NUL after the last name: nothing in reach ends it.
            PageEdgeBuffer unended(std::string_view(index).substr(0, index.size() - 1));
            bool ok = true;
            const EdgeRun run =
                run_at_edge([&] { ok = prepare(unended.bytes(), static_cast<DWORD>(index.size() - 1), files); });
            ASSERT_FALSE(run.faulted) << run.describe();
            EXPECT_FALSE(ok);
        }
    }
}

// Decompressed bytes handed to the folder cache in pieces of every size, each
// piece ending at a page edge, are kept whole and given back as they came.
TEST(CabinetPageEdge, TheFolderCacheTakesBytesWithinThePiecesItIsGiven) {
    platform::CabinetNode node;
    node.serial = 4242;
    std::string big(3 * platform::kChunkBytes + 77, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
    const std::string small = big.substr(0, 700);
    struct Case {
        const std::string& folder;
        DWORD piece, begin;
    };
    std::vector<Case> cases;
    for (DWORD piece : {1, 2, 7, 64})
        for (DWORD begin : {0, 5, 333}) cases.push_back({small, piece, begin});
    for (DWORD piece : std::vector<DWORD>{4093, platform::kChunkBytes - 1, platform::kChunkBytes, 100000})
        for (DWORD begin : std::vector<DWORD>{0, 5, platform::kChunkBytes + 3}) cases.push_back({big, piece, begin});
    for (const Case& c : cases) {
        const std::string& folder = c.folder;
        const DWORD piece = c.piece, begin = c.begin;
        {
            const DWORD end = static_cast<DWORD>(folder.size()) - begin / 2;
            std::unique_ptr<platform::FolderSpan> span = platform::folder_span_make(node, 0, begin, end);
            ASSERT_NE(nullptr, span);
            for (size_t at = 0; at < folder.size(); at += piece) {
                const size_t n = std::min<size_t>(piece, folder.size() - at);
                PageEdgeBuffer placed(std::string_view(folder).substr(at, n));
                bool taken = false;
                const EdgeRun run = run_at_edge(
                    [&] { taken = platform::folder_span_take(*span, placed.data(), static_cast<DWORD>(n)); });
                ASSERT_FALSE(run.faulted) << run.describe() << " taking " << n << " bytes at " << at;
                ASSERT_TRUE(taken);
            }
            ASSERT_TRUE(platform::folder_span_complete(*span));
            IStream* stream = nullptr;
            ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
            ASSERT_TRUE(platform::folder_span_copy(*span, begin, end - begin, stream));
            HGLOBAL memory = nullptr;
            GetHGlobalFromStream(stream, &memory);
            const char* copied = static_cast<const char*>(GlobalLock(memory));
            EXPECT_EQ(0, std::memcmp(copied, folder.data() + begin, end - begin)) << piece << "/" << begin;
            GlobalUnlock(memory);
            stream->Release();
        }
    }
}

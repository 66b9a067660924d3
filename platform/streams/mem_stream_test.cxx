#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appframe/memory.h"
#include "appframe/streams.h"
#include "platform/streams/mem_stream_buffer_cache.hxx"
#include "test_support.hxx"
#include "test_support/recording_stream.hxx"
#include "test_support/stream_checks.hxx"

using namespace stream_checks;

namespace {

constexpr DWORD kWhole = 0xFFFFFFFF;
using Reads = std::vector<std::pair<DWORD, DWORD>>;

// A 10000-byte file behind a recording stream.
class MemStreamOverFile : public testing::Test {
protected:
    void SetUp() override {
        path_ = test_support::make_temp_dir("memstream") + "data.bin";
        content_ = pattern(10000);
        ASSERT_TRUE(test_support::write_file(path_, content_));
    }
    RecordingStream* backing(bool mappable = true) {
        IStream* file = FileStream_CreateFile(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              0, nullptr);
        return file ? new RecordingStream(file, mappable) : nullptr;
    }
    std::string path_, content_;
};

IMappableStream* mappable_of(IStream* s) {
    IMappableStream* m = nullptr;
    return SUCCEEDED(s->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&m))) ? m : nullptr;
}

}  // namespace

TEST(MemStream, OverATenByteBufferSeeksAndWritesWithinIt) {
    char buffer[10];
    std::memcpy(buffer, "0123456789", 10);
    IStream* s = MemStream_Create(kWhole, 0, buffer, sizeof buffer, nullptr, 0);
    ASSERT_NE(nullptr, s);
    struct Case {
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        DWORD position;  // afterwards
    } cases[] = {
        {11, STREAM_SEEK_SET, E_FAIL, 0}, {-5, STREAM_SEEK_SET, S_OK, 0}, {10, STREAM_SEEK_SET, S_OK, 10},
        {-3, STREAM_SEEK_CUR, S_OK, 7},   {4, STREAM_SEEK_CUR, E_FAIL, 7}, {-4, STREAM_SEEK_END, S_OK, 6},
        {-20, STREAM_SEEK_END, S_OK, 0},  {0, 3, E_FAIL, 0},
        {0x100000004ll, STREAM_SEEK_SET, S_OK, 4},  // the high half is not used
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, s->Seek(move(c.move), c.origin, nullptr)) << c.move << " from " << c.origin;
        EXPECT_EQ(c.position, tell(s)) << c.move << " from " << c.origin;
    }
    ULONG written = 0;
    EXPECT_EQ(S_OK, s->Write("abcdefghijkl", 12, &written));
    EXPECT_EQ(6u, written);
    EXPECT_EQ(0, std::memcmp(buffer, "0123abcdef", 10));
    EXPECT_EQ(E_FAIL, s->Write("x", 1, &written));  // at the end of the buffer
    EXPECT_EQ(0u, written);
    ASSERT_EQ(S_OK, s->Seek(move(8), STREAM_SEEK_SET, nullptr));
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ("ef", read(s, 5, &hr));
    EXPECT_EQ(S_OK, hr);
    STATSTG st;
    ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_DEFAULT));
    EXPECT_EQ(static_cast<DWORD>(STGTY_LOCKBYTES), st.type);
    EXPECT_EQ(10u, st.cbSize.QuadPart);
    EXPECT_EQ(static_cast<DWORD>(STGM_READWRITE), st.grfMode);
    EXPECT_EQ(E_NOTIMPL, s->SetSize(count(4)));
    EXPECT_EQ(0u, s->Release());
}

TEST(MemStream, OwnBufferFillsAsWrittenAndReadOnlyRefusesWrites) {
    IStream* s = MemStream_Create(100, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("", read(s, 10));  // nothing valid yet
    std::string data = pattern(100);
    ULONG written = 0;
    ASSERT_EQ(S_OK, s->Write(data.data(), 60, &written));
    ASSERT_EQ(S_OK, s->Write(data.data() + 60, 60, &written));
    EXPECT_EQ(40u, written);
    ASSERT_EQ(S_OK, s->Seek(move(0), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(data, read(s, 200));
    s->Release();

    char buffer[8] = "abcdefg";
    IStream* fixed = MemStream_Create(kWhole, MEMSTREAM_READ_ONLY, buffer, sizeof buffer, nullptr, 0);
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(E_FAIL, fixed->Write("x", 1, &written));
    EXPECT_EQ(0u, written);
    STATSTG st;
    ASSERT_EQ(S_OK, fixed->Stat(&st, STATFLAG_DEFAULT));
    EXPECT_EQ(static_cast<DWORD>(STGM_READ), st.grfMode);
    fixed->Release();

    // A caller's buffer handed over with the ownership flag goes back to the memory manager.
    void* owned = nullptr;
    ASSERT_EQ(0u, memory_alloc(1, 64, &owned, 1));
    IStream* owner = MemStream_Create(kWhole, MEMSTREAM_OWNS_BUFFER, owned, 64, nullptr, 0);
    ASSERT_NE(nullptr, owner);
    owner->Release();
    EXPECT_FALSE(HeapValidate(memory_get_heaphandle(), 0, owned));
}

TEST(MemStream, ASizeOfEverythingWithNothingToSizeItByIsRefused) {
    EXPECT_EQ(nullptr, MemStream_Create(kWhole, 0, nullptr, 0, nullptr, 0));
    IStream* empty = MemStream_Create(0, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, empty);
    ULONG written = 7;
    EXPECT_EQ(E_FAIL, empty->Write("x", 1, &written));
    EXPECT_EQ(0u, written);
    EXPECT_EQ("", read(empty, 4));
    empty->Release();
}

TEST_F(MemStreamOverFile, WindowFillsByAlignedBlocksAndLargeReadsBypassIt) {
    RecordingStream* file = backing();
    ASSERT_NE(nullptr, file);
    IStream* s = MemStream_Create(kWhole, 0, nullptr, 0, file, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(2, file->refs());
    ASSERT_EQ(S_OK, s->Seek(move(5000), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(content_.substr(5000, 100), read(s, 100));
    EXPECT_EQ((Reads{{4096, 4096}}), file->reads);
    EXPECT_EQ(content_.substr(5100, 3000), read(s, 3000));  // inside the window: no backing read
    EXPECT_EQ(1u, file->reads.size());
    // Across the window's end: the rest comes from the next window.
    ASSERT_EQ(S_OK, s->Seek(move(8000), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(content_.substr(8000, 400), read(s, 400));
    EXPECT_EQ((Reads{{4096, 4096}, {8192, 4096}}), file->reads);
    // Up to the end: fewer bytes, success.
    HRESULT hr = E_UNEXPECTED;
    ASSERT_EQ(S_OK, s->Seek(move(9900), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(content_.substr(9900), read(s, 500, &hr));
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(E_FAIL, s->Seek(move(10001), STREAM_SEEK_SET, nullptr));
    // More than twice the window goes straight to the file.
    file->reads.clear();
    ASSERT_EQ(S_OK, s->Seek(move(0), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(content_.substr(0, 9000), read(s, 9000));
    EXPECT_EQ((Reads{{0, 9000}}), file->reads);
    EXPECT_EQ(9000u, tell(s));

    ULONG written = 5;
    EXPECT_EQ(E_FAIL, s->Write("x", 1, &written));
    EXPECT_EQ(0u, written);
    STATSTG st;
    ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), st.type);  // the backing stream's record
    EXPECT_EQ(10000u, st.cbSize.QuadPart);
    EXPECT_EQ(0u, s->Release());
    EXPECT_EQ(1, file->refs());
    file->Release();
}

TEST_F(MemStreamOverFile, OffsetDirectReadsAndAGivenSize) {
    // A size of everything: the backing length minus the offset.
    RecordingStream* file = backing();
    ASSERT_NE(nullptr, file);
    IStream* s = MemStream_Create(kWhole, 0, nullptr, 0, file, 1000);
    file->Release();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(S_OK, s->Seek(move(0), STREAM_SEEK_END, nullptr));
    EXPECT_EQ(9000u, tell(s));
    ASSERT_EQ(S_OK, s->Seek(move(10), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(content_.substr(1010, 20), read(s, 20));
    s->Release();

    // A header of its own in front of the file, the rest read directly.
    file = backing();
    char index[16];
    std::memset(index, '#', sizeof index);
    s = MemStream_Create(10000, MEMSTREAM_DIRECT_READS, index, sizeof index, file, 0);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(std::string(16, '#') + content_.substr(16, 24), read(s, 40));
    EXPECT_EQ((Reads{{16, 24}}), file->reads);
    EXPECT_EQ(content_.substr(40, 10), read(s, 10));
    EXPECT_EQ((Reads{{16, 24}, {40, 10}}), file->reads);
    file->Release();
    s->Release();

    // A size below the backing stream's length ends every read there, window or direct.
    for (DWORD flags : {0u, static_cast<unsigned>(MEMSTREAM_DIRECT_READS)}) {
        file = backing();
        s = MemStream_Create(100, flags, nullptr, 0, file, 50);
        file->Release();
        ASSERT_NE(nullptr, s);
        EXPECT_EQ(content_.substr(50, 100), read(s, flags ? 9000 : 500)) << flags;
        EXPECT_EQ(100u, tell(s)) << flags;
        s->Release();
    }

    // An offset beyond the backing stream's end leaves nothing to read.
    file = backing();
    s = MemStream_Create(kWhole, 0, nullptr, 0, file, 20000);
    file->Release();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("", read(s, 10));
    EXPECT_EQ(E_FAIL, s->Seek(move(1), STREAM_SEEK_SET, nullptr));
    s->Release();
}

TEST_F(MemStreamOverFile, ABackingStreamShorterThanTheSizeEndsTheRead) {
    RecordingStream* file = backing();
    ASSERT_NE(nullptr, file);
    IStream* s = MemStream_Create(20000, 0, nullptr, 0, file, 0);
    ASSERT_NE(nullptr, s);
    HRESULT hr = E_UNEXPECTED;
    ASSERT_EQ(S_OK, s->Seek(move(9990), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(content_.substr(9990), read(s, 100, &hr));
    EXPECT_EQ(S_OK, hr);
    ASSERT_EQ(S_OK, s->Seek(move(15000), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ("", read(s, 100, &hr));
    EXPECT_EQ(S_OK, hr);
    file->fail_reads = STG_E_READFAULT;
    ASSERT_EQ(S_OK, s->Seek(move(100), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(STG_E_READFAULT, s->Read(&hr, 4, nullptr));  // window refill
    ASSERT_EQ(S_OK, s->Seek(move(0), STREAM_SEEK_SET, nullptr));
    std::string big(9000, '\0');
    EXPECT_EQ(STG_E_READFAULT, s->Read(big.data(), 9000, nullptr));  // direct read
    file->Release();
    s->Release();
}

TEST_F(MemStreamOverFile, CloneWithAndWithoutABackingStream) {
    RecordingStream* file = backing();
    ASSERT_NE(nullptr, file);
    IStream* s = MemStream_Create(kWhole, 0, nullptr, 0, file, 2000);
    file->Release();
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(S_OK, s->Seek(move(300), STREAM_SEEK_SET, nullptr));
    IStream* clone = nullptr;
    ASSERT_EQ(S_OK, s->Clone(&clone));  // over a clone of the file, with the same offset
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(0u, tell(clone));
    EXPECT_EQ(content_.substr(2000, 50), read(clone, 50));
    EXPECT_EQ(content_.substr(2300, 50), read(s, 50));
    clone->Release();
    EXPECT_EQ(STG_E_INVALIDPOINTER, s->Clone(nullptr));
    s->Release();

    char buffer[6] = "hello";
    IStream* plain = MemStream_Create(kWhole, 0, buffer, 5, nullptr, 0);
    ASSERT_NE(nullptr, plain);
    ASSERT_EQ(S_OK, plain->Clone(&clone));
    EXPECT_EQ(2u, refs(plain));  // the clone keeps its source alive
    EXPECT_EQ("hello", read(clone, 10));
    EXPECT_EQ(E_FAIL, clone->Write("x", 1, nullptr));
    EXPECT_EQ(1u, plain->Release());
    ASSERT_EQ(S_OK, clone->Seek(move(1), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ("ello", read(clone, 10));
    STATSTG st;
    ASSERT_EQ(S_OK, clone->Stat(&st, STATFLAG_DEFAULT));
    EXPECT_EQ(5u, st.cbSize.QuadPart);
    EXPECT_EQ(0u, clone->Release());

    // Only a stream whose whole size is valid can be shared.
    IStream* partial = MemStream_Create(50, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, partial);
    ASSERT_EQ(S_OK, partial->Write("abc", 3, nullptr));
    clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(E_NOTIMPL, partial->Clone(&clone));
    EXPECT_EQ(nullptr, clone);
    partial->Release();
}

TEST_F(MemStreamOverFile, MapViewOfTheBufferOrThroughTheBackingStream) {
    char buffer[5] = {'a', 'b', 'c', 'd', 'e'};
    IStream* plain = MemStream_Create(kWhole, 0, buffer, 5, nullptr, 0);
    ASSERT_NE(nullptr, plain);
    IMappableStream* m = mappable_of(plain);
    ASSERT_NE(nullptr, m);
    m->Release();
    void* view = nullptr;
    DWORD size = 0;
    ASSERT_EQ(S_OK, m->MapView(&view, &size));
    EXPECT_EQ(static_cast<void*>(buffer), view);
    EXPECT_EQ(5u, size);
    EXPECT_EQ(2u, refs(m));
    EXPECT_EQ(E_FAIL, m->UnmapView(buffer + 1));
    EXPECT_EQ(S_OK, m->UnmapView(buffer));
    EXPECT_EQ(1u, refs(m));
    EXPECT_EQ(STG_E_INVALIDPOINTER, m->MapView(nullptr, &size));
    plain->Release();

    RecordingStream* file = backing();
    ASSERT_NE(nullptr, file);
    IStream* windowed = MemStream_Create(kWhole, 0, nullptr, 0, file, 0);
    ASSERT_NE(nullptr, windowed);
    m = mappable_of(windowed);
    ASSERT_NE(nullptr, m);
    m->Release();
    ASSERT_EQ(S_OK, m->MapView(&view, &size));
    EXPECT_EQ(10000u, size);
    EXPECT_EQ(content_, std::string(static_cast<const char*>(view), size));
    EXPECT_EQ(2u, refs(m));
    EXPECT_EQ(E_FAIL, m->UnmapView(buffer));
    EXPECT_EQ(S_OK, m->UnmapView(view));
    EXPECT_EQ(1u, refs(m));
    file->Release();
    windowed->Release();

    // A backing stream that cannot be mapped makes the window unmappable too.
    file = backing(false);
    windowed = MemStream_Create(kWhole, 0, nullptr, 0, file, 0);
    file->Release();
    ASSERT_NE(nullptr, windowed);
    EXPECT_EQ(nullptr, mappable_of(windowed));
    windowed->Release();
}

TEST(MemStream, CopyToAndInterfaces) {
    std::string data = pattern(6000);
    IStream* s = MemStream_Create(kWhole, 0, data.data(), 6000, nullptr, 0);
    ASSERT_NE(nullptr, s);
    IMemoryStream* target = nullptr;
    ASSERT_EQ(S_OK, MemoryStream_Create(&target));
    ULARGE_INTEGER got, put;
    EXPECT_EQ(S_OK, s->CopyTo(target, count(5000), &got, &put));  // across the copy buffer's 4096 bytes
    EXPECT_EQ(5000u, got.QuadPart);
    EXPECT_EQ(5000u, put.QuadPart);
    EXPECT_EQ(5000u, tell(s));
    BYTE* bytes = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, target->GetBuffer(&bytes, &length));
    EXPECT_EQ(data.substr(0, 5000), std::string(reinterpret_cast<char*>(bytes), length));
    target->Release();

    for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream, &IID_IMappableStream}) {
        void* out = nullptr;
        ASSERT_EQ(S_OK, s->QueryInterface(*iid, &out));
        EXPECT_EQ(static_cast<void*>(s), out);
        static_cast<IUnknown*>(out)->Release();
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, s->QueryInterface(IID_IMemoryStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(S_OK, s->Commit(STGC_DEFAULT));
    EXPECT_EQ(E_NOTIMPL, s->Revert());
    EXPECT_EQ(0u, s->Release());
}

TEST(MemStreamBufferCache, ReusesTheSmallestFreeBlockThatFits) {
    platform::MemStreamBufferCache cache;
    EXPECT_EQ(nullptr, cache.take(0));
    EXPECT_EQ(nullptr, cache.take(0xFFFFFFFF));  // its size word would not fit
    void* small = cache.take(100);
    void* large = cache.take(300);
    ASSERT_NE(nullptr, small);
    ASSERT_NE(nullptr, large);
    std::memset(large, 1, 300);
    int stranger = 0;
    cache.give_back(&stranger);  // not from this cache: ignored
    cache.give_back(large);
    cache.give_back(small);
    EXPECT_EQ(2u, cache.free_count());
    EXPECT_EQ(0u, cache.used_count());
    EXPECT_EQ(large, cache.take(200));
    EXPECT_EQ(small, cache.take(50));
    void* fresh = cache.take(100);
    EXPECT_NE(small, fresh);
    EXPECT_EQ(3u, cache.used_count());
    cache.give_back(small);
    cache.give_back(small);  // a second give back finds it no longer in use
    EXPECT_EQ(1u, cache.free_count());
}

TEST(MemStreamBufferCache, AtTheLimitAFreeBlockMakesWay) {
    platform::MemStreamBufferCache cache(1);
    void* first = cache.take(64);
    void* second = cache.take(64);
    cache.give_back(first);
    cache.give_back(second);  // the one kept free block is freed first
    EXPECT_EQ(1u, cache.free_count());
    EXPECT_EQ(second, cache.take(64));
    cache.give_back(second);
}

#include <gtest/gtest.h>

#include <string>

#include "appframe/streams.h"
#include "test_support.hxx"
#include "test_support/stream_checks.hxx"

using namespace stream_checks;

namespace {

class FileStreamTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("filestream");
        path_ = dir_ + "data.bin";
        content_ = pattern(10000);
        ASSERT_TRUE(test_support::write_file(path_, content_));
    }
    IStream* open(DWORD access, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE, DWORD disposition = OPEN_EXISTING) {
        return FileStream_CreateFile(path_.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
    }
    std::string dir_, path_, content_;
};

}  // namespace

TEST_F(FileStreamTest, MissingFileGivesNoStreamAndCreateAlwaysMakesOne) {
    std::string missing = dir_ + "missing.bin";
    EXPECT_EQ(nullptr, FileStream_CreateFile(missing.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    IStream* made = FileStream_CreateFile(missing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(S_OK, made->Write("abc", 3, nullptr));
    made->Release();
    EXPECT_EQ("abc", test_support::read_file(missing));
}

TEST_F(FileStreamTest, EveryAccessReadsWritesAndStatsAsOpened) {
    struct Case {
        DWORD access;
        DWORD mode;
        bool reads;
        int written_at;  // -1: the write fails
    } cases[] = {
        {GENERIC_READ, STGM_READ, true, -1},
        {GENERIC_WRITE, STGM_WRITE, false, 0},
        {GENERIC_READ | GENERIC_WRITE, STGM_READWRITE, true, 16},  // after its read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(test_support::write_file(path_, content_));
        IStream* s = open(c.access);
        ASSERT_NE(nullptr, s);
        HRESULT hr = E_UNEXPECTED;
        std::string got = read(s, 16, &hr);
        EXPECT_EQ(c.reads ? S_OK : E_FAIL, hr);
        EXPECT_EQ(c.reads ? content_.substr(0, 16) : "", got);
        ULONG written = 99;
        EXPECT_EQ(c.written_at >= 0 ? S_OK : E_FAIL, s->Write("XY", 2, &written));
        EXPECT_EQ(c.written_at >= 0 ? 2u : 0u, written);
        STATSTG st;
        ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_DEFAULT));
        EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), st.type);
        EXPECT_EQ(c.mode, st.grfMode);
        EXPECT_EQ(10000u, st.cbSize.QuadPart);
        EXPECT_NE(0u, st.mtime.dwLowDateTime | st.mtime.dwHighDateTime);
        ASSERT_NE(nullptr, st.pwcsName);
        EXPECT_EQ(std::wstring(path_.begin(), path_.end()), std::wstring(st.pwcsName));
        CoTaskMemFree(st.pwcsName);
        ASSERT_EQ(S_OK, s->Stat(&st, STATFLAG_NONAME));
        EXPECT_EQ(nullptr, st.pwcsName);
        EXPECT_EQ(0u, s->Release());
        std::string expected = content_;
        if (c.written_at >= 0) expected.replace(c.written_at, 2, "XY");
        EXPECT_EQ(expected, test_support::read_file(path_));
    }
}

TEST_F(FileStreamTest, ReadAtTheEndSucceedsWithFewerBytes) {
    IStream* s = open(GENERIC_READ);
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(S_OK, s->Seek(move(9990), STREAM_SEEK_SET, nullptr));
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ(content_.substr(9990), read(s, 100, &hr));
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ("", read(s, 100, &hr));
    EXPECT_EQ(S_OK, hr);
    s->Release();
}

TEST_F(FileStreamTest, SeekFromEachOriginBeforeTheStartAndPastTheEnd) {
    IStream* s = open(GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(nullptr, s);
    struct Case {
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        ULONGLONG position;  // afterwards
    } cases[] = {
        {100, STREAM_SEEK_SET, S_OK, 100},
        {50, STREAM_SEEK_CUR, S_OK, 150},
        {-30, STREAM_SEEK_CUR, S_OK, 120},
        {-10, STREAM_SEEK_END, S_OK, 9990},
        {-1, STREAM_SEEK_SET, E_FAIL, 9990},       // before the start
        {-10000, STREAM_SEEK_CUR, E_FAIL, 9990},   // before the start
        {500, STREAM_SEEK_END, S_OK, 10500},       // past the end
        {0x100000005ll, STREAM_SEEK_SET, S_OK, 5}, // the high half is not used
        {0, 3, E_FAIL, 5},
    };
    for (const Case& c : cases) {
        ULARGE_INTEGER at;
        at.QuadPart = 12345;
        EXPECT_EQ(c.result, s->Seek(move(c.move), c.origin, &at)) << c.move << " from " << c.origin;
        if (SUCCEEDED(c.result)) {
            EXPECT_EQ(c.position, at.QuadPart) << c.move << " from " << c.origin;
        }
        EXPECT_EQ(c.position, tell(s)) << c.move << " from " << c.origin;
    }
    // A write past the end extends the file there.
    ASSERT_EQ(S_OK, s->Seek(move(10004), STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, s->Write("end", 3, nullptr));
    s->Release();
    std::string now = test_support::read_file(path_);
    ASSERT_EQ(10007u, now.size());
    EXPECT_EQ(std::string("\0\0\0\0end", 7), now.substr(10000));
}

TEST_F(FileStreamTest, SetSizeKeepsThePositionAndReportsFailure) {
    IStream* s = open(GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(S_OK, s->Seek(move(300), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, s->SetSize(count(1000)));
    EXPECT_EQ(300u, tell(s));
    EXPECT_EQ(S_OK, s->SetSize(count(12000)));
    EXPECT_EQ(E_FAIL, s->SetSize(count(0x100000010ull)));  // not cut to 16 bytes
    s->Release();
    std::string now = test_support::read_file(path_);
    ASSERT_EQ(12000u, now.size());
    EXPECT_EQ(content_.substr(0, 1000), now.substr(0, 1000));
    EXPECT_EQ(std::string(11000, '\0'), now.substr(1000));

    IStream* reader = open(GENERIC_READ);
    ASSERT_NE(nullptr, reader);
    ASSERT_EQ(S_OK, reader->Seek(move(40), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(E_FAIL, reader->SetSize(count(10)));
    EXPECT_EQ(40u, tell(reader));
    reader->Release();
    EXPECT_EQ(12000u, test_support::read_file(path_).size());
}

TEST_F(FileStreamTest, CloneReopensByPathWithItsOwnPosition) {
    IStream* s = open(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(nullptr, s);
    ASSERT_EQ(S_OK, s->Seek(move(500), STREAM_SEEK_SET, nullptr));
    IStream* clone = nullptr;
    ASSERT_EQ(S_OK, s->Clone(&clone));
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(s, clone);
    EXPECT_EQ(content_.substr(0, 8), read(clone, 8));
    EXPECT_EQ(content_.substr(500, 8), read(s, 8));
    STATSTG st;
    ASSERT_EQ(S_OK, clone->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(static_cast<DWORD>(STGM_READ), st.grfMode);
    clone->Release();
    EXPECT_EQ(STG_E_INVALIDPOINTER, s->Clone(nullptr));
    s->Release();

    // The clone asks for read-write with both sharings, which a file held without sharing refuses.
    IStream* exclusive = open(GENERIC_READ | GENERIC_WRITE, 0);
    ASSERT_NE(nullptr, exclusive);
    clone = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(E_FAIL, exclusive->Clone(&clone));
    EXPECT_EQ(nullptr, clone);
    exclusive->Release();
}

TEST_F(FileStreamTest, MapViewByAccessHoldsAReferenceUntilUnmapped) {
    IStream* reader = open(GENERIC_READ);
    ASSERT_NE(nullptr, reader);
    IMappableStream* mappable = nullptr;
    ASSERT_EQ(S_OK, reader->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&mappable)));
    EXPECT_EQ(static_cast<IUnknown*>(reader), static_cast<IUnknown*>(mappable));
    mappable->Release();
    EXPECT_EQ(1u, refs(mappable));
    void* view = nullptr;
    DWORD size = 0;
    ASSERT_EQ(S_OK, mappable->MapView(&view, &size));
    EXPECT_EQ(2u, refs(mappable));
    ASSERT_EQ(10000u, size);
    EXPECT_EQ(content_, std::string(static_cast<const char*>(view), size));
    MEMORY_BASIC_INFORMATION info;
    ASSERT_NE(0u, VirtualQuery(view, &info, sizeof info));
    EXPECT_EQ(static_cast<DWORD>(PAGE_READONLY), info.Protect);
    int not_a_view = 0;
    EXPECT_EQ(E_FAIL, mappable->UnmapView(&not_a_view));
    EXPECT_EQ(2u, refs(mappable));
    EXPECT_EQ(S_OK, mappable->UnmapView(view));
    EXPECT_EQ(1u, refs(mappable));
    EXPECT_EQ(STG_E_INVALIDPOINTER, mappable->MapView(nullptr, &size));
    mappable->Release();

    IStream* writer = open(GENERIC_WRITE);
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(S_OK, writer->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&mappable)));
    EXPECT_EQ(E_FAIL, mappable->MapView(&view, nullptr));
    mappable->Release();
    EXPECT_EQ(1u, refs(writer));
    writer->Release();

    // A read-write view writes through to the file.
    IStream* both = open(GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(nullptr, both);
    ASSERT_EQ(S_OK, both->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&mappable)));
    ASSERT_EQ(S_OK, mappable->MapView(&view, nullptr));
    static_cast<char*>(view)[3] = 'Q';
    ASSERT_EQ(S_OK, mappable->UnmapView(view));
    mappable->Release();
    both->Release();
    EXPECT_EQ('Q', test_support::read_file(path_)[3]);
}

TEST_F(FileStreamTest, InterfacesReferencesAndTheLastRelease) {
    IStream* s = open(GENERIC_READ, 0);
    ASSERT_NE(nullptr, s);
    for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream}) {
        void* out = nullptr;
        ASSERT_EQ(S_OK, s->QueryInterface(*iid, &out));
        EXPECT_EQ(static_cast<void*>(s), out);
        EXPECT_EQ(2u, refs(s));
        static_cast<IUnknown*>(out)->Release();
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, s->QueryInterface(IID_IMemoryStream, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(2u, s->AddRef());
    EXPECT_EQ(1u, s->Release());
    // Held without sharing: nobody else can open it until the last release closes the handle.
    EXPECT_EQ(nullptr, open(GENERIC_READ));
    EXPECT_EQ(0u, s->Release());
    IStream* again = open(GENERIC_READ, 0);
    EXPECT_NE(nullptr, again);
    if (again) again->Release();
}

TEST_F(FileStreamTest, CopyToAndTheOperationsAnsweredAlike) {
    IStream* s = open(GENERIC_READ);
    ASSERT_NE(nullptr, s);
    IMemoryStream* target = nullptr;
    ASSERT_EQ(S_OK, MemoryStream_Create(&target));
    ULARGE_INTEGER got, put;
    ASSERT_EQ(S_OK, s->Seek(move(1000), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, s->CopyTo(target, count(1ull << 40), &got, &put));  // more than there is
    EXPECT_EQ(9000u, got.QuadPart);
    EXPECT_EQ(9000u, put.QuadPart);
    BYTE* bytes = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, target->GetBuffer(&bytes, &length));
    EXPECT_EQ(content_.substr(1000), std::string(reinterpret_cast<char*>(bytes), length));
    EXPECT_EQ(S_OK, s->CopyTo(target, count(0), &got, &put));
    EXPECT_EQ(0u, got.QuadPart + put.QuadPart);
    EXPECT_EQ(STG_E_INVALIDPOINTER, s->CopyTo(nullptr, count(10), nullptr, nullptr));
    target->Release();

    // A target that takes fewer bytes than were read ends the copy as a failure.
    char small[100];
    IStream* window = MemStream_Create(0xFFFFFFFF, 0, small, sizeof small, nullptr, 0);
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(S_OK, s->Seek(move(0), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(E_FAIL, s->CopyTo(window, count(5000), &got, &put));
    EXPECT_EQ(4096u, got.QuadPart);
    EXPECT_EQ(100u, put.QuadPart);
    EXPECT_EQ(content_.substr(0, 100), std::string(small, 100));
    window->Release();

    EXPECT_EQ(S_OK, s->Commit(STGC_DEFAULT));
    EXPECT_EQ(E_NOTIMPL, s->Revert());
    EXPECT_EQ(E_NOTIMPL, s->LockRegion(count(0), count(1), LOCK_WRITE));
    EXPECT_EQ(E_NOTIMPL, s->UnlockRegion(count(0), count(1), LOCK_WRITE));
    s->Release();
}

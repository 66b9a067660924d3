#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appframe/memory.h"
#include "appframe/streams.h"
#include "platform/streams/com_module.hxx"
#include "test_support/stream_checks.hxx"

using namespace stream_checks;

namespace {

class MemoryStreamTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(S_OK, MemoryStream_Create(&s_)); }
    void TearDown() override {
        if (s_) {
            EXPECT_EQ(0u, s_->Release());
        }
    }
    std::string contents() {
        BYTE* bytes = nullptr;
        DWORD length = 0;
        s_->GetBuffer(&bytes, &length);
        return std::string(reinterpret_cast<char*>(bytes), length);
    }
    // The size of the buffer block, which is the stream's capacity.
    SIZE_T capacity() {
        BYTE* bytes = nullptr;
        DWORD length = 0;
        s_->GetBuffer(&bytes, &length);
        return bytes ? HeapSize(memory_get_heaphandle(), 0, bytes) : 0;
    }
    IMemoryStream* s_ = nullptr;
};

}  // namespace

TEST_F(MemoryStreamTest, GrowsByDoublingFromAMinimumOf4096) {
    ASSERT_EQ(S_OK, s_->Write("a", 1, nullptr));
    EXPECT_EQ(4096u, capacity());
    std::string more = pattern(5000);
    ULONG written = 0;
    ASSERT_EQ(S_OK, s_->Write(more.data(), 5000, &written));
    EXPECT_EQ(5000u, written);
    EXPECT_EQ(8192u, capacity());
    ULARGE_INTEGER at;
    ASSERT_EQ(S_OK, s_->Seek(move(20000), STREAM_SEEK_SET, &at));
    EXPECT_EQ(20000u, at.QuadPart);
    EXPECT_EQ(20000u, capacity());  // doubling was not enough
    EXPECT_EQ("a" + more, contents());  // the length stays
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ("", read(s_, 10, &hr));
    EXPECT_EQ(S_FALSE, hr);
    // A write there fills the gap with zeros.
    ASSERT_EQ(S_OK, s_->Write("z", 1, nullptr));
    std::string now = contents();
    ASSERT_EQ(20001u, now.size());
    EXPECT_EQ(std::string(20000 - 5001, '\0') + "z", now.substr(5001));
}

TEST_F(MemoryStreamTest, ReadsDeliverWhatIsThereAndSayWhenShort) {
    ASSERT_EQ(S_OK, s_->Write("0123456789", 10, nullptr));
    ASSERT_EQ(S_OK, s_->Seek(move(2), STREAM_SEEK_SET, nullptr));
    HRESULT hr = E_UNEXPECTED;
    EXPECT_EQ("234", read(s_, 3, &hr));
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ("56789", read(s_, 8, &hr));
    EXPECT_EQ(S_FALSE, hr);
    EXPECT_EQ(10u, tell(s_));
    ULONG n = 5;
    EXPECT_EQ(E_INVALIDARG, s_->Read(nullptr, 1, &n));
    EXPECT_EQ(E_INVALIDARG, s_->Write(nullptr, 1, &n));
    EXPECT_EQ(0u, n);
    // Overwriting in the middle keeps the length.
    ASSERT_EQ(S_OK, s_->Seek(move(4), STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, s_->Write("ab", 2, nullptr));
    EXPECT_EQ("0123ab6789", contents());
}

TEST_F(MemoryStreamTest, AWriteWhoseEndWouldPassFourGigabytesIsRefusedUntouched) {
    ASSERT_EQ(S_OK, s_->Write("0123456789", 10, nullptr));
    // From position 10 these ends wrap to 1 and to 0: a wrapped end would size the
    // buffer to almost nothing and copy the whole count into it.
    const char small[4] = {'x', 'y', 'z', 'w'};
    for (ULONG count : {0xFFFFFFF7u, 0xFFFFFFF6u}) {
        ULONG done = 77;
        EXPECT_EQ(E_FAIL, s_->Write(small, count, &done)) << count;
        EXPECT_EQ(0u, done) << count;
        EXPECT_EQ(10u, tell(s_)) << count;
        EXPECT_EQ("0123456789", contents()) << count;
    }
    EXPECT_EQ(4096u, capacity());
}

TEST_F(MemoryStreamTest, SeekFromEachOriginAndOutsideThe32BitRange) {
    ASSERT_EQ(S_OK, s_->Write("0123456789", 10, nullptr));
    struct Case {
        LONGLONG move;
        DWORD origin;
        HRESULT result;
        DWORD position;  // afterwards
    } cases[] = {
        {3, STREAM_SEEK_SET, S_OK, 3},
        {4, STREAM_SEEK_CUR, S_OK, 7},
        {-2, STREAM_SEEK_END, S_OK, 8},
        {100, STREAM_SEEK_END, S_OK, 110},           // past the end
        {-1, STREAM_SEEK_SET, E_FAIL, 110},          // before the start
        {-111, STREAM_SEEK_CUR, E_FAIL, 110},
        {0x100000000ll, STREAM_SEEK_SET, E_FAIL, 110},
        {0x7FFFFFFFFFFFFFFFll, STREAM_SEEK_CUR, E_FAIL, 110},
        {0xFFFFFFF0ll, STREAM_SEEK_SET, E_FAIL, 110},  // fits, but no buffer that large
        {0, 3, STG_E_INVALIDFUNCTION, 110},
    };
    for (const Case& c : cases) {
        ULARGE_INTEGER at;
        at.QuadPart = 777;
        EXPECT_EQ(c.result, s_->Seek(move(c.move), c.origin, &at)) << c.move << " from " << c.origin;
        EXPECT_EQ(SUCCEEDED(c.result) ? c.position : 0u, at.QuadPart) << c.move << " from " << c.origin;
        EXPECT_EQ(c.position, tell(s_)) << c.move << " from " << c.origin;
    }
    EXPECT_EQ(10u, contents().size());
}

TEST_F(MemoryStreamTest, SetSizeCutsAndExtendsWithZeros) {
    ASSERT_EQ(S_OK, s_->Write("0123456789", 10, nullptr));
    ASSERT_EQ(S_OK, s_->SetSize(count(4)));
    EXPECT_EQ("0123", contents());
    EXPECT_EQ(10u, tell(s_));
    ASSERT_EQ(S_OK, s_->SetSize(count(8)));
    EXPECT_EQ(std::string("0123\0\0\0\0", 8), contents());  // not the old bytes
    EXPECT_EQ(E_FAIL, s_->SetSize(count(0x100000000ull)));
    EXPECT_EQ(E_FAIL, s_->SetSize(count(0xFFFFFFF0ull)));
    EXPECT_EQ(8u, contents().size());
    STATSTG st;
    ASSERT_EQ(S_OK, s_->Stat(&st, STATFLAG_DEFAULT));
    EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), st.type);
    EXPECT_EQ(8u, st.cbSize.QuadPart);
    EXPECT_EQ(nullptr, st.pwcsName);
    EXPECT_EQ(E_INVALIDARG, s_->Stat(nullptr, STATFLAG_DEFAULT));
}

TEST_F(MemoryStreamTest, CopyToCopiesWhatRemainsAndNeverIntoItself) {
    std::string data = pattern(70000);  // more than one 65536-byte chunk
    ASSERT_EQ(S_OK, s_->Write(data.data(), 70000, nullptr));
    ASSERT_EQ(S_OK, s_->Seek(move(100), STREAM_SEEK_SET, nullptr));
    IMemoryStream* target = nullptr;
    ASSERT_EQ(S_OK, MemoryStream_Create(&target));
    ULARGE_INTEGER got, put;
    EXPECT_EQ(S_FALSE, s_->CopyTo(target, count(1ull << 33), &got, &put));
    EXPECT_EQ(69900u, got.QuadPart);
    EXPECT_EQ(69900u, put.QuadPart);
    BYTE* bytes = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, target->GetBuffer(&bytes, &length));
    EXPECT_EQ(data.substr(100), std::string(reinterpret_cast<char*>(bytes), length));
    ASSERT_EQ(S_OK, s_->Seek(move(0), STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, s_->CopyTo(target, count(10), &got, &put));  // exactly the count
    EXPECT_EQ(10u, put.QuadPart);
    target->Release();

    got.QuadPart = put.QuadPart = 5;
    EXPECT_EQ(S_OK, s_->CopyTo(s_, count(100), &got, &put));
    EXPECT_EQ(0u, got.QuadPart + put.QuadPart);
    EXPECT_EQ(10u, tell(s_));
    EXPECT_EQ(70000u, contents().size());
    got.QuadPart = put.QuadPart = 5;
    EXPECT_EQ(E_INVALIDARG, s_->CopyTo(nullptr, count(100), &got, &put));
    EXPECT_EQ(0u, got.QuadPart + put.QuadPart);

    // A target that takes fewer bytes than were read fails the copy.
    char small[64];
    IStream* window = MemStream_Create(0xFFFFFFFF, 0, small, sizeof small, nullptr, 0);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(E_FAIL, s_->CopyTo(window, count(100), &got, &put));
    EXPECT_EQ(100u, got.QuadPart);
    EXPECT_EQ(64u, put.QuadPart);
    window->Release();
}

TEST_F(MemoryStreamTest, GetBufferInterfacesAndWhatIsNotOffered) {
    BYTE* bytes = reinterpret_cast<BYTE*>(1);
    DWORD length = 9;
    EXPECT_EQ(E_INVALIDARG, s_->GetBuffer(&bytes, nullptr));
    EXPECT_EQ(nullptr, bytes);
    EXPECT_EQ(E_INVALIDARG, s_->GetBuffer(nullptr, &length));
    EXPECT_EQ(0u, length);
    EXPECT_EQ(S_OK, s_->GetBuffer(&bytes, &length));
    EXPECT_EQ(0u, length);

    for (const IID* iid : {&IID_IUnknown, &IID_ISequentialStream, &IID_IStream, &IID_IMemoryStream}) {
        void* out = nullptr;
        ASSERT_EQ(S_OK, s_->QueryInterface(*iid, &out));
        EXPECT_EQ(static_cast<void*>(s_), out);
        EXPECT_EQ(2u, refs(s_));
        static_cast<IUnknown*>(out)->Release();
    }
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, s_->QueryInterface(IID_IMappableStream, &out));
    EXPECT_EQ(nullptr, out);

    IStream* clone = nullptr;
    EXPECT_EQ(E_NOTIMPL, s_->Clone(&clone));
    EXPECT_EQ(E_NOTIMPL, s_->Commit(STGC_DEFAULT));
    EXPECT_EQ(E_NOTIMPL, s_->Revert());
    EXPECT_EQ(E_NOTIMPL, s_->LockRegion(count(0), count(1), LOCK_WRITE));
    EXPECT_EQ(E_NOTIMPL, s_->UnlockRegion(count(0), count(1), LOCK_WRITE));
}

TEST(MemoryStream, HoldsTheModuleWhileItLives) {
    const LONG before = platform::com_module_lock_count();
    IMemoryStream* s = nullptr;
    ASSERT_EQ(S_OK, MemoryStream_Create(&s));
    EXPECT_EQ(before + 1, platform::com_module_lock_count());
    EXPECT_EQ(2u, s->AddRef());
    EXPECT_EQ(1u, s->Release());
    EXPECT_EQ(0u, s->Release());
    EXPECT_EQ(before, platform::com_module_lock_count());
    EXPECT_EQ(E_POINTER, MemoryStream_Create(nullptr));
    EXPECT_EQ(before, platform::com_module_lock_count());  // nothing left behind
}

// The stream objects as the host and the other modules see them.
#include <string>

#include "appframe/streams.h"
#include "test_support/library.hxx"

namespace {

using FileStreamCreateProc = IStream*(__stdcall*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using MemStreamCreateProc = IStream*(__stdcall*)(DWORD, DWORD, void*, DWORD, IStream*, DWORD);
using MemoryStreamCreateProc = HRESULT(__stdcall*)(IMemoryStream**);

}  // namespace

TEST_F(LibraryExports, StreamFunctionsAreExportedUndecorated) {
    expect_exports({"FileStream_CreateFile", "MemStream_Create", "MemoryStream_Create"});
    EXPECT_EQ(nullptr, proc<FARPROC>("MemStream_Create@24"));
}

TEST_F(LibraryExports, StreamRoundTripThroughTheLibrary) {
    auto file_create = proc<FileStreamCreateProc>("FileStream_CreateFile");
    auto mem_create = proc<MemStreamCreateProc>("MemStream_Create");
    auto memory_create = proc<MemoryStreamCreateProc>("MemoryStream_Create");
    ASSERT_TRUE(file_create && mem_create && memory_create);
    const std::string path = test_support::make_temp_dir("streams_dll") + "round.bin";
    const std::string text(5000, 'r');

    // Written through a growable stream, copied into a file...
    IMemoryStream* memory = nullptr;
    ASSERT_EQ(S_OK, memory_create(&memory));
    ASSERT_EQ(S_OK, memory->Write(text.data(), static_cast<ULONG>(text.size()), nullptr));
    LARGE_INTEGER start{};
    ASSERT_EQ(S_OK, memory->Seek(start, STREAM_SEEK_SET, nullptr));
    IStream* file = file_create(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(nullptr, file);
    ULARGE_INTEGER all, got, put;
    all.QuadPart = text.size();
    EXPECT_EQ(S_OK, memory->CopyTo(file, all, &got, &put));
    EXPECT_EQ(text.size(), put.QuadPart);
    EXPECT_EQ(0u, file->Release());
    EXPECT_EQ(0u, memory->Release());

    // ...and read back through a window over the file.
    file = file_create(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nullptr, file);
    IStream* window = mem_create(0xFFFFFFFF, 0, nullptr, 0, file, 0);
    file->Release();
    ASSERT_NE(nullptr, window);
    std::string back(6000, '\0');
    ULONG n = 0;
    EXPECT_EQ(S_OK, window->Read(back.data(), 6000, &n));
    back.resize(n);
    EXPECT_EQ(text, back);
    STATSTG st;
    ASSERT_EQ(S_OK, window->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(text.size(), st.cbSize.QuadPart);
    EXPECT_EQ(0u, window->Release());
}

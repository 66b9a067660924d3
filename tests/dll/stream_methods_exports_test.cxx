// Every IStream method of the library's three stream kinds (file, memory block
// or window, growable memory), called through streams the built library's
// exports made: what each answers, and what it leaves.
#include <cstring>
#include <string>

#include "appframe/files.h"
#include "appframe/streams.h"
#include "test_support/library.hxx"

namespace {

using StreamMethods = LibraryExports;
using FileStreamCreateProc = IStream*(__stdcall*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using MemStreamCreateProc = IStream*(__stdcall*)(DWORD, DWORD, void*, DWORD, IStream*, DWORD);
using MemoryStreamCreateProc = HRESULT(__stdcall*)(IMemoryStream**);

ULARGE_INTEGER bytes(ULONGLONG n) {
    ULARGE_INTEGER value;
    value.QuadPart = n;
    return value;
}

std::string read_all(IStream* stream) {
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string out;
    char buffer[1000];
    ULONG got = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got) out.append(buffer, got);
    return out;
}

TEST_F(StreamMethods, EveryKindAnswersTheTransactionAndLockingMethods) {
    auto file_create = proc<FileStreamCreateProc>("FileStream_CreateFile");
    auto mem_create = proc<MemStreamCreateProc>("MemStream_Create");
    auto memory_create = proc<MemoryStreamCreateProc>("MemoryStream_Create");
    ASSERT_TRUE(file_create && mem_create && memory_create);
    const std::string path = test_support::make_temp_dir("stream_methods") + "kinds.bin";
    IStream* file = file_create(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(nullptr, file);
    IStream* block = mem_create(64, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, block);
    IMemoryStream* growable = nullptr;
    ASSERT_EQ(S_OK, memory_create(&growable));

    // Commit: nothing is held back, so the file and the block answer done; the growable stream keeps no
    // transactions. Nothing can be reverted or locked.
    struct Kind {
        const char* name;
        IStream* stream;
        HRESULT commit;
    };
    for (const Kind& k : {Kind{"file", file, S_OK}, Kind{"block", block, S_OK}, Kind{"growable", growable, E_NOTIMPL}}) {
        EXPECT_EQ(k.commit, k.stream->Commit(STGC_DEFAULT)) << k.name;
        EXPECT_EQ(E_NOTIMPL, k.stream->Revert()) << k.name;
        EXPECT_EQ(E_NOTIMPL, k.stream->LockRegion(bytes(0), bytes(1), LOCK_WRITE)) << k.name;
        EXPECT_EQ(E_NOTIMPL, k.stream->UnlockRegion(bytes(0), bytes(1), LOCK_WRITE)) << k.name;
        ULONG put = 0;
        EXPECT_EQ(S_OK, k.stream->Write("abcdef", 6, &put)) << k.name;
        EXPECT_EQ(6u, put) << k.name;
    }

    // The copies: a file copied into the block, the block into the growable stream.
    LARGE_INTEGER start{};
    ASSERT_EQ(S_OK, file->Seek(start, STREAM_SEEK_SET, nullptr));
    ASSERT_EQ(S_OK, block->Seek(start, STREAM_SEEK_SET, nullptr));
    ULARGE_INTEGER read_total{}, written_total{};
    EXPECT_EQ(S_OK, file->CopyTo(block, bytes(4), &read_total, &written_total));
    EXPECT_EQ(4u, written_total.QuadPart);
    ASSERT_EQ(S_OK, block->Seek(start, STREAM_SEEK_SET, nullptr));
    EXPECT_EQ(S_OK, block->CopyTo(growable, bytes(6), &read_total, &written_total));
    EXPECT_EQ(6u, read_total.QuadPart);
    EXPECT_EQ("abcdefabcdef", read_all(growable));
    EXPECT_EQ(E_INVALIDARG, growable->CopyTo(nullptr, bytes(1), &read_total, nullptr));
    EXPECT_EQ(S_OK, growable->CopyTo(growable, bytes(1), nullptr, nullptr)) << "a copy onto itself changes nothing";

    // Sizes: the block's is fixed; the file and the growable stream grow with zeros and shrink.
    EXPECT_EQ(E_NOTIMPL, block->SetSize(bytes(10)));
    EXPECT_EQ(S_OK, file->SetSize(bytes(3)));
    EXPECT_EQ("abc", read_all(file));
    EXPECT_EQ(S_OK, growable->SetSize(bytes(14)));
    EXPECT_EQ(std::string("abcdefabcdef\0\0", 14), read_all(growable));
    EXPECT_EQ(S_OK, growable->SetSize(bytes(2)));
    EXPECT_EQ("ab", read_all(growable));
    EXPECT_EQ(E_FAIL, growable->SetSize(bytes(0x100000000ull)));
    IStream* none = nullptr;
    EXPECT_EQ(E_NOTIMPL, growable->Clone(&none));

    EXPECT_EQ(0u, file->Release());
    EXPECT_EQ(0u, block->Release());
    EXPECT_EQ(0u, growable->Release());
}

TEST_F(StreamMethods, ClonesAndViewsOfFilesBlocksAndWindows) {
    auto file_create = proc<FileStreamCreateProc>("FileStream_CreateFile");
    auto mem_create = proc<MemStreamCreateProc>("MemStream_Create");
    auto library_alloc = proc<DWORD(__stdcall*)(DWORD, DWORD, void**, DWORD)>("memory_alloc");
    ASSERT_TRUE(file_create && mem_create && library_alloc);
    const std::string path = test_support::make_temp_dir("stream_clones") + "clone.bin";
    const std::string text = "0123456789abcdef";
    ASSERT_TRUE(test_support::write_file(path, text));

    // A file's clone has its own position over the same bytes.
    IStream* file = file_create(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(nullptr, file);
    LARGE_INTEGER four{};
    four.QuadPart = 4;
    ASSERT_EQ(S_OK, file->Seek(four, STREAM_SEEK_SET, nullptr));
    IStream* file_copy = nullptr;
    ASSERT_EQ(S_OK, file->Clone(&file_copy));
    EXPECT_EQ(text, read_all(file_copy));
    EXPECT_EQ(STG_E_INVALIDPOINTER, file->Clone(nullptr));
    file_copy->Release();

    // A window over the file: its clone is a window of its own; a view of the window maps the file.
    IStream* window = mem_create(0xFFFFFFFF, 0, nullptr, 0, file, 2);
    ASSERT_NE(nullptr, window);
    IStream* window_copy = nullptr;
    ASSERT_EQ(S_OK, window->Clone(&window_copy));
    EXPECT_EQ(text.substr(2), read_all(window_copy));
    window_copy->Release();
    IMappableStream* mappable = nullptr;
    if (SUCCEEDED(window->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&mappable)))) {
        void* view = nullptr;
        DWORD size = 0;
        ASSERT_EQ(S_OK, mappable->MapView(&view, &size));
        ASSERT_NE(nullptr, view);
        EXPECT_EQ(0, std::memcmp(view, text.data(), text.size()));
        EXPECT_EQ(S_OK, mappable->UnmapView(view));
        mappable->Release();
    }
    EXPECT_EQ(0u, window->Release());
    EXPECT_EQ(0u, file->Release());

    // A block the stream owns: its clone shares the bytes read-only; its view is the block itself.
    void* owned = nullptr;
    ASSERT_EQ(0u, library_alloc(0, 8, &owned, 0));
    std::memcpy(owned, "blockeds", 8);
    IStream* block = mem_create(8, MEMSTREAM_OWNS_BUFFER, owned, 8, nullptr, 0);
    ASSERT_NE(nullptr, block);
    IStream* block_copy = nullptr;
    ASSERT_EQ(S_OK, block->Clone(&block_copy));
    EXPECT_EQ("blockeds", read_all(block_copy));
    EXPECT_NE(S_OK, block_copy->Write("x", 1, nullptr)) << "a clone reads only";
    ASSERT_EQ(S_OK, block->QueryInterface(IID_IMappableStream, reinterpret_cast<void**>(&mappable)));
    void* view = nullptr;
    DWORD size = 0;
    ASSERT_EQ(S_OK, mappable->MapView(&view, &size));
    EXPECT_EQ(owned, view);
    EXPECT_EQ(8u, size);
    EXPECT_EQ(STG_E_INVALIDPOINTER, mappable->MapView(nullptr, &size));
    EXPECT_EQ(E_FAIL, mappable->UnmapView(static_cast<char*>(view) + 1)) << "only the view it gave";
    EXPECT_EQ(S_OK, mappable->UnmapView(view));
    mappable->Release();
    EXPECT_EQ(0u, block_copy->Release());
    EXPECT_EQ(0u, block->Release()) << "the clone gave back its hold on the block";

    // A block partly written cannot be cloned: the clone would show bytes never written.
    IStream* partial = mem_create(16, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, partial);
    ASSERT_EQ(S_OK, partial->Write("ab", 2, nullptr));
    EXPECT_EQ(E_NOTIMPL, partial->Clone(&block_copy));
    EXPECT_EQ(0u, partial->Release());

    // Windows given back one after another are kept for the next ones, smallest first.
    IStream* windows[3];
    for (DWORD i = 0; i < 3; ++i) ASSERT_NE(nullptr, windows[i] = mem_create(100 * (3 - i), 0, nullptr, 0, nullptr, 0));
    for (IStream* w : windows) EXPECT_EQ(0u, w->Release());
    IStream* again = mem_create(150, 0, nullptr, 0, nullptr, 0);
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(S_OK, again->Write(std::string(150, 'z').data(), 150, nullptr));
    EXPECT_EQ(std::string(150, 'z'), read_all(again));
    EXPECT_EQ(0u, again->Release());
}

}  // namespace

namespace {

TEST_F(StreamMethods, AFileOpenedForReadingIsAWindowOverTheFile) {
    auto open = proc<decltype(&file_open)>("file_open");
    auto map = proc<decltype(&file_opened_memory_map)>("file_opened_memory_map");
    auto unmap = proc<decltype(&file_opened_memory_unmap)>("file_opened_memory_unmap");
    auto close = proc<decltype(&file_close)>("file_close");
    auto memory_create = proc<MemoryStreamCreateProc>("MemoryStream_Create");
    ASSERT_TRUE(open && map && unmap && close && memory_create);
    const std::string dir = test_support::make_temp_dir("stream_window");
    std::string text;
    while (text.size() < 10000) text += "window " + std::to_string(text.size()) + "\n";
    ASSERT_TRUE(test_support::write_file(dir + "read.txt", text));

    IStream* stream = nullptr;
    ASSERT_EQ(0u, open(&stream, (dir + "read.txt").c_str(), 0, FILEMODE_READ));
    STATSTG stat{};
    ASSERT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(text.size(), stat.cbSize.QuadPart) << "the file's own size through the window";
    LARGE_INTEGER middle{};
    middle.QuadPart = 5000;
    ASSERT_EQ(S_OK, stream->Seek(middle, STREAM_SEEK_SET, nullptr));
    IStream* copy = nullptr;
    ASSERT_EQ(S_OK, stream->Clone(&copy));
    EXPECT_EQ(text, read_all(copy));
    copy->Release();
    void* view = nullptr;
    DWORD size = 0;
    if (map(stream, &view, &size) == 0) {  // a file that can be mapped shows its bytes in place
        EXPECT_EQ(text.size(), size);
        EXPECT_EQ(0, std::memcmp(view, text.data(), text.size()));
        EXPECT_EQ(0u, unmap(stream, view));
    }
    EXPECT_EQ(0u, close(stream));

    // The growable stream shows its buffer and tells its size.
    IMemoryStream* growable = nullptr;
    ASSERT_EQ(S_OK, memory_create(&growable));
    ASSERT_EQ(S_OK, growable->Write("grown", 5, nullptr));
    BYTE* buffer = nullptr;
    DWORD length = 0;
    ASSERT_EQ(S_OK, growable->GetBuffer(&buffer, &length));
    EXPECT_EQ(5u, length);
    EXPECT_EQ(0, std::memcmp(buffer, "grown", 5));
    ASSERT_EQ(S_OK, growable->Stat(&stat, STATFLAG_NONAME));
    EXPECT_EQ(5u, stat.cbSize.QuadPart);
    EXPECT_NE(S_OK, growable->Stat(nullptr, STATFLAG_NONAME));
    EXPECT_EQ(0u, growable->Release());
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "appframe/files.h"
#include "test_support.hxx"
#include "test_support/file_fixtures.hxx"
#include "test_support/path_environment.hxx"

using file_test::read_rest;
using test_support::read_file;
using test_support::write_file;

namespace {

std::string pattern_bytes(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Closes the stream however the test ends.
struct Opened {
    IStream* stream = nullptr;
    ~Opened() {
        if (stream) stream->Release();
    }
};

}  // namespace

TEST(FileOpen, EveryModeOnAnExistingFile) {
    const std::string dir = test_support::make_temp_dir("modes");
    struct Case {
        FILEMODE mode;
        bool reads, writes;
        std::string after_write;  // file content after writing "xy" at the opened position
    } cases[] = {
        {0, true, false, "abcdef"}, {1, true, false, "abcdef"}, {2, true, false, "abcdef"},
        {3, true, true, "xycdef"},  {4, false, true, "xycdef"}, {5, false, true, "abcdefxy"},
        {6, true, false, "abcdef"},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "f" + std::to_string(c.mode) + ".txt";
        ASSERT_TRUE(write_file(path, "abcdef"));
        Opened file;
        ASSERT_EQ(0u, file_open(&file.stream, path.c_str(), 41, c.mode)) << c.mode;
        char buffer[8] = {};
        DWORD done = 99;
        DWORD read_result = file_read(file.stream, buffer, 3, &done);
        EXPECT_EQ(c.reads, read_result == 0 && done == 3 && std::string(buffer) == "abc") << c.mode;
        ASSERT_EQ(0u, file_position_set(file.stream, 0, c.mode == 5 ? FILEPOSITION_END : FILEPOSITION_BEGIN));
        done = 0;
        EXPECT_EQ(c.writes, file_write(file.stream, "xy", 2, &done) == 0 && done == 2) << c.mode;
        file.stream->Release();
        file.stream = nullptr;
        EXPECT_EQ(c.after_write, read_file(path)) << c.mode;
    }
}

TEST(FileOpen, MissingFilesAndModesThatDoNotExist) {
    const std::string dir = test_support::make_temp_dir("missing");
    const std::string missing = dir + "none.txt";
    for (FILEMODE mode : {0, 1, 2, 3, 4, 6}) {
        IStream* stream = reinterpret_cast<IStream*>(1);
        EXPECT_EQ(0xFFFFFFFFu, file_open(&stream, missing.c_str(), 0, mode)) << mode;
        EXPECT_EQ(nullptr, stream) << mode;
    }
    ASSERT_TRUE(write_file(dir + "here.txt", "abc"));
    for (FILEMODE mode : {7, -1, 100}) {
        IStream* stream = nullptr;
        EXPECT_EQ(0xFFFFFFFFu, file_open(&stream, (dir + "here.txt").c_str(), 0, mode)) << mode;
        EXPECT_EQ(nullptr, stream);
    }
    // Append creates the file and writes at its end.
    Opened file;
    ASSERT_EQ(0u, file_open(&file.stream, (dir + "new").c_str(), 41, FILEMODE_APPEND));
    EXPECT_EQ(0u, file_write(file.stream, "12", 2, nullptr));
    file.stream->Release();
    file.stream = nullptr;
    EXPECT_EQ("12", read_file(dir + "new.txt"));
    EXPECT_EQ(0xFFFFFFFFu, file_open(nullptr, (dir + "here.txt").c_str(), 0, 0));
}

TEST(FileOpen, RelativeNamesOpenInTheApplicationFolderWithTheTypesExtension) {
    ASSERT_TRUE(write_file(path_test::app_dir() + "relative_open.txt", "in the app folder"));
    Opened file;
    ASSERT_EQ(0u, file_open(&file.stream, "relative_open", 41, FILEMODE_READ));
    EXPECT_EQ("in the app folder", read_rest(file.stream));
}

TEST(FileOpen, ReadModesShareReadingAndWriteModesShareNothing) {
    const std::string path = test_support::make_temp_dir("share") + "s.dat";
    ASSERT_TRUE(write_file(path, "shared"));
    for (FILEMODE mode : {0, 1, 2, 3, 4, 5, 6}) {
        Opened first, second;
        ASSERT_EQ(0u, file_open(&first.stream, path.c_str(), 0, mode));
        const bool shared = file_open(&second.stream, path.c_str(), 0, FILEMODE_READ) == 0;
        EXPECT_EQ(mode == 0 || mode == 1 || mode == 2 || mode == 6, shared) << mode;
    }
}

// Reads of every size, straddling the window's 4096-byte edges, deliver the
// file's bytes in order; seeks move the window.
TEST(FileOpen, BufferedWindowDeliversTheFileAcrossItsEdges) {
    const std::string path = test_support::make_temp_dir("window") + "w.bin";
    const std::string bytes = pattern_bytes(3 * 4096 + 123);
    ASSERT_TRUE(write_file(path, bytes));
    for (FILEMODE mode : {0, 1, 2, 6}) {
        for (DWORD step : {1u, 100u, 4095u, 4096u, 4097u, 9000u}) {
            Opened file;
            ASSERT_EQ(0u, file_open(&file.stream, path.c_str(), 0, mode));
            std::string got;
            std::string chunk(step, '\0');
            DWORD done = 0;
            do {
                ASSERT_EQ(0u, file_read(file.stream, chunk.data(), step, &done));
                got.append(chunk.data(), done);
            } while (done == step);
            EXPECT_EQ(bytes, got) << "mode " << mode << " step " << step;
        }
        Opened file;
        ASSERT_EQ(0u, file_open(&file.stream, path.c_str(), 0, mode));
        for (DWORD at : {8190u, 5u, 4096u, 12000u, 4095u}) {
            char pair[2];
            DWORD done = 0;
            ASSERT_EQ(0u, file_position_set(file.stream, at, FILEPOSITION_BEGIN));
            ASSERT_EQ(0u, file_read(file.stream, pair, 2, &done));
            ASSERT_EQ(2u, done);
            EXPECT_EQ(bytes.substr(at, 2), std::string(pair, 2)) << "mode " << mode << " at " << at;
            DWORD position = 0;
            EXPECT_EQ(0u, file_position_get(file.stream, &position));
            EXPECT_EQ(at + 2, position);
        }
        // Taking the size seeks the file to its end and back; reading goes on where it was.
        DWORD size = 0, done = 0;
        char pair[2];
        ASSERT_EQ(0u, file_size_get(file.stream, &size));
        EXPECT_EQ(bytes.size(), size);
        ASSERT_EQ(0u, file_read(file.stream, pair, 2, &done));
        EXPECT_EQ(bytes.substr(4097, 2), std::string(pair, done)) << mode;
        // A clone reads from the start on its own.
        Opened clone;
        ASSERT_EQ(S_OK, file.stream->Clone(&clone.stream));
        EXPECT_EQ(bytes, read_rest(clone.stream)) << mode;
        ASSERT_EQ(0u, file_read(file.stream, pair, 2, &done));
        EXPECT_EQ(bytes.substr(4099, 2), std::string(pair, done)) << mode;
    }
}

TEST(FileCreate, MakesAnEmptyReadWriteFileInPlaceOfAnOldOne) {
    const std::string dir = test_support::make_temp_dir("create");
    ASSERT_TRUE(write_file(dir + "c.txt", "old content"));
    Opened file;
    ASSERT_EQ(0u, file_create(&file.stream, (dir + "c").c_str(), 41));
    DWORD size = 99;
    EXPECT_EQ(0u, file_size_get(file.stream, &size));
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0u, file_write(file.stream, "new", 3, nullptr));
    EXPECT_EQ(0u, file_position_set(file.stream, 0, FILEPOSITION_BEGIN));
    EXPECT_EQ("new", read_rest(file.stream));

    IStream* out = reinterpret_cast<IStream*>(1);
    const std::string too_long(300, 'x');
    EXPECT_EQ(0xFFFFFFFFu, file_create(&out, too_long.c_str(), 0));
    EXPECT_EQ(reinterpret_cast<IStream*>(1), out);  // untouched when the name cannot be qualified
    EXPECT_EQ(0xFFFFFFFFu, file_create(&out, (dir + "no_folder\\c.txt").c_str(), 0));
    EXPECT_EQ(nullptr, out);
}

TEST(FileStreamCalls, NullStreamsFail) {
    DWORD value = 0;
    FILETIME time;
    void* view = nullptr;
    EXPECT_EQ(0xFFFFFFFFu, file_close(nullptr));
    EXPECT_EQ(0xFFFFFFFFu, file_read(nullptr, &value, 1, &value));
    EXPECT_EQ(0xFFFFFFFFu, file_write(nullptr, &value, 1, &value));
    EXPECT_EQ(0xFFFFFFFFu, file_position_get(nullptr, &value));
    EXPECT_EQ(0xFFFFFFFFu, file_position_set(nullptr, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, file_size_get(nullptr, &value));
    EXPECT_EQ(0xFFFFFFFFu, file_size_set(nullptr, 0));
    EXPECT_EQ(0xFFFFFFFFu, file_get_time(nullptr, &time, &time, &time));
    EXPECT_EQ(0xFFFFFFFFu, file_opened_memory_map(nullptr, &view, &value));
    EXPECT_EQ(0xFFFFFFFFu, file_opened_memory_unmap(nullptr, view));
}

TEST(FileStreamCalls, SizeKeepsThePositionAndSetSizeCutsTheFile) {
    const std::string path = test_support::make_temp_dir("size") + "s.bin";
    ASSERT_TRUE(write_file(path, pattern_bytes(10000)));
    Opened file;
    ASSERT_EQ(0u, file_open(&file.stream, path.c_str(), 0, FILEMODE_READ_WRITE));
    ASSERT_EQ(0u, file_position_set(file.stream, 1234, FILEPOSITION_BEGIN));
    DWORD size = 0, position = 0;
    EXPECT_EQ(0u, file_size_get(file.stream, &size));
    EXPECT_EQ(10000u, size);
    EXPECT_EQ(0u, file_position_get(file.stream, &position));
    EXPECT_EQ(1234u, position);
    EXPECT_EQ(0xFFFFFFFFu, file_size_get(file.stream, nullptr));
    EXPECT_EQ(0u, file_position_set(file.stream, 0xFFFFFFFFu, FILEPOSITION_CURRENT));  // one back
    EXPECT_EQ(0u, file_position_get(file.stream, &position));
    EXPECT_EQ(1233u, position);
    EXPECT_EQ(0u, file_size_set(file.stream, 50));
    file.stream->Release();
    file.stream = nullptr;
    EXPECT_EQ(pattern_bytes(10000).substr(0, 50), read_file(path));
}

TEST(FileStreamCalls, TimesComeFromTheFileAndNullOutputsAreSkipped) {
    const std::string path = test_support::make_temp_dir("time") + "t.bin";
    ASSERT_TRUE(write_file(path, "t"));
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, handle);
    FILETIME written = {0x12345600, 0x01D00000};
    ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
    for (FILEMODE mode : {0, 6}) {
        Opened file;
        ASSERT_EQ(0u, file_open(&file.stream, path.c_str(), 0, mode));
        FILETIME creation{}, last_write{};
        EXPECT_EQ(0u, file_get_time(file.stream, &creation, nullptr, &last_write));
        EXPECT_EQ(written.dwLowDateTime, last_write.dwLowDateTime) << mode;
        EXPECT_EQ(written.dwHighDateTime, last_write.dwHighDateTime) << mode;
        EXPECT_NE(0u, creation.dwHighDateTime);
    }
}

TEST(FileMemoryMap, ViewsTheWholeFileByMode) {
    const std::string path = test_support::make_temp_dir("map") + "m.bin";
    ASSERT_TRUE(write_file(path, "mapped bytes"));
    for (FILEMODE mode : {0, 1, 2}) {
        void* view = nullptr;
        DWORD size = 0;
        ASSERT_EQ(0u, file_memory_map(path.c_str(), 0, mode, &view, &size)) << mode;
        EXPECT_EQ("mapped bytes", std::string(static_cast<char*>(view), size));
        EXPECT_EQ(0u, file_memory_unmap(&view));
        EXPECT_EQ(nullptr, view);
    }
    void* view = nullptr;
    ASSERT_EQ(0u, file_memory_map(path.c_str(), 0, FILEMODE_READ_WRITE, &view, nullptr));
    static_cast<char*>(view)[0] = 'M';
    EXPECT_EQ(0u, file_memory_unmap(&view));
    EXPECT_EQ("Mapped bytes", read_file(path));

    for (FILEMODE mode : {4, 5, 6, 7}) {
        view = reinterpret_cast<void*>(1);
        EXPECT_EQ(0xFFFFFFFFu, file_memory_map(path.c_str(), 0, mode, &view, nullptr)) << mode;
        EXPECT_EQ(nullptr, view);
    }
    EXPECT_EQ(0xFFFFFFFFu, file_memory_map(path.c_str(), 0, 0, nullptr, nullptr));
    EXPECT_EQ(0xFFFFFFFFu, file_memory_map((path + ".none").c_str(), 0, 0, &view, nullptr));
    EXPECT_EQ(0u, file_memory_unmap(&view));  // nothing mapped: nothing to do
}

TEST(FileMemoryMap, OpenStreamsMapThroughTheirWindow) {
    const std::string path = test_support::make_temp_dir("map_open") + "m.bin";
    ASSERT_TRUE(write_file(path, "stream view"));
    for (FILEMODE mode : {0, 6}) {
        Opened file;
        ASSERT_EQ(0u, file_open(&file.stream, path.c_str(), 0, mode));
        void* view = nullptr;
        DWORD size = 0;
        ASSERT_EQ(0u, file_opened_memory_map(file.stream, &view, &size)) << mode;
        EXPECT_EQ("stream view", std::string(static_cast<char*>(view), size));
        EXPECT_EQ(0u, file_opened_memory_unmap(file.stream, view));
        EXPECT_EQ(0xFFFFFFFFu, file_opened_memory_unmap(file.stream, view));  // no longer mapped
    }
}

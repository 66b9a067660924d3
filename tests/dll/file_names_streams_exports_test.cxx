// File names, folder copies, searches, the abort forms of the stream functions
// and compressed scenery files, on real files through the built library's exports.
#include <cstring>
#include <set>
#include <string>

#include "appframe/files.h"
#include "appframe/paths.h"
#include "test_support/library.hxx"

namespace {

using FileExports = LibraryExports;

TEST_F(FileExports, NamesAreMadeCheckedAndMeasured) {
    auto temp = proc<decltype(&file_name_temp)>("file_name_temp");
    auto validate = proc<decltype(&file_name_validate)>("file_name_validate");
    auto unique = proc<decltype(&file_generate_unique_name)>("file_generate_unique_name");
    auto length = proc<decltype(&file_name_length)>("file_name_length");
    ASSERT_TRUE(temp && validate && unique && length);
    const std::string dir = test_support::make_temp_dir("file_names");

    // A name for a new file in the folder; nothing is left there.
    char name[MAX_PATH] = "";
    const std::string folder = dir.substr(0, dir.size() - 1);  // without its last backslash
    ASSERT_EQ(0u, temp(name, folder.c_str()));
    EXPECT_EQ(0u, std::string(name).find(dir)) << name;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(name));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((std::string(name) + ".tmp").c_str()));
    EXPECT_EQ(APPFRAME_FAIL, temp(nullptr, folder.c_str()));
    EXPECT_EQ(APPFRAME_FAIL, temp(name, (dir + "missing\\deeper").c_str()));

    struct Check {
        const char* name;
        DWORD count;
        BOOL fix;
        DWORD result;
        const char* after;
    };
    const Check checks[] = {
        {"plain name.txt", 100, FALSE, 0, "plain name.txt"},
        {"a:b?c", 100, FALSE, APPFRAME_FAIL, "a:b?c"},
        {"a:b?c", 100, TRUE, 0, "a b c"},
        {"ok|bad", 2, FALSE, 0, "ok|bad"},  // only the first count characters are looked at
        {"x<y>z\"*/\\", 100, TRUE, 0, "x y z    "},
        {"", 100, TRUE, APPFRAME_FAIL, ""},
    };
    for (const Check& c : checks) {
        char text[32];
        std::strcpy(text, c.name);
        EXPECT_EQ(c.result, validate(text, c.count, c.fix)) << c.name;
        EXPECT_STREQ(c.after, text) << c.name;
    }
    EXPECT_EQ(APPFRAME_FAIL, validate(nullptr, 1, TRUE));

    // Unique names from the clock: year first, and refused where they do not fit.
    char stamp[64];
    ASSERT_EQ(0u, unique(stamp, sizeof stamp));
    SYSTEMTIME now;
    GetLocalTime(&now);
    EXPECT_EQ(0u, std::string(stamp).find(std::to_string(now.wYear) + "-")) << stamp;
    EXPECT_EQ(APPFRAME_FAIL, unique(stamp, 8));
    EXPECT_EQ(APPFRAME_FAIL, unique(nullptr, 8));

    DWORD measured = 0;
    const std::string full = dir + "some.txt";
    EXPECT_EQ(0u, length(full.c_str(), 0, &measured));
    EXPECT_EQ(full.size(), measured);
    EXPECT_EQ(APPFRAME_FAIL, length(full.c_str(), 0, nullptr));
    EXPECT_NE(0u, length(std::string(400, 'n').c_str(), 0, &measured));
    EXPECT_EQ(APPFRAME_FAIL, measured);
}

TEST_F(FileExports, DiskSpaceIsAskedOfTheSystemAgainAndAgain) {
    auto space = proc<decltype(&file_disk_space_size)>("file_disk_space_size");
    ASSERT_NE(nullptr, space);
    const std::string dir = test_support::make_temp_dir("disk_space");
    for (int i = 0; i < 3; ++i) {  // the first call chooses the system's function, the later ones use it
        VAR64 total{}, free_bytes{};
        ASSERT_EQ(0u, space(dir.c_str(), &total, &free_bytes)) << i;
        const ULONGLONG all = (ULONGLONG(total.hi) << 32) | total.lo, left = (ULONGLONG(free_bytes.hi) << 32) | free_bytes.lo;
        EXPECT_GT(all, 0u) << i;
        EXPECT_LE(left, all) << i;
    }
}

TEST_F(FileExports, FoldersAreCopiedWholeOrByContentAndSearchedWithoutDotEntries) {
    auto copy = proc<decltype(&directory_copy)>("directory_copy");
    auto find_open = proc<decltype(&file_find_open)>("file_find_open");
    auto find_next = proc<decltype(&file_find_next)>("file_find_next");
    auto find_close = proc<decltype(&file_find_close)>("file_find_close");
    ASSERT_TRUE(copy && find_open && find_next && find_close);
    const std::string dir = test_support::make_temp_dir("dir_copy");
    ASSERT_TRUE(CreateDirectoryA((dir + "from").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((dir + "from\\inner").c_str(), nullptr));
    ASSERT_TRUE(test_support::write_file(dir + "from\\a.txt", "a"));
    ASSERT_TRUE(test_support::write_file(dir + "from\\inner\\b.txt", "b"));

    ASSERT_TRUE(CreateDirectoryA((dir + "whole").c_str(), nullptr));
    EXPECT_EQ(0u, copy((dir + "from").c_str(), (dir + "whole").c_str(), 0));
    EXPECT_EQ("b", test_support::read_file(dir + "whole\\from\\inner\\b.txt"));
    ASSERT_TRUE(CreateDirectoryA((dir + "content").c_str(), nullptr));
    EXPECT_EQ(0u, copy((dir + "from").c_str(), (dir + "content").c_str(), 1));
    EXPECT_EQ("a", test_support::read_file(dir + "content\\a.txt"));
    EXPECT_EQ("b", test_support::read_file(dir + "content\\inner\\b.txt"));
    EXPECT_NE(0u, copy((dir + "nothing").c_str(), (dir + "content").c_str(), 0));
    EXPECT_EQ(APPFRAME_FAIL, copy(nullptr, (dir + "content").c_str(), 0));
    EXPECT_EQ(APPFRAME_FAIL, copy((dir + "from").c_str(), std::string(300, 'd').c_str(), 0));

    // A search of every entry names the files and the folder, never "." or "..".
    HANDLE search = nullptr;
    ASSERT_EQ(0u, find_open(&search, (dir + "content").c_str(), "*", 0));
    std::set<std::string> names;
    FINDDATA entry;
    while (find_next(search, &entry) == 0) names.insert(entry.name);
    EXPECT_EQ(0u, find_close(&search));
    EXPECT_EQ((std::set<std::string>{"a", "inner"}), names) << "files by their base names";
}

// Child programs that end through the abort forms; the parent reads what they told the user.
TEST_F(FileExports, ChildAbortsOnAFailedStreamCall) {
    if (!test_support::is_child()) GTEST_SKIP() << "runs in a child process";
    char which[16] = "";
    GetEnvironmentVariableA("FILE_ABORT_CALL", which, sizeof which);
    const std::string dir = test_support::make_temp_dir("file_abort_child");
    ASSERT_TRUE(test_support::write_file(dir + "present.bin", "present"));
    IStream* stream = nullptr;
    proc<decltype(&file_open)>("file_open")(&stream, (dir + "present.bin").c_str(), 0, FILEMODE_WRITE);
    ASSERT_NE(nullptr, stream);
    const std::string call = which;
    char buffer[4];
    DWORD done = 0;
    if (call == "open") proc<decltype(&file_open_abort)>("file_open_abort")(&stream, "Z:\\no\\such\\file.bin", 0, 0);
    if (call == "close") proc<decltype(&file_close_abort)>("file_close_abort")(nullptr);
    if (call == "read") proc<decltype(&file_read_abort)>("file_read_abort")(stream, buffer, 4, &done);
    if (call == "seek") proc<decltype(&file_position_set_abort)>("file_position_set_abort")(stream, 0, 7);
    ADD_FAILURE() << call << " came back";
}

TEST_F(FileExports, TheAbortFormsEndTheProcessWithAMessageAndOtherwiseAct) {
    auto open_abort = proc<decltype(&file_open_abort)>("file_open_abort");
    auto read_abort = proc<decltype(&file_read_abort)>("file_read_abort");
    auto seek_abort = proc<decltype(&file_position_set_abort)>("file_position_set_abort");
    auto close_abort = proc<decltype(&file_close_abort)>("file_close_abort");
    ASSERT_TRUE(open_abort && read_abort && seek_abort && close_abort);
    const std::string dir = test_support::make_temp_dir("file_abort");
    ASSERT_TRUE(test_support::write_file(dir + "data.bin", "0123456789"));
    IStream* stream = nullptr;
    open_abort(&stream, (dir + "data.bin").c_str(), 0, FILEMODE_READ);
    ASSERT_NE(nullptr, stream);
    seek_abort(stream, 4, FILEPOSITION_BEGIN);
    char buffer[4];
    DWORD done = 0;
    read_abort(stream, buffer, 4, &done);
    EXPECT_EQ(4u, done);
    EXPECT_EQ(0, std::memcmp(buffer, "4567", 4));
    close_abort(stream);

    for (const char* call : {"open", "close", "read", "seek"}) {
        const std::string log = dir + call + ".log";
        SetEnvironmentVariableA("FILE_ABORT_CALL", call);
        SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", log.c_str());
        EXPECT_EQ(1u, test_support::run_self("--gtest_filter=FileExports.ChildAbortsOnAFailedStreamCall --child"))
            << call;
        const std::string told = test_support::read_file(log);
        EXPECT_NE(std::string::npos, told.find("(type 0x0)")) << call << ": one box with an OK button";
        if (std::string(call) == "open") {
            EXPECT_NE(std::string::npos, told.find("Z:\\no\\such\\file.bin")) << told;
        }
    }
    SetEnvironmentVariableA("FILE_ABORT_CALL", nullptr);
    SetEnvironmentVariableA("APPFRAME_MESSAGE_LOG", nullptr);
}

// A compressed scenery file: its header, then zlib data after a magic word and the expanded length.
std::string compressed_scenery(const std::string& data, bool long_header) {
    using Compress = int(__stdcall*)(const void*, DWORD, void*, DWORD);  // the utility stand-in's fixture maker
    auto compress = reinterpret_cast<Compress>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("utility.dll"), "standin_utility_compress")));
    if (!compress) return {};
    const DWORD header = long_header ? 168 : 128;
    std::string file(header, 'H');
    file[125] = static_cast<char>(0x80);
    if (long_header) {
        const DWORD mark = 0x87654321;
        std::memcpy(&file[118], &mark, 4);
    }
    std::string packed(data.size() + 64, '\0');
    const int length = compress(data.data(), static_cast<DWORD>(data.size()), packed.data(),
                                static_cast<DWORD>(packed.size()));
    if (length <= 0) return {};
    packed.resize(static_cast<size_t>(length));
    const DWORD magic = 0xABCDEF01, declared = static_cast<DWORD>(data.size());
    file.append(reinterpret_cast<const char*>(&magic), 4);
    file.append(reinterpret_cast<const char*>(&declared), 4);
    file.append(12, '\0');
    return file + packed;
}

TEST_F(FileExports, CompressedSceneryFilesOpenExpandedAndOnceForManyReaders) {
    auto open = proc<decltype(&file_open)>("file_open");
    auto read = proc<decltype(&file_read)>("file_read");
    auto size_get = proc<decltype(&file_size_get)>("file_size_get");
    auto close = proc<decltype(&file_close)>("file_close");
    ASSERT_TRUE(open && read && size_get && close);
    ASSERT_NE(nullptr, GetModuleHandleA("utility.dll")) << "the library loads the utility module";
    auto log_count = reinterpret_cast<int(__stdcall*)()>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("utility.dll"), "standin_utility_log_count")));
    ASSERT_NE(nullptr, log_count);
    const std::string dir = test_support::make_temp_dir("scenery_files");
    std::string data;
    while (data.size() < 40000) data += "runway " + std::to_string(data.size()) + "; ";
    auto whole = [&](const std::string& name, FILEMODE mode) {
        IStream* stream = nullptr;
        if (open(&stream, name.c_str(), 1, mode) != 0) return std::string("<fail>");
        std::string bytes;
        char buffer[4096];
        DWORD done = 0;
        while (read(stream, buffer, sizeof buffer, &done) == 0 && done) bytes.append(buffer, done);
        close(stream);
        return bytes;
    };
    for (bool long_header : {false, true}) {
        const std::string stored = compressed_scenery(data, long_header);
        ASSERT_FALSE(stored.empty());
        ASSERT_LT(stored.size(), data.size() / 2);
        const std::string name = dir + (long_header ? "long" : "short");
        ASSERT_TRUE(test_support::write_file(name + ".bgl", stored));
        const std::string expanded = stored.substr(0, long_header ? 168 : 128) + data;

        const int calls = log_count();
        EXPECT_EQ(expanded, whole(name, FILEMODE_READ));
        const int after_first = log_count();
        EXPECT_GT(after_first, calls) << "the utility module expanded it";
        EXPECT_EQ(expanded, whole(name, FILEMODE_READ_SEQUENTIAL));
        EXPECT_EQ(after_first, log_count()) << "the second reader shares the expanded copy";
        EXPECT_EQ(stored, whole(name, FILEMODE_READ_UNBUFFERED)) << "unbuffered reading gives the stored bytes";
    }
    // More expanded files than the cache keeps: the oldest that nobody holds give way, and are expanded again.
    const std::string small = compressed_scenery(data.substr(0, 5000), false);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(test_support::write_file(dir + "many" + std::to_string(i) + ".bgl", small));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(5128u, whole(dir + "many" + std::to_string(i), FILEMODE_READ).size()) << i;
    const int before_again = log_count();
    EXPECT_EQ(5128u, whole(dir + "many0", FILEMODE_READ).size());
    EXPECT_GT(log_count(), before_again) << "the first of them had left the cache";

    // A scenery file that is not compressed reads as it is stored.
    ASSERT_TRUE(test_support::write_file(dir + "plain.bgl", std::string(300, 'p')));
    EXPECT_EQ(std::string(300, 'p'), whole(dir + "plain", FILEMODE_READ));
}

}  // namespace

#include <gtest/gtest.h>

#include <string>

#include "appframe/files.h"
#include "platform/files/file_system.hxx"
#include "standins/utility/control.h"
#include "test_support.hxx"
#include "test_support/file_fixtures.hxx"

using file_test::CompressedScenery;
using file_test::read_rest;

namespace {

std::string scenery_data(size_t length) {
    std::string data;
    while (data.size() < length) data += "runway " + std::to_string(data.size()) + "; ";
    data.resize(length);
    return data;
}

int decompress_calls() {
    int calls = 0;
    char entry[200];
    for (int i = 0; i < standin_utility_log_count(); ++i)
        if (standin_utility_log_get(i, entry, sizeof entry) > 0 && std::string(entry).rfind("decompress_method_2", 0) == 0)
            ++calls;
    return calls;
}

class CompressedSceneryFiles : public testing::Test {
protected:
    void SetUp() override {
        platform::stream_cache_empty();
        standin_utility_log_clear();
        dir_ = test_support::make_temp_dir("bgl");
    }
    void TearDown() override { platform::stream_cache_empty(); }
    std::string write(const std::string& name, const std::string& bytes) {
        EXPECT_TRUE(test_support::write_file(dir_ + name + ".bgl", bytes));
        return dir_ + name;
    }
    std::string dir_;
};

// Opens (name, type 1) in the mode and reads it whole; "<fail>" when it does not open.
std::string open_and_read(const std::string& name, FILEMODE mode) {
    IStream* stream = nullptr;
    if (file_open(&stream, name.c_str(), 1, mode) != 0) return "<fail>";
    std::string bytes = read_rest(stream);
    stream->Release();
    return bytes;
}

}  // namespace

TEST_F(CompressedSceneryFiles, OpenAsTheirHeaderFollowedByTheExpandedData) {
    for (bool long_header : {false, true}) {
        CompressedScenery file;
        file.long_header = long_header;
        file.data = scenery_data(50000);
        const std::string stored = file.bytes();
        ASSERT_LT(stored.size(), 20000u);
        const std::string name = write(long_header ? "long" : "short", stored);
        IStream* stream = nullptr;
        ASSERT_EQ(0u, file_open(&stream, name.c_str(), 1, FILEMODE_READ_RANDOM));
        DWORD size = 0;
        EXPECT_EQ(0u, file_size_get(stream, &size));
        EXPECT_EQ(file.header_length() + 50000, size);
        const std::string bytes = read_rest(stream);
        EXPECT_EQ(stored.substr(0, file.header_length()) + file.data, bytes) << long_header;
        // Read-only: these bytes are shared with every later open.
        EXPECT_EQ(0u, file_position_set(stream, 0, FILEPOSITION_BEGIN));
        EXPECT_NE(0u, file_write(stream, "x", 1, nullptr));
        stream->Release();
    }
    EXPECT_EQ(2, decompress_calls());
}

TEST_F(CompressedSceneryFiles, SecondOpenIsAClone) {
    CompressedScenery file;
    file.data = scenery_data(9000);
    const std::string name = write("cached", file.bytes());
    IStream* first = nullptr;
    IStream* second = nullptr;
    ASSERT_EQ(0u, file_open(&first, name.c_str(), 1, FILEMODE_READ_RANDOM));
    ASSERT_TRUE(DeleteFileA((name + ".bgl").c_str()));  // the second open never reaches the disk
    ASSERT_EQ(0u, file_open(&second, name.c_str(), 1, FILEMODE_READ));
    EXPECT_NE(first, second);
    EXPECT_EQ(1, decompress_calls());
    char head[10];
    EXPECT_EQ(0u, file_read(first, head, sizeof head, nullptr));
    EXPECT_EQ(file.bytes().substr(0, 128) + file.data, read_rest(second));  // a position of its own
    EXPECT_EQ(file.bytes().substr(10, 118) + file.data, read_rest(first));
    first->Release();
    second->Release();
    EXPECT_EQ(1u, platform::stream_cache_count());
}

TEST_F(CompressedSceneryFiles, UnbufferedReadingGivesTheStoredFormAndNeverCaches) {
    CompressedScenery file;
    file.data = scenery_data(5000);
    const std::string name = write("raw", file.bytes());
    EXPECT_EQ(file.bytes(), open_and_read(name, FILEMODE_READ_UNBUFFERED));
    EXPECT_EQ(0u, platform::stream_cache_count());
    EXPECT_EQ(0, decompress_calls());
    EXPECT_EQ(file.bytes().substr(0, 128) + file.data, open_and_read(name, FILEMODE_READ));
    // Now cached, and still the stored form without buffering.
    EXPECT_EQ(file.bytes(), open_and_read(name, FILEMODE_READ_UNBUFFERED));
}

TEST_F(CompressedSceneryFiles, DamagedFilesOpenInTheirStoredForm) {
    const std::string data = scenery_data(4000);
    auto variant = [&data](auto change) {
        CompressedScenery file;
        file.data = data;
        change(file);
        return file.bytes();
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"declared length too large", variant([](CompressedScenery& f) { f.declared_length = 4001; })},
        {"declared length too small", variant([](CompressedScenery& f) { f.declared_length = 3999; })},
        {"header plus length wraps to 0", variant([](CompressedScenery& f) { f.declared_length = 0x100000000LL - 128; })},
        {"long header plus length wraps", variant([](CompressedScenery& f) {
             f.long_header = true;
             f.declared_length = 0x100000000LL - 100;
         })},
        {"length beyond any memory", variant([](CompressedScenery& f) { f.declared_length = 0xFFFFFF00LL; })},
        {"data cut short", variant([](CompressedScenery& f) { f.cut_packed = 10; })},
        {"data missing", variant([](CompressedScenery& f) { f.cut_packed = 100000; })},
        {"garbage data", variant([](CompressedScenery&) {}).substr(0, 148) + std::string(300, '\x5A')},
        {"no compressed-data mark", [&] {
             std::string b = variant([](CompressedScenery&) {});
             b[128] = 0;
             return b;
         }()},
        {"flag not set", [&] {
             std::string b = variant([](CompressedScenery&) {});
             b[125] = 0x7F;
             return b;
         }()},
        {"plain scenery header", [&] {
             std::string b = variant([](CompressedScenery&) {});
             b.replace(0, 4, "\x01\x02\x92\x19", 4);
             return b;
         }()},
        {"shorter than the probe", variant([](CompressedScenery&) {}).substr(0, 187)},
    };
    int index = 0;
    for (const Case& c : cases) {
        const std::string name = write("damaged" + std::to_string(index++), c.bytes);
        EXPECT_EQ(c.bytes, open_and_read(name, FILEMODE_READ_RANDOM)) << c.what;
    }
    EXPECT_EQ(0u, platform::stream_cache_count());
}

TEST_F(CompressedSceneryFiles, WriteModesKeepTheirPosition) {
    CompressedScenery file;
    file.data = scenery_data(3000);
    const std::string stored = file.bytes();
    const std::string name = write("append", stored);
    IStream* stream = nullptr;
    ASSERT_EQ(0u, file_open(&stream, name.c_str(), 1, FILEMODE_APPEND));
    EXPECT_EQ(0u, file_write(stream, "tail", 4, nullptr));
    stream->Release();
    EXPECT_EQ(stored + "tail", test_support::read_file(name + ".bgl"));
    ASSERT_EQ(0u, file_open(&stream, name.c_str(), 1, FILEMODE_WRITE));
    EXPECT_EQ(0u, file_write(stream, "HEAD", 4, nullptr));
    stream->Release();
    EXPECT_EQ("HEAD" + stored.substr(4) + "tail", test_support::read_file(name + ".bgl"));
}

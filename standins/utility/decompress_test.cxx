#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/support/control.hxx"
#include "standins/utility/control.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes compressed(const std::string& data) {
    Bytes out(data.size() + 64);
    int size = standin_utility_compress(data.data(), static_cast<DWORD>(data.size()), out.data(),
                                        static_cast<DWORD>(out.size()));
    EXPECT_GT(size, 0);
    out.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return out;
}

int expand(const Bytes& source, std::string& into) {
    return decompress_method_2(source.data(), static_cast<DWORD>(source.size()), into.data(),
                               static_cast<DWORD>(into.size()));
}

TEST(Decompress, RoundTripsFixturesOfEverySize) {
    std::string noise(100000, '\0');
    unsigned seed = 7;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::string samples[] = {"", "x", std::string(70000, 'a'), noise};
    for (const std::string& data : samples) {
        SCOPED_TRACE(data.size());
        Bytes source = compressed(data);
        std::string out(data.size(), '\xCC');
        EXPECT_EQ(static_cast<int>(data.size()), expand(source, out));
        EXPECT_EQ(data, out);
    }
}

// Made by another zlib (Python's zlib.compress at level 6), not by this module.
TEST(Decompress, ReadsStreamsOfOtherZlibs) {
    const Bytes source = {0x78, 0x9C, 0x0B, 0x4E, 0x4E, 0xCD, 0x4B, 0x2D, 0xAA, 0x54, 0x48, 0xCA, 0xC9,
                          0x4F, 0xCE, 0x56, 0x30, 0x30, 0x34, 0x32, 0x36, 0x31, 0x35, 0x33, 0xB7, 0xB0,
                          0x54, 0x08, 0x1E, 0x5A, 0x12, 0xA9, 0x79, 0x29, 0x00, 0x22, 0x56, 0x3B, 0xC0};
    std::string expected;
    for (int i = 0; i < 8; ++i) expected += "Scenery block 0123456789 ";
    expected += "end";
    std::string out(expected.size(), '\0');
    EXPECT_EQ(203, expand(source, out));
    EXPECT_EQ(expected, out);
}

TEST(Decompress, RefusesStreamsThatAreBrokenOrDoNotFit) {
    const std::string data = "The quick brown fox jumps over the lazy dog, again and again and again.";
    const Bytes good = compressed(data);
    ASSERT_GT(good.size(), 10u);
    Bytes truncated(good.begin(), good.end() - 5);
    Bytes corrupted = good;
    corrupted[corrupted.size() / 2] ^= 0x55;
    Bytes checksum = good;
    checksum.at(checksum.size() - 1) ^= 1;  // inside the Adler-32 trailer
    Bytes trailing = good;
    trailing.push_back(0);
    Bytes raw(data.begin(), data.end());
    const struct {
        const char* name;
        Bytes source;
        size_t room;
    } cases[] = {
        {"truncated", truncated, data.size()},
        {"corrupted", corrupted, data.size()},
        {"bad checksum", checksum, data.size()},
        {"followed by more bytes", trailing, data.size()},
        {"not compressed at all", raw, data.size()},
        {"empty", Bytes(), data.size()},
        {"destination one byte short", good, data.size() - 1},
        {"no destination room", good, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out(c.room, '\0');
        EXPECT_EQ(-1, expand(c.source, out));
    }
    std::string out(data.size() + 10, '\0');
    EXPECT_EQ(static_cast<int>(data.size()), expand(good, out));  // short output reports what it made
    EXPECT_EQ(-1, decompress_method_2(nullptr, 10, out.data(), 10));
    EXPECT_EQ(-1, decompress_method_2(good.data(), static_cast<DWORD>(good.size()), nullptr, 10));
}

TEST(Decompress, CompressorRefusesTooSmallADestination) {
    std::string data(1000, 'z');
    unsigned char tiny[4];
    EXPECT_EQ(-1, standin_utility_compress(data.data(), static_cast<DWORD>(data.size()), tiny, sizeof tiny));
}

TEST(Decompress, LogsEachCall) {
    standin_utility_reset();
    Bytes source = compressed("abc");
    std::string out(3, '\0');
    expand(source, out);
    std::string small(2, '\0');
    expand(source, small);
    auto log = standin::read_texts(standin_utility_log_count, standin_utility_log_get);
    EXPECT_EQ((std::vector<std::string>{
                  "decompress_method_2(" + std::to_string(source.size()) + ", 3) = 3",
                  "decompress_method_2(" + std::to_string(source.size()) + ", 2) = -1",
              }),
              log);
}

}  // namespace

// The world's reader over a file's bytes placed at the edge of inaccessible
// memory (its last byte the last before a no-access page, or its first right
// after one): every cut of the start of the real world file, lines of every
// kind run to the end of the bytes at many lengths, with and without a final
// line end, read without a fault and as from ordinary memory.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "appframe/memory.h"
#include "page_edge.hxx"
#include "standins/facilities/control.h"

namespace {

[[maybe_unused]] const auto kAllocator = &memory_alloc;  // the lists come from the library's memory manager

// What the bytes gave: the line said, and every airport's record.
std::string parse(const char* bytes, size_t size) {
    char line[512] = {};
    std::string out = standin_facilities_parse(bytes, static_cast<int>(size), line, sizeof line) ? "read: " : "";
    out += line;
    FACILITY_AIRPORT_ID airport;
    for (int i = 0; standin_facilities_world_airport(i, &airport); ++i)
        out += "\n" + std::string(reinterpret_cast<const char*>(&airport), sizeof airport);
    return out;
}

std::string world_file() {
    std::ifstream file(APPFRAME_SOURCE_DIR "/standins/facilities/data/facilities.txt", std::ios::binary);
    std::stringstream whole;
    whole << file.rdbuf();
    return whole.str();
}

}  // namespace

TEST(FacilitiesPageEdge, EveryCutOfTheWorldFileReadsAsFromOrdinaryMemory) {
    const std::string world = world_file();
    ASSERT_GT(world.size(), 10000u);
    EXPECT_EQ("", test_support::read_at_edges(world, parse));
    EXPECT_EQ(0u, parse(world.data(), world.size()).find("read: ")) << parse(world.data(), world.size());
    // Its first 40 lines (every kind of line), cut at every byte.
    size_t head = 0;
    for (int line = 0; line < 40; ++line) head = world.find('\n', head) + 1;
    for (size_t length = 0; length <= head; ++length)
        ASSERT_EQ("", test_support::read_at_edges(world.substr(0, length), parse)) << length;
    standin_facilities_parse("", 0, nullptr, 0);
}

TEST(FacilitiesPageEdge, LastLinesOfEveryKindRunToTheEdgeAtManyLengths) {
    const char* const kLast[] = {"A EGBB 52.4539 -1.748 99.1", "W ANTAW 51.250643 4.652056 0.0 1",
                                 "N AW 51.208021 4.349399 11.9 1 275000", "V BHX 52.47 -1.70 99.1 1 9 113550000",
                                 "T BBE 50.767590 4.768578 112.8 97 0 1", "# comment", "A", "A EGBB 52.4539e",
                                 "V BHX 52.47 -1.70 99.1 1 9 4294967296", "\t \r"};
    for (const char* last : kLast) {
        for (size_t pad = 0; pad < 9; ++pad) {
            for (const char* end : {"", "\n", "\r\n", "\r"}) {
                const std::string bytes = "A EGLL 51.4775 -0.4614 25.3\n#" + std::string(pad, 'p') + "\n" + last + end;
                EXPECT_EQ("", test_support::read_at_edges(bytes, parse)) << bytes;
            }
        }
    }
    // Lines at the length bound and one past it, the last without a line end.
    for (size_t pad : {0u, 1u}) {
        const std::string bytes = "A EGLL 51.4775 -0.4614 25.3\n#" + std::string(255 + pad, 'c');
        EXPECT_EQ("", test_support::read_at_edges(bytes, parse)) << pad;
        EXPECT_EQ(pad ? std::string::npos : 0u, parse(bytes.data(), bytes.size()).find("read: ")) << pad;
    }
    standin_facilities_parse("", 0, nullptr, 0);
}

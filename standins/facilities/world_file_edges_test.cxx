// A facilities file whose last line ends at every byte, with and without a
// line end, and lines at the length bound: each line reads or is refused
// whole, and nothing is read past the file's last byte.
#include <gtest/gtest.h>

#include <string>

#include "appframe/memory.h"
#include "standins/facilities/control.h"
#include "test_support.hxx"

namespace {

[[maybe_unused]] const auto kAllocator = &memory_alloc;  // the lists come from the library's memory manager

// The facilities read from the file, or -1 when it was refused.
int load(const std::string& path) {
    char line[512] = {};
    if (!standin_facilities_load(path.c_str(), line, sizeof line)) return -1;
    int count = 0;
    for (int kind = 0; kind < 5; ++kind) count += standin_facilities_world_count(kind);
    return count;
}

}  // namespace

TEST(FacilitiesFileEdges, TheLastLineIsReadOrRefusedWholeAtEveryLength) {
    const std::string path = test_support::make_temp_dir("facilities_edges") + "facilities.txt";
    const std::string head = "# world\nA EGBB 52.4539 -1.748 99.1\n";
    const std::string last = "V BHX 52.47 -1.70 99.1 1 9 113550000";
    for (const char* end : {"", "\n", "\r\n", "\r"}) {
        for (size_t length = 0; length <= last.size(); ++length) {
            ASSERT_TRUE(test_support::write_file(path, head + last.substr(0, length) + end));
            const int read = load(path);
            // A cut line is refused unless it still reads as a facility (its frequency cut to fewer digits).
            if (length == last.size()) {
                EXPECT_EQ(2, read) << length << " / line end " << std::string(end).size();
            } else {
                EXPECT_TRUE(read == -1 || read == 2 || (length == 0 && read == 1)) << length << ": " << read;
            }
        }
    }
    // Lines at the bound and past it, the last one without a line end.
    for (size_t pad : {0u, 1u}) {
        const std::string comment = "#" + std::string(255 + pad, 'c');
        ASSERT_TRUE(test_support::write_file(path, head + comment));
        EXPECT_EQ(pad ? -1 : 1, load(path)) << pad;
    }
    standin_facilities_load("", nullptr, 0);
    standin_facilities_reset();
}

#include "velalink/services/requests/slot_map.hxx"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace velalink {
namespace {

struct Record {
    uint32_t value = 0;
    uint32_t key = 0;
};

// Random makes, finds and erases against an ordered map, over a key range small enough that runs of the
// table collide and wrap (the backward shift of an erase moves keys across the table's end), and large
// enough that the table grows many times; every record keeps its address while its key lives.
TEST(SlotMap, AnswersAsAPlainMapAndRecordsKeepTheirPlace) {
    for (const uint32_t range : {8u, 40u, 3000u}) {
        SlotMap<int32_t, Record> map;
        std::map<int32_t, std::pair<uint32_t, Record*>> plain;
        std::mt19937 random(range);
        for (int step = 0; step < 60000; ++step) {
            const int32_t key = int32_t(random() % range) - int32_t(range / 2);  // negative keys too
            switch (random() % 3) {
            case 0: {
                Record& record = map[key];
                auto found = plain.find(key);
                if (found == plain.end()) {
                    EXPECT_EQ(record.value, 0u) << "a new key's record starts empty, range " << range;
                    record.value = uint32_t(step) + 1, record.key = uint32_t(key);
                    plain[key] = {record.value, &record};
                } else {
                    EXPECT_EQ(&record, found->second.second) << "range " << range;
                }
                break;
            }
            case 1:
                map.erase(key);
                plain.erase(key);
                break;
            default: {
                Record* record = map.find(key);
                auto found = plain.find(key);
                ASSERT_EQ(record != nullptr, found != plain.end()) << "key " << key << ", range " << range;
                if (record) {
                    EXPECT_EQ(record, found->second.second);
                    EXPECT_EQ(record->value, found->second.first);
                    EXPECT_EQ(record->key, uint32_t(key));
                }
            }
            }
            ASSERT_EQ(map.size(), plain.size());
        }
        for (const auto& [key, entry] : plain) {
            ASSERT_NE(map.find(key), nullptr) << "key " << key << ", range " << range;
            EXPECT_EQ(map.find(key)->value, entry.first);
        }
    }
}

// Addresses 8 bytes apart, as the schedulers' are, all found after erasing every other one.
TEST(SlotMap, PointerKeys) {
    static uint64_t objects[2048];
    SlotMap<const uint64_t*, Record> map;
    for (uint32_t i = 0; i < 2048; ++i) map[&objects[i]].value = i + 1;
    for (uint32_t i = 0; i < 2048; i += 2) map.erase(&objects[i]);
    EXPECT_EQ(map.size(), 1024u);
    for (uint32_t i = 0; i < 2048; ++i) {
        const Record* record = map.find(&objects[i]);
        if (i % 2) {
            ASSERT_NE(record, nullptr) << i;
            EXPECT_EQ(record->value, i + 1);
        } else {
            EXPECT_EQ(record, nullptr) << i;
        }
    }
    EXPECT_EQ(map[&objects[0]].value, 0u) << "a place given back serves a new key empty";
}

// A record of a cache line's size (the shares' accounts) takes one line, in every block, and keeps its bytes.
TEST(SlotMap, ARecordOfALinesSizeTakesOneLine) {
    struct Line {
        uint64_t words[8] = {};
    };
    SlotMap<int32_t, Line> map;
    for (int32_t key = 0; key < 700; ++key) {  // three blocks
        Line& line = map[key];
        ASSERT_EQ(reinterpret_cast<uintptr_t>(&line) % 64, 0u) << key;
        for (uint64_t& word : line.words) word = uint64_t(key) * 8 + 1;
    }
    for (int32_t key = 0; key < 700; ++key)
        for (uint64_t word : map.find(key)->words) ASSERT_EQ(word, uint64_t(key) * 8 + 1) << key;
}

}  // namespace
}  // namespace velalink

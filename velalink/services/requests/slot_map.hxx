// A map of small keys (a pointer, a client number) to records that never move,
// for the shares' lookups made several times a session and frame: the keys sit
// in one open-addressed table and the records in blocks, in the order they were
// made, so a frame's walk over a thousand sessions touches a few contiguous
// kilobytes where a node-based map took a cache miss a lookup. A block starts
// on a cache line, so a record of a line's size takes one line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace velalink {

template <typename Key, typename Value>
class SlotMap {
    static_assert(std::is_trivially_destructible_v<Value>, "a block's records are let go with its bytes");

public:
    // The key's record, or null.
    Value* find(Key key) {
        if (table_.empty()) return nullptr;
        for (size_t at = home(key);; at = (at + 1) & mask()) {
            const Cell& cell = table_[at];
            if (!cell.slot) return nullptr;
            if (cell.key == key) return &record(cell.slot - 1);
        }
    }
    // The key's record, made (value-initialised) when missing. Records already made keep their place.
    Value& operator[](Key key) {
        if (Value* found = find(key)) return *found;
        if (2 * (count_ + 1) > table_.size()) grow();
        const uint32_t slot = take_slot();
        place(key, slot + 1);
        ++count_;
        return record(slot);
    }
    // Forgets the key; its record's place may serve a later key.
    void erase(Key key) {
        if (table_.empty()) return;
        size_t at = home(key);
        for (;; at = (at + 1) & mask()) {
            if (!table_[at].slot) return;
            if (table_[at].key == key) break;
        }
        const uint32_t slot = table_[at].slot - 1;
        record(slot) = Value{};
        free_.push_back(slot);
        --count_;
        // Backward shift: each later key of the run that may sit in the hole moves into it.
        for (size_t next = (at + 1) & mask();; next = (next + 1) & mask()) {
            if (!table_[next].slot) break;
            const size_t wanted = home(table_[next].key);
            const bool stays = at <= next ? (wanted > at && wanted <= next) : (wanted > at || wanted <= next);
            if (stays) continue;
            table_[at] = table_[next];
            at = next;
        }
        table_[at] = Cell{};
    }
    size_t size() const { return count_; }

private:
    static constexpr uint32_t kBlock = 256;
    static constexpr size_t kLine = 64;
    struct Cell {
        Key key{};
        uint32_t slot = 0;  // the record's place plus one; 0: empty
    };

    size_t mask() const { return table_.size() - 1; }
    size_t home(Key key) const {
        const uint64_t bits = static_cast<uint64_t>(bits_of(key));
        return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    template <typename K>
    static uint64_t bits_of(K key) {
        if constexpr (std::is_pointer_v<K>)
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        else
            return static_cast<uint64_t>(static_cast<uint32_t>(key));
    }
    Value& record(uint32_t slot) { return first_of(blocks_[slot / kBlock].get())[slot % kBlock]; }
    static Value* first_of(unsigned char* block) {
        return std::launder(reinterpret_cast<Value*>((reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~uintptr_t(kLine - 1)));
    }
    uint32_t take_slot() {
        if (!free_.empty()) {
            const uint32_t slot = free_.back();
            free_.pop_back();
            return slot;
        }
        if (made_ == blocks_.size() * kBlock) {
            auto block = std::make_unique<unsigned char[]>(kBlock * sizeof(Value) + kLine - 1);
            Value* first = first_of(block.get());
            for (uint32_t i = 0; i < kBlock; ++i) new (first + i) Value{};
            blocks_.push_back(std::move(block));
        }
        return made_++;
    }
    void place(Key key, uint32_t slot) {
        size_t at = home(key);
        while (table_[at].slot) at = (at + 1) & mask();
        table_[at] = Cell{key, slot};
    }
    void grow() {
        std::vector<Cell> old;
        old.swap(table_);
        table_.assign(old.empty() ? 16 : 2 * old.size(), Cell{});
        for (const Cell& cell : old)
            if (cell.slot) place(cell.key, cell.slot);
    }

    std::vector<Cell> table_;  // a power of two long, at most half full
    std::vector<std::unique_ptr<unsigned char[]>> blocks_;  // each kBlock records from its first line on
    std::vector<uint32_t> free_;
    uint32_t made_ = 0;
    size_t count_ = 0;
};

}  // namespace velalink

// The owed work in the order of its keys, for a frame that enters every walk at
// once and then runs them in that order: a flat list, sorted only when its order
// is next asked for, where an ordered map would make and free a node for every
// walk of every frame. Entries are never taken out one by one: the caller's own
// record says whether an entry is still owed (live), and the ones that are not
// are dropped when the list is next sorted, or passed over at its head.
//
// A key orders by its major() and then its minor() value (both uint64_t); keys
// equal in both keep the order they were entered in. Entries entered in about
// their order (a frame's, in the order of the last frame's turn) are put in place
// one by one; others by a stable radix sort over the bytes that differ between
// the keys: a frame's keys differ in a few low bytes of the work given, and a
// comparison sort of them took a mispredicted branch every other comparison.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velalink {

template <typename Key, typename Value>
class OwedOrder {
public:
    struct Entry {
        Key key;
        Value value;
    };

    void push(const Key& key, Value value) {
        if (sorted_ && entries_.size() > head_ && before(key, entries_.back().key)) sorted_ = false;
        entries_.push_back(Entry{key, value});
    }

    // The first entry still owed; nullptr when none is.
    template <typename Live>
    const Entry* front(Live live) {
        order(live);
        while (head_ < entries_.size() && !live(entries_[head_])) ++head_;
        if (head_ < entries_.size()) return &entries_[head_];
        entries_.clear();
        head_ = 0;
        return nullptr;
    }

    // The entries still owed, in order (a copy: running them may owe more); owed: how many entries are. Each
    // owed value has one entry under its key, so when the list holds no more than that every entry is owed,
    // and none is looked at (a frame's entries, all entered since the last turn, lie all over the heap).
    template <typename Live>
    void live_in_order(std::vector<Entry>& out, Live live, size_t owed) {
        if (held() == owed) {
            if (!sorted_) {
                drop_head();
                sort();
                sorted_ = true;
            }
            out.assign(entries_.begin() + static_cast<std::ptrdiff_t>(head_), entries_.end());
            return;
        }
        order(live);
        out.clear();
        for (size_t i = head_; i < entries_.size(); ++i)
            if (live(entries_[i])) out.push_back(entries_[i]);
    }

    // Drops what is no longer owed once it outweighs what is (owed: how many entries are).
    template <typename Live>
    void trim(size_t owed, Live live) {
        if (held() > 3 * owed + 64) compact(live);
    }

    size_t held() const { return entries_.size() - head_; }

private:
    template <typename Live>
    void compact(Live live) {
        drop_head();
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return !live(e); }),
                       entries_.end());
    }

    template <typename Live>
    void order(Live live) {
        if (sorted_) return;
        compact(live);
        sort();
        sorted_ = true;
    }

    void drop_head() {
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }

    static bool before(const Key& a, const Key& b) {
        return a.major() != b.major() ? a.major() < b.major() : a.minor() < b.minor();
    }

    // Below this many entries an insertion sort is cheaper than the radix's sweeps.
    static constexpr size_t kInsertionBelow = 24;

    // A stable insertion sort that gives up past `budget` moves of an entry by one place (false: the entries are
    // then partly sorted, equal keys still in the order they were entered).
    bool insertion_sort(size_t budget) {
        const size_t n = entries_.size();
        for (size_t i = 1; i < n; ++i) {
            if (!before(entries_[i].key, entries_[i - 1].key)) continue;
            const Entry moving = entries_[i];
            size_t at = i;
            for (; at > 0 && before(moving.key, entries_[at - 1].key); --at) {
                if (budget-- == 0) {
                    entries_[at] = moving;  // it passed only entries after it: ties keep their order
                    return false;
                }
                entries_[at] = entries_[at - 1];
            }
            entries_[at] = moving;
        }
        return true;
    }

    // An insertion sort is tried when at most one entry in this many is before the one entered ahead of it.
    static constexpr size_t kInsertionDescents = 16;

    void sort() {
        const size_t n = entries_.size();
        // A frame's entries come in about the order of the last frame's turn (the caller enters them so): when
        // few are out of place, putting them in place one by one costs far less than the radix's sweeps over
        // every byte that differs; past a bound linear in their number, the radix sorts the rest. The count
        // of entries before the one entered ahead of them rides on the radix's first sweep, which finds the bits
        // in which some keys differ: a byte where all keys agree needs no pass.
        uint64_t minor_or = 0, minor_and = ~uint64_t(0), major_or = 0, major_and = ~uint64_t(0);
        size_t descents = 0;
        for (size_t i = 0; i < n; ++i) {
            const Key& key = entries_[i].key;
            const uint64_t minor = key.minor(), major = key.major();
            minor_or |= minor, minor_and &= minor, major_or |= major, major_and &= major;
            descents += i && before(key, entries_[i - 1].key);
        }
        if (descents == 0) return;
        if (n < kInsertionBelow) {
            insertion_sort(n * n);
            return;
        }
        if (descents * kInsertionDescents <= n && insertion_sort(2 * n + 16)) return;
        const uint64_t differ[2] = {minor_or ^ minor_and, major_or ^ major_and};
        spare_.resize(n);
        for (int word = 0; word < 2; ++word)
            for (int shift = 0; shift < 64; shift += 8) {
                if (((differ[word] >> shift) & 0xFF) == 0) continue;
                size_t counts[256] = {};
                for (const Entry& e : entries_) ++counts[digit(e.key, word, shift)];
                size_t place = 0;
                for (size_t& count : counts) {
                    const size_t here = count;
                    count = place;
                    place += here;
                }
                for (const Entry& e : entries_) spare_[counts[digit(e.key, word, shift)]++] = e;
                entries_.swap(spare_);
            }
    }

    static size_t digit(const Key& key, int word, int shift) {
        return size_t(((word ? key.major() : key.minor()) >> shift) & 0xFF);
    }

    std::vector<Entry> entries_;
    std::vector<Entry> spare_;  // the radix sort's other half, kept between sorts
    size_t head_ = 0;  // the entries before it are no longer owed
    bool sorted_ = true;
};

}  // namespace velalink

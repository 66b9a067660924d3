// The owed work in the order of its keys, for a frame that enters every walk at
// once and then runs them in that order: a flat list, sorted only when its order
// is next asked for, where an ordered map would make and free a node for every
// walk of every frame. Entries are never taken out one by one: the caller's own
// record says whether an entry is still owed (live), and the ones that are not
// are dropped when the list is next sorted, or passed over at its head.
#pragma once

#include <algorithm>
#include <cstddef>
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
        if (sorted_ && entries_.size() > head_ && key < entries_.back().key) sorted_ = false;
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

    // The entries still owed, in order (a copy: running them may owe more).
    template <typename Live>
    void live_in_order(std::vector<Entry>& out, Live live) {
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
        entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return !live(e); }),
                       entries_.end());
    }

    template <typename Live>
    void order(Live live) {
        if (sorted_) return;
        compact(live);
        std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        sorted_ = true;
    }

    std::vector<Entry> entries_;
    size_t head_ = 0;  // the entries before it are no longer owed
    bool sorted_ = true;
};

}  // namespace velalink

// The send threads' slots waiting for a thread, the one whose messages a thread
// took longest ago first, and in the order they were made ready among those
// taken alike (never taken). With more clients than writes a frame allows, a
// hand-over lists the slots written since the last one in the walk's order, and
// that order changes every frame (least given first): a slot written early in
// one frame could then wait behind the others of its frame, a frame more than a
// round of writes. Taken longest ago first, the round is the same every time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velalink {

template <typename Slot>
class ReadySlots {
public:
    // taken: the number of the slot's last take (0: never taken); larger numbers are later takes.
    void push(Slot slot, uint64_t taken) {
        heap_.push_back(Entry{taken, ++made_ready_, slot});
        std::push_heap(heap_.begin(), heap_.end(), later);
    }
    bool empty() const { return heap_.empty(); }
    size_t size() const { return heap_.size(); }
    // Whether its next slot was taken before the other queue's next (made ready alike: not); neither is empty.
    // The numbers of takes are the same count in both.
    bool waited_longer(const ReadySlots& other) const { return heap_.front().taken < other.heap_.front().taken; }
    // The slot taken longest ago; the queue must not be empty.
    Slot pop() {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        const Slot slot = heap_.back().slot;
        heap_.pop_back();
        return slot;
    }

private:
    struct Entry {
        uint64_t taken;
        uint64_t made_ready;
        Slot slot;
    };
    // The heap's order: the entry that is to wait longer is the lesser.
    static bool later(const Entry& a, const Entry& b) {
        return a.taken != b.taken ? a.taken > b.taken : a.made_ready > b.made_ready;
    }
    std::vector<Entry> heap_;
    uint64_t made_ready_ = 0;
};

}  // namespace velalink

// Where received messages wait for the main thread once a drain has taken them
// from the normal queue: one queue for each connection slot, so that a client
// that keeps the main thread busy with its requests delays only itself. Each
// message's time on the main thread is charged to its slot; the drain serves the
// slot given least so far first (a slot that was idle starts from the least
// served, so a light client goes before heavy ones), and a slot that has spent
// its share of the frame interval waits for the next interval, as do all once
// their requests together spent the total share, even with the main thread
// idle: the frames come first, and a client flooding requests never takes more.
// Whoever waits is served first in the next interval by what it was given, so
// none waits without end. A slot's own messages keep their order, and a held
// slot's wait until it is released. Main thread only.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <deque>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/handover/frame_shares.hxx"

namespace velalink {

// The interval the slots' shares are of, what one slot's requests may take of it (as much as a session's
// walks may take), and what all slots' requests together may.
constexpr LONGLONG kRequestShareIntervalUs = kFrameShareIntervalUs;
constexpr LONGLONG kSlotRequestShareUs = kSessionFrameShareUs;
constexpr LONGLONG kAllRequestsShareUs = kAllRequestsFrameShareUs;

class SessionQueues {
public:
    SessionQueues() = default;
    SessionQueues(const SessionQueues&) = delete;
    SessionQueues& operator=(const SessionQueues&) = delete;

    // A message taken from the normal queue waits in its slot's queue.
    void add(IntrusiveRef<ReceivedMessage> message);
    // The next message to dispatch (its slot's first), or an empty reference when none may go now; now: the
    // performance counter. shared: within the shares (a drain's), else whatever they say (a message that a
    // waiting handler dispatches inside its own).
    IntrusiveRef<ReceivedMessage> next(LONGLONG now, bool shared = true);
    // The main thread's time (performance-counter ticks) a message of the slot took.
    void charge(int connection_index, LONGLONG ticks);
    // The slot's messages of that generation wait (those waiting now too) until released.
    void hold(int connection_index, DWORD generation);
    void release(int connection_index);
    // Whether the slot's messages of that generation are held.
    bool held(int connection_index, DWORD generation) const;
    // Whether a message may be dispatched now within the shares (held ones wait; reads the clock when every
    // slot waiting spent its share).
    bool ready() const;
    // Whether messages wait for the next interval's shares, and in how many microseconds it begins.
    bool waiting_for_shares(LONGLONG now, LONGLONG* next_interval_us) const;
    // Messages waiting in every slot's queue, held ones too.
    size_t waiting() const { return waiting_; }
    // What the slot was given so far (microseconds; tests).
    LONGLONG given_us(int connection_index) const;
    // The most one slot's requests, and all slots' together, took of one interval since the last call, and
    // the median over those intervals of the most one slot's took (microseconds); the record starts again.
    void take_most_spent_us(LONGLONG* slot_us, LONGLONG* all_us, LONGLONG* slot_median_us);
    void clear();

private:
    struct Slot {
        std::deque<IntrusiveRef<ReceivedMessage>> messages;
        bool held = false;
        DWORD held_generation = 0;
        LONGLONG given = 0;  // ticks, from the least served when it came
        LONGLONG spent = 0;  // ticks in the interval below
        unsigned long long interval = 0;
        bool entered = false;
        std::tuple<bool, LONGLONG, unsigned long long, int> key;  // over its share, given, order, index
    };
    Slot& slot(int connection_index);
    void enter(int connection_index, Slot& s);
    void leave(Slot& s);
    // The slot's key again, its node reused (a message's dispatch moves it twice).
    void rekey(int connection_index, Slot& s);
    void unhold_if_stale(int connection_index, Slot& s);
    void roll(LONGLONG now);
    bool within_shares() const;

    std::map<int, Slot> slots_;  // by connection index; a slot's entry lives as long as the server
    std::set<std::tuple<bool, LONGLONG, unsigned long long, int>> ready_;
    size_t waiting_ = 0;
    LONGLONG floor_ = 0;  // the given of the slot served last: where an idle slot starts again
    LONGLONG interval_start_ = 0;
    LONGLONG all_spent_ = 0;  // ticks of every slot in this interval
    LONGLONG most_slot_ = 0, most_all_ = 0;  // ticks, since the last take
    LONGLONG interval_most_slot_ = 0;        // ticks, in this interval
    std::vector<LONGLONG> interval_mosts_;   // of the intervals since the last take that had requests
    unsigned long long interval_ = 1, order_ = 0;
};

SessionQueues& session_queues();

// A piece of main-thread work that may run others inside it (a request that waits dispatches more messages):
// its own time is its whole time less theirs, so that every tick is charged once. Each kind of charge keeps
// one running sum of the nested time; construct at the start, own() once at the end.
class NestedTime {
public:
    explicit NestedTime(LONGLONG& nested) : nested_(nested), outer_(nested) { nested = 0; }
    NestedTime(const NestedTime&) = delete;
    NestedTime& operator=(const NestedTime&) = delete;
    // The whole time given; what is left of it once the work nested in it is taken off. The work this is
    // nested in sees the whole of it as nested.
    LONGLONG own(LONGLONG whole) {
        const LONGLONG inner = nested_;
        nested_ = outer_ + whole;
        return whole > inner ? whole - inner : 0;
    }

private:
    LONGLONG& nested_;
    LONGLONG outer_;
};

}  // namespace velalink

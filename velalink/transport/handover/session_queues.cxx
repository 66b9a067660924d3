#include "velalink/transport/handover/session_queues.hxx"

#include <algorithm>

#include "platform/threads/main_turn.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"

namespace velalink {

namespace {
LONGLONG ticks_of_us(LONGLONG us) { return us * platform::performance_counter_frequency() / 1000000; }
}  // namespace

SessionQueues::Slot& SessionQueues::slot(int connection_index) { return slots_[connection_index]; }

void SessionQueues::enter(int connection_index, Slot& s) {
    if (s.entered || s.held || s.messages.empty()) return;
    // An idle slot goes before the slots given more, never before the least served.
    if (s.given < floor_) s.given = floor_;
    if (s.interval != interval_) s.interval = interval_, s.spent = 0;
    s.key = {s.spent >= ticks_of_us(kSlotRequestShareUs), s.given, ++order_, connection_index};
    ready_.insert(s.key);
    s.entered = true;
}

void SessionQueues::leave(Slot& s) {
    if (!s.entered) return;
    ready_.erase(s.key);
    s.entered = false;
}

void SessionQueues::rekey(int connection_index, Slot& s) {
    if (!s.entered) return enter(connection_index, s);
    auto node = ready_.extract(s.key);
    if (s.given < floor_) s.given = floor_;
    if (s.interval != interval_) s.interval = interval_, s.spent = 0;
    s.key = {s.spent >= ticks_of_us(kSlotRequestShareUs), s.given, ++order_, connection_index};
    node.value() = s.key;
    ready_.insert(std::move(node));
}

void SessionQueues::unhold_if_stale(int connection_index, Slot& s) {
    // The slot serves another client now (or none): the hold was the one that left.
    if (s.held && CommServer_ConnectionGeneration(connection_index) != s.held_generation) s.held = false;
}

void SessionQueues::roll(LONGLONG now) {
    if (interval_start_ && now - interval_start_ < ticks_of_us(kRequestShareIntervalUs)) return;
    interval_start_ = now;
    all_spent_ = 0;
    if (interval_most_slot_ && interval_mosts_.size() < 4096) interval_mosts_.push_back(interval_most_slot_);
    interval_most_slot_ = 0;
    ++interval_;
    if (ready_.empty()) return;
    // Every share is whole again: the slots waiting are ordered by what they were given alone.
    std::set<std::tuple<bool, LONGLONG, unsigned long long, int>> waiting;
    waiting.swap(ready_);
    for (const auto& key : waiting) {
        Slot& s = slots_[std::get<3>(key)];
        s.entered = false;
        enter(std::get<3>(key), s);
    }
}

void SessionQueues::add(IntrusiveRef<ReceivedMessage> message) {
    const int index = message->connection_index;
    Slot& s = slot(index);
    unhold_if_stale(index, s);
    s.messages.push_back(std::move(message));
    ++waiting_;
    enter(index, s);
}

bool SessionQueues::within_shares() const {
    // The first waiting is over its share only when every slot waiting is.
    return !ready_.empty() && !std::get<0>(*ready_.begin()) && all_spent_ < ticks_of_us(kAllRequestsShareUs);
}

bool SessionQueues::ready() const {
    if (ready_.empty()) return false;
    if (within_shares()) return true;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart - interval_start_ >= ticks_of_us(kRequestShareIntervalUs);
}

bool SessionQueues::waiting_for_shares(LONGLONG now, LONGLONG* next_interval_us) const {
    if (ready_.empty() || within_shares()) return false;
    const LONGLONG left = interval_start_ + ticks_of_us(kRequestShareIntervalUs) - now;
    *next_interval_us = left > 0 ? left * 1000000 / platform::performance_counter_frequency() : 0;
    return true;
}

IntrusiveRef<ReceivedMessage> SessionQueues::next(LONGLONG now, bool shared) {
    roll(now);
    if (ready_.empty() || (shared && !within_shares())) return {};
    const int index = std::get<3>(*ready_.begin());
    Slot& s = slots_[index];
    IntrusiveRef<ReceivedMessage> message = std::move(s.messages.front());
    s.messages.pop_front();
    --waiting_;
    if (s.given > floor_) floor_ = s.given;
    // Its next message may go while this one is dispatched (a handler that waits takes more).
    if (s.messages.empty())
        leave(s);
    else
        rekey(index, s);
    return message;
}

void SessionQueues::charge(int connection_index, LONGLONG ticks) {
    auto found = slots_.find(connection_index);
    if (found == slots_.end()) return;
    Slot& s = found->second;
    if (s.interval != interval_) s.interval = interval_, s.spent = 0;
    s.spent += ticks;
    s.given += ticks;
    all_spent_ += ticks;
    if (s.spent > most_slot_) most_slot_ = s.spent;
    if (s.spent > interval_most_slot_) interval_most_slot_ = s.spent;
    if (all_spent_ > most_all_) most_all_ = all_spent_;
    if (s.entered) rekey(connection_index, s);
}

void SessionQueues::hold(int connection_index, DWORD generation) {
    // A closed client's (generation 0): what it sent before the close goes on, its session ends after it.
    if (generation == 0) return;
    Slot& s = slot(connection_index);
    leave(s);
    s.held = true;
    s.held_generation = generation;
}

void SessionQueues::release(int connection_index) {
    auto found = slots_.find(connection_index);
    if (found == slots_.end()) return;
    found->second.held = false;
    enter(connection_index, found->second);
}

bool SessionQueues::held(int connection_index, DWORD generation) const {
    auto found = slots_.find(connection_index);
    return found != slots_.end() && found->second.held && found->second.held_generation == generation;
}

LONGLONG SessionQueues::given_us(int connection_index) const {
    auto found = slots_.find(connection_index);
    return found == slots_.end() ? 0 : found->second.given * 1000000 / platform::performance_counter_frequency();
}

void SessionQueues::take_most_spent_us(LONGLONG* slot_us, LONGLONG* all_us, LONGLONG* slot_median_us) {
    const LONGLONG frequency = platform::performance_counter_frequency();
    *slot_us = most_slot_ * 1000000 / frequency;
    *all_us = most_all_ * 1000000 / frequency;
    most_slot_ = most_all_ = 0;
    *slot_median_us = 0;
    if (interval_mosts_.empty()) return;
    auto middle = interval_mosts_.begin() + interval_mosts_.size() / 2;
    std::nth_element(interval_mosts_.begin(), middle, interval_mosts_.end());
    *slot_median_us = *middle * 1000000 / frequency;
    interval_mosts_.clear();
}

void SessionQueues::clear() {
    ready_.clear();
    slots_.clear();
    waiting_ = 0;
    floor_ = 0;
    all_spent_ = 0;
    most_slot_ = most_all_ = interval_most_slot_ = 0;
    interval_mosts_.clear();
}

SessionQueues& session_queues() {
    static SessionQueues queues;
    return queues;
}

}  // namespace velalink

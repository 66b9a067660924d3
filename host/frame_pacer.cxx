#include "host/frame_pacer.hxx"

#include <winternl.h>

#include <algorithm>

namespace host {

FramePacer::FramePacer() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    frequency_ = f.QuadPart > 0 ? f.QuadPart : 1;
    spin_ = frequency_ / 1000;  // a millisecond
    // Each look at the thread's queue is a wineserver call, which under load takes up to a tenth of a
    // millisecond: a request that arrives meanwhile waits for it. Looked at every 50 microseconds, the spin
    // spent most of its time there, and a request waited 30 us at the median to be seen, 5 without.
    queue_look_every_ = frequency_ / 1000;
    sleeping_look_ = frequency_ * 3 / 1000;
    spare_every_ = frequency_ / 10;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    query_ = ntdll ? reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                   : nullptr;
}

// The idle time (100 ns units) of the processors the process may run on, summed; false when not known.
bool FramePacer::idle_time(LONGLONG* idle) const {
    DWORD_PTR mine = 0, system = 0;
    if (!query_ || !GetProcessAffinityMask(GetCurrentProcess(), &mine, &system)) return false;
    SYSTEM_PROCESSOR_PERFORMANCE_INFORMATION each[sizeof(DWORD_PTR) * 8];
    ULONG got = 0;
    if (query_(SystemProcessorPerformanceInformation, each, sizeof each, &got) != 0) return false;
    *idle = 0;
    for (size_t i = 0; i < got / sizeof each[0] && i < sizeof(DWORD_PTR) * 8; ++i)
        if (mine & (DWORD_PTR(1) << i)) *idle += each[i].IdleTime.QuadPart;
    return true;
}

bool FramePacer::processor_to_spare(LONGLONG at) {
    if (at - spare_read_ < spare_every_) return spare_;
    LONGLONG idle = 0;
    if (!idle_time(&idle)) return spare_ = true;  // not known: as before
    // Over the last tenth of a second, at least one processor's worth of idle time (100 ns units).
    const LONGLONG elapsed = (at - spare_read_) * 10000000 / frequency_;
    if (spare_read_) spare_ = idle - spare_idle_ >= elapsed;
    spare_read_ = at, spare_idle_ = idle;
    return spare_;
}

void FramePacer::set_rate(unsigned frames_per_second) {
    rate_ = frames_per_second;
    interval_ = frames_per_second ? frequency_ / frames_per_second : 0;
    next_ = 0;
}

LONGLONG FramePacer::now() const {
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

void FramePacer::tell_due(LONGLONG at) const {
    if (frame_due_ && next_) frame_due_(next_ > at ? static_cast<DWORD>((next_ - at) * 1000000 / frequency_) : 0);
}

namespace {

// The most and the median of the ticks, in microseconds; the list starts again.
void take_us(std::vector<LONGLONG>& ticks, LONGLONG frequency, LONGLONG* most, LONGLONG* median) {
    *most = *median = 0;
    if (ticks.empty()) return;
    auto middle = ticks.begin() + ticks.size() / 2;
    std::nth_element(ticks.begin(), middle, ticks.end());
    *median = *middle * 1000000 / frequency;
    *most = *std::max_element(ticks.begin(), ticks.end()) * 1000000 / frequency;
    ticks.clear();
}

}  // namespace

void FramePacer::take_late_starts_us(LONGLONG* most, LONGLONG* median) {
    take_us(late_starts_, frequency_, most, median);
}

void FramePacer::take_late_work_us(LONGLONG* began_most, LONGLONG* began_median, LONGLONG* ended_most,
                                   LONGLONG* ended_median) {
    take_us(late_work_began_, frequency_, began_most, began_median);
    take_us(late_work_ended_, frequency_, ended_most, ended_median);
}

void FramePacer::look_counts(unsigned* looks, double* ms, unsigned* queue_looks, unsigned* sleeping_looks) const {
    *looks = looks_, *queue_looks = queue_looks_, *sleeping_looks = sleeping_looks_;
    *ms = static_cast<double>(look_ticks_) * 1000 / static_cast<double>(frequency_);
}

void FramePacer::note_late_work() {
    LONGLONG began = 0, ended = 0;
    if (last_work_) last_work_(&began, &ended);
    // A piece before the previous frame ended, or within it, is none of this frame's.
    if (began < frame_ended_) began = ended = 0;
    late_work_began_.push_back(began > next_ ? began - next_ : 0);
    late_work_ended_.push_back(ended > next_ ? ended - next_ : 0);
}

bool FramePacer::frame_due() {
    if (!interval_) return true;
    LONGLONG at = now();
    // Right after input, more is likely: look for it before the wait for input. Requests that come
    // meanwhile wait for the look, not for a posted wake-up (a wineserver round trip each side, and a turn
    // of the loop). For a millisecond the look turns without giving up the processor, so that a quick
    // exchange is answered at once; with the library's sleep it goes on, sleeping until a request comes,
    // for as long again and once more: an answer that took longer on a busy machine brings its client's
    // next request then, and a sleep costs no processor. The thread's queue is the wineserver's, and every
    // look a call to it that the I/O threads' calls wait behind and in which the hand-over is not seen:
    // with the hand-over looked at on every pass, the queue is looked at once a millisecond (the loop's own
    // look counts, right after the pacer returned).
    // A thread that turns takes a processor from the I/O threads, the wineserver and the clients it waits for:
    // on a machine without one to spare the turning look made a quick exchange's every step wait for one
    // (2.4x slower with four busy programs on six processors). So the look turns only while the processors
    // the host may use had one's worth of idle time over the last tenth of a second; else it sleeps from
    // its start.
    bool input = false, took = false;  // took: the look's input was requests the library dispatched
    const bool sleeps = awake_ && await_;
    const LONGLONG look = sleeps ? std::max(sleeping_look_, spin_) : spin_;
    const LONGLONG look_began = at;
    const auto in_look = [&](LONGLONG t) { return next_ && t < next_ && last_input_ && t - last_input_ < look; };
    const LONGLONG spin = sleeps && in_look(at) && !processor_to_spare(at) ? 0 : spin_;
    bool looked = false;
    for (; in_look(at); at = now()) {
        if (!looked && spin == 0) ++sleeping_looks_;
        looked = true;
        // What the look dispatches ends by the frame's due time: a client's requests never delay a frame.
        if (awake_ && awake_(static_cast<DWORD>((next_ - at) * 1000000 / frequency_))) {
            input = took = true;
            break;
        }
        const bool sleeping = sleeps && at - last_input_ >= spin;
        if (!awake_ || at - queue_looked_ >= queue_look_every_) {
            queue_looked_ = at;
            ++queue_looks_;
            if (HIWORD(GetQueueStatus(QS_ALLINPUT))) {
                input = true;
                break;
            }
        }
        if (sleeping) {
            const LONGLONG until = std::min({queue_looked_ + queue_look_every_, next_, last_input_ + look});
            if (until > at) await_(static_cast<DWORD>((until - at) * 1000000 / frequency_));
        }
    }
    if (looked) ++looks_, look_ticks_ += at - look_began;
    // The loop's turn comes straight back here: the look is held over it, and what arrives meanwhile waits
    // for the next look rather than posting its wake-up (a wineserver round trip on the I/O thread, and one
    // and a turn of the loop on this one).
    if (took && turns_)
        turns_();
    else if (waits_)
        waits_();
    if (input) return last_input_ = queue_looked_ = at, tell_due(at), false;
    if (next_ && at < next_) {
        // Rounded up: a wait that ends early would only cost another turn of the loop.
        const DWORD ms = static_cast<DWORD>(((next_ - at) * 1000 + frequency_ - 1) / frequency_);
        const DWORD woke = MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0)  // the loop handles it first
            return last_input_ = queue_looked_ = now(), tell_due(last_input_), false;
        if (woke == WAIT_FAILED) Sleep(ms);                             // still paced, only deaf to input
        at = now();
        if (at < next_) return tell_due(at), false;
    }
    if (next_ && late_starts_.size() < 100000) {
        late_starts_.push_back(at > next_ ? at - next_ : 0);
        note_late_work();
    }
    // Frames keep their schedule; after a stall of more than a frame the schedule starts again, without a burst.
    next_ = next_ && at - next_ < interval_ ? next_ + interval_ : at + interval_;
    tell_due(at);
    return true;
}

}  // namespace host

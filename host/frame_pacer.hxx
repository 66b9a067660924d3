// The host's frame pacing. The library's main loop calls the host's frame
// callback on every turn and never sleeps while the application is visible;
// left alone, an idle host would run thousands of frames a second. The pacer
// lets the frame callback run at most a chosen number of frames a second and
// spends the time in between waiting for the main thread's input, so that
// whatever is posted to it (a VelaLink hand-over, the urgent queue's wake-up,
// window input, a timer) is handled at once, not at the next frame.
#pragma once

#include <windows.h>

#include <vector>

namespace host {

class FramePacer {
public:
    FramePacer();
    // Frames a second; 0 runs a frame on every turn of the loop (unpaced).
    void set_rate(unsigned frames_per_second);
    unsigned rate() const { return rate_; }
    // True when a frame is due now. Otherwise waits until it is due or input
    // reaches the thread's queue; false when input came first: the loop
    // handles it and the frame callback asks again. For a while after input
    // it looks for more (a millisecond without sleeping, then with the
    // library's sleep two more, sleeping until a request comes), so that a
    // client in a quick exchange is answered without a posted wake-up's delay.
    // While the host's processors have none to spare the looks sleep from
    // their start.
    bool frame_due();
    // The library's hand-over: while the pacer looks for input (before its wait for input) it says the main
    // thread is awake (awake also dispatches the requests that wait until the frame is due, the microseconds it
    // is given; true when it did), and before it waits or returns that it no longer looks. Without them
    // every request posts its wake-up.
    using Awake = BOOL(__stdcall*)(DWORD frame_due_us);
    using Waits = void(__stdcall*)();
    void set_hand_over(Awake awake, Waits waits) { awake_ = awake, waits_ = waits; }
    // The library's sleep within a look: until a request reaches the main thread, at most the microseconds
    // given; true when one came. Without it the look ends after its millisecond without sleeping.
    using Await = BOOL(__stdcall*)(DWORD wait_us);
    void set_await(Await await) { await_ = await; }
    // The library's hold of a look over the main loop's turn: called in place of waits when the pacer returns
    // for the input its look took, so that what arrives before the next look posts no wake-up (the loop
    // ends the look where the main thread goes elsewhere). Without it the pacer calls waits.
    void set_turns(Waits turns) { turns_ = turns; }
    // The library's main loop: told, each time the pacer returns, when the next frame is due (microseconds
    // from now), so that its next turn's messages end by then.
    using FrameDue = void(__stdcall*)(DWORD frame_due_us);
    void set_frame_due(FrameDue due) { frame_due_ = due; }
    // How late past their due time the frames since the last call started, in microseconds: the most and
    // the median.
    void take_late_starts_us(LONGLONG* most, LONGLONG* median);
    // The library's latest piece of client work (counter values it began and ended at). Before each frame
    // the pacer looks at the last piece since the previous frame ended: how far past the frame's due time
    // it began is what the library's drains control (they stop by the due time); a frame late beyond that
    // is one the machine held back, or a piece that began in time and ran on.
    using LastWork = void(__stdcall*)(LONGLONG* began, LONGLONG* ended);
    void set_last_work(LastWork last) { last_work_ = last; }
    // The host's frame has run: later pieces of client work come before the next frame.
    void frame_ended() { frame_ended_ = now(); }
    // How far past their due time the last pieces of client work before the frames since the last call
    // began and ended (0 for a frame with none past it), in microseconds: the most and the median of each.
    void take_late_work_us(LONGLONG* began_most, LONGLONG* began_median, LONGLONG* ended_most,
                           LONGLONG* ended_median);

    // The looks for input after input so far, the milliseconds they took, how often they looked at the
    // thread's queue (a wineserver call each), and the looks that slept from their start (no processor to spare).
    void look_counts(unsigned* looks, double* ms, unsigned* queue_looks, unsigned* sleeping_looks) const;

private:
    LONGLONG now() const;
    void tell_due(LONGLONG at) const;
    void note_late_work();

    unsigned rate_ = 0;
    LONGLONG frequency_ = 1, interval_ = 0, next_ = 0;
    LONGLONG spin_ = 0, last_input_ = 0;  // how long to look for input without sleeping after input
    LONGLONG queue_look_every_ = 0;  // while the hand-over is looked at on every pass of the look
    LONGLONG sleeping_look_ = 0;      // how long to look with the library's sleep
    unsigned looks_ = 0, queue_looks_ = 0, sleeping_looks_ = 0;
    LONGLONG look_ticks_ = 0;
    // Whether the host's processors had one to spare, read again every spare_every_ ticks.
    using Query = LONG(WINAPI*)(int information_class, void* information, ULONG length, ULONG* returned);
    Query query_ = nullptr;
    bool idle_time(LONGLONG* idle) const;
    bool processor_to_spare(LONGLONG at);
    LONGLONG spare_every_ = 0, spare_read_ = 0, spare_idle_ = 0;
    bool spare_ = true;
    LONGLONG queue_looked_ = 0;  // when the thread's queue was last looked at
    Awake awake_ = nullptr;
    Waits waits_ = nullptr;
    Await await_ = nullptr;
    Waits turns_ = nullptr;
    FrameDue frame_due_ = nullptr;
    LastWork last_work_ = nullptr;
    LONGLONG frame_ended_ = 0;
    std::vector<LONGLONG> late_starts_;  // counter ticks past the due time, one a frame
    std::vector<LONGLONG> late_work_began_, late_work_ended_;  // the same for the last piece of client work
};

}  // namespace host

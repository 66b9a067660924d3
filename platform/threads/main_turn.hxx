// The main loop's turn as work on the main thread sees it: what one turn may
// spend on messages before its idle step, so that a handler that takes
// messages of its own (the hand-over's drain) stops when the turn is spent.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace platform {

// The performance counter's ticks a second, read once (never 0).
LONGLONG performance_counter_frequency();

// What one turn may spend on messages before its idle step (microseconds).
constexpr LONGLONG kTurnMessageBudgetUs = 4000;
// What a turn may spend on messages when the host's frame is due sooner (or already): frames that take
// longer than their interval would otherwise leave one message a frame, and input would pile up.
constexpr LONGLONG kTurnLeastMessageUs = 1000;

// The main loop: a turn's messages start (at that performance-counter value) and end, at the turn's
// budget or at the frame's due time, whichever comes first, but not before kTurnLeastMessageUs.
void main_turn_begin(LONGLONG counter);
// The host's next frame is due at that counter value: the next turn's messages end by then (one turn).
void main_turn_frame_due(LONGLONG counter);
void main_turn_end();
// Whether a turn's messages are being handled and have spent the budget by the
// counter value now; false outside a turn.
bool main_turn_spent(LONGLONG now);

// Main thread: a look for input that its owner (the transport's hand-over) holds while the main loop takes a
// turn between two looks, so that what arrives meanwhile is left for the next look and posts no wake-up. The
// loop ends it (main_look_leave) wherever the main thread goes elsewhere than straight back to the look: a
// window message it dispatches (a handler may run a loop of its own, or wait), a turn whose idle step ran
// no frame, the loop's end. main_look_hold records the function that ends the look (once; null: none held).
void main_look_hold(void (*end)());
// The look's owner: the look resumed, or it ended it itself; the loop has nothing to end.
void main_look_release();
// The main loop: ends a held look (its end is called once, here); nothing when none is held.
void main_look_leave();

// Main thread: work that must end by a performance-counter value (the host's look for input, which must
// leave its frame on time) is a turn that ends then, or earlier when it runs within a turn that does.
class MainTurnUntil {
public:
    explicit MainTurnUntil(LONGLONG end);
    ~MainTurnUntil();
    MainTurnUntil(const MainTurnUntil&) = delete;
    MainTurnUntil& operator=(const MainTurnUntil&) = delete;

private:
    LONGLONG saved_;
};

}  // namespace platform

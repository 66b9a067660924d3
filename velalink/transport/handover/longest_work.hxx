// The longest single piece of client work the main thread did since it was
// last asked (a request, a walk of requests, the close poll), for the host's
// frame stats: so that what took a frame can be named; and when the latest
// piece began and ended, so that the host can tell work that began past its
// frame's due time from a frame the machine held back.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

namespace velalink {

// How a piece's number is shown.
enum class WorkNumber { None, Decimal, Hex };

// One piece of work that ended at that performance-counter value and took `ticks` of it; what: a static text.
// The caller gives the end it already read: a reading is a system call under Wine.
void longest_work_note(LONGLONG ended, LONGLONG ticks, const char* what, int64_t number,
                       WorkNumber shown = WorkNumber::Decimal);

// Times one piece from construction to destruction.
class TimedWork {
public:
    TimedWork(const char* what, int64_t number = -1, WorkNumber shown = WorkNumber::None);
    ~TimedWork();
    TimedWork(const TimedWork&) = delete;
    TimedWork& operator=(const TimedWork&) = delete;

private:
    const char* what_;
    int64_t number_;
    WorkNumber shown_;
    LONGLONG began_;
};

}  // namespace velalink

// The main thread's frame interval as the shares of it are counted, and what
// one session may take of it: a session's requests as the hand-over drains
// them, and its walks as the request engine runs them, have the same share.
#pragma once

#include <winsock2.h>
#include <windows.h>

namespace velalink {

// The frame interval the shares are of (60 frames a second).
constexpr LONGLONG kFrameShareIntervalUs = 16667;
// What one session's requests, and apart from them its walks, may take of it.
constexpr LONGLONG kSessionFrameShareUs = 2000;
// What all sessions' requests together may take of it (their walks have a total of their own): the rest is
// the frame's, whatever the clients send. Not less: at 5 ms, 1024 clients' set-up requests waited seconds behind
// one another, and their answers with them.
constexpr LONGLONG kAllRequestsFrameShareUs = 12000;

}  // namespace velalink

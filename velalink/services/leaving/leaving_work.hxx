// What ended sessions leave behind goes a piece at a time: removing a session's
// 1000 objects at once held the main thread for 6 to 35 ms, closing its 16 view
// windows 8 to 43 ms. One piece goes as the session ends, the rest on the frames
// after it, each frame taking pieces while one session's share of a frame
// interval allows (one piece at least). What is still leaving counts towards its
// bounds until gone; the flight's unload and the server's stop take the rest at
// once. Main thread.
#pragma once

#include <cstddef>
#include <memory>

namespace velalink {

enum class LeavingKind { ClientObjects, Thermals, Views };

// One ended session's things of one kind.
class LeavingWork {
public:
    virtual ~LeavingWork() = default;
    // One bounded piece of the release.
    virtual void LeavePiece() = 0;
    // Everything left goes now.
    virtual void LeaveAll() = 0;
    // What is still to go (it counts towards its bounds meanwhile).
    virtual size_t size() const = 0;
};

// The work leaves: one piece now, the rest on the frames after, in the order the sessions ended.
void leaving_add(LeavingKind kind, std::unique_ptr<LeavingWork> work);
// What of the kind is still to go, of every ended session.
size_t leaving_count(LeavingKind kind);
// Everything of the kind goes now.
void leaving_all(LeavingKind kind);

}  // namespace velalink

// Keeping a window's private block and object alive while a dispatch that reached
// outside code (a rectangle's callback, a filter, the host) is under way. A window
// closed by such a call is let go at once (its record no longer names the block),
// but the block and the object are freed only when the last dispatch holding them
// has ended, so that the code returning through them never writes freed memory.
#pragma once

#include "shell/windows/awind_data.hxx"

namespace shell {

class WindowHold {
public:
    explicit WindowHold(AWINDDATA* data);  // null holds nothing
    ~WindowHold();
    WindowHold(const WindowHold&) = delete;
    WindowHold& operator=(const WindowHold&) = delete;
    // The window closed, or its object went, since the hold began.
    bool gone() const;

private:
    AWINDDATA* data_;
};

// True when the held block's window closed or its object went; false for a block not held.
bool window_gone(const AWINDDATA* data);
// The block's last word: freed now, or by the last hold's end when one holds it.
// True when it was deferred.
bool window_block_defer(AWINDDATA* data);
// The object of a block that is going: deleted now, or by the last hold's end.
void window_object_release(AWINDDATA* data, ChildWindow* object);
// Blocks held by dispatches under way: 0 once every dispatch has ended.
int window_holds_active();

}  // namespace shell

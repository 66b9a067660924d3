#include "shell/windows/window_life.hxx"

#include <algorithm>
#include <vector>

#include "shell/windows/child_window.hxx"

namespace shell {
namespace {

// One held block; main thread only, like every window.
struct Held {
    AWINDDATA* data;
    int holds;
    bool block_closed;     // app_window_close or app_window_dialog_close ran
    ChildWindow* object;   // the object that went, to be deleted
};
std::vector<Held> g_held;

Held* find(const AWINDDATA* data) {
    for (Held& h : g_held)
        if (h.data == data) return &h;
    return nullptr;
}

}  // namespace

WindowHold::WindowHold(AWINDDATA* data) : data_(data) {
    if (!data_) return;
    if (Held* h = find(data_))
        ++h->holds;
    else
        g_held.push_back({data_, 1, false, nullptr});
}

WindowHold::~WindowHold() {
    Held* h = data_ ? find(data_) : nullptr;
    if (!h || --h->holds > 0) return;
    const Held last = *h;
    g_held.erase(g_held.begin() + (h - g_held.data()));
    delete last.object;
    if (last.block_closed) awind_data_free(last.data);
}

bool WindowHold::gone() const { return window_gone(data_); }

bool window_gone(const AWINDDATA* data) {
    const Held* h = data ? find(data) : nullptr;
    return h && (h->block_closed || h->object);
}

bool window_block_defer(AWINDDATA* data) {
    Held* h = find(data);
    if (!h) return false;
    h->block_closed = true;
    return true;
}

void window_object_release(AWINDDATA* data, ChildWindow* object) {
    if (!object) return;
    object->release();
    Held* h = find(data);
    if (!h || h->object) {
        delete object;
        return;
    }
    h->object = object;
}

int window_holds_active() { return static_cast<int>(g_held.size()); }

}  // namespace shell

#include "velalink/services/cameras/client_views.hxx"

#include <algorithm>
#include <map>
#include <vector>

#include "appframe/windows.h"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/session_bounds.hxx"

namespace velalink {
namespace {

// A window is known by its record, its camera and its window handle: a record
// freed and reused for another view seldom gets the same camera, and a handle
// carries a reuse count.
struct OwnedView {
    AWIND* record;
    void* camera;
    HWND hwnd;
};

std::map<int32_t, std::vector<OwnedView>>& views() {
    static std::map<int32_t, std::vector<OwnedView>> by_client;
    return by_client;
}

// The 3D view windows open now.
std::vector<AWIND*> open_windows() {
    AWIND** list = nullptr;
    DWORD count = 0;
    std::vector<AWIND*> open;
    if (window_list_get(&list, &count, WINDOW_TYPE_VIEW3D) == 0 && list) open.assign(list, list + count);
    window_list_free(&list);
    return open;
}

bool still_open(const OwnedView& view, const std::vector<AWIND*>& open) {
    // The record is only read once the module lists it again.
    return std::find(open.begin(), open.end(), view.record) != open.end() && view.record->view == view.camera &&
           app_window_hwnd_get(view.record) == view.hwnd;
}

// Forgets the client's views that are no longer open.
void prune(std::vector<OwnedView>& mine) {
    const std::vector<AWIND*> open = open_windows();
    std::erase_if(mine, [&](const OwnedView& view) { return !still_open(view, open); });
}

void close_views(std::vector<OwnedView>& mine) {
    prune(mine);
    const std::vector<OwnedView> closing = std::move(mine);
    mine.clear();
    for (const OwnedView& view : closing) view_window_close(view.record);
}

// The module's camera deletions in one piece (deleting a session's 64 definitions and 256 instances took
// about 1 ms under Wine).
constexpr size_t kCameraDeletionsAPiece = 64;

// An ended client's views, one window a piece (closing one took 0.5 to 2.7 ms under Wine), then its camera
// list, a few deletions a piece.
class LeavingViews : public LeavingWork {
public:
    LeavingViews(std::vector<OwnedView> views, std::unique_ptr<ClientCameraList> cameras)
        : views_(std::move(views)), cameras_(std::move(cameras)) {}

    void LeavePiece() override {
        prune(views_);  // a window closed meanwhile is not closed again
        if (!views_.empty()) {
            const OwnedView view = views_.front();
            views_.erase(views_.begin());
            view_window_close(view.record);
        } else if (cameras_) {
            cameras_->DeleteSome(kCameraDeletionsAPiece);
            if (cameras_->empty()) cameras_.reset();
        }
    }
    void LeaveAll() override {
        close_views(views_);
        cameras_.reset();
    }
    size_t size() const override { return views_.size() + (cameras_ ? cameras_->entries().size() : 0); }

private:
    std::vector<OwnedView> views_;
    std::unique_ptr<ClientCameraList> cameras_;
};

}  // namespace

bool client_views_room(int32_t client_number) {
    auto found = views().find(client_number);
    size_t mine = 0;
    if (found != views().end()) {
        prune(found->second);
        mine = found->second.size();
    }
    return !refused_at_bounds(mine, kMaxViewsPerSession, open_windows().size(), kMaxOpenViewWindows);
}

void client_views_add(int32_t client_number, AWIND* window) {
    if (!window) return;
    client_views_forget(window);  // a record another session held is now this one's
    views()[client_number].push_back(OwnedView{window, window->view, app_window_hwnd_get(window)});
}

void client_views_forget(AWIND* window) {
    for (auto& [client, mine] : views())
        std::erase_if(mine, [window](const OwnedView& view) { return view.record == window; });
}

void client_views_leave(int32_t client_number, std::unique_ptr<ClientCameraList> cameras) {
    std::vector<OwnedView> mine;
    auto found = views().find(client_number);
    if (found != views().end()) {
        mine = std::move(found->second);
        views().erase(found);
    }
    if (cameras && cameras->empty()) cameras.reset();
    leaving_add(LeavingKind::Views, std::make_unique<LeavingViews>(std::move(mine), std::move(cameras)));
}

void client_views_leave_all() { leaving_all(LeavingKind::Views); }

void client_views_close_all() {
    client_views_leave_all();
    for (auto& [client, mine] : views()) close_views(mine);
}

}  // namespace velalink

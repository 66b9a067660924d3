// Z-order layers: keys, order queries, bringing to the front, restacking and covers.
#include "modules/viewwindow.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_layers.hxx"

namespace {

using window_test::WindowFixture;
using LayersTest = WindowFixture;

class Answer : public IViewState {
public:
    explicit Answer(BOOL hidden) : hidden_(hidden) {}
    BOOL STDMETHODCALLTYPE IsHiddenFromOrder() override { return hidden_; }
    BOOL STDMETHODCALLTYPE IsSnapTarget() override { return FALSE; }

private:
    BOOL hidden_;
};

AWIND* at(DWORD layer, int n) {
    AWIND* window = reinterpret_cast<AWIND*>(1);
    return app_window_order_get_all(&window, layer, n) == 0 ? window : nullptr;
}

// The child windows of a device window, top first.
std::vector<HWND> stacking(HWND parent) {
    std::vector<HWND> children;
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) children.push_back(w);
    return children;
}

HWND child(AWIND* window) { return app_window_hwnd_get(window); }

TEST_F(LayersTest, LayersKeepDescendingKeysAndTheNewestWindowOnTop) {
    AWIND* a = record(5);
    AWIND* b = record(9);
    AWIND* c = record(5);
    ASSERT_EQ(0, app_window_open(a));
    ASSERT_EQ(0, app_window_open(b));
    ASSERT_EQ(0, app_window_open(c));
    const shell::LayerTable& layers = shell::window_layers();
    ASSERT_EQ(2, layers.count);
    EXPECT_EQ(9u, layers[0].key);
    EXPECT_EQ(5u, layers[1].key);
    EXPECT_EQ(b, at(9, 0));
    EXPECT_EQ(c, at(5, 0));
    EXPECT_EQ(a, at(5, 1));
    EXPECT_EQ(nullptr, at(5, 2));  // beyond the layer: -1 and a null record
    EXPECT_EQ(nullptr, at(7, 0));  // no such layer
    // Adding a window already in its layer changes nothing.
    shell::window_order_add(a);
    EXPECT_EQ(2, layers[1].count);
}

TEST_F(LayersTest, TheLastCloseFreesTheTableAndTheNextOpenBuildsItAgain) {
    AWIND* a = record(5);
    AWIND* b = record(0x6000);
    ASSERT_EQ(0, app_window_open(a));
    ASSERT_EQ(0, app_window_open(b));
    HRGN scratch = shell::layer_scratch_region(0);
    app_window_close(b);
    EXPECT_EQ(1, shell::window_layers().count);
    EXPECT_NE(0u, GetObjectType(scratch));
    app_window_close(a);
    EXPECT_EQ(0, shell::window_layers().count);
    EXPECT_EQ(0, shell::window_layers().capacity);
    EXPECT_EQ(0u, GetObjectType(scratch));  // deleted with the last layer
    EXPECT_EQ(nullptr, a->private_data);
    ASSERT_EQ(0, app_window_open(a));
    EXPECT_EQ(a, at(5, 0));
}

TEST_F(LayersTest, OrderGetCountsOnlyShownWindowsTheViewStateLists) {
    Answer listed(FALSE), hidden(TRUE);
    void* listed_state[2] = {nullptr, &listed};
    void* hidden_state[2] = {nullptr, &hidden};
    AWIND* plain = record(5);                           // shown, no view state
    AWIND* unlisted = record(5);                        // shown, hidden from the lists
    AWIND* not_shown = record(5, 0);                    // listed but not shown
    AWIND* first = record(5);                           // shown and listed
    AWIND* second = record(5);
    unlisted->view_state = hidden_state;
    not_shown->view_state = first->view_state = second->view_state = listed_state;
    for (AWIND* w : {second, first, not_shown, unlisted, plain}) ASSERT_EQ(0, app_window_open(w));
    // Top first: plain, unlisted, not_shown, first, second.
    AWIND* found = nullptr;
    EXPECT_EQ(0, app_window_order_get(&found, 5, 0));
    EXPECT_EQ(first, found);
    EXPECT_EQ(0, app_window_order_get(&found, 5, 1));
    EXPECT_EQ(second, found);
    EXPECT_EQ(-1, app_window_order_get(&found, 5, 2));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(plain, at(5, 0));
}

TEST_F(LayersTest, RestackingFollowsLayersWithOverlaysBelowTheirLayer) {
    AWIND* low = open_on_device(0, 0, 0, 50, 50, 5);
    AWIND* high = open_on_device(0, 0, 0, 50, 50, 9);
    AWIND* hidden = open_on_device(0, 0, 0, 50, 50, 9, 0);
    AWIND* overlay = open_on_device(0, 0, 0, 50, 50, 9, AWIND_FLAG_SHOWN | AWIND_FLAG_OVERLAY);
    // Layer 9 holds overlay, hidden, high (top first); layer 5 holds low.
    SetWindowPos(child(low), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    shell::window_order_apply();
    const std::vector<HWND> order = stacking(device_window(0));
    ASSERT_EQ(4u, order.size());
    EXPECT_EQ(child(high), order[0]);
    EXPECT_EQ(child(overlay), order[1]);
    EXPECT_EQ(child(low), order[2]);
    EXPECT_EQ(child(hidden), order[3]);  // not shown: left where it was
}

TEST_F(LayersTest, ToFrontMovesTheRecordToIndexZeroAndRestacks) {
    AWIND* a = open_on_device(0, 0, 0, 50, 50);
    AWIND* b = open_on_device(0, 0, 0, 50, 50);
    AWIND* c = open_on_device(0, 0, 0, 50, 50);
    EXPECT_EQ(0, app_window_to_front(a));
    EXPECT_EQ(a, at(5, 0));
    EXPECT_EQ(c, at(5, 1));
    EXPECT_EQ(b, at(5, 2));
    EXPECT_EQ((std::vector<HWND>{child(a), child(c), child(b)}), stacking(device_window(0)));
    // Already at the front: restacked all the same.
    SetWindowPos(child(a), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(0, app_window_to_front(a));
    EXPECT_EQ(child(a), stacking(device_window(0))[0]);
}

TEST_F(LayersTest, ToFrontRefusesNullHostAndClosedRecords) {
    AWIND* host = open_on_device(0, 0, 0, 50, 50, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_VIEW_HOST);
    AWIND* closed = record(5);
    EXPECT_EQ(-1, app_window_to_front(nullptr));
    EXPECT_EQ(-1, app_window_to_front(host));
    EXPECT_EQ(-1, app_window_to_front(closed));
}

TEST_F(LayersTest, CoverRegionsHoldWhatCoveringWindowsAboveTake) {
    AWIND* bottom = open_on_device(0, 0, 0, 300, 300, 5);
    AWIND* keyed = open_on_device(0, 200, 200, 50, 50, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_COLOUR_KEYED);
    AWIND* see_through = open_on_device(0, 0, 250, 50, 50, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_SEE_THROUGH);
    AWIND* top = open_on_device(0, 100, 100, 50, 50, 9);
    shell::window_order_apply();
    RECT box;
    EXPECT_EQ(NULLREGION, GetRgnBox(shell::data_of(top)->cover_region, &box));
    EXPECT_EQ(SIMPLEREGION, GetRgnBox(shell::data_of(keyed)->cover_region, &box));
    EXPECT_EQ((RECT{100, 100, 150, 150}), box);
    // The colour-keyed and see-through windows cover nothing below them.
    EXPECT_EQ(SIMPLEREGION, GetRgnBox(shell::data_of(bottom)->cover_region, &box));
    EXPECT_EQ((RECT{100, 100, 150, 150}), box);
    EXPECT_EQ(NULLREGION, GetRgnBox(shell::data_of(see_through)->cover_region, &box));
}

}  // namespace

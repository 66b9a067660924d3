// The drawing walk as the 2D graphics stand-in records it, presenting, showing
// back buffers and the drag outline.
#include <algorithm>

#include "modules/graphics2d.h"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_frame.hxx"
#include "shell/windows/window_hooks.hxx"

namespace {

using window_test::WindowFixture;
using Log = std::vector<std::string>;

std::vector<std::pair<int, BOOL>> g_modes;
BOOL g_in_size_move = FALSE;

void APPFRAME_CALL draw(AWIND* window, void* pointer) {
    const bool zero = pointer && *static_cast<DWORD*>(pointer) == 0;
    window_test::note((std::string("draw ") + window->title + (zero ? " zero" : " user")).c_str());
}

class FrameTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_modes.clear();
        g_in_size_move = FALSE;
        shell::window_hooks().main_window_set_mode = [](int kind, BOOL on) { g_modes.emplace_back(kind, on); };
        shell::window_hooks().main_window_in_size_move = [] { return g_in_size_move; };
        use_devices({{0, 0, 1024, 768}, {1024, 0, 1824, 600}});
    }
    void TearDown() override {
        standin_graphics2d_rendering_set(1, 0);
        WindowFixture::TearDown();
    }

    // The log since the last clear without the attaching of windows to devices.
    Log frame_log() {
        Log log = g2d_log();
        log.erase(std::remove_if(log.begin(), log.end(),
                                 [](const std::string& e) { return e.find("AttachWindow") != std::string::npos; }),
                  log.end());
        return log;
    }
    Log one_frame(WINDOW_TYPE type = 0) {
        standin_log_clear();
        DWORD user = 1;
        app_window_enumerate_layers(draw, &user, type);
        return frame_log();
    }
    AWIND* on(int device, DWORD layer, DWORD flags, const char* title) {
        AWIND* w = open_on_device(device, 0, 0, 50, 50, layer, flags, title);
        GetAdapterNum(w);  // cache the device before the logs are read
        return w;
    }
};

TEST_F(FrameTest, EachDeviceDrawsUndockedThenDockedWindowsBottomUp) {
    AWIND* d9 = on(0, 9, AWIND_FLAG_SHOWN | AWIND_FLAG_PINNED, "D9");
    d9->type = 3;
    on(0, 5, AWIND_FLAG_SHOWN, "D5a");
    on(0, 5, AWIND_FLAG_SHOWN, "D5b");
    on(0, 5, 0, "H");
    on(0, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED, "U");
    on(1, AWIND_MENU_LAYER, AWIND_FLAG_SHOWN, "M");
    one_frame();  // the first frame makes the device table
    EXPECT_EQ((Log{"rendering.PreFrame()", "rendering.BeginFrame() = 1",
                   "context 0.Begin() = 0", "device 0.BeginLayers()",
                   "note draw U zero", "DrawMenus(U)",
                   "note draw D5a user", "note draw D5b user", "note draw D9 user",
                   "device 0.EndLayers()", "context 0.End()",
                   "context 1.Begin() = 0", "device 1.BeginLayers()",
                   "note draw M user", "DrawMenus(M)",
                   "device 1.EndLayers()", "context 1.End()", "rendering.EndFrame()"}),
              one_frame());
    standin_log_clear();
    app_window_flip();
    EXPECT_EQ((Log{"device 0.Present(0x80000020)", "device 0.SetPending(0)", "device 1.Present(0x80000000)",
                   "device 1.SetPending(0)"}),
              frame_log());
    // Only windows of the given type.
    EXPECT_EQ((Log{"rendering.PreFrame()", "rendering.BeginFrame() = 1", "context 0.Begin() = 0",
                   "device 0.BeginLayers()", "note draw D9 user", "device 0.EndLayers()", "context 0.End()",
                   "context 1.Begin() = 0", "device 1.BeginLayers()", "device 1.EndLayers()", "context 1.End()",
                   "rendering.EndFrame()"}),
              one_frame(3));
}

TEST_F(FrameTest, AFrameStopsWhereTheRenderingSystemOrADeviceRefuses) {
    on(0, 5, AWIND_FLAG_SHOWN, "A");
    on(1, 5, AWIND_FLAG_SHOWN, "B");
    one_frame();
    standin_graphics2d_rendering_set(0, 0);
    EXPECT_EQ((Log{"rendering.PreFrame()", "rendering.BeginFrame() = 0"}), one_frame());
    standin_graphics2d_rendering_set(1, 0);

    standin_graphics2d_device_set(0, STANDIN_G2D_CONTEXT_BEGIN, 1);
    EXPECT_EQ((Log{"rendering.PreFrame()", "rendering.BeginFrame() = 1", "context 0.Begin() = 1",
                   "context 1.Begin() = 0", "device 1.BeginLayers()", "note draw B user", "device 1.EndLayers()",
                   "context 1.End()", "rendering.EndFrame()"}),
              one_frame());
    standin_graphics2d_device_set(0, STANDIN_G2D_CONTEXT_BEGIN, 0);

    // A lost device asks for a new layout and ends the frame without its end.
    standin_graphics2d_device_set(1, STANDIN_G2D_LOST, 1);
    const Log lost = one_frame();
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ("manager.RequestLayout()", lost.back());
    EXPECT_EQ(lost.end(), std::find(lost.begin(), lost.end(), "rendering.EndFrame()"));
    EXPECT_NE(lost.end(), std::find(lost.begin(), lost.end(), "note draw A user"));
    standin_graphics2d_device_set(1, STANDIN_G2D_LOST, 0);

    // Nothing while the main window is in a move or size loop.
    g_in_size_move = TRUE;
    EXPECT_EQ(Log{}, one_frame());
    g_in_size_move = FALSE;
}

TEST_F(FrameTest, WithoutAManagerOnlyRenderingMode3Frames) {
    on(0, 5, AWIND_FLAG_SHOWN, "A");
    DestroyDisplayDeviceManager();
    EXPECT_EQ(Log{}, one_frame());
    standin_graphics2d_rendering_set(1, 3);
    const Log log = one_frame();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ("rendering.BeginFrame() = 1", log[log.size() - 2]);
    EXPECT_EQ("rendering.EndFrame()", log.back());
}

TEST_F(FrameTest, MenuModeFollowsTheDevicesThatNeedIt) {
    on(0, 5, AWIND_FLAG_SHOWN, "A");
    standin_graphics2d_device_set(1, STANDIN_G2D_MENU_MODE, 1);
    one_frame();
    one_frame();
    EXPECT_EQ((std::vector<std::pair<int, BOOL>>{{1, TRUE}}), g_modes);
    standin_graphics2d_device_set(1, STANDIN_G2D_MENU_MODE, 0);
    one_frame();
    EXPECT_EQ((std::vector<std::pair<int, BOOL>>{{1, TRUE}, {1, FALSE}}), g_modes);
    // An inactive device's wish does not count.
    standin_graphics2d_device_set(1, STANDIN_G2D_MENU_MODE, 1);
    standin_graphics2d_device_set(1, STANDIN_G2D_ACTIVE, 0);
    one_frame();
    EXPECT_EQ(2u, g_modes.size());
}

TEST_F(FrameTest, BufferBlitShowsThePartOnTheDeviceAndInTheTopLevelWindow) {
    AWIND* left = open_on_device(0, 10, 20, 100, 50);
    AWIND* right = open_on_device(1, 10, 20, 100, 50);
    AWIND* undocked = open_on_device(0, 10, 20, 100, 50, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED);
    AWIND* uncached = open_on_device(0, 10, 20, 100, 50);
    for (AWIND* w : {left, right, undocked}) GetAdapterNum(w);
    standin_log_clear();
    const RECT part{5, 5, 15, 15}, empty{5, 5, 5, 15};
    shell::window_buffer_blit(left, nullptr);
    shell::window_buffer_blit(left, &part);
    shell::window_buffer_blit(right, nullptr);
    shell::window_buffer_blit(undocked, nullptr);
    shell::window_buffer_blit(left, &empty);
    shell::window_buffer_blit(uncached, nullptr);
    EXPECT_EQ((Log{"device 0.ShowPart(10,20,110,70 -> 10,20,110,70,0)",
                   "device 0.ShowPart(15,25,25,35 -> 15,25,25,35,0)",
                   "device 1.ShowPart(10,20,110,70 -> 1034,20,1134,70,0)",
                   "device 0.ShowPart(0,0,100,50 -> 10,20,110,70,0)"}),
              frame_log());
}

TEST_F(FrameTest, TheRubberBandIsFourBarsOnTheDragDevice) {
    AWIND* left = on(0, 5, AWIND_FLAG_SHOWN, "A");
    AWIND* right = on(1, 5, AWIND_FLAG_SHOWN, "B");
    standin_log_clear();
    shell::rubberband_set(0, RECT{10, 10, 12, 20});
    app_window_draw_rubberband(left);
    app_window_draw_rubberband(right);
    app_window_draw_rubberband(nullptr);
    shell::rubberband_set(0, RECT{0, 0, 100, 50});
    app_window_draw_rubberband(left);
    shell::rubberband_clear();
    app_window_draw_rubberband(left);
    EXPECT_EQ((Log{"context 0.FillRect(10,10,2,2,0xFFFFFFE1)", "context 0.FillRect(10,10,2,10,0xFFFFFFE1)",
                   "context 0.FillRect(10,18,2,2,0xFFFFFFE1)", "context 0.FillRect(10,10,2,10,0xFFFFFFE1)",
                   "context 0.FillRect(0,0,100,3,0xFFFFFFE1)", "context 0.FillRect(0,0,3,50,0xFFFFFFE1)",
                   "context 0.FillRect(0,47,100,3,0xFFFFFFE1)", "context 0.FillRect(97,0,3,50,0xFFFFFFE1)"}),
              frame_log());
}

}  // namespace

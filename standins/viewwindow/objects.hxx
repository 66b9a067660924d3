// The module's objects behind its interfaces. Each logs the calls it receives.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "modules/viewwindow.h"

namespace viewwindow {

// The post-process effects one camera holds, and all cameras together: past them an effect is not added.
constexpr size_t kMaxPostProcessesPerCamera = 32;
constexpr size_t kMaxPostProcesses = 256;

class Camera : public IViewCamera {
public:
    explicit Camera(std::string name) : name_(std::move(name)) {}
    ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;
    static size_t all_post_processes();

    void STDMETHODCALLTYPE GetAngles(float* pitch, float* bank, float* heading) override;
    const float* STDMETHODCALLTYPE GetOffset() override;
    const CGuid* STDMETHODCALLTYPE GetDefinitionGuid() override;
    void STDMETHODCALLTYPE SetDefinition(const CGuid* definition) override;
    void STDMETHODCALLTYPE SetAngles(const float* pitch_bank_heading) override;
    void STDMETHODCALLTYPE SetOffset(const float* xyz) override;
    void STDMETHODCALLTYPE SmoothMove(float x, float y, float z, float pitch, float bank, float heading,
                                       float seconds) override;
    void STDMETHODCALLTYPE Pan(const char* target) override;
    void STDMETHODCALLTYPE AddPostProcess(const char* name) override;
    void STDMETHODCALLTYPE RemovePostProcess(const char* name) override;
    void STDMETHODCALLTYPE ZoomIn() override;
    void STDMETHODCALLTYPE ZoomOut() override;
    void STDMETHODCALLTYPE SetHorizontalFov(float degrees) override;
    void STDMETHODCALLTYPE SetVerticalFov(float degrees) override;
    void STDMETHODCALLTYPE SetFov(float horizontal, float vertical) override;
    void STDMETHODCALLTYPE GetFov(float* horizontal, float* vertical) override;
    BOOL STDMETHODCALLTYPE AcceptsSeeThroughHits() override;
    void STDMETHODCALLTYPE AddContextMenuItems(HMENU menu) override;
    BOOL STDMETHODCALLTYPE ViewStateTest1() override;
    BOOL STDMETHODCALLTYPE ViewStateTest2() override;
    BOOL STDMETHODCALLTYPE ViewStateTest3() override;
    BOOL STDMETHODCALLTYPE TakesWheel(WPARAM wparam) override;

    const std::set<std::string>& post_processes() const { return post_processes_; }
    BOOL tests[3] = {FALSE, FALSE, FALSE};
    BOOL see_through = FALSE;
    BOOL takes_wheel = FALSE;
    AWIND* window = nullptr;  // the view window whose camera this is

private:
    void log(const std::string& call) const;
    std::string name_;
    float offset_[3] = {0.0f, 0.0f, 0.0f};
    float angles_[3] = {0.0f, 0.0f, 0.0f};
    float fov_[2] = {60.0f, 45.0f};
    CGuid definition_ = {};
    std::set<std::string> post_processes_;
};

// The context-menu item a view adds.
constexpr UINT kResetViewCommand = 0x6F00;

class ViewState : public IViewState {
public:
    BOOL STDMETHODCALLTYPE IsHiddenFromOrder() override { return hidden; }
    BOOL STDMETHODCALLTYPE IsSnapTarget() override { return snap_target; }
    BOOL hidden = FALSE;
    BOOL snap_target = TRUE;
};

class Observer : public IObserver {
public:
    explicit Observer(std::string name) : name_(std::move(name)) {}

    void STDMETHODCALLTYPE Move(float x, float y, float z) override;
    void STDMETHODCALLTYPE SetPosition(const double* lat_lon_alt) override;
    void STDMETHODCALLTYPE SetZoomLevels(DWORD count) override;
    void STDMETHODCALLTYPE SetFocalLength(float length, DWORD apply) override;
    void STDMETHODCALLTYPE SetFocusFixed(BOOL fixed) override;
    void STDMETHODCALLTYPE SetAuxiliaryFlag(BOOL flag) override;
    void STDMETHODCALLTYPE SetSceneryOrigin(DWORD origin) override;
    void STDMETHODCALLTYPE Rotate(DWORD axis, float radians) override;
    void STDMETHODCALLTYPE SetRotation(const double* pitch_bank_heading) override;
    void STDMETHODCALLTYPE LookAt(const double* lat_lon_alt) override;
    void STDMETHODCALLTYPE LookAtEx(const double* lat_lon_alt, DWORD flag) override;
    void STDMETHODCALLTYPE StopTrackingLocation() override;
    void STDMETHODCALLTYPE TrackObject(DWORD object_id) override;
    void STDMETHODCALLTYPE StopTrackingObject() override;
    void STDMETHODCALLTYPE AttachToObject(DWORD object_id, const double* offset) override;
    void STDMETHODCALLTYPE Detach() override;
    void STDMETHODCALLTYPE SetFov(float horizontal, float vertical) override;
    void STDMETHODCALLTYPE SetHorizontalFov(float degrees, DWORD apply) override;
    void STDMETHODCALLTYPE SetVerticalFov(float degrees, DWORD apply) override;
    void STDMETHODCALLTYPE SetRegime(DWORD regime) override;
    void STDMETHODCALLTYPE GetPosition(double* lat_lon_alt) override;
    float STDMETHODCALLTYPE GetFocalLength() override;
    DWORD STDMETHODCALLTYPE GetFocusMode() override;
    void STDMETHODCALLTYPE GetRotation(float* pitch_bank_heading) override;
    float STDMETHODCALLTYPE GetVerticalFov() override;
    float STDMETHODCALLTYPE GetHorizontalFov() override;
    DWORD STDMETHODCALLTYPE GetRegime() override;

private:
    void log(const std::string& call) const;
    std::string name_;
    double position_[3] = {0.0, 0.0, 0.0};
    double rotation_[3] = {0.0, 0.0, 0.0};
    DWORD zoom_levels_ = 1;
    float focal_length_ = 1.0f;
    BOOL focus_fixed_ = FALSE;
    BOOL auxiliary_ = FALSE;
    DWORD scenery_origin_ = 0;
    DWORD regime_ = 0;
    float fov_[2] = {60.0f, 45.0f};
};

}  // namespace viewwindow
